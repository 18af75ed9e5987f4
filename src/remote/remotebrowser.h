#pragma once
// The remote file browser's work, apart from its widgets: the browser
// client's listing, the chosen-documents lines, and every file operation
// (through the session's own client). The page shows what this holds and
// calls in on the user's commands.
#include "platform/ftp/ftplisting.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace xet {

class DocumentList;
class FtpClient;
class OptionTable;
class Reporter;
class SessionConnection;
class SessionStore;
class Shell;

class RemoteBrowser : public QObject
{
    Q_OBJECT
public:
    RemoteBrowser(FtpClient &browserClient, SessionConnection &connection, SessionStore &store,
                  OptionTable &options, Reporter &reporter, Shell &shell, const QString &programDir,
                  QObject *parent = nullptr);

    // Shows a progress text in place of the page; an empty text goes back.
    std::function<void(const QString &text)> wait;
    // Appends a text to the operation log and shows the log.
    std::function<void(const QString &text)> log;
    // The status message area (hidden with two empty texts).
    std::function<void(const QString &text, const QString &detail)> showStatus;

    QString pathLine() const { return m_path; }
    const QList<FtpListItem> &items() const { return m_items; }

    // The listing routine; answers the error text (empty when none).
    QString ChageDir(const QString &path, bool showErrors);

    // File operations through the session's client.
    QString AUpload(const QString &localFile, const QString &remoteFolder, bool showErrors);
    // An empty `localFolder` is the quick view.
    QString ADownload(const QString &remotePath, const QString &localFolder, bool showErrors);
    bool FTPCreateDir(const QString &remoteFolder);
    bool FTPDel(const QString &remotePath, bool isFolder, QString *error);
    bool FTPRename(const QString &oldName, const QString &remoteFolder);

    // The commands, on rows of the file list.
    void up();
    void openOrToggle(int row);
    void upload();
    void newFolder();
    void renameEntry(int row);
    void deleteEntries(const QList<int> &rows);
    void download(const QList<int> &rows);
    void quickView(int row);

    // The chosen-documents lines and the one selected after a change.
    QStringList chosen() const { return m_chosen; }
    int chosenSelected() const { return m_chosenSelected; }
    void fillChosen(const DocumentList &files);
    void removeChosen(int row);
    void moveChosen(int from, int before);
    // The document list as the chosen lines say (kinds back, highlighters gone).
    void rebuildDocumentList(DocumentList &files) const;

    // Connects the browser client as the picking of documents does; true
    // when it is connected. `currentDocument` is used when `positioning`.
    bool connectBrowser(bool positioning, const QString &currentDocument);
    // The row to select after the positioning variant; -1 for none.
    int positionedRow() const { return m_positionedRow; }

    QString quickViewFile() const { return m_quickView; }
    void deleteQuickViewFile();
    // Where the quick view keeps its file: a folder of the program's own,
    // so a server file can never replace a file the program keeps.
    QString quickViewFolder() const;

signals:
    void listed();
    void chosenChanged();

private:
    bool session();
    bool askPlain(const QString &text);
    void connectOnce(const QString &folder, bool positioning, const QString &currentDocument,
                     bool *cancelled);
    void setWaiting(const QString &text);

    FtpClient &m_browser;
    SessionConnection &m_connection;
    SessionStore &m_store;
    OptionTable &m_options;
    Reporter &m_reporter;
    Shell &m_shell;
    QString m_programDir;

    QString m_path;
    QList<FtpListItem> m_items;
    QStringList m_chosen;
    int m_chosenSelected = -1;
    QString m_quickView;
    int m_positionedRow = -1;
    QString m_connectError;
};

} // namespace xet
