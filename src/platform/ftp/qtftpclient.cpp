#include "platform/ftp/qtftpclient.h"

#include "core/messages.h"
#include "platform/ftp/ftperror.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace xet {

namespace {

constexpr qint64 ChunkSize = 1024 * 1024;
constexpr qint64 MaxPendingWrite = 4 * ChunkSize;
constexpr int DefaultConnectTimeout = 30000;
constexpr int AbortDrainMs = 2000;

// Accepted data connections must be QSslSockets so that TLS can start on them.
class DataListener : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr fd) override
    {
        auto *s = new QSslSocket(this);
        if (s->setSocketDescriptor(fd))
            addPendingConnection(s);
        else
            delete s;
    }
};

bool isPublicIpv4(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v = a.toIPv4Address(&ok);
    if (!ok)
        return false;
    const quint32 b1 = v >> 24, b2 = (v >> 16) & 0xff;
    if (b1 == 0 || b1 == 10 || b1 == 127 || b1 >= 224)
        return false;
    if (b1 == 169 && b2 == 254)
        return false;
    if (b1 == 172 && b2 >= 16 && b2 < 32)
        return false;
    if (b1 == 192 && b2 == 168)
        return false;
    if (b1 == 100 && b2 >= 64 && b2 < 128)
        return false;
    return true;
}

QString decodeName(const QByteArray &bytes)
{
    if (TextCodec::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return TextCodec::decode1250(bytes);
}

QString certificateFingerprint(const QSslCertificate &cert)
{
    return QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString joinedNames(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(QStringLiteral(", "));
}

QString subjectText(const QSslCertificate &c, bool issuer)
{
    auto info = [&](QSslCertificate::SubjectInfo i) {
        return joinedNames(issuer ? c.issuerInfo(i) : c.subjectInfo(i));
    };
    QStringList parts;
    for (const auto i :
         {QSslCertificate::CommonName, QSslCertificate::Organization, QSslCertificate::OrganizationalUnitName,
          QSslCertificate::LocalityName, QSslCertificate::CountryName})
        if (const QString v = info(i); !v.isEmpty())
            parts << v;
    if (parts.isEmpty())
        return issuer ? c.issuerDisplayName() : c.subjectDisplayName();
    return parts.join(QStringLiteral(", "));
}

// The system's roots, read once: reading and parsing the whole store took
// longer than the rest of a connect.
const QList<QSslCertificate> &systemRoots()
{
    static const QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
    return roots;
}

// Bytes of ours the peer has not acknowledged yet; 0 where nobody can tell.
int unacknowledged(const QAbstractSocket *s)
{
    int n = 0;
    if (s->socketDescriptor() < 0 || ::ioctl(int(s->socketDescriptor()), SIOCOUTQ, &n) != 0)
        return 0;
    return n;
}

// "(12345 bytes)" in a 150 reply announces the size of a download.
qint64 announcedSize(const FtpReply &r)
{
    static const QRegularExpression re(QStringLiteral("\\((\\d+) bytes\\)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(r.text());
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

struct QtFtpClient::Transfer
{
    bool upload = false;
    // Download: receives every chunk; returns false when it could not store it.
    std::function<bool(const char *, qint64)> sink;
    // Upload source, read in chunks.
    QIODevice *source = nullptr;
    bool ascii = false;
    bool lastWasCr = false;
    qint64 total = 0;
    qint64 done = 0;
    qint64 expected = -1;
    // Download: "SIZE name", asked while the data connection is being made;
    // its answer is only a hint of the total, for the progress and the sink.
    QByteArray sizeQuestion;
    qint64 sizeHint = -1;
    bool checkSize = false; // the SIZE answer must match what arrived (TLS, see runTransfer)
    bool started = false;   // 1xx seen
    bool encrypted = false; // TLS up on the data connection (or not needed)
    bool dataOpen = false;
    bool dataClosed = false;
    bool sourceDone = false;
    bool closing = false;
    bool haveFinal = false;
    bool aborted = false;
    bool truncated = false;  // upload: the data connection closed before the end
    int unacknowledged = -1; // upload: what the server had not acknowledged at the last look
    FtpReply finalReply;
    QString localError;
};

class QtFtpClient::BusyGuard
{
public:
    BusyGuard(QtFtpClient *c, bool needConnection = true) : m_c(c)
    {
        if (c->m_busy)
            throw FtpError(tr("Another FTP operation is still running."));
        if (needConnection && !c->isConnected())
            throw FtpError(c->m_lostReason.isEmpty() ? tr("Not connected.")
                                                     : tr("Not connected: %1").arg(c->m_lostReason));
        c->m_busy = true;
        c->m_failure.clear();
        c->m_unsolicited = 0;
    }
    ~BusyGuard() { m_c->m_busy = false; }

private:
    QtFtpClient *m_c;
};

QtFtpClient::QtFtpClient(QObject *parent) : FtpClient(parent), m_idle(new QTimer(this))
{
    m_idle->setSingleShot(true);
    m_readBuffer.resize(ChunkSize);
}

QtFtpClient::~QtFtpClient()
{
    closeAll();
}

// ---------------------------------------------------------------- waiting

int QtFtpClient::effectiveTimeout() const
{
    return m_readTimeout > 0 ? m_readTimeout : 0;
}

void QtFtpClient::waitUntil(const std::function<bool()> &done, int timeoutMs, const QString &timeoutText)
{
    if (done())
        return;
    if (!m_failure.isEmpty())
        throw FtpError(m_failure);

    QEventLoop loop;
    bool timedOut = false;
    const int outerIdleMs = m_idleMs;
    m_idleMs = timeoutMs;
    auto conn = connect(m_idle, &QTimer::timeout, &loop, [&] {
        // Activity only notes the time (a timer restart per chunk costs);
        // the timer looks at it when it fires.
        const qint64 silent = m_activity.elapsed();
        if (m_idleMs > 0 && silent < m_idleMs && !m_deadline.hasExpired()) {
            qint64 next = m_idleMs - silent;
            if (!m_deadline.isForever())
                next = std::min<qint64>(next, std::max<qint64>(0, m_deadline.remainingTime()));
            m_idle->start(int(std::max<qint64>(1, next)));
            return;
        }
        timedOut = true;
        loop.quit();
    });
    m_activity.start();
    if (const int ms = idleInterval(); ms >= 0)
        m_idle->start(ms);
    QEventLoop *outer = m_loop;
    m_loop = &loop;
    while (!done() && m_failure.isEmpty() && !timedOut)
        loop.exec();
    m_loop = outer;
    m_idle->stop();
    m_idleMs = outerIdleMs;
    disconnect(conn);

    if (done())
        return;
    if (!m_failure.isEmpty())
        throw FtpError(m_failure);
    if (m_deadline.hasExpired())
        throw FtpError(
            tr("Connection timed out: the server did not finish the greeting and the login in time."));
    throw FtpError(timeoutText);
}

// The silence allowed now: the wait's own time-out, and never past the
// deadline of the whole connect (activity does not move that one). -1: none.
int QtFtpClient::idleInterval() const
{
    qint64 ms = m_idleMs > 0 ? m_idleMs : -1;
    if (!m_deadline.isForever()) {
        const qint64 left = std::max<qint64>(0, m_deadline.remainingTime());
        ms = ms < 0 ? left : std::min(ms, left);
    }
    return int(ms);
}

void QtFtpClient::wake(bool activity)
{
    if (activity)
        m_activity.start();
    if (m_loop)
        m_loop->quit();
}

void QtFtpClient::fail(const QString &text)
{
    if (m_failure.isEmpty())
        m_failure = text.isEmpty() ? tr("Connection lost.") : withoutPassword(text);
    m_lostReason = m_failure;
    wake(false);
}

// ---------------------------------------------------------------- control connection

bool QtFtpClient::isConnected() const
{
    return m_ctrl && m_ctrl->state() == QAbstractSocket::ConnectedState && m_loggedIn;
}

void QtFtpClient::send(const QByteArray &line)
{
    if (!m_ctrl || m_ctrl->state() != QAbstractSocket::ConnectedState)
        throw FtpError(m_failure.isEmpty() ? tr("Not connected.") : m_failure);
    if (!line.startsWith("CWD "))
        m_lastDir.clear();
    m_ctrl->write(line + "\r\n");
}

void QtFtpClient::onControlReadyRead()
{
    if (!m_ctrl)
        return;
    m_parser.feed(m_ctrl->readAll());
    if (m_parser.failed()) {
        fail(m_parser.error());
        closeAll();
        return;
    }
    if (!m_busy) {
        // Nobody is waiting: whatever came is unsolicited.
        dropUnsolicited();
        return;
    }
    wake(true);
}

void QtFtpClient::onControlClosed()
{
    if (m_ctrl && m_ctrl->bytesAvailable())
        onControlReadyRead();
    m_loggedIn = false;
    fail(m_sslErrorText.isEmpty() ? tr("Connection closed by the server.") : m_sslErrorText);
}

FtpReply QtFtpClient::readReply()
{
    try {
        waitUntil([this] { return m_parser.hasReply(); }, effectiveTimeout(), tr("Read timed out."));
    } catch (const FtpError &) {
        // A reply may still come later: the connection is out of step for good.
        closeAll();
        throw;
    }
    m_lastReply = m_parser.next();
    if (m_lastReply.code == 421) {
        // The server is closing the control connection.
        m_loggedIn = false;
        closeAll();
    }
    return m_lastReply;
}

void QtFtpClient::dropUnsolicited()
{
    for (const FtpReply &r : m_parser.takeAll()) {
        ++m_unsolicited;
        if (r.code == 421) {
            // The server said goodbye (e.g. after its idle time-out).
            m_lastReply = r;
            m_loggedIn = false;
            fail(r.text());
            closeAll();
            return;
        }
    }
    if (m_unsolicited > MaxUnsolicited) {
        fail(tr("The server keeps sending replies nobody asked for."));
        closeAll();
    }
}

FtpReply QtFtpClient::command(const QByteArray &line)
{
    // A stale reply (sent late, or unasked) must not pass for this command's answer.
    if (m_ctrl && m_ctrl->bytesAvailable())
        onControlReadyRead();
    dropUnsolicited();
    if (!m_failure.isEmpty())
        throw FtpError(m_failure);
    send(line);
    FtpReply r = readReply();
    for (int preliminary = 1; r.kind() == 1; ++preliminary) {
        if (preliminary > MaxPreliminary)
            endlessPreliminary();
        r = readReply();
    }
    return r;
}

// Each preliminary reply is a sign of life, so a server that only ever
// says "wait" would hold a call past every time-out.
void QtFtpClient::endlessPreliminary()
{
    fail(tr("The server keeps sending preliminary replies without an answer."));
    closeAll();
    throw FtpError(m_failure);
}

void QtFtpClient::throwReply(const FtpReply &r)
{
    // a server that echoes the password must not get it onto the screen or into the log
    const QString text = withoutPassword(r.text());
    throw FtpError(text.isEmpty() ? QString::number(r.code) : text, r.code);
}

FtpReply QtFtpClient::expect(const QByteArray &line, int okKind)
{
    const FtpReply r = command(line);
    if (r.kind() != okKind)
        throwReply(r);
    return r;
}

QByteArray QtFtpClient::withArgument(const char *verb, const QString &arg) const
{
    // A line break in a name would smuggle a second command to the server.
    if (arg.contains(u'\r') || arg.contains(u'\n') || arg.contains(QChar(0)))
        throw FtpError(tr("The name contains a line break or a NUL character."));
    QByteArray line(verb);
    if (!arg.isEmpty())
        line += ' ' + wireName(arg);
    return line;
}

// A name (or path) as the server spelt it: each part a listing gave as
// bytes that are not UTF-8 goes back as those bytes, the rest as UTF-8.
QByteArray QtFtpClient::wireName(const QString &name) const
{
    const QHash<QString, QByteArray> &raw = rawNames();
    if (raw.isEmpty())
        return name.toUtf8();
    if (const auto it = raw.constFind(name); it != raw.constEnd())
        return *it;
    QByteArray out;
    const QStringList parts = name.split(u'/');
    for (int i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        const auto it = raw.constFind(parts[i]);
        out += it != raw.constEnd() ? *it : parts[i].toUtf8();
    }
    return out;
}

// Shared by every client of one server: the remote browser lists with one
// client and renames or deletes with another.
QHash<QString, QByteArray> &QtFtpClient::rawNames() const
{
    static QHash<QString, QHash<QString, QByteArray>> byServer;
    return byServer[m_host.trimmed().toLower() + u':' + QString::number(m_port)];
}

void QtFtpClient::rememberRawName(const QString &name, const QByteArray &bytes)
{
    if (!name.isEmpty() && !bytes.isEmpty())
        rawNames().insert(name, bytes);
}

void QtFtpClient::ensureType()
{
    if (m_typeOnServer == int(m_transferType))
        return;
    expect(m_transferType == ftASCII ? "TYPE A" : "TYPE I", 2);
    m_typeOnServer = int(m_transferType);
}

void QtFtpClient::setTransferType(TransferType t)
{
    FtpClient::setTransferType(t);
    if (!isConnected() || m_busy)
        return; // sent before the next transfer
    try {
        BusyGuard guard(this);
        ensureType();
    } catch (const FtpError &) {
        m_typeOnServer = -1; // retried before the next transfer, which then reports the error
    }
}

void QtFtpClient::connectToServer()
{
    BusyGuard guard(this, false);
    m_userTrusted.clear();
    m_unverified.reset();
    std::optional<FtpError> first;
    try {
        connectOnce();
        return;
    } catch (const FtpError &e) {
        if (!m_unverified || !m_identityCheck)
            throw;
        first = e;
    }
    // A certificate the system does not vouch for and nobody remembered:
    // the user decides, and a yes trusts exactly that certificate.
    const ServerIdentity id = *m_unverified;
    if (!m_identityCheck(id, true))
        throw *first;
    m_userTrusted = id.fingerprint;
    connectOnce();
}

bool QtFtpClient::acceptCertificate(QSslSocket *s, const QList<QSslError> &errors)
{
    const QSslCertificate cert = s->peerCertificate();
    if (cert.isNull() || errors.isEmpty())
        return false;
    ServerIdentity id;
    id.kind = QStringLiteral("tls");
    id.host = m_host;
    id.port = m_port;
    id.fingerprint = certificateFingerprint(cert);
    id.details << GM(Msg::TrustSubject, {subjectText(cert, false)})
               << GM(Msg::TrustIssuer, {subjectText(cert, true)})
               << GM(Msg::TrustValidity,
                     {cert.effectiveDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                      cert.expiryDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
    QStringList problems;
    for (const QSslError &e : errors)
        if (!problems.contains(e.errorString()))
            problems << e.errorString();
    id.problem = problems.join(QStringLiteral("; "));
    if (id.fingerprint == m_userTrusted || (m_identityCheck && m_identityCheck(id, false))) {
        m_acceptedCert = cert;
        s->ignoreSslErrors();
        return true;
    }
    m_unverified = id;
    return false;
}

void QtFtpClient::connectOnce()
{
    closeAll();
    m_parser.reset();
    m_failure.clear();
    m_sslErrorText.clear();
    m_features.clear();
    m_typeOnServer = -1;
    m_epsvRefused = false;
    m_eprtRefused = false;
    m_mlsd = -1;
    m_acceptedCert = QSslCertificate();
    m_unverified.reset();
    m_lostReason.clear();
    // One deadline for connect, greeting, TLS and login: a server that
    // trickles its greeting does not keep the connect alive.
    m_deadline = QDeadlineTimer(m_readTimeout > 0 ? m_readTimeout : DefaultConnectTimeout);
    auto endDeadline = qScopeGuard([this] { m_deadline = QDeadlineTimer(QDeadlineTimer::Forever); });

    m_ctrl = new QSslSocket(this);
    QSslSocket *ctrl = m_ctrl;
    if (m_tlsMode != FtpTlsMode::None) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        // Data connections resume this session; some servers insist on it.
        conf.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        if (!m_caCertificates.isEmpty()) {
            QList<QSslCertificate> cas = systemRoots();
            cas += m_caCertificates;
            conf.setCaCertificates(cas);
        }
        ctrl->setSslConfiguration(conf);
    }
    connect(ctrl, &QSslSocket::readyRead, this, &QtFtpClient::onControlReadyRead);
    connect(ctrl, &QSslSocket::connected, this, [this] { wake(true); });
    connect(ctrl, &QSslSocket::encrypted, this, [this] { wake(true); });
    connect(ctrl, &QSslSocket::disconnected, this, &QtFtpClient::onControlClosed);
    connect(ctrl, &QSslSocket::errorOccurred, this, [this, ctrl](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            return; // disconnected() reports it
        fail(m_sslErrorText.isEmpty() ? ctrl->errorString() : m_sslErrorText);
    });
    connect(ctrl, &QSslSocket::sslErrors, this, [this, ctrl](const QList<QSslError> &errors) {
        if (acceptCertificate(ctrl, errors))
            return;
        if (!errors.isEmpty())
            m_sslErrorText = tr("TLS: ") + errors.first().errorString();
    });

    try {
        ctrl->connectToHost(m_host, quint16(m_port));
        waitUntil([this] { return m_ctrl && m_ctrl->state() == QAbstractSocket::ConnectedState; },
                  m_readTimeout > 0 ? m_readTimeout : DefaultConnectTimeout, tr("Connection timed out."));
        FtpReply r = readReply();
        while (r.kind() == 1)
            r = readReply();
        if (r.kind() != 2)
            throwReply(r);
        login();
    } catch (...) {
        closeAll();
        throw;
    }
}

void QtFtpClient::login()
{
    if (m_tlsMode == FtpTlsMode::Explicit) {
        expect("AUTH TLS", 2);
        m_ctrl->startClientEncryption();
        waitUntil([this] { return m_ctrl && m_ctrl->isEncrypted(); }, effectiveTimeout(),
                  tr("TLS handshake timed out."));
    }
    FtpReply r = command(withArgument("USER", m_username));
    if (r.kind() == 3) {
        // The password travels only on the wire; it never appears in an error text.
        if (m_password.contains(u'\r') || m_password.contains(u'\n'))
            throw FtpError(tr("The password contains a line break."));
        r = command("PASS " + m_password.toUtf8());
    }
    if (r.kind() != 2)
        throwReply(r);
    if (m_tlsMode == FtpTlsMode::Explicit) {
        expect("PBSZ 0", 2);
        expect("PROT P", 2);
    }
    m_loggedIn = true;

    const FtpReply feat = command("FEAT");
    if (feat.kind() == 2) {
        for (int i = 1; i + 1 < feat.lines.size(); ++i) {
            const QString f = QString::fromLatin1(feat.lines[i]).trimmed().toUpper();
            if (!f.isEmpty())
                m_features << f;
        }
    }
    if (m_features.contains(QStringLiteral("UTF8")))
        command("OPTS UTF8 ON"); // refusal is harmless: names are sent as UTF-8 anyway
    // TYPE goes out before the first transfer (ensureType), not here.
}

void QtFtpClient::closeData()
{
    if (m_data) {
        QSslSocket *d = m_data;
        m_data = nullptr;
        d->disconnect(this);
        d->abort();
        d->deleteLater();
    }
    if (m_listener) {
        QTcpServer *l = m_listener;
        m_listener = nullptr;
        l->disconnect(this);
        l->close();
        l->deleteLater();
    }
}

void QtFtpClient::closeAll()
{
    closeData();
    m_loggedIn = false;
    if (m_ctrl) {
        QSslSocket *c = m_ctrl;
        m_ctrl = nullptr;
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
}

void QtFtpClient::quit()
{
    if (m_busy) {
        // Called from inside a running call (e.g. the disconnect command): end it.
        if (m_ctrl && m_ctrl->state() == QAbstractSocket::ConnectedState)
            m_ctrl->write("QUIT\r\n");
        if (m_ctrl)
            m_ctrl->flush();
        fail(tr("Connection closed."));
        closeAll();
        return;
    }
    if (isConnected()) {
        try {
            BusyGuard guard(this);
            command("QUIT");
        } catch (const FtpError &) {
            // closing anyway
        }
    }
    closeAll();
}

void QtFtpClient::disconnectFromServer()
{
    if (m_busy)
        fail(tr("Connection closed."));
    closeAll();
}

void QtFtpClient::abort()
{
    if (m_busy) {
        if (!m_transfer || m_transfer->aborted)
            return; // only a transfer can be aborted
        m_transfer->aborted = true;
        if (m_ctrl && m_ctrl->state() == QAbstractSocket::ConnectedState)
            m_ctrl->write("ABOR\r\n");
        endDataAfterAbort(*m_transfer);
        wake(false);
        return;
    }
    if (!isConnected())
        return;
    try {
        BusyGuard guard(this);
        command("ABOR");
    } catch (const FtpError &) {
        // nothing was running; a lost connection shows at the next call
    }
}

// ---------------------------------------------------------------- simple commands

void QtFtpClient::changeDir(const QString &path)
{
    // Going again, straight away, to the folder the last command went to
    // asks the server for nothing new. Any other command in between, or a
    // moment's pause, and it is asked: a CWD is also how a connection that
    // sat idle is found alive or gone.
    constexpr qint64 kStraightAwayMs = 1000;
    if (!m_busy && !m_lastDir.isEmpty() && path == m_lastDir && m_lastDirAt.elapsed() < kStraightAwayMs
        && isConnected())
        return;
    BusyGuard guard(this);
    m_lastDir.clear();
    expect(withArgument("CWD", path), 2);
    if (path.startsWith(u'/')) {
        m_lastDir = path;
        m_lastDirAt.start();
    }
}

QString QtFtpClient::currentDir()
{
    BusyGuard guard(this);
    const FtpReply r = expect("PWD", 2);
    const QByteArray line = r.lines.value(0);
    const qsizetype open = line.indexOf('"');
    if (open < 0)
        return decodeName(line.trimmed().split(' ').value(0));
    QByteArray path;
    for (qsizetype i = open + 1; i < line.size(); ++i) {
        if (line[i] == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
                path += '"';
                ++i;
                continue;
            }
            break;
        }
        path += line[i];
    }
    if (!TextCodec::isValidUtf8(path))
        for (const QByteArray &part : path.split('/'))
            rememberRawName(decodeName(part), part);
    return decodeName(path);
}

void QtFtpClient::makeDir(const QString &name)
{
    BusyGuard guard(this);
    expect(withArgument("MKD", name), 2);
}

void QtFtpClient::removeDir(const QString &name)
{
    BusyGuard guard(this);
    expect(withArgument("RMD", name), 2);
}

void QtFtpClient::deleteFile(const QString &name)
{
    BusyGuard guard(this);
    expect(withArgument("DELE", name), 2);
}

void QtFtpClient::rename(const QString &oldName, const QString &newName)
{
    BusyGuard guard(this);
    const QByteArray to = withArgument("RNTO", newName);
    expect(withArgument("RNFR", oldName), 3);
    expect(to, 2);
}

// ---------------------------------------------------------------- data connections

QHostAddress QtFtpClient::pasvAddress(const QHostAddress &offered) const
{
    // Only the server itself, or another public host when the server is public,
    // may be the data peer: a reply naming 0.0.0.0 or a private address (NAT,
    // or a server pointing us into the local network) means the control peer.
    const QHostAddress peer = m_ctrl->peerAddress();
    if (offered.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4))
        return peer;
    if (isPublicIpv4(offered) && isPublicIpv4(peer))
        return offered;
    return peer;
}

void QtFtpClient::askSize(Transfer &t)
{
    if (t.sizeQuestion.isEmpty())
        return;
    const FtpReply r = command(t.sizeQuestion);
    bool ok = false;
    const qint64 size = r.lines.value(0).trimmed().toLongLong(&ok);
    if (r.code == 213 && ok && size >= 0)
        t.sizeHint = size;
}

void QtFtpClient::attachData(QSslSocket *s, Transfer &t)
{
    m_data = s;
    t.dataOpen = true;
    connect(s, &QSslSocket::readyRead, this, &QtFtpClient::onDataReadyRead);
    connect(s, &QSslSocket::disconnected, this, &QtFtpClient::onDataClosed);
    connect(s, &QSslSocket::encrypted, this, [this] {
        if (m_transfer)
            m_transfer->encrypted = true;
        pumpUpload();
        wake(true);
    });
    connect(s, &QSslSocket::bytesWritten, this, [this] {
        pumpUpload();
        wake(true);
    });
    // With TLS the plain socket drains after bytesWritten; keep feeding it then too.
    connect(s, &QSslSocket::encryptedBytesWritten, this, [this] {
        pumpUpload();
        wake(true);
    });
    connect(s, &QSslSocket::sslErrors, this, [this, s](const QList<QSslError> &errors) {
        // The data side must show the very certificate the control side was trusted with.
        if (!m_acceptedCert.isNull() && s->peerCertificate() == m_acceptedCert) {
            s->ignoreSslErrors();
            return;
        }
        if (!errors.isEmpty())
            m_sslErrorText = tr("TLS: ") + errors.first().errorString();
    });
    connect(s, &QSslSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError || (m_transfer && m_transfer->aborted)) {
            // after an abort the data connection only has to end, however it does
            onDataClosed();
            return;
        }
        fail(m_sslErrorText.isEmpty() ? tr("Data connection: ") + s->errorString() : m_sslErrorText);
    });
}

void QtFtpClient::openDataConnection(Transfer &t)
{
    if (m_passive) {
        QHostAddress addr;
        int port = -1;
        if (!m_epsvRefused) {
            const FtpReply r = command("EPSV");
            if (r.code == 229) {
                // "(|||port|)": the address is the control peer's.
                const QString text = r.text();
                const qsizetype open = text.indexOf(u'(');
                if (open >= 0 && open + 4 < text.size()) {
                    const QChar d = text[open + 1];
                    const qsizetype end = text.indexOf(d, open + 4);
                    if (text[open + 2] == d && text[open + 3] == d && end > open + 4)
                        port = text.mid(open + 4, end - open - 4).toInt();
                }
                addr = m_ctrl->peerAddress();
            } else if (r.kind() == 5) {
                m_epsvRefused = true;
            } else {
                throwReply(r);
            }
        }
        if (port < 0) {
            const FtpReply r = command("PASV");
            if (r.code != 227)
                throwReply(r);
            static const QRegularExpression re(
                QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
            const auto m = re.match(r.text());
            if (!m.hasMatch())
                throw FtpError(tr("The server's passive mode reply is not understood."));
            int n[6];
            for (int i = 0; i < 6; ++i) {
                n[i] = m.captured(i + 1).toInt();
                if (n[i] > 255)
                    throw FtpError(tr("The server's passive mode reply is not understood."));
            }
            addr = pasvAddress(QHostAddress(quint32((n[0] << 24) | (n[1] << 16) | (n[2] << 8) | n[3])));
            port = n[4] * 256 + n[5];
        }
        if (port <= 0 || port > 65535)
            throw FtpError(tr("The server's passive mode reply is not understood."));
        auto *s = new QSslSocket(this);
        attachData(s, t);
        t.dataOpen = false;
        connect(s, &QSslSocket::connected, this, [this] {
            if (m_transfer)
                m_transfer->dataOpen = true;
            wake(true);
        });
        s->connectToHost(addr, quint16(port));
        // the answer comes while the connection is made: no time of its own
        askSize(t);
        // an abort gives the connection up: nothing to wait for then
        waitUntil([&t] { return t.dataOpen || t.aborted; },
                  m_readTimeout > 0 ? m_readTimeout : DefaultConnectTimeout,
                  tr("The data connection could not be opened in time."));
        return;
    }

    // Active: listen on the control connection's own address. A size that is
    // only a hint is not worth a round trip of its own here; one to check is.
    if (t.checkSize)
        askSize(t);
    auto *l = new DataListener(this);
    const QHostAddress local = m_ctrl->localAddress();
    if (!l->listen(local, 0)) {
        const QString e = l->errorString();
        delete l;
        throw FtpError(tr("Data connection: ") + e);
    }
    m_listener = l;
    connect(l, &QTcpServer::newConnection, this, [this, &t] {
        while (m_listener && m_listener->hasPendingConnections()) {
            auto *s = static_cast<QSslSocket *>(m_listener->nextPendingConnection());
            // Only the server may connect back to us.
            if (m_data || !m_ctrl
                || !s->peerAddress().isEqual(m_ctrl->peerAddress(), QHostAddress::ConvertV4MappedToIPv4)) {
                s->abort();
                s->deleteLater();
                continue;
            }
            s->setParent(this);
            attachData(s, t);
            m_listener->close();
            onDataReadyRead();
            wake(true);
        }
    });
    const quint16 port = l->serverPort();
    bool sent = false;
    if (!m_eprtRefused) {
        const int family = local.protocol() == QAbstractSocket::IPv6Protocol ? 2 : 1;
        QHostAddress shown = local;
        bool v4 = false;
        const quint32 v4addr = local.toIPv4Address(&v4);
        if (v4)
            shown = QHostAddress(v4addr);
        const QByteArray cmd = "EPRT |" + QByteArray::number(v4 ? 1 : family) + '|'
                               + shown.toString().toLatin1() + '|' + QByteArray::number(port) + '|';
        const FtpReply r = command(cmd);
        if (r.kind() == 2)
            sent = true;
        else if (r.kind() == 5)
            m_eprtRefused = true;
        else
            throwReply(r);
    }
    if (!sent) {
        bool v4 = false;
        const quint32 a = local.toIPv4Address(&v4);
        if (!v4)
            throw FtpError(tr("The server refused active mode over IPv6."));
        const QByteArray cmd = "PORT " + QByteArray::number(a >> 24) + ','
                               + QByteArray::number((a >> 16) & 0xff) + ','
                               + QByteArray::number((a >> 8) & 0xff) + ',' + QByteArray::number(a & 0xff)
                               + ',' + QByteArray::number(port >> 8) + ',' + QByteArray::number(port & 0xff);
        expect(cmd, 2);
    }
}

void QtFtpClient::onDataReadyRead()
{
    Transfer *t = m_transfer;
    if (!t || t->upload || !m_data)
        return;
    qint64 got = 0;
    if (t->aborted) {
        // Drained after ABOR: nothing more goes to the sink.
        while (m_data && m_data->read(m_readBuffer.data(), m_readBuffer.size()) > 0) {
        }
        return;
    }
    if (!t->encrypted && m_data->bytesAvailable() > 0) {
        // With PROT P nothing before the handshake is the file's: someone
        // on the way put it there.
        refuseTransfer(tr("The data connection sent unprotected bytes before its TLS handshake."));
        return;
    }
    // The sink may end the transfer (refuseTransfer), which drops m_data.
    while (m_data && m_transfer == t && !t->aborted) {
        const qint64 n = m_data->read(m_readBuffer.data(), m_readBuffer.size());
        if (n <= 0)
            break;
        got += n;
        t->done += n;
        if (!t->sink(m_readBuffer.constData(), n)) {
            if (t->localError.isEmpty())
                t->localError = tr("The local file could not be written.");
            fail(t->localError);
            return;
        }
    }
    if (got > 0) {
        emit work(t->done);
        wake(true);
    }
}

void QtFtpClient::onDataClosed()
{
    Transfer *t = m_transfer;
    if (!t)
        return;
    if (!t->upload)
        onDataReadyRead();
    else if (!t->closing)
        t->truncated = true;
    t->dataClosed = true;
    // Our side closes too, at once: after a TLS download some servers
    // (vsftpd) send the transfer's final reply only once the client has
    // closed the data connection.
    if (!t->upload && m_transfer == t)
        closeData();
    wake(true);
}

void QtFtpClient::pumpUpload()
{
    Transfer *t = m_transfer;
    if (!t || !t->upload || !t->started || !t->encrypted || !m_data || t->sourceDone || t->aborted
        || t->truncated)
        return;
    bool progressed = false;
    while (m_data->bytesToWrite() + m_data->encryptedBytesToWrite() < MaxPendingWrite) {
        const qint64 n = t->source->read(m_readBuffer.data(), ChunkSize);
        if (n <= 0) {
            if (n < 0 || !t->source->atEnd()) {
                // A read error must not end the upload as if the file were complete.
                t->localError = tr("The local file could not be read: %1").arg(t->source->errorString());
                fail(t->localError);
                return;
            }
            t->sourceDone = true;
            break;
        }
        t->done += n;
        if (t->ascii) {
            // LF -> CR LF; an existing CR LF stays as it is.
            QByteArray out;
            out.reserve(n + n / 16 + 2);
            for (qint64 i = 0; i < n; ++i) {
                const char c = m_readBuffer[i];
                if (c == '\n' && !t->lastWasCr)
                    out += '\r';
                out += c;
                t->lastWasCr = c == '\r';
            }
            if (m_data->write(out) < 0)
                t->truncated = true;
        } else if (m_data->write(m_readBuffer.constData(), n) < 0) {
            t->truncated = true;
        }
        if (t->truncated) {
            wake(true);
            return;
        }
        progressed = true;
    }
    if (progressed)
        emit work(t->done);
}

// Ends the running transfer from our side with `text` (a limit was passed):
// as an abort, so the control connection stays in step.
void QtFtpClient::refuseTransfer(const QString &text)
{
    Transfer *t = m_transfer;
    if (!t || t->aborted)
        return;
    t->localError = text;
    t->aborted = true;
    if (m_ctrl && m_ctrl->state() == QAbstractSocket::ConnectedState)
        m_ctrl->write("ABOR\r\n");
    endDataAfterAbort(*t);
    wake(false);
}

// A TLS download's data connection, closed by us while the server still
// writes, can end the whole session (proftpd: "Broken pipe" in SSL_write is
// fatal to it). After ABOR it is read and dropped until the server closes it,
// for a moment at most: a server that reads ABOR only after the transfer
// (vsftpd) would send the whole file.
bool QtFtpClient::drainsAfterAbort(const Transfer &t) const
{
    if (!t.started || t.dataClosed || m_tlsMode != FtpTlsMode::Explicit || !m_data)
        return false;
    const auto state = m_data->state();
    if (t.upload)
        return t.encrypted
               && (state == QAbstractSocket::ConnectedState
                   || (t.closing && state == QAbstractSocket::ClosingState));
    return state == QAbstractSocket::ConnectedState;
}

// After ABOR a TLS data connection ends the way TLS ends: a download is read
// until the server closes it; an upload sends what is queued (whole records)
// and close_notify. Cut at once instead, the server met a broken record or a
// reset (vsftpd ended the whole session with a plain-text "500 OOPS" on the
// encrypted control connection; proftpd logs a failed handshake).
void QtFtpClient::endDataAfterAbort(Transfer &t)
{
    if (!drainsAfterAbort(t))
        closeData();
}

void QtFtpClient::awaitAbortedData(Transfer &t)
{
    if (!drainsAfterAbort(t))
        return;
    const QDeadlineTimer until(AbortDrainMs);
    QTimer::singleShot(AbortDrainMs + 1, this, [this] { wake(false); });
    try {
        waitUntil(
            [this, &t, &until] {
                if (t.dataClosed || !m_data || until.hasExpired())
                    return true;
                if (t.upload && !t.closing && m_data->bytesToWrite() + m_data->encryptedBytesToWrite() == 0) {
                    // as at the end of an upload: closed before the server has
                    // every byte, the socket ends in a reset that cuts its reading
                    if (unacknowledged(m_data) > 0) {
                        QTimer::singleShot(1, this, [this] { wake(false); });
                        return false;
                    }
                    t.closing = true;
                    m_data->disconnectFromHost();
                }
                return false;
            },
            AbortDrainMs, QString());
    } catch (const FtpError &) {
        if (!m_failure.isEmpty())
            throw; // the connection itself is lost
    }
}

void QtFtpClient::syncAfterAbort()
{
    // Replies to the transfer and to ABOR may be one or two; a NOOP marks the end of them.
    send("NOOP");
    for (;;) {
        const FtpReply r = readReply();
        if (r.code == 200)
            return;
        if (r.code == 426 || r.code == 451)
            m_transfer->finalReply = r;
    }
}

void QtFtpClient::runTransfer(const QByteArray &cmd, Transfer &t)
{
    const bool tls = m_tlsMode == FtpTlsMode::Explicit;
    t.encrypted = !tls;
    ensureType();
    m_sslErrorText.clear();

    m_transfer = &t;
    bool began = false;
    auto finish = qScopeGuard([&] {
        closeData();
        m_transfer = nullptr;
        if (began)
            emit workEnd();
    });

    try {
        openDataConnection(t);
        if (t.aborted) {
            // given up before the command went out: only the abort's own reply is owed
            syncAfterAbort();
            throw FtpError(t.localError.isEmpty() ? tr("Transfer aborted.") : t.localError);
        }
        send(cmd);
        FtpReply r = readReply();
        if (r.kind() != 1) {
            if (r.kind() != 2)
                throwReply(r);
            // Finished without a preliminary reply (e.g. nothing to send).
            t.haveFinal = true;
            t.finalReply = r;
        } else {
            t.started = true;
            t.expected = t.upload ? -1 : announcedSize(r);
        }
        if (!t.upload)
            t.ascii = m_transferType == ftASCII;
        if (!t.upload && t.expected > 0)
            t.total = t.expected;
        else if (!t.upload && t.sizeHint > 0)
            t.total = t.sizeHint;
        emit workBegin(t.total);
        began = true;

        int preliminary = t.started ? 1 : 0;
        const int dataTimeout = m_readTimeout > 0 ? m_readTimeout : DefaultConnectTimeout;
        if (!t.haveFinal && !m_passive)
            // An empty transfer may come and go at once; a refusal comes as a reply.
            waitUntil([this, &t] { return t.dataOpen || t.dataClosed || t.aborted || m_parser.hasReply(); },
                      dataTimeout, tr("The server did not open the data connection in time."));
        if (tls && !t.haveFinal && m_data && !t.aborted) {
            QSslConfiguration conf = m_ctrl->sslConfiguration();
            m_data->setSslConfiguration(conf);
            m_data->setPeerVerifyName(m_host);
            m_data->startClientEncryption();
        }
        pumpUpload();

        // Wait until the data side is complete and the final reply is in.
        waitUntil(
            [this, &t, &preliminary] {
                if (t.aborted)
                    return true;
                if (!t.haveFinal && m_parser.hasReply()) {
                    m_lastReply = m_parser.next();
                    if (m_lastReply.code == 421)
                        m_loggedIn = false;
                    if (m_lastReply.kind() != 1) {
                        t.finalReply = m_lastReply;
                        t.haveFinal = true;
                    } else if (++preliminary > MaxPreliminary) {
                        fail(tr("The server keeps sending preliminary replies without an answer."));
                        return false;
                    }
                }
                if (t.haveFinal && t.finalReply.kind() != 2)
                    return true; // failure reply: no need to wait for the data side
                if (t.upload && t.sourceDone && !t.closing && m_data && t.encrypted
                    && m_data->bytesToWrite() + m_data->encryptedBytesToWrite() == 0) {
                    // Closed while the server is still reading, the socket can end in a
                    // reset that drops the rest (vsftpd: "426 Failure reading network
                    // stream"): held open until the server has it all. A server that
                    // stops reading still times out.
                    if (const int left = unacknowledged(m_data); left > 0) {
                        if (left != t.unacknowledged)
                            m_activity.start(); // the server reads on
                        t.unacknowledged = left;
                        QTimer::singleShot(1, this, [this] { wake(false); });
                        return false;
                    }
                    t.closing = true;
                    m_data->disconnectFromHost(); // end of file for the server
                }
                const bool dataDone
                    = t.upload ? (t.truncated || (t.sourceDone && (t.dataClosed || !m_data || t.closing)))
                               : (t.dataClosed || !m_data);
                return t.haveFinal && dataDone;
            },
            effectiveTimeout(), tr("Read timed out."));

        if (t.aborted) {
            awaitAbortedData(t);
            closeData();
            syncAfterAbort();
            // The server's own words when it reported the transfer as failed.
            if (!t.localError.isEmpty())
                throw FtpError(t.localError);
            const bool failedReply = t.finalReply.kind() == 4 || t.finalReply.kind() == 5;
            const QString text = failedReply ? withoutPassword(t.finalReply.text()) : QString();
            throw FtpError(text.isEmpty() ? tr("Transfer aborted.") : text,
                           failedReply ? t.finalReply.code : 0);
        }
        if (t.finalReply.kind() != 2)
            throwReply(t.finalReply);
        if (t.truncated)
            throw FtpError(tr("The data connection closed before the upload was complete."));
        if (!t.localError.isEmpty())
            throw FtpError(t.localError);
        // In text mode the server may change line ends on the way: its
        // announced size is the size on its disk, not on the wire.
        if (!t.upload && !t.ascii && t.expected >= 0 && t.done != t.expected)
            throw FtpError(
                tr("The transfer ended early: %1 of %2 bytes arrived.").arg(t.done).arg(t.expected));
        // A TLS data connection cut without its close_notify looks like its
        // end here: where the server told no size with the transfer, its SIZE
        // decides whether the whole file came.
        if (t.checkSize && !t.ascii && t.expected < 0 && t.sizeHint >= 0 && t.done != t.sizeHint)
            throw FtpError(
                tr("The transfer ended early: %1 of %2 bytes arrived.").arg(t.done).arg(t.sizeHint));
    } catch (const FtpError &) {
        if (!t.aborted && m_ctrl && isConnected() && !t.haveFinal && t.started) {
            // The server still owes the transfer's reply: the connection is out of step.
            closeAll();
        }
        throw;
    }
}

// ---------------------------------------------------------------- transfers

QStringList QtFtpClient::list(const QString &specifier, bool details)
{
    return listFolder(specifier, details, true);
}

void QtFtpClient::refreshListing(const QString &specifier)
{
    listFolder(specifier, true, false);
}

QStringList QtFtpClient::listFolder(const QString &specifier, bool details, bool keepLines)
{
    BusyGuard guard(this);
    // Lines are decoded and parsed while the rest is still arriving: the
    // server is the slow side for large folders.
    QByteArray pending;
    QStringList lines;
    QList<FtpListItem> items;
    QHash<QString, QByteArray> rawNames;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool asMlsd = false;
    bool byNameWanted = false;
    auto addLine = [&](QByteArrayView bytes) {
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.isEmpty())
            return;
        const bool utf8 = bytes.isValidUtf8();
        const QString line = utf8 ? QString::fromUtf8(bytes) : TextCodec::decode1250(bytes.toByteArray());
        // Kept only when asked: 20,000 lines of a large folder, freed at the
        // end, came after the last byte.
        if (keepLines)
            lines << line;
        std::optional<FtpListItem> item;
        if (details)
            item = asMlsd ? FtpListing::parseMlsdLine(line, now) : FtpListing::parseLine(line, now);
        // An entry of a folder has a plain name, as MLSD's are kept: ".",
        // ".." or a path would make open, rename or delete act on another one.
        if (item && specifier.isEmpty()
            && (item->name == u"." || item->name == u".." || item->name.contains(u'/')))
            item.reset();
        // Not UTF-8: the name goes back as the listing's own bytes (the
        // Windows-1250 reading gives every byte back unchanged).
        if (!utf8) {
            const QString name = details ? (item ? item->name : QString()) : line;
            if (!name.isEmpty())
                rawNames.insert(name, TextCodec::encode1250(name));
        }
        if (item)
            items.append(std::move(*item));
    };
    // MLSD comes in the folder's own order; LIST, as servers sort it, by name.
    // The arrived entries are sorted in batches while the rest is still on the
    // way, each merged into the sorted front, so the end is left with a small
    // batch instead of the whole folder.
    qsizetype sorted = 0;
    const auto byName = [](const FtpListItem &a, const FtpListItem &b) { return a.name < b.name; };
    auto sortArrived = [&](bool last) {
        const qsizetype batch = items.size() - sorted;
        if (!byNameWanted || batch == 0 || (!last && batch < std::max<qsizetype>(1024, sorted / 4)))
            return;
        std::sort(items.begin() + sorted, items.end(), byName);
        std::inplace_merge(items.begin(), items.begin() + sorted, items.end(), byName);
        sorted = items.size();
    };
    qint64 received = 0;
    Transfer t;
    t.sink = [&](const char *p, qint64 n) {
        received += n;
        if (received > MaxListingBytes) {
            refuseTransfer(tr("The folder listing is too large (more than %1 MB).")
                               .arg(MaxListingBytes / (1024 * 1024)));
            return true;
        }
        pending.append(p, n);
        qsizetype start = 0;
        for (qsizetype nl; (nl = pending.indexOf('\n', start)) >= 0; start = nl + 1)
            addLine(QByteArrayView(pending.constData() + start, nl - start));
        pending.remove(0, start);
        sortArrived(false);
        if (pending.size() > MaxListingLine)
            refuseTransfer(tr("The server sent a listing line that is too long."));
        return true;
    };
    // A whole folder goes by MLSD where the server offers it, asking only
    // for the facts shown: the server's work is most of a large listing's
    // time, and the lines need no guessing of formats or years.
    if (m_mlsd < 0 && details && specifier.isEmpty()) {
        m_mlsd = std::any_of(m_features.cbegin(), m_features.cend(),
                             [](const QString &f) { return f.startsWith(QLatin1String("MLST")); });
        if (m_mlsd)
            command("OPTS MLST type;size;modify;"); // a refusal leaves the server's own facts
    }
    const bool mlsd = m_mlsd == 1 && details && specifier.isEmpty();
    asMlsd = mlsd;
    byNameWanted = mlsd;
    const TransferType saved = m_transferType;
    // Listings always travel as text.
    m_transferType = ftASCII;
    try {
        try {
            runTransfer(mlsd ? QByteArray("MLSD") : withArgument(details ? "LIST" : "NLST", specifier), t);
        } catch (const FtpError &e) {
            // Offered but refused as a command: LIST from now on. A 550 for
            // the folder just entered is this server's MLSD failing where its
            // LIST may not: LIST this time, and LIST's own answer stands.
            const int code = e.replyCode();
            const bool refused = code >= 500 && code <= 504 && !t.started;
            if (!mlsd || received > 0 || (!refused && code != 550) || !isConnected())
                throw;
            if (refused) {
                m_mlsd = 0;
                byNameWanted = false;
            }
            asMlsd = false;
            Transfer again;
            again.sink = t.sink;
            runTransfer(withArgument("LIST", specifier), again);
        }
    } catch (...) {
        m_transferType = saved;
        throw;
    }
    m_transferType = saved;
    addLine(pending); // a last line without line end
    sortArrived(true);
    if (details)
        m_listing = std::move(items);
    // Bounded by the listing limit; kept for the names of every folder seen.
    QHash<QString, QByteArray> &known = this->rawNames();
    if (known.size() > 200000)
        known.clear();
    known.insert(rawNames);
    return lines;
}

void QtFtpClient::get(const QString &remoteName, const QString &localPath, bool overwrite)
{
    BusyGuard guard(this);
    if (!overwrite && QFileInfo::exists(localPath))
        throw FtpError(tr("The local file already exists: %1").arg(localPath));
    // Written beside the target and renamed over it at the end: a failed
    // download leaves the old file (or none) in place. No fsync: it cost more
    // than the transfer itself (QSaveFile syncs on commit).
    // A link is followed, as writing through it would: its target is replaced.
    const QString target
        = QFileInfo(localPath).isSymLink() ? QFileInfo(localPath).symLinkTarget() : localPath;
    const QFileInfo info(target);
    QFile file;
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        file.setFileName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                         + QStringLiteral(".part-%1")
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (!file.isOpen())
        throw FtpError(tr("The local file could not be created: %1").arg(file.errorString()));
    auto dropPart = qScopeGuard([&file] {
        file.close();
        file.remove();
    });
    Transfer t;
    t.sink = [&file, &t](const char *p, qint64 n) {
        if (file.write(p, n) == n)
            return true;
        t.localError = tr("The local file could not be written: %1").arg(file.errorString());
        return false;
    };
    checkTlsDownload(t, remoteName);
    runTransfer(withArgument("RETR", remoteName), t);
    const bool flushed = file.flush();
    if (QFileInfo::exists(target))
        file.setPermissions(QFile::permissions(target)); // a replaced file keeps its permissions
    file.close();
    if (!flushed || file.error() != QFileDevice::NoError
        || ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData())
               != 0)
        throw FtpError(tr("The local file could not be written: %1").arg(localPath));
    dropPart.dismiss();
}

QByteArray QtFtpClient::get(const QString &remoteName)
{
    BusyGuard guard(this);
    QByteArray bytes;
    Transfer t;
    t.sink = [&](const char *p, qint64 n) {
        if (bytes.size() + n > MaxInMemory) {
            refuseTransfer(tooLargeText(remoteName));
            return true;
        }
        bytes.append(p, n);
        return true;
    };
    checkTlsDownload(t, remoteName);
    runTransfer(withArgument("RETR", remoteName), t);
    return bytes;
}

void QtFtpClient::getChunks(const QString &remoteName, const std::function<void(QByteArrayView)> &sink)
{
    BusyGuard guard(this);
    Transfer t;
    t.sink = [&sink](const char *p, qint64 n) {
        sink(QByteArrayView(p, n));
        return true;
    };
    // many servers announce no size with RETR; a sink that knows it keeps
    // the file in one piece instead of growing it step by step
    t.sizeQuestion = withArgument("SIZE", remoteName);
    checkTlsDownload(t, remoteName);
    runTransfer(withArgument("RETR", remoteName), t);
}

void QtFtpClient::checkTlsDownload(Transfer &t, const QString &remoteName) const
{
    // Over TLS an end of the data connection without close_notify may be a
    // cut made on the way, which Qt reports as any other end.
    if (m_tlsMode == FtpTlsMode::None || m_transferType != ftBinary)
        return;
    t.sizeQuestion = withArgument("SIZE", remoteName);
    t.checkSize = true;
}

void QtFtpClient::put(const QString &localPath, const QString &remoteName)
{
    BusyGuard guard(this);
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw FtpError(tr("The local file could not be read: %1").arg(file.errorString()));
    Transfer t;
    t.upload = true;
    t.source = &file;
    t.total = file.size();
    t.ascii = m_transferType == ftASCII;
    runTransfer(withArgument("STOR", remoteName), t);
    if (file.error() != QFileDevice::NoError)
        throw FtpError(tr("The local file could not be read: %1").arg(file.errorString()));
    checkStoredSize(remoteName, t.total);
}

void QtFtpClient::putData(const QByteArray &data, const QString &remoteName)
{
    BusyGuard guard(this);
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Transfer t;
    t.upload = true;
    t.source = &buffer;
    t.total = data.size();
    t.ascii = m_transferType == ftASCII;
    runTransfer(withArgument("STOR", remoteName), t);
    checkStoredSize(remoteName, t.total);
}

void QtFtpClient::checkStoredSize(const QString &remoteName, qint64 sent)
{
    // A 226 can come from a server that stopped reading early (every byte
    // was in its socket, none of the rest on its disk): where SIZE tells,
    // a binary upload counts only when the server holds all of it.
    if (m_transferType != ftBinary || !m_features.contains(QStringLiteral("SIZE")))
        return;
    const FtpReply r = command(withArgument("SIZE", remoteName));
    bool ok = false;
    const qint64 stored = r.lines.value(0).trimmed().toLongLong(&ok);
    if (r.code == 213 && ok && stored >= 0 && stored != sent)
        throw FtpError(tr("The server stored %1 of the %2 bytes of the upload.").arg(stored).arg(sent));
}

} // namespace xet
