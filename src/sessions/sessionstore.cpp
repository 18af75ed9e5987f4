/*
 * Keeps the sessions and their remembered documents in two tables and moves them to and from
 * numbered keys of an ini document. Loading replaces the documents but merges the sessions,
 * turning each stored password into plain text in memory. Writing first refreshes the current
 * session's documents through the documentList hook, then erases each section it writes and
 * numbers its entries again from 0. Stored passwords that could not be opened wait in a list of
 * their own, which loading fills and writing consults. The current session is held by name only,
 * so its row is looked up at each access.
 */
#include "sessions/sessionstore.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "platform/textcodec.h"
#include "sessions/passwordvault.h"
#include "settings/inidocument.h"

#include <optional>

namespace xet {

namespace {

const QString kSessions = QStringLiteral("Sessions");
const QString kFiles = QStringLiteral("Files");
const QString kConfigName = QStringLiteral("config.ini");
const QString kOne = QStringLiteral("1");

// The suffix goes after the number: letter O, number 3 and suffix "_1" give O3_1, which sits
// beside the plain O3 of the same session.
QString key(QChar letter, int n, const char *suffix = "")
{
    return letter + QString::number(n) + QLatin1String(suffix);
}

// First row whose session cell is empty; a new row when there is none.
int freeDocumentRow(Table &docs)
{
    for (int r = 0; r < docs.rowCount(); ++r)
        if (docs.cell(r, DocCol::Session).isEmpty())
            return r;
    // One past the last row; callers pass this index to setRow and rely on it to add the row.
    return docs.rowCount();
}

} // namespace

bool sameSessionName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// An empty result means that nothing is kept for the name. It cannot be mistaken for a kept form,
// because passwordFromStored returns before appending when the stored text is empty.
QString SessionStore::unopened(const QString &name) const
{
    for (const auto &[session, stored] : m_unopened)
        if (sameSessionName(session, name))
            return stored;
    return QString();
}

QStringList SessionRecord::cells() const
{
    // The order must match SessionCol and the pointer list in fromCells. A field moved in one
    // place only would put values into the wrong columns without any error.
    return {name,         host,          user,     password,         port,       timeOut,
            transferMode, serverAddress, testFile, rememberPassword, rootFolder, autoOpen,
            selection,    webBase,       passive,  protocol};
}

SessionRecord SessionRecord::fromCells(const QStringList &c)
{
    SessionRecord s;
    QString *fields[]
        = {&s.name,         &s.host,          &s.user,     &s.password,         &s.port,       &s.timeOut,
           &s.transferMode, &s.serverAddress, &s.testFile, &s.rememberPassword, &s.rootFolder, &s.autoOpen,
           &s.selection,    &s.webBase,       &s.passive,  &s.protocol};
    // Both limits matter: a short row leaves the remaining fields empty, and cells beyond the
    // known columns are ignored.
    for (int i = 0; i < SessionCol::Count && i < c.size(); ++i)
        *fields[i] = c.at(i);
    return s;
}

SessionStore::SessionStore(const QString &configPath, Reporter &reporter, PasswordVault &vault)
    : m_configPath(configPath), m_reporter(reporter), m_vault(vault)
{
}

// A current session that has no row in the table gives the same empty result as having no current
// session, so callers cannot tell the two apart.
QString SessionStore::FTPPar(int column) const
{
    if (m_current.isEmpty())
        return {};
    const int row = m_sessions.find(m_current, SessionCol::Name);
    if (row < 0)
        return {};
    QString v = m_sessions.cell(row, column);
    // The slash is added to the returned copy only; the table, and so the file, keep the address
    // as it was entered. An empty address stays empty instead of turning into a lone "/".
    if (column == SessionCol::WebBase && !v.isEmpty() && !v.endsWith(u'/'))
        v += u'/';
    return v;
}

QString SessionStore::FTPPar(int column, bool write, const QString &value)
{
    if (write && !m_current.isEmpty()) {
        const int row = m_sessions.find(m_current, SessionCol::Name);
        if (row >= 0)
            m_sessions.setCell(row, column, value);
    }
    return FTPPar(column);
}

// Tells two stored forms apart. The protected form is opened by the vault; anything else is taken
// as scrambled text, whose bytes depend on the encoding the ini file was read with, which is why
// the document is passed in.
QString SessionStore::passwordFromStored(const QString &stored, const QString &sessionName,
                                         const IniDocument &ini)
{
    if (stored.isEmpty())
        return {};
    if (PasswordVault::isProtectedForm(stored)) {
        if (const auto plain = m_vault.unprotect(stored))
            return *plain;
        // The caller gets an empty password, and this entry is what later distinguishes "could not
        // be opened" from "none stored".
        m_unopened.append({sessionName, stored});
        return {};
    }
    // the older scrambled form: back to the bytes the file held
    const TextEncoding enc
        = ini.encoding() == TextEncoding::Windows1250 ? TextEncoding::Windows1250 : TextEncoding::Utf8;
    return TextCodec::decode1250(PasswordVault::scramble(TextCodec::encode(stored, enc)));
}

void SessionStore::LoadSessionFiles(const QString &actualSession)
{
    IniDocument ini;
    ini.load(m_configPath);
    LoadSessionFiles(ini, actualSession);
}

void SessionStore::LoadSessionFiles(const IniDocument &ini, const QString &actualSession)
{
    if (beforeLoad)
        beforeLoad();

    // Documents are replaced as a whole, unlike the sessions below, so remembered documents that
    // were not written out before a reload are lost.
    m_documents.clear();
    // The numbering must have no gaps: the first missing or empty key ends the list, even if
    // higher numbers follow. The session loop below stops in the same way at its N keys.
    for (int n = 0;; ++n) {
        QString line = ini.value(kFiles, key(u'F', n));
        if (line.isEmpty())
            break;
        // An empty first row is filled before any row is added, so the table does not keep a blank
        // row at the top.
        const int row = m_documents.cell(0, DocCol::Session).isEmpty() ? 0 : m_documents.rowCount();
        QString current;
        if (line.startsWith(u'|')) {
            line.remove(0, 1);
            current = kOne;
        }
        QString name = line, address, kind, highlighter;
        const qsizetype bar = line.indexOf(u'|');
        // Lines may have two, three or four parts. "A|x" gives only an address, "A|x|h" takes h as
        // the highlighter, and "A|x|k|h" has the editor kind k before it. The marker for the
        // current document is already cut off here, so a leading bar cannot be taken for an empty
        // name.
        if (bar >= 0) {
            name = line.left(bar);
            const QString rest = line.mid(bar + 1);
            const qsizetype bar2 = rest.indexOf(u'|');
            if (bar2 >= 0) {
                address = rest.left(bar2);
                const QString tail = rest.mid(bar2 + 1);
                const qsizetype bar3 = tail.indexOf(u'|');
                if (bar3 >= 0) {
                    kind = tail.left(bar3);
                    highlighter = tail.mid(bar3 + 1);
                } else {
                    highlighter = tail;
                }
            } else {
                address = rest;
            }
        }
        m_documents.setRow(row, {name, address, QStringLiteral("0"), kind, highlighter, current});
    }

    for (int i = 0;; ++i) {
        const QString name = ini.value(kSessions, key(u'N', i));
        if (name.isEmpty())
            break;
        if (m_sessions.find(name, SessionCol::Name) >= 0)
            continue; // merged, never replaced
        const int row = m_sessions.cell(0, SessionCol::Name).isEmpty() ? 0 : m_sessions.rowCount();
        SessionRecord s;
        s.name = name;
        s.host = ini.value(kSessions, key(u'H', i));
        s.user = ini.value(kSessions, key(u'U', i));
        s.password = passwordFromStored(ini.value(kSessions, key(u'P', i)), name, ini);
        s.port = ini.value(kSessions, key(u'R', i));
        s.timeOut = ini.value(kSessions, key(u'T', i));
        s.transferMode = ini.value(kSessions, key(u'F', i));
        s.serverAddress = ini.value(kSessions, key(u'S', i));
        s.testFile = ini.value(kSessions, key(u'M', i));
        s.rootFolder = ini.value(kSessions, key(u'W', i));
        s.autoOpen = ini.value(kSessions, key(u'O', i));
        s.selection = ini.value(kSessions, key(u'O', i, "_1"));
        s.webBase = ini.value(kSessions, key(u'B', i));
        s.passive = ini.value(kSessions, key(u'A', i));
        s.protocol = ini.value(kSessions, key(u'E', i));
        // The file has no key for this flag; it is derived from the password. A form that could
        // not be opened counts too, since otherwise the next write would skip its P key and lose
        // it.
        if (!s.password.isEmpty() || !unopened(name).isEmpty())
            s.rememberPassword = kOne;
        m_sessions.setRow(row, s.cells());
    }

    m_current = actualSession;
}

// Replaces the store's rows of the current session with the list on screen. The old rows are
// blanked first, which frees them for reuse and also drops documents that are no longer in the
// list.
void SessionStore::bringCurrentDocumentsIn()
{
    if (m_current.isEmpty() || !documentList)
        return;
    const DocumentListState list = documentList();
    for (int r = 0; r < m_documents.rowCount(); ++r)
        if (sameSessionName(m_documents.cell(r, DocCol::Session), m_current))
            m_documents.setRow(r, {});
    for (int r = 0; r < list.files.rowCount(); ++r) {
        const QString address = list.files.cell(r, 1);
        m_documents.setRow(freeDocumentRow(m_documents),
                           {m_current, address, QString(), list.files.cell(r, 3), list.files.cell(r, 4),
                            address == list.currentDocument ? kOne : QString()});
    }
}

// An empty password falls back to the kept unopened form, while a password entered since then
// takes precedence over it. With neither, the result is an empty string, not nullopt, and the P
// key is written empty.
std::optional<QString> SessionStore::storedPassword(int row)
{
    const QString password = m_sessions.cell(row, SessionCol::Password);
    if (password.isEmpty()) {
        return unopened(m_sessions.cell(row, SessionCol::Name));
    }
    const QString stored = m_vault.protect(password);
    if (stored.isEmpty())
        return std::nullopt; // no key to be had: never the password itself
    return stored;
}

void SessionStore::writeSessionFiles(IniDocument &ini, bool documentsOnly)
{
    bringCurrentDocumentsIn();

    // Erasing first removes leftover keys: if five documents shrink to three, the old F3 and F4
    // would otherwise be read back as documents.
    ini.eraseSection(kFiles);
    int n = 0;
    for (int r = 0; r < m_documents.rowCount(); ++r) {
        const QStringList d = m_documents.row(r);
        if (d.at(DocCol::Deleted) == QLatin1String("t") || d.at(DocCol::Session).isEmpty()
            || d.at(DocCol::Address).isEmpty())
            continue;
        // The current document A|x with no editor kind and highlighter h becomes "|A|x||h". The
        // empty part stays in place, so the reader finds all four parts again.
        QString line = d.at(DocCol::Session) + u'|' + d.at(DocCol::Address) + u'|' + d.at(DocCol::EditorKind)
                       + u'|' + d.at(DocCol::Highlighter);
        if (d.at(DocCol::Current) == kOne)
            line.prepend(u'|');
        // The number advances only for lines that are written, because a gap left by a skipped row
        // would end the next load early.
        ini.setValue(kFiles, key(u'F', n++), line);
    }
    if (documentsOnly)
        return;

    ini.eraseSection(kSessions);
    QString selection;
    // The selected row is recorded only when the current session has AutoOpen starting with "1"
    // and a list is attached. With no selection the value stays empty.
    if (FTPPar(SessionCol::AutoOpen).startsWith(u'1') && documentList) {
        const int selected = documentList().selectedRow;
        if (selected >= 0)
            selection = QString::number(selected);
    }
    int i = 0;
    for (int r = 0; r < m_sessions.rowCount(); ++r) {
        const SessionRecord s = SessionRecord::fromCells(m_sessions.row(r));
        if (s.name.isEmpty())
            continue;
        ini.setValue(kSessions, key(u'N', i), s.name);
        ini.setValue(kSessions, key(u'H', i), s.host);
        ini.setValue(kSessions, key(u'U', i), s.user);
        // The section was erased above, so a session whose password is not remembered ends up
        // without a P key.
        if (s.rememberPassword == kOne) {
            if (const auto stored = storedPassword(r))
                ini.setValue(kSessions, key(u'P', i), *stored);
        }
        ini.setValue(kSessions, key(u'R', i), s.port);
        ini.setValue(kSessions, key(u'T', i), s.timeOut);
        ini.setValue(kSessions, key(u'F', i), s.transferMode);
        ini.setValue(kSessions, key(u'S', i), s.serverAddress);
        ini.setValue(kSessions, key(u'M', i), s.testFile);
        ini.setValue(kSessions, key(u'W', i), s.rootFolder);
        ini.setValue(kSessions, key(u'O', i), s.autoOpen);
        ini.setValue(kSessions, key(u'B', i), s.webBase);
        ini.setValue(kSessions, key(u'A', i), s.passive);
        // only for FTPS and SFTP: files of FTP sessions stay as they were
        if (!s.protocol.isEmpty() && s.protocol != u"0")
            ini.setValue(kSessions, key(u'E', i), s.protocol);
        ini.setValue(kSessions, key(u'O', i, "_1"), selection);
        ++i;
    }
}

bool SessionStore::SaveSessionFiles(bool documentsOnly)
{
    if (IniDocument::isReadOnly(m_configPath)) {
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(13, {kConfigName}));
        return false;
    }
    // The file is loaded again before writing so that the sections not handled here, such as the
    // options, survive the save. A missing file is no obstacle; only an unreadable one stops the
    // save.
    IniDocument ini;
    if (ini.load(m_configPath) == IniDocument::LoadResult::Unreadable) {
        // rewriting a file we could not read would lose what it holds
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(95, {CRLF + m_configPath + CRLF + CRLF}));
        return false;
    }
    writeSessionFiles(ini, documentsOnly);
    if (!ini.save(m_configPath)) {
        m_reporter.ShowM(QStringLiteral("e"), Messages::GM(95, {CRLF + m_configPath + CRLF + CRLF}));
        return false;
    }
    return true;
}

// An existing row is overwritten in full, so fields left empty in the record also clear the old
// values. Returns the row used.
int SessionStore::addSession(const SessionRecord &session)
{
    int row = m_sessions.find(session.name, SessionCol::Name);
    if (row < 0)
        row = m_sessions.cell(0, SessionCol::Name).isEmpty() ? 0 : m_sessions.rowCount();
    m_sessions.setRow(row, session.cells());
    return row;
}

SessionRecord SessionStore::session(const QString &name) const
{
    const int row = m_sessions.find(name, SessionCol::Name);
    return row < 0 ? SessionRecord() : SessionRecord::fromCells(m_sessions.row(row));
}

void SessionStore::addDocument(const QString &session, const QString &address, const QString &editorKind,
                               const QString &highlighter, bool current)
{
    m_documents.setRow(freeDocumentRow(m_documents),
                       {session, address, QString(), editorKind, highlighter, current ? kOne : QString()});
}

} // namespace xet
