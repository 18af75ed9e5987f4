#pragma once
// Saving is uploading: the open document (the visual page, the source
// pane's text or the code view's text) or a referenced file goes to the
// current session's server through the session's test file name, with the
// server's copy backed up first and every step in the operation log.
#include <QObject>
#include <QString>
#include <functional>

namespace xet {

class DocumentList;
class OperationLog;
class OptionTable;
class PageEditor;
class Reporter;
class SessionConnection;
class SessionStore;
class Shell;

struct UploadConflict
{
    enum Kind { Keep, Replace, Cancel } kind = Cancel;
    bool backupWanted = false;
    bool openBackupFolder = false;
};

struct UploadHooks
{
    std::function<int()> activePage;
    std::function<void(const QString &, const QString &)> showStatus; // ShowStatus2
    std::function<void(const QString &)> statusPanel1;
    std::function<void()> showLog;           // the log panel with its splitter
    std::function<void(const QString &)> lg; // one line into the operation log
    std::function<void()> processEvents;
    std::function<void()> focusView; // wb or synedit
    // A referenced file exists on the server: keep, replace or cancel.
    std::function<UploadConflict(const QString &serverWebAddress, const QString &localPath)> conflict;
    // The server's copy of `target` into the local backup (`serverCopy`: its
    // content when already read); false = stop the upload.
    std::function<bool(const QString &target, const QString &documentAddress, const QByteArray *serverCopy)>
        backUp;
    // The open document changed on the server since it was opened: both
    // versions shown, keep the server's, replace it, or cancel.
    // `known` false: what the document was opened from is not known, so the
    // server's copy may or may not have changed
    std::function<UploadConflict(const QByteArray &serverCopy, const QByteArray &ours, bool asPage,
                                 const QString &webAddress, bool known)>
        serverCopyChanged;
    std::function<void(const QString &documentAddress)> openBackupFolder;
};

class Uploader : public QObject
{
    Q_OBJECT
public:
    Uploader(const QString &programDir, SessionConnection &connection, SessionStore &store,
             OptionTable &options, DocumentList &files, PageEditor &editor, OperationLog &log,
             Reporter &reporter, Shell &shell, QObject *parent = nullptr);

    UploadHooks hooks;

    // `referencedName`: a file in the program directory (wizards); empty for the document.
    bool Upload(const QString &referencedName = QString(), bool fromSourcePane = false);

    // The name the upload goes through on the server.
    QString testFileName();
    // The text a document upload writes; empty when there is none.
    QString documentText(bool fromSourcePane);

private:
    bool offlineFallback();
    void errorReport(const QString &error);
    void finalSteps(bool document);

    QString m_programDir;
    SessionConnection &m_connection;
    SessionStore &m_store;
    OptionTable &m_options;
    DocumentList &m_files;
    PageEditor &m_editor;
    OperationLog &m_log;
    Reporter &m_reporter;
    Shell &m_shell;
};

// HTML text for a page whose character set is not UTF-8: every character the
// code page cannot carry becomes a numeric character reference, so nothing
// the user typed is lost.
QString withCharacterReferences(const QString &html);

} // namespace xet
