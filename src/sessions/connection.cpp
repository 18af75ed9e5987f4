/*
 * Keeps one FTP client in step with the store's current session. ChangeFTPConnect leaves the old
 * session through disconnect, then SetActualFTPConnect fills the document list and the client's
 * settings; the connection itself is made on demand by isFtpConnect, mostly reached through
 * SessionSelected. The client's work signals set m_busy, which together with the client's own busy
 * state and m_closing keeps a second call from cutting into a waiting one. Windows are reached
 * only through the hooks, and the store's current session must be set before its parameters are
 * applied.
 */
#include "sessions/connection.h"

#include "core/hooks.h"
#include "core/messages.h"
#include "core/reporter.h"
#include "documents/documentlist.h"
#include "platform/ftp/ftpclient.h"
#include "platform/ftp/ftperror.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"

#include <cmath>

namespace xet {

namespace {
const QString kError = QStringLiteral("e");
} // namespace

// Keeps references only, so the store, options, list, client and reporter must outlive this
// object.
SessionConnection::SessionConnection(SessionStore &store, OptionTable &options, DocumentList &files,
                                     FtpClient &ftp, Reporter &reporter, QObject *parent)
    : QObject(parent), m_store(store), m_options(options), m_files(files), m_ftp(ftp), m_reporter(reporter)
{
    connect(&m_ftp, &FtpClient::workBegin, this, &SessionConnection::ftpWorkBegin);
    connect(&m_ftp, &FtpClient::work, this, &SessionConnection::ftpWork);
    connect(&m_ftp, &FtpClient::workEnd, this, &SessionConnection::ftpWorkEnd);
}

SessionConnection::~SessionConnection() = default;

QString SessionConnection::operationErrorText(const QString &error)
{
    return Messages::GM(0) + CRLF + CRLF + Messages::GM(88) + CRLF + error;
}

// Extends operationErrorText with messages 42 and 40, the latter filled with three line breaks.
QString SessionConnection::connectFailureText(const QString &error)
{
    return operationErrorText(error) + CRLF + CRLF + Messages::GM(42) + CRLF
           + Messages::GM(40, {CRLF, CRLF, CRLF});
}

QString SessionConnection::testFailureText(const QString &error)
{
    return Messages::GM(39, {CRLF + CRLF}) + CRLF + CRLF + Messages::GM(88) + CRLF + error;
}

QString SessionConnection::sessionPanelCaption() const
{
    // FTPPar also writes when given a value, so it is not const; the cast serves a plain read
    // here.
    auto &s = const_cast<SessionStore &>(m_store);
    const QString user = s.FTPPar(SessionCol::User);
    if (user.isEmpty())
        return Messages::GM(45);
    // User "anna" on host "h1" shows as "anna @ h1".
    return user + QStringLiteral(" @ ") + s.FTPPar(SessionCol::Host);
}

QString SessionConnection::sessionPanelHint() const
{
    auto &s = const_cast<SessionStore &>(m_store);
    if (s.FTPPar(SessionCol::User).isEmpty())
        return Messages::GM(45);
    // never the password
    return QStringLiteral("Host=") + s.FTPPar(SessionCol::Host) + QStringLiteral(", User=")
           + s.FTPPar(SessionCol::User) + QStringLiteral(", Port=") + s.FTPPar(SessionCol::Port)
           + QStringLiteral(", TimeOut=") + s.FTPPar(SessionCol::TimeOut) + QStringLiteral(", Transfer=")
           + s.FTPPar(SessionCol::TransferMode) + QStringLiteral(", TmpFile=")
           + s.FTPPar(SessionCol::TestFile);
}

QString SessionConnection::disconnectCaption() const
{
    const QString host = const_cast<SessionStore &>(m_store).FTPPar(SessionCol::Host);
    // Host "h1" goes in as " (h1)", with its leading blank; without a host the argument is empty,
    // so no bare brackets appear.
    return Messages::GM(43, {host.isEmpty() ? QString() : QStringLiteral(" (") + host + u')'});
}

void SessionConnection::setTitles()
{
    call(hooks.titles, QStringLiteral("-"));
}

// `name` only picks which documents are listed. The parameters come from FTPPar, which is given no
// session name, so a caller sets the store's current session first.
void SessionConnection::SetActualFTPConnect(const QString &nameArg)
{
    const QString name = nameArg.isEmpty() ? m_store.currentSession() : nameArg;
    call(hooks.showInfoPage);
    call(hooks.sessionPanel, sessionPanelCaption(), sessionPanelHint());
    const bool hasUser = !m_store.FTPPar(SessionCol::User).isEmpty();
    call(hooks.openActionsEnabled, hasUser);
    const QString host = m_store.FTPPar(SessionCol::Host);
    if (!host.isEmpty())
        call(hooks.disconnectButton, disconnectCaption(), true);
    else
        call(hooks.disconnectButton, Messages::GM(43, {QString()}), false);
    // Comes before the return below, so that a session without a host does not keep the documents
    // of the one before.
    m_files.FilesDelete(-1);
    if (host.isEmpty()) {
        // no server of this session: nothing may connect to the one before
        m_ftp.setHost(QString());
        m_ftp.setUsername(QString());
        m_ftp.setPassword(QString());
        return;
    }

    const Table &docs = m_store.documents();
    for (int r = 0; r < docs.rowCount(); ++r) {
        if (docs.cell(r, DocCol::Deleted) == u"t" || docs.cell(r, DocCol::Session).isEmpty())
            continue;
        // Compared with sameSessionName, not ==, so documents stored under another spelling of the
        // name are still listed.
        if (!sameSessionName(docs.cell(r, DocCol::Session), name))
            continue;
        // Address and editor kind travel as one string: "/a.htm" and "k" become "/a.htm|k".
        m_files.AddFileToList(docs.cell(r, DocCol::Address) + u'|' + docs.cell(r, DocCol::EditorKind),
                              docs.cell(r, DocCol::Highlighter));
    }
    m_files.select(-1);

    // Without a current session the client's settings stay untouched; only the list and the
    // windows have changed.
    if (m_store.currentSession().isEmpty())
        return;
    m_ftp.setHost(host);
    m_ftp.setUsername(m_store.FTPPar(SessionCol::User));
    m_ftp.setPassword(m_store.FTPPar(SessionCol::Password));
    const FtpProtocol protocol = protocolFromCell(m_store.FTPPar(SessionCol::Protocol));
    // The second argument is the fallback port. The FTPPort option serves FTP and FTPS only; SFTP
    // falls back to its own default.
    m_ftp.setPort(OptionTable::toNum(m_store.FTPPar(SessionCol::Port), protocol == FtpProtocol::Sftp
                                                                           ? defaultPort(protocol)
                                                                           : m_options.OKI(Opt::FTPPort)));
    // The cell and the option count seconds, the client milliseconds: 15 is passed on as 15000.
    m_ftp.setReadTimeout(
        OptionTable::toNum(m_store.FTPPar(SessionCol::TimeOut), m_options.OKI(Opt::FTPTimeOut)) * 1000);
    // Binary is set first, so any cell other than "ascii" (in any letter case), an empty one
    // included, means binary.
    m_ftp.setTransferType(ftBinary);
    if (m_store.FTPPar(SessionCol::TransferMode).toLower() == u"ascii")
        m_ftp.setTransferType(ftASCII);
    m_ftp.setPassive(m_store.FTPPar(SessionCol::Passive) == u"1");
    setClientProtocol(m_ftp, protocol);
}

// Works from the given fields and a client of its own, so the current session's connection and
// stored parameters stay as they are.
bool SessionConnection::connectionTest(const SessionFields &f)
{
    const QString missing = Messages::GM(23) + u' ';
    if (f.host.isEmpty())
        return m_reporter.ShowM(kError, missing + Messages::LNo(f.hostLabel));
    if (f.user.isEmpty())
        return m_reporter.ShowM(kError, missing + Messages::LNo(f.userLabel));
    // f.user is passed so that the prompt names the user being tested, not the current session's.
    // A cancelled prompt ends the test without a message.
    const std::optional<QString> password = GetPassword(f.password, f.user);
    if (!password)
        return false;
    // SFTP without a password logs in with the user's SSH agent or keys
    if (password->isEmpty() && f.protocol != FtpProtocol::Sftp)
        return m_reporter.ShowM(kError, missing + QStringLiteral("Jelszó"));

    std::unique_ptr<FtpClient> client = newClient ? newClient() : nullptr;
    if (!client)
        return false;
    client->setHost(f.host);
    client->setUsername(f.user);
    client->setPassword(*password);
    setClientProtocol(*client, f.protocol);
    client->setPort(OptionTable::toNum(f.port, defaultPort(f.protocol)));
    client->setReadTimeout(OptionTable::toNum(f.timeOut, 15) * 1000);
    client->setTransferType(ftBinary);
    if (f.ascii)
        client->setTransferType(ftASCII);
    bool ok = false;
    try {
        client->connectToServer();
        // Set before quit: the test is passed once the connection stands, and a server that
        // answers the goodbye with an error does not undo that.
        ok = true;
        try {
            client->quit();
        } catch (const FtpError &) {
        }
        client->disconnectFromServer();
    } catch (const FtpError &e) {
        m_reporter.ShowM(kError, testFailureText(e.shown()));
    }
    return ok;
}

// True only after a completed switch. The same name, a mere respelling, a declined question or a
// stopped save check all give false.
bool SessionConnection::ChangeFTPConnect(const QString &name)
{
    if (name == m_store.currentSession())
        return false;
    if (!name.isEmpty() && sameSessionName(name, m_store.currentSession())) {
        // the same session spelt otherwise: a rename, not a switch
        m_store.setCurrentSession(name);
        m_options.OBS(Opt::ActualSession, name);
        // False, and no sessionChanged: the documents, the client and the connection stay as they
        // were.
        return false;
    }
    if (!m_store.currentSession().isEmpty()) {
        // The question is asked only when documents are listed; with an empty list the switch goes
        // straight to the disconnect.
        if (!m_files.isEmpty()) {
            const QString q = Messages::GM(44, {m_store.FTPPar(SessionCol::Host), CRLF + CRLF});
            if (!m_reporter.Conf(q, true))
                return false;
        }
        // A successful disconnect has already cleared the current session and announced it, so a
        // switch from A to B emits sessionChanged twice: first with an empty name, then with B.
        if (!disconnect(DisconnectSender::Switch))
            return false;
        if (!name.isEmpty())
            call(hooks.storeSessionPageFields);
    }
    setTitles();
    m_store.SaveSessionFiles(false);
    // Must precede SetActualFTPConnect, which reads the new session's parameters from the store.
    // The setActiveFile hook comes last because it needs the document list filled there.
    m_store.setCurrentSession(name);
    m_options.OBS(Opt::ActualSession, name);
    SetActualFTPConnect(name);
    call(hooks.showInfoPage);
    emit sessionChanged(name);
    call(hooks.setActiveFile);
    return true;
}

// Only a Switch runs the save check, so only a Switch can be refused; the other senders always get
// true.
bool SessionConnection::disconnect(DisconnectSender sender)
{
    if (sender == DisconnectSender::Switch && hooks.checkNeedSave && !hooks.checkNeedSave())
        return false;
    // A running transfer is broken off first, so that CloseFTP does not send its quit into the
    // middle of it.
    if (m_busy)
        m_ftp.abort();
    CloseFTP(m_ftp);
    call(hooks.closeDialogClient);
    call(hooks.disconnectButton, Messages::GM(43, {QString()}), false);
    setTitles();
    // A password not meant to be remembered is blanked before the save below, and while its
    // session is still the current one.
    if (m_store.FTPPar(SessionCol::RememberPassword) != u"1")
        m_store.FTPPar(SessionCol::Password, true, QString());
    // The argument is true for the Button alone; Switch, Delete and Menu pass false.
    m_store.SaveSessionFiles(sender == DisconnectSender::Button);
    call(hooks.clearStatusBar);
    call(hooks.turnDialogToSessionPage);
    m_store.setCurrentSession(QString());
    m_options.OBS(Opt::ActualSession, QString());
    call(hooks.clearCodeViewDocument);
    // An empty name falls back to the current session, so this has to follow the clearing above;
    // earlier it would list the closed session's documents again.
    SetActualFTPConnect(QString());
    emit sessionChanged(QString());
    return true;
}

bool SessionConnection::clientBusy() const
{
    return m_busy || m_ftp.isBusy();
}

bool SessionConnection::refuseWhileBusy(bool showMessage)
{
    if (!clientBusy())
        return false;
    if (showMessage)
        m_reporter.ShowM(QStringLiteral("w"), Messages::GM(155, {CRLF}));
    return true;
}

// True means that a session is current, not that the server answered: the result of isFtpConnect
// is dropped here. Without a session the answer is false even after the session manager was
// opened, so the user has to start the command again.
bool SessionConnection::SessionSelected(bool ask, bool connect, bool showErrors)
{
    if (m_closing)
        return false;
    if (!m_store.currentSession().isEmpty()) {
        // the waiting call keeps the connection; probing it would break that call
        if (connect && refuseWhileBusy(showErrors))
            return false;
        if (connect)
            isFtpConnect(showErrors);
        return true;
    }
    if (ask && m_reporter.Conf(Messages::GM(38, {CRLF + CRLF}), true))
        call(hooks.openSessionManager);
    return false;
}

// Reuses a live connection or makes a new one, asking for the password when none is stored. While
// the client is busy nothing is sent and its present state is the answer.
bool SessionConnection::isFtpConnect(bool showErrors)
{
    if (m_closing)
        return false;
    if (clientBusy())
        return m_ftp.isConnected();
    if (m_ftp.isConnected()) {
        try {
            // isConnected alone can still be true after the server dropped an idle line; a real
            // command shows it. The probe leaves the client in "/", and a failed one falls through
            // to a new connection.
            m_ftp.changeDir(QStringLiteral("/"));
            return true;
        } catch (const FtpError &) {
            m_ftp.disconnectFromServer();
        }
        if (m_closing)
            return false; // the window closed during the probe
    }
    call(hooks.showConnectWindow,
         Messages::GM(8, {m_store.FTPPar(SessionCol::Host)}) + QStringLiteral(" ..."));
    const std::optional<QString> password = GetPassword(m_store.FTPPar(SessionCol::Password));
    // a typed password serves this connection only; it is not stored
    m_ftp.setPassword(password.value_or(QString()));
    // By now the client's password is already blank, so a cancelled prompt leaves no earlier typed
    // one behind.
    if (!password) {
        call(hooks.closeConnectWindow);
        return false;
    }
    try {
        m_ftp.connectToServer();
        call(hooks.closeConnectWindow);
    } catch (const FtpError &e) {
        // The window is closed on both paths, here before the error box is shown.
        call(hooks.closeConnectWindow);
        if (m_closing)
            return false; // the window closed the connection; nothing failed
        // With the stored password blanked, GetPassword asks again at the next attempt instead of
        // repeating a refused one.
        if (m_store.FTPPar(SessionCol::RememberPassword) != u"1")
            m_store.FTPPar(SessionCol::Password, true, QString());
        if (showErrors)
            m_reporter.ShowM(kError, connectFailureText(e.shown()));
    }
    return m_ftp.isConnected();
}

// Probes a client without ever reconnecting it. m_busy tells only of m_ftp, so it counts only when
// that is the client given.
bool SessionConnection::isFtpConnect2(FtpClient &client, bool showErrors)
{
    // a client in the middle of a call is talking to its server
    if (client.isBusy() || (&client == &m_ftp && m_busy))
        return client.isConnected();
    try {
        // The folder is noted and restored, so a caller in "/www" goes to "/" and back and finds
        // its place unchanged.
        const QString folder = client.currentDir();
        client.changeDir(QStringLiteral("/"));
        client.changeDir(folder);
        return true;
    } catch (const FtpError &e) {
        if (showErrors)
            m_reporter.ShowM(kError, operationErrorText(e.shown()));
        return false;
    }
}

// False only when a connection was needed and could not be had. True may also mean that none is
// needed: the info page is shown, or no session is current. A failed probe leads to a quiet
// reconnect.
bool SessionConnection::isFtpConnect3()
{
    if (clientBusy())
        return m_ftp.isConnected();
    if (hooks.infoPageShown && hooks.infoPageShown())
        return true;
    if (m_ftp.isConnected() && isFtpConnect2(m_ftp, false))
        return true;
    if (m_store.currentSession().isEmpty())
        return true;
    return isFtpConnect(false);
}

// Lets no FtpError out. A failed quit must not prevent the disconnect, which also runs when the
// client does not count as connected.
void SessionConnection::CloseFTP(FtpClient &client)
{
    if (client.isConnected()) {
        try {
            client.quit();
        } catch (const FtpError &) {
        }
    }
    try {
        client.disconnectFromServer();
    } catch (const FtpError &) {
    }
}

// An empty entry and a cancelled prompt differ: the first is an empty string, the second nullopt.
// connectionTest accepts the empty one for SFTP only.
std::optional<QString> SessionConnection::GetPassword(const QString &stored, const QString &user)
{
    if (!stored.isEmpty())
        return stored;
    const QString name = user.isEmpty() ? m_store.FTPPar(SessionCol::User) : user;
    std::optional<QString> typed
        = m_reporter.prompter().input(Messages::GM(50), Messages::GM(49, {name}), QString(), true);
    // Only a typed password is cut to 255 characters; a stored one is returned as it is.
    if (typed && typed->size() > 255)
        typed->truncate(255);
    return typed;
}

void SessionConnection::pftpsessionClick()
{
    // With a session current the click does nothing.
    if (!m_store.currentSession().isEmpty())
        return;
    if (m_reporter.Conf(Messages::GM(48, {CRLF, CRLF + CRLF}), true))
        call(hooks.openSessionManager);
}

void SessionConnection::clearBrowserCache()
{
    // Needs a session, not a working connection: SessionSelected is true even when connecting
    // failed, and the data is then cleared all the same.
    if (!SessionSelected(true, true, false))
        return;
    call(hooks.showStatus, QString(), Messages::GM(46));
    call(hooks.clearBrowserData);
    call(hooks.showStatus, QString(), QString());
}

// The signal's total is ignored; the gauge measures against setExpectedBytes. m_busy is set before
// the signal, so that listeners already find clientBusy true.
void SessionConnection::ftpWorkBegin(qint64)
{
    m_busy = true;
    emit busyChanged(true);
    call(hooks.progress, 0);
}

void SessionConnection::ftpWork(qint64 done)
{
    // Without an expected size there is nothing to divide by, and the gauge stays where it is.
    if (m_expected == 0)
        return;
    // nearest integer, halves to even
    const double pct = std::nearbyint(double(done) / double(m_expected) * 100.0);
    // 1 of 8 bytes is 12.5 and shows 12; 3 of 8 is 37.5 and shows 38.
    call(hooks.progress, int(pct));
}

// m_expected keeps its value, so the next transfer is measured against it unless a new size is
// set.
void SessionConnection::ftpWorkEnd()
{
    m_busy = false;
    emit busyChanged(false);
}

} // namespace xet
