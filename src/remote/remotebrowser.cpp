/*
 * Keeps a server folder's listing and a list of chosen document addresses, and runs file
 * operations on the server. Two FTP clients are at work: `m_browser` walks and lists folders,
 * while the client from `m_connection.ftp()` uploads, downloads, deletes and renames. `ChageDir`
 * is where both meet again: it sets `m_path` and `m_items` together and emits `listed()`, and
 * commands that change the server end with it. Rows passed in are indexes into `m_items`, so they
 * hold only until the next `ChageDir`. `connectBrowser` has to succeed first, because `ChageDir`
 * does nothing without a connection.
 */
#include "remote/remotebrowser.h"

#include "core/messages.h"
#include "core/programdir.h"
#include "core/reporter.h"
#include "core/shell.h"
#include "documents/documentlist.h"
#include "editing/addressmap.h"
#include "platform/ftp/ftpclient.h"
#include "platform/ftp/ftperror.h"
#include "platform/ftp/protocolclient.h"
#include "remote/remoterules.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"
#include "upload/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>
#include <algorithm>

namespace xet {

namespace {
const QString kError = QStringLiteral("e");
}

RemoteBrowser::RemoteBrowser(FtpClient &browserClient, SessionConnection &connection, SessionStore &store,
                             OptionTable &options, Reporter &reporter, Shell &shell,
                             const QString &programDir, QObject *parent)
    : QObject(parent), m_browser(browserClient), m_connection(connection), m_store(store), m_options(options),
      m_reporter(reporter), m_shell(shell), m_programDir(withTrailingSlash(programDir))
{
}

void RemoteBrowser::setWaiting(const QString &text)
{
    // The callbacks are optional; with none set, the work runs without progress texts.
    if (wait)
        wait(text);
}

bool RemoteBrowser::askPlain(const QString &text)
{
    // File names may hold "|": the text is shown whole, never cut as a hint.
    return m_reporter.prompter().confirm(BoxTitle::Confirmation, text);
}

// The five file operations on the session's client start here, before any prompt, so a refused
// session ends them without asking the user for a name first.
bool RemoteBrowser::session()
{
    return m_connection.SessionSelected(true, true, true);
}

// Moves `m_browser`, then reads the listing again whether or not the move worked, so the rows
// match the folder the client is really in. The answer is the error of the move alone: it is also
// empty when nothing is connected, when ".." is asked for at "/", and when only the listing
// failed.
QString RemoteBrowser::ChageDir(const QString &path, bool showErrors)
{
    if (!m_browser.isConnected())
        return {};
    QString error;
    try {
        // At "/" there is nothing above, so the call ends here with the rows untouched and no
        // `listed()`.
        if (path == u"..") {
            if (m_browser.currentDir() == u"/")
                return {};
        }
        // Callers pass `m_path` itself as `path`, and `m_path` is assigned below, so `path` must
        // not be read after this call.
        m_browser.changeDir(path);
        // Taken from the client and not from `path`, which may be relative, such as ".." or a bare
        // folder name.
        m_path = m_browser.currentDir();
    } catch (const FtpError &e) {
        error = e.shown();
        // the path line shows the folder actually reached, which the list shows too
        try {
            m_path = m_browser.currentDir();
        } catch (const FtpError &) {
        }
    }
    // Starts empty so that a failed refresh replaces the old rows with none. Keeping them would
    // let commands act on names from another folder.
    QList<FtpListItem> items;
    try {
        m_browser.refreshListing();
        items = m_browser.listing();
    } catch (const FtpError &) {
        // an unreadable folder simply shows no rows
    }
    // Path and rows are both in place before the signal, since its receivers read them back
    // through `pathLine()` and `items()`.
    m_items = items;
    emit listed();
    if (!error.isEmpty() && showErrors)
        m_reporter.ShowM(kError, RemoteRules::connectionErrorText(error));
    return error;
}

// Answers a text for the report line in every case but a refused session: the error on failure, a
// message on success. A non-empty answer is therefore no sign of failure.
QString RemoteBrowser::AUpload(const QString &localFile, const QString &remoteFolder, bool showErrors)
{
    if (!session())
        return {};
    FtpClient &ftp = m_connection.ftp();
    const QString name = QFileInfo(localFile).fileName();
    const QString remote = FileNameValidate(name);
    try {
        // Starting from "/" makes a `remoteFolder` without a leading slash count from the root,
        // not from wherever the last operation left this client. `ADownload` does the same.
        ftp.changeDir(QStringLiteral("/"));
        ftp.changeDir(remoteFolder);
        // Sent under the session's test file name (as a page save is, so a
        // server that takes the save takes this) and renamed at the end: an
        // upload cut short never leaves a file of that name half written.
        const QString part = testFileNameOr(m_store.FTPPar(SessionCol::TestFile));
        // The part name must be a plain name in the target folder and must not clash with the
        // final one. Otherwise the file is sent straight under its final name.
        if (FtpClient::partClashes(part, remote) || part.contains(u'/') || part.contains(u'\\'))
            ftp.put(localFile, remote);
        else
            ftp.putRenamed(localFile, part, remote);
    } catch (const FtpError &e) {
        if (showErrors)
            m_reporter.ShowM(kError, SessionConnection::operationErrorText(e.shown()));
        return e.text();
    }
    // The new name is reported only when `FileNameValidate` changed it, so the user can see what
    // the file is called on the server.
    return remote != name ? Messages::GM(76, {remote}) : Messages::GM(77);
}

QString RemoteBrowser::quickViewFolder() const
{
    // The constructor gave `m_programDir` its trailing slash, so "/opt/x/" becomes
    // "/opt/x/quickview/".
    return m_programDir + QStringLiteral("quickview/");
}

// Answers the local name on success and the error text on failure, which `download` puts in its
// report as they come. Without a session the answer is empty.
QString RemoteBrowser::ADownload(const QString &remotePath, const QString &localFolder, bool showErrors)
{
    if (!session())
        return {};
    const RemoteRules::RemoteSplit parts = RemoteRules::splitRemote(remotePath);
    // The server is asked for `parts.name`, but the disk gets the name decided here. Having none
    // ends the call before a folder is made or a transfer starts.
    const std::optional<QString> local = RemoteRules::localDownloadName(parts.name);
    const auto fail = [&](const QString &error) {
        if (showErrors)
            m_reporter.ShowM(kError, SessionConnection::operationErrorText(error));
        return error;
    };
    if (!local)
        return fail(Messages::GM(0));
    QString folder = localFolder.isEmpty() ? quickViewFolder() : withTrailingSlash(localFolder);
    // Only the quick view folder is created on demand; a folder picked by the caller is used as it
    // is.
    if (localFolder.isEmpty() && !QDir().mkpath(folder))
        return fail(Messages::GM(0));
    const QString target = folder + *local;

    // The previous quick view copy goes before any new download, so that copies do not pile up.
    deleteQuickViewFile();
    FtpClient &ftp = m_connection.ftp();
    try {
        ftp.changeDir(QStringLiteral("/"));
        // An empty folder part means the file lies in the root, where the client already is.
        if (!parts.folder.isEmpty())
            ftp.changeDir(parts.folder);
        ftp.get(parts.name, target, true);
    } catch (const FtpError &e) {
        return fail(e.text());
    }
    // The path is remembered only after a complete transfer, and `deleteQuickViewFile` later
    // removes the file by it.
    if (localFolder.isEmpty()) {
        m_quickView = target;
        m_shell.openFile(target);
    }
    return *local;
}

bool RemoteBrowser::FTPCreateDir(const QString &remoteFolder)
{
    if (!session())
        return false;
    const std::optional<QString> name
        = m_reporter.prompter().input(Messages::GM(86), Messages::GM(66), QString());
    // A cancelled prompt gives no value; an empty name is treated the same way.
    if (!name || name->isEmpty())
        return false;
    FtpClient &ftp = m_connection.ftp();
    try {
        ftp.changeDir(remoteFolder);
        ftp.makeDir(*name);
    } catch (const FtpError &e) {
        m_reporter.ShowM(kError, SessionConnection::operationErrorText(e.shown()));
        return false;
    }
    // The session's client made the folder, but `m_browser` has to enter it. The bare name is
    // resolved against the folder `m_browser` is in, so callers should pass that folder as
    // `remoteFolder`, as `newFolder` does with `m_path`.
    ChageDir(*name, false);
    return true;
}

// Shows nothing and does not list again, so that a caller can delete many entries and refresh
// once. False with an empty `error` means there was no session; false with a text means the server
// refused. `error` may be null.
bool RemoteBrowser::FTPDel(const QString &remotePath, bool isFolder, QString *error)
{
    if (!session())
        return false;
    FtpClient &ftp = m_connection.ftp();
    try {
        if (isFolder)
            ftp.removeDir(remotePath);
        else
            ftp.deleteFile(remotePath);
    } catch (const FtpError &e) {
        if (error)
            *error = e.text();
        return false;
    }
    return true;
}

bool RemoteBrowser::FTPRename(const QString &oldName, const QString &remoteFolder)
{
    if (!session())
        return false;
    const std::optional<QString> name
        = m_reporter.prompter().input(Messages::GM(89), Messages::GM(90) + u':', oldName);
    if (!name || name->isEmpty() || *name == oldName)
        return false;
    // Servers replace an existing target without a word: the user decides first.
    if (remoteFolder == m_path) {
        // Only the rows of the shown folder are known here, hence the test on `m_path`. The entry
        // cannot match itself, since an unchanged name has already returned.
        const bool taken = std::any_of(m_items.cbegin(), m_items.cend(),
                                       [&](const FtpListItem &i) { return i.name == *name; });
        if (taken && !m_reporter.Conf(GM(Msg::RenameOntoExisting, {*name, CRLF}), true))
            return false;
    }
    FtpClient &ftp = m_connection.ftp();
    try {
        ftp.changeDir(remoteFolder);
        ftp.rename(oldName, *name);
    } catch (const FtpError &e) {
        m_reporter.ShowM(kError, SessionConnection::operationErrorText(e.shown()));
        return false;
    }
    // When called from `renameEntry`, `oldName` refers into `m_items`, which this call replaces,
    // so it must not be used afterwards.
    ChageDir(remoteFolder, true);
    return true;
}

void RemoteBrowser::up()
{
    ChageDir(QStringLiteral(".."), true);
}

void RemoteBrowser::openOrToggle(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    // A copy, because `ChageDir` replaces `m_items` and a reference into it would dangle.
    const FtpListItem item = m_items.at(row);
    if (item.kind == FtpItemKind::Folder) {
        ChageDir(item.name, true);
        return;
    }
    const QString address
        = AddressMap::documentAddressOfServerFile(m_path, item.name, m_store.FTPPar(SessionCol::RootFolder));
    // The address is the key: choosing the same file a second time finds its line and takes it out
    // again.
    const qsizetype present = m_chosen.indexOf(address);
    if (present >= 0) {
        m_chosen.removeAt(present);
        m_chosenSelected = -1;
    } else {
        m_chosen.append(address);
        // The new line becomes the selected one: after adding to three lines the size is 4 and the
        // index 3.
        m_chosenSelected = int(m_chosen.size()) - 1;
    }
    emit chosenChanged();
}

void RemoteBrowser::upload()
{
    const QStringList files = m_reporter.prompter().openFiles(
        Messages::longHint(RemoteRules::actionHint("mi_ftpupload")), QString(), QString());
    if (files.isEmpty())
        return;
    QStringList lines;
    const int count = int(files.size());
    for (int n = 1; n <= count; ++n) {
        const QString file = files.at(n - 1);
        const QString name = QFileInfo(file).fileName();
        setWaiting(Messages::GM(75, {QString::number(n), QString::number(count), CRLF + name}));
        // Errors are not shown one by one; they land in the report, and the remaining files are
        // still sent.
        lines << name + QStringLiteral(" > ") + AUpload(file, m_path, false);
    }
    const QString report = RemoteRules::uploadReport(lines);
    // Built before the refresh below, which may change `m_path`; the entry has to name the folder
    // the files went to.
    const QString entry
        = RemoteRules::uploadLogEntry(QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat),
                                      m_store.FTPPar(SessionCol::Host), m_path, lines);
    ChageDir(m_path, true);
    setWaiting(QString());
    if (askPlain(report + CRLF + CRLF + Messages::GM(80)) && log)
        log(entry);
}

void RemoteBrowser::newFolder()
{
    FTPCreateDir(m_path);
}

void RemoteBrowser::renameEntry(int row)
{
    // The row is -1 when the list has no current row.
    if (row < 0 || row >= m_items.size())
        return;
    FTPRename(m_items.at(row).name, m_path);
}

void RemoteBrowser::deleteEntries(const QList<int> &rowsIn)
{
    QList<int> rows = rowsIn;
    // `std::unique` drops only neighbouring duplicates, so the rows are sorted first: {3, 1, 3}
    // becomes {1, 3, 3} and then {1, 3}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int r) { return r < 0 || r >= m_items.size(); });
    if (rows.isEmpty())
        return;
    if (!m_reporter.Conf(RemoteRules::actionHint("mi_ftpdel")))
        return;
    // Rows and folder are copied so that the indexes keep their meaning through the whole loop,
    // whatever becomes of the listing meanwhile.
    const QList<FtpListItem> items = m_items;
    const QString folder = m_path;
    for (int r : rows) {
        const FtpListItem &item = items.at(r);
        const bool isFolder = item.kind == FtpItemKind::Folder;
        QString error;
        // A failed entry is reported and the loop goes on with the next one.
        if (!FTPDel(RemoteRules::joinPath(folder, item.name), isFolder, &error) && !error.isEmpty())
            m_reporter.ShowM(kError, RemoteRules::deleteErrorText(error, isFolder));
    }
    ChageDir(folder, true);
}

void RemoteBrowser::download(const QList<int> &rowsIn)
{
    QList<int> rows = rowsIn;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<FtpListItem> files;
    // Folders among the selected rows are passed over; only files are fetched.
    for (int r : rows)
        if (r >= 0 && r < m_items.size() && m_items.at(r).kind != FtpItemKind::Folder)
            files << m_items.at(r);
    if (files.isEmpty())
        return;
    const std::optional<QString> folder = m_reporter.prompter().folder(Messages::GM(84), QString());
    if (!folder || folder->isEmpty())
        return;

    // Nothing on the disk is replaced without the user's word.
    QStringList present;
    // The same name rule as in `ADownload` is used, so the file looked for is the one that would
    // be written. An entry without a usable local name is left out here and fails in its own
    // report line.
    for (const FtpListItem &f : files) {
        const auto local = RemoteRules::localDownloadName(f.name);
        if (local && QFileInfo::exists(withTrailingSlash(*folder) + *local))
            present << *local;
    }
    if (!present.isEmpty()
        && !askPlain(Messages::GM(37) + CRLF + Messages::longHint(RemoteRules::actionHint("mi_ftpsave"))
                     + CRLF + present.join(CRLF)))
        return;

    QStringList lines;
    const int count = int(files.size());
    const QString source = m_path;
    for (int n = 1; n <= count; ++n) {
        const QString name = files.at(n - 1).name;
        setWaiting(Messages::GM(82, {QString::number(n), QString::number(count), CRLF + name}));
        lines << name + QStringLiteral(" > ")
                     + ADownload(RemoteRules::joinPath(source, name), *folder, false);
    }
    if (askPlain(RemoteRules::downloadReport(lines)))
        m_shell.openFolder(*folder);
    setWaiting(QString());
}

void RemoteBrowser::quickView(int row)
{
    if (row < 0 || row >= m_items.size() || m_items.at(row).kind == FtpItemKind::Folder)
        return;
    const QString name = m_items.at(row).name;
    setWaiting(Messages::GM(91, {CRLF + name}));
    ADownload(RemoteRules::joinPath(m_path, name), QString(), false);
    setWaiting(QString());
}

void RemoteBrowser::fillChosen(const DocumentList &files)
{
    m_chosen.clear();
    if (!files.isEmpty()) {
        // Rows without an address have nothing to show as a line and are skipped.
        for (int r = 0; r < files.rowCount(); ++r)
            if (!files.address(r).isEmpty())
                m_chosen << RemoteRules::chosenEntry(files.address(r), files.kind(r));
    }
    m_chosenSelected = -1;
    emit chosenChanged();
}

void RemoteBrowser::removeChosen(int row)
{
    if (row < 0 || row >= m_chosen.size())
        return;
    m_chosen.removeAt(row);
    m_chosenSelected = -1;
    emit chosenChanged();
}

void RemoteBrowser::moveChosen(int from, int before)
{
    // `moveLine` changes `m_chosen` in place; when it answers false, the view is not told to
    // rebuild.
    if (!RemoteRules::moveLine(m_chosen, from, before))
        return;
    m_chosenSelected = -1;
    emit chosenChanged();
}

void RemoteBrowser::rebuildDocumentList(DocumentList &files) const
{
    files.FilesDelete(-1);
    // Lines are added in their shown order, so what `moveChosen` rearranged carries over to the
    // documents.
    for (const QString &line : m_chosen)
        files.AddFileToList(RemoteRules::listEntry(line));
}

// Applies the session's settings, drops a connection to another host, then lets `connectOnce` sign
// in or reuse the open connection. A connection that fails its check is closed and opened once
// more. Only the final state decides the answer and whether an error is shown.
bool RemoteBrowser::connectBrowser(bool positioning, const QString &currentDocument)
{
    if (!m_connection.SessionSelected(true, true, false))
        return false;
    m_connectError.clear();
    m_positionedRow = -1;
    // The setting is multiplied for the client: 30 becomes 30000.
    m_browser.setReadTimeout(
        OptionTable::toNum(m_store.FTPPar(SessionCol::TimeOut), m_options.OKI(Opt::FTPTimeOut)) * 1000);
    const FtpProtocol protocol = protocolFromCell(m_store.FTPPar(SessionCol::Protocol));
    setClientProtocol(m_browser, protocol);
    // The `FTPPort` option is not used for SFTP, which takes its own default instead.
    m_browser.setPort(OptionTable::toNum(m_store.FTPPar(SessionCol::Port),
                                         protocol == FtpProtocol::Sftp ? defaultPort(protocol)
                                                                       : m_options.OKI(Opt::FTPPort)));
    const QString host = m_store.FTPPar(SessionCol::Host);
    // Without this, `connectOnce` would find the client connected and go on with the other server.
    if (!m_browser.host().isEmpty() && m_browser.host() != host)
        m_connection.CloseFTP(m_browser);

    bool cancelled = false;
    // Read before `connectOnce`, as it tells an old connection from a fresh one. A fresh one has
    // just been listed and needs no second look below.
    bool kept = m_browser.isConnected();
    connectOnce(QString(), positioning, currentDocument, &cancelled);
    // One reconnect when a kept connection no longer answers.
    if (m_browser.isConnected() && !m_connection.isFtpConnect2(m_browser, false)) {
        if (showStatus)
            showStatus(QString(), QString());
        // `connectOnce` signs in only when the client is not connected, so the dead connection
        // must be closed first. Passing `m_path` brings the user back to the same folder.
        m_connection.CloseFTP(m_browser);
        kept = false;
        connectOnce(m_path, positioning, currentDocument, &cancelled);
    }
    // a kept connection shows its folder as the server has it now: a save
    // since the last look changed sizes and times
    if (kept && !positioning && m_browser.isConnected())
        ChageDir(m_path.isEmpty() ? QStringLiteral("/") : m_path, false);
    if (m_browser.isConnected())
        return true;
    // Declining the password prompt is the user's choice and gets no error box.
    if (!cancelled)
        m_reporter.ShowM(kError, RemoteRules::connectionErrorText(m_connectError));
    return false;
}

// Signs in if needed, then finds the current document's row when `positioning` is set. On an open
// connection only the second part runs and `*cancelled` is left alone.
void RemoteBrowser::connectOnce(const QString &folder, bool positioning, const QString &currentDocument,
                                bool *cancelled)
{
    const QString root = m_store.FTPPar(SessionCol::RootFolder);
    if (!m_browser.isConnected()) {
        const QString host = m_store.FTPPar(SessionCol::Host);
        if (showStatus)
            showStatus(QString(), Messages::GM(8, {host}) + QStringLiteral("..."));
        m_browser.setHost(host);
        m_browser.setUsername(m_store.FTPPar(SessionCol::User));
        const std::optional<QString> password
            = m_connection.GetPassword(m_store.FTPPar(SessionCol::Password));
        if (!password) {
            *cancelled = true;
            if (showStatus)
                showStatus(QString(), QString());
            return;
        }
        m_browser.setPassword(*password);
        m_browser.setPassive(true);
        try {
            m_browser.connectToServer();
        } catch (const FtpError &e) {
            // Kept and not shown, since a retry may still follow; `connectBrowser` shows it at the
            // end.
            m_connectError = e.shown();
        }
        if (m_browser.isConnected()) {
            *cancelled = false;
            // The folder asked for comes first, then the session's root, then "/". With no folder
            // and the root "/www", browsing starts in "/www".
            const QString start = !folder.isEmpty() ? folder : root.isEmpty() ? QStringLiteral("/") : root;
            ChageDir(start, true);
            // Handed to the store only once the connection stands, so a password the server
            // refused is not kept.
            m_store.FTPPar(SessionCol::Password, true, *password);
        }
    }
    if (positioning && m_browser.isConnected()) {
        try {
            // Makes a positioning folder without a leading slash count from the root. A failure
            // may be ignored, as `ChageDir` deals with its own move next.
            m_browser.changeDir(QStringLiteral("/"));
        } catch (const FtpError &) {
        }
        ChageDir(RemoteRules::positioningFolder(root, currentDocument), false);
        const QString name = AddressMap::split(currentDocument).fileName;
        // `ChageDir` has just renewed the rows. Without an exact match `m_positionedRow` stays -1.
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).name == name) {
                m_positionedRow = i;
                break;
            }
        }
    }
    if (showStatus)
        showStatus(QString(), QString());
}

void RemoteBrowser::deleteQuickViewFile()
{
    // `m_quickView` keeps its value after the removal, so the existence check lets this run
    // repeatedly.
    if (!m_quickView.isEmpty() && QFileInfo::exists(m_quickView))
        QFile::remove(m_quickView);
}

} // namespace xet
