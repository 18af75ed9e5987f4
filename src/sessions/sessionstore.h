#pragma once
// The session table with the current session, and the document store of
// every session's remembered documents; both live in [Sessions] and
// [Files] of config.ini.
#include "core/table.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace xet {

class IniDocument;
class PasswordVault;
class Reporter;

namespace SessionCol {
enum : int {
    Name = 0,
    Host = 1,
    User = 2,
    Password = 3,
    Port = 4,
    TimeOut = 5,
    TransferMode = 6,
    ServerAddress = 7,
    TestFile = 8,
    RememberPassword = 9,
    RootFolder = 10,
    AutoOpen = 11,
    Selection = 12,
    WebBase = 13,
    Passive = 14,
    Protocol = 15, // empty or "0" FTP, "1" FTP with explicit TLS, "2" SFTP
    Count = 16
};
}

namespace DocCol {
enum : int { Session = 0, Address = 1, Deleted = 2, EditorKind = 3, Highlighter = 4, Current = 5, Count = 6 };
}

// Session names are compared without regard to letter case, by Unicode
// rules (Ügyfél and ÜGYFÉL are one session), wherever a name is matched.
bool sameSessionName(const QString &a, const QString &b);

// One session as its fields, for building a table row by name.
struct SessionRecord
{
    QString name, host, user, password, port, timeOut, transferMode, serverAddress, testFile,
        rememberPassword, rootFolder, autoOpen, selection, webBase, passive, protocol;

    QStringList cells() const;
    static SessionRecord fromCells(const QStringList &cells);
};

// What the writer needs from the current session's document list: its
// rows (address in column 1, editor kind in 3, highlighter in 4), the
// address of the open document and the selected row.
struct DocumentListState
{
    Table files{5, 1};
    QString currentDocument;
    int selectedRow = -1;
};

class SessionStore
{
public:
    SessionStore(const QString &configPath, Reporter &reporter, PasswordVault &vault);

    Table &sessions() { return m_sessions; }
    const Table &sessions() const { return m_sessions; }
    Table &documents() { return m_documents; }
    const Table &documents() const { return m_documents; }

    QString currentSession() const { return m_current; }
    void setCurrentSession(const QString &name) { m_current = name; }

    // A cell of the current session's row, after storing `value` when
    // `write`; empty without a current session. The web base address
    // comes back ending in "/".
    QString FTPPar(int column) const;
    QString FTPPar(int column, bool write, const QString &value);

    // Reads both sections and merges the sessions into the table;
    // `actualSession` becomes the current session.
    void LoadSessionFiles(const IniDocument &ini, const QString &actualSession);
    void LoadSessionFiles(const QString &actualSession);
    // Writes [Files] and, unless `documentsOnly`, [Sessions] into config.ini.
    // A read-only file shows message 13 and is left as it is. False when
    // nothing was written.
    bool SaveSessionFiles(bool documentsOnly);
    // The same into a document the caller writes out.
    void writeSessionFiles(IniDocument &ini, bool documentsOnly);

    // Replaces the row of a session of the same name, or adds one.
    int addSession(const SessionRecord &session);
    SessionRecord session(const QString &name) const;
    // Adds a remembered document of any session.
    void addDocument(const QString &session, const QString &address, const QString &editorKind,
                     const QString &highlighter, bool current);

    // The current session's document list, asked for at every write; when
    // unset, the store's own rows of that session are written as they are.
    std::function<DocumentListState()> documentList;
    // Runs before loading (the visual view stops loading, leaves editing).
    std::function<void()> beforeLoad;

    QString configPath() const { return m_configPath; }

private:
    QString passwordFromStored(const QString &stored, const QString &sessionName, const IniDocument &ini);
    // nullopt: no P key may be written
    std::optional<QString> storedPassword(int row);
    void bringCurrentDocumentsIn();

    QString m_configPath;
    Reporter &m_reporter;
    PasswordVault &m_vault;
    Table m_sessions{SessionCol::Count, SessionCol::Name};
    Table m_documents{DocCol::Count, DocCol::Session};
    QString m_current;
    // Stored forms that no key here opens, by session name: written back
    // untouched so that another machine's password survives.
    QList<QPair<QString, QString>> m_unopened;
    QString unopened(const QString &name) const;
};

} // namespace xet
