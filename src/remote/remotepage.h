#pragma once
// Page 6 of the multi-page dialog: the remote file browser's widgets and
// commands, and the picking of documents that opens it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolBar;

namespace xet {

class DocumentList;
class FtpClient;
class OptionTable;
class RemoteBrowser;
class Reporter;
class SessionConnection;
class SessionStore;
class Shell;
class TfrmInput;

class RemotePage : public QObject
{
    Q_OBJECT
public:
    // `browserClient` only changes folders and lists them; file operations
    // go through connection.ftp(). `log` appends to the operation log and shows it.
    // The page's widgets live on the dialog; the caller owns this object.
    RemotePage(TfrmInput &dialog, FtpClient &browserClient, SessionConnection &connection,
               SessionStore &store, OptionTable &options, DocumentList &files, Reporter &reporter,
               Shell &shell, const QString &programDir, std::function<void(const QString &)> log);
    ~RemotePage() override;

    // "Megnyitás" (positioning false) and "Fájl kezelése" (positioning true).
    void pickDocuments(bool positioning, const QString &currentDocument);
    void deleteQuickViewFile();

    RemoteBrowser &browser() { return *m_browser; }
    QAction *action(const QString &name) const;

    // Event handlers of the lists.
    void lstftpfilesMouseDown(Qt::MouseButton button);
    void lst_addfilesDblClick();
    // A line dragged from row `from` dropped on row `before` (-1: below the last).
    void lst_addfilesDragDrop(int from, int before);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void showListing();
    void showChosen();
    void setActionsEnabled(bool on);
    QList<int> selectedRows() const;
    int currentRow() const;

    TfrmInput &m_dialog;
    QPointer<TfrmInput> m_dialogAlive;
    DocumentList &m_files;
    RemoteBrowser *m_browser = nullptr;
    QLineEdit *m_path = nullptr;
    QToolBar *m_toolbar = nullptr;
    QHeaderView *m_header = nullptr;
    QListWidget *m_list = nullptr;
    QListWidget *m_chosen = nullptr;
    QLabel *m_info = nullptr;
    QList<QAction *> m_actions;
    bool m_running = false;
};

} // namespace xet
