/*
 * Runs SFTP requests over libssh on a worker thread while the caller waits in a local event loop.
 * A file operation takes a BusyGuard, turns its names into remote paths and passes jobs to run(),
 * which reports failures back as FtpError, watches for silence and drops a dead link. Connecting
 * goes from socket and key exchange through the host key check to login. Transfers open the remote
 * file in one job and move the data in a second. m_abort ends a transfer and keeps the connection;
 * m_cut ends the connection itself.
 */
#include "platform/ftp/sftpclient.h"

#include "platform/ftp/ftperror.h"

#include <QBuffer>
#include <QtEndian>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace xet {

namespace {

// Milliseconds without progress allowed while connecting when no read timeout is set. Once
// connected, an unset read timeout means no limit at all.
constexpr int DefaultConnectTimeout = 30000;
// Requests in flight while downloading, and their size: enough to keep a
// fast link busy without holding much memory.
constexpr uint32_t ReadChunk = 64 * 1024;
// 32 requests of 64 KiB put at most 2 MiB on the way at once.
constexpr size_t ReadDepth = 32;
constexpr qint64 WriteChunk = 128 * 1024;
// The ciphers offered, best for bulk transfers first; all of them as
// strong as the AES-CTR that other SFTP clients take.
constexpr const char *PreferredCiphers
    = "aes256-gcm@openssh.com,aes128-gcm@openssh.com,chacha20-poly1305@openssh.com,aes256-ctr,aes192-ctr,"
      "aes128-ctr";
// A folder larger than this is refused instead of filling memory.
constexpr qsizetype MaxListing = 200000;
// A streamed download hands the caller pieces of this size, and the worker
// waits while this much is queued or in the caller's hands: whatever the
// server sends, only a few MB are held on the way.
constexpr qsizetype StreamPiece = 256 * 1024;
// Room for 16 full pieces: 15 held pieces are 3932160 bytes, and one more of 262144 reaches
// 4194304 exactly, which still passes the test in getChunks(); the 17th waits.
constexpr qint64 StreamHeld = 4 * 1024 * 1024;

// Steady clock, so that setting the system time neither triggers nor delays the timeout in run().
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// libssh returns null for texts it does not have; that becomes an empty string here.
QString decoded(const char *bytes)
{
    return bytes ? QString::fromUtf8(bytes) : QString();
}

// "SHA256:" + base64, as OpenSSH prints it; empty when the key cannot be hashed.
QString fingerprintOf(ssh_key key)
{
    // libssh allocates both the hash and the text, and each has its own release function. A null
    // text ends up as an empty result too, which checkHostKey() treats as an unreadable key.
    unsigned char *hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK)
        return {};
    char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    const QString out = decoded(text);
    ssh_string_free_char(text);
    return out;
}

// The key known_hosts holds for host and port, as "type SHA256:..." (one of
// the same type first); empty when there is none.
QString rememberedKey(const QString &file, const QString &host, int port, const QString &type)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // known_hosts writes the plain host name for port 22 and "[host]:port" otherwise, so port 2222
    // on "box" is looked up as "[box]:2222". With the wrong form no line would match.
    const QByteArray name = (port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port)).toUtf8();
    QString first;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine(64 * 1024).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        ssh_knownhosts_entry *entry = nullptr;
        // The parser does the matching of the name against the line; a line for another host or
        // one it cannot read gives no entry and is passed over.
        if (ssh_known_hosts_parse_line(name.constData(), line.constData(), &entry) == SSH_OK && entry
            && entry->publickey) {
            const QString kind = decoded(ssh_key_type_to_char(ssh_key_type(entry->publickey)));
            const QString text = kind + u' ' + fingerprintOf(entry->publickey);
            SSH_KNOWNHOSTS_ENTRY_FREE(entry);
            // The same type wins at once, because that is the key the new one replaces. A key of
            // another type is kept as the fallback while the rest of the file is searched.
            if (kind == type)
                return text;
            if (first.isEmpty())
                first = text;
            continue;
        }
        SSH_KNOWNHOSTS_ENTRY_FREE(entry);
    }
    return first;
}

} // namespace

// What belongs to one connection: socket, SSH session, SFTP channel and the optional side channel.
// The worker uses it inside jobs; the caller's thread creates and destroys it when no job is
// running, and touches it during a job through cutConnection(), for the socket alone.
struct SftpClient::Link
{
    explicit Link(const SftpClient *c) : owner(c) {}
    const SftpClient *owner; // masks the password in the server's words
    ssh_session session = nullptr;
    sftp_session sftp = nullptr;
    int fd = -1;          // ours until ssh_connect takes it over
    bool fdOwned = false; // true while libssh does not own fd
    std::mutex fdLock;    // guards fd against cutConnection() from the caller's thread
    // A second SFTP channel of our own, for the one request this libssh cannot
    // send (posix-rename@openssh.com); opened at the first rename.
    ssh_channel side = nullptr;
    // Goes up by one per rename request. The answer must carry the same number, so a stray packet
    // is not taken for the result.
    uint32_t sideId = 0;

    ~Link()
    {
        {
            // The number is forgotten before libssh closes the socket further down: the system may
            // hand the same number to another file, which a late shutdown() would then hit.
            std::lock_guard<std::mutex> lock(fdLock);
            if (fdOwned && fd >= 0)
                ::close(fd);
            fd = -1;
        }
        // Channels go before the session they run on, since ssh_free() ends the session they refer
        // to.
        closeSide();
        if (sftp)
            sftp_free(sftp);
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
        }
    }

    // libssh's words may quote what the server sent
    QString sshError() const
    {
        return session ? owner->withoutPassword(decoded(ssh_get_error(session))) : QString();
    }

    void closeSide()
    {
        if (!side)
            return;
        ssh_channel_close(side);
        ssh_channel_free(side);
        side = nullptr;
    }

    bool sideWrite(const QByteArray &body)
    {
        // An SFTP packet is a four-byte big-endian length, which does not count itself, and then
        // the body. The five-byte init body thus goes out as 00 00 00 05 and five more bytes.
        QByteArray packet(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(body.size()), packet.data());
        packet += body;
        // A channel write may take fewer bytes than offered, so the rest is sent from where it
        // stopped.
        for (qsizetype at = 0; at < packet.size();) {
            const int n = ssh_channel_write(side, packet.constData() + at, uint32_t(packet.size() - at));
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }

    bool sideRead(char *p, uint32_t count)
    {
        // The channel is a byte stream: one read can return part of a packet, so reading goes on
        // until count bytes are there. An end of stream counts as failure, as a packet would be
        // cut in half.
        for (uint32_t got = 0; got < count;) {
            const int n = ssh_channel_read(side, p + got, count - got, 0);
            if (n <= 0)
                return false;
            got += uint32_t(n);
        }
        return true;
    }

    // One answer on the side channel; a packet larger than any answer to our
    // requests ends the channel.
    std::optional<QByteArray> sideAnswer()
    {
        char head[4];
        if (!sideRead(head, 4))
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(head);
        // The length comes from the server and decides how much memory is taken, so it is checked
        // first. The lower bound of 1 also lets callers look at byte 0, the packet type, without a
        // further test.
        if (length < 1 || length > 64 * 1024)
            return std::nullopt;
        QByteArray body(qsizetype(length), Qt::Uninitialized);
        if (!sideRead(body.data(), length))
            return std::nullopt;
        return body;
    }

    // The SFTP string form: a four-byte big-endian length and the bytes, without a terminating
    // zero. "abc" becomes 00 00 00 03 61 62 63.
    static void putString(QByteArray &out, const QByteArray &text)
    {
        char n[4];
        qToBigEndian<quint32>(quint32(text.size()), n);
        out.append(n, 4);
        out += text;
    }

    // nullopt: the side channel is not to be had (the caller takes another way);
    // else the server's status code and text.
    std::optional<std::pair<quint32, QString>> posixRename(const QByteArray &from, const QByteArray &to)
    {
        // The channel stays open for later renames. Each failure below closes it, which sets side
        // to null, so the next rename starts afresh with a new channel and a new handshake.
        if (!side) {
            side = ssh_channel_new(session);
            if (!side)
                return std::nullopt;
            if (ssh_channel_open_session(side) != SSH_OK
                || ssh_channel_request_subsystem(side, "sftp") != SSH_OK) {
                closeSide();
                return std::nullopt;
            }
            QByteArray init(1, char(1)); // SSH_FXP_INIT, version 3
            init.append("\0\0\0\3", 4);
            const auto version = sideWrite(init) ? sideAnswer() : std::nullopt;
            // Type 2 is the server's version packet. It has to be read before the first request,
            // or it would be taken for the answer to that request.
            if (!version || version->at(0) != char(2)) {
                closeSide();
                return std::nullopt;
            }
        }
        const uint32_t id = ++sideId;
        QByteArray request(1, char(200)); // SSH_FXP_EXTENDED
        char n[4];
        qToBigEndian<quint32>(id, n);
        request.append(n, 4);
        putString(request, "posix-rename@openssh.com");
        putString(request, from);
        putString(request, to);
        const auto answer = sideWrite(request) ? sideAnswer() : std::nullopt;
        // SSH_FXP_STATUS: type, id, code, message
        if (!answer || answer->size() < 9 || answer->at(0) != char(101)
            || qFromBigEndian<quint32>(answer->constData() + 1) != id) {
            closeSide();
            return std::nullopt;
        }
        // Layout of the body: byte 0 type, 1 to 4 id, 5 to 8 code, 9 to 12 text length, text from
        // 13 on. Nine bytes are therefore enough for the code, and the text is read when 13 or
        // more are there.
        const quint32 code = qFromBigEndian<quint32>(answer->constData() + 5);
        QString text;
        if (answer->size() >= 13) {
            // The stated text length is not relied on: it is capped at 1024, and mid() stops at
            // the end of the body if the server announced more than it sent.
            const quint32 len = qFromBigEndian<quint32>(answer->constData() + 9);
            text = owner->withoutPassword(
                QString::fromUtf8(answer->mid(13, qsizetype(std::min<quint32>(len, 1024)))));
        }
        return std::make_pair(code, text);
    }

    // Tests more than the socket: the server can close the SFTP channel while the SSH session goes
    // on, and requests would fail from then on. run() uses this after a job to decide whether the
    // link is dropped.
    bool alive() const
    {
        return session && ssh_is_connected(session) && sftp && sftp->channel
               && !ssh_channel_is_closed(sftp->channel) && !ssh_channel_is_eof(sftp->channel);
    }

    // The one-line text of the last failed SFTP request on `path`.
    QString requestError(const QByteArray &path) const
    {
        const QString name = QString::fromUtf8(path);
        // Reads the error state of the latest request, so it must be called before another request
        // on the same SFTP session replaces it. Without a session the code counts as OK and the
        // text comes from the connection's state below.
        switch (sftp ? sftp_get_error(sftp) : SSH_FX_OK) {
        case SSH_FX_NO_SUCH_FILE:
        case SSH_FX_NO_SUCH_PATH:
            return tr("No such file or folder: %1").arg(name);
        case SSH_FX_PERMISSION_DENIED:
            return tr("Permission denied: %1").arg(name);
        case SSH_FX_FILE_ALREADY_EXISTS:
            return tr("The name exists already: %1").arg(name);
        case SSH_FX_OP_UNSUPPORTED:
            return tr("The server does not support this request: %1").arg(name);
        case SSH_FX_FAILURE:
            // The general failure code is taken for a refusal while the link lives; on a dead link
            // it falls through to the "Connection lost" text.
            if (alive())
                return tr("The server refused the request: %1").arg(name);
            break;
        default:
            break;
        }
        const QString e = sshError();
        return alive()
                   ? tr("The request failed: %1 (%2)").arg(name, e)
                   : tr("Connection lost: %1").arg(e.isEmpty() ? tr("the server closed the connection") : e);
    }
};

// Hands downloaded pieces from the worker to the caller's thread in getChunks(). The fields below
// the mutex are guarded by it; the condition is what the worker sleeps on when the caller is
// behind.
struct SftpClient::Stream
{
    std::mutex lock;
    std::condition_variable room; // the caller took a piece, or the transfer ends
    std::deque<QByteArray> pieces;
    qint64 held = 0;         // bytes queued or being handed to the sink
    bool wakePosted = false; // a wake-up for the caller is on its way
};

// Marks the client busy for the length of one operation. It is needed even with a single calling
// thread: run() processes events while it waits, so a handler may call into the client again in
// the middle of an operation.
class SftpClient::BusyGuard
{
public:
    BusyGuard(SftpClient *c, bool needConnection = true) : m_c(c)
    {
        // Thrown before m_busy is touched. As the constructor did not finish, the destructor does
        // not run, and the flag of the operation already under way stays set.
        if (c->m_busy)
            throw FtpError(tr("Another FTP operation is still running."));
        if (needConnection && !c->isConnected())
            throw FtpError(tr("Not connected."));
        // The stop flags are cleared at the start, so that an abort meant for the previous
        // operation does not end this one.
        c->m_busy = true;
        c->m_abort = false;
        c->m_cut = false;
    }
    ~BusyGuard() { m_c->m_busy = false; }

private:
    SftpClient *m_c;
};

SftpClient::SftpClient(QObject *parent) : FtpClient(parent), m_stream(std::make_unique<Stream>())
{
    m_port = 22;
}

SftpClient::~SftpClient()
{
    // The order matters: the cut wakes a worker stuck in the network or in the piece queue, then
    // the thread is waited for, and the worker object and the link go after that, when no job can
    // use them.
    cutConnection();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
    }
    m_link.reset();
}

bool SftpClient::isConnected() const
{
    // m_cwd is filled as the last step of a successful connect and cleared by dropLink(), so a
    // link that is still shaking hands or logging in does not count as connected.
    return m_link && !m_cut && !m_cwd.isEmpty();
}

void SftpClient::wakeStream()
{
    // taken once, so that a worker checking its wait condition cannot miss this
    {
        std::lock_guard<std::mutex> lock(m_stream->lock);
    }
    m_stream->room.notify_all();
}

// Callable while a job runs. It shuts the socket down but leaves it open: blocked calls return at
// once, and the number stays valid for the worker until its owner closes it. The link itself is
// dropped afterwards by run(), when the job has ended.
void SftpClient::cutConnection()
{
    m_cut = true;
    wakeStream();
    if (!m_link)
        return;
    // The connect loop closes and replaces the socket under the same lock, so the shutdown cannot
    // land on a number that was closed a moment ago.
    std::lock_guard<std::mutex> lock(m_link->fdLock);
    if (m_link->fd >= 0)
        ::shutdown(m_link->fd, SHUT_RDWR); // wakes the worker out of any wait
}

// Ends the connection for good and leaves m_cut set. It frees the link, so no job may be running.
void SftpClient::dropLink()
{
    cutConnection();
    m_link.reset();
    m_cwd.clear();
}

// Called by the worker at each sign of progress. The clock it sets keeps the watch in run() from
// timing out; a negative value, as list() passes, does that much and reports no byte count.
void SftpClient::activity(qint64 done)
{
    m_lastActivityMs = nowMs();
    if (done < 0)
        return;
    m_done = done;
    // At most one progress call is queued at a time, however fast the data comes. The queued call
    // clears the flag before it reads m_done, so a count stored after that posts a new call
    // instead of getting lost.
    if (!m_progressPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_progressPosted = false;
                emit work(m_done);
            },
            Qt::QueuedConnection);
    }
}

// Runs job on the worker and returns when it has ended, keeping the caller's events going
// meanwhile. Jobs may capture the caller's locals by reference because no path leaves this method
// before the job is done. The optional pump is called on the caller's thread after each round of
// events.
void SftpClient::run(const std::function<void()> &job, bool transfer, const std::function<void()> &pump)
{
    if (!m_thread) {
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("sftp"));
        m_worker = new QObject;
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }
    struct State
    {
        std::atomic<bool> done{false};
        bool failed = false;
        QString error;
    };
    // Shared, because the worker's closure still holds it for a moment after done is set, when
    // this method may already have returned.
    auto state = std::make_shared<State>();
    QEventLoop loop;
    m_lastActivityMs = nowMs();
    QMetaObject::invokeMethod(
        m_worker,
        [this, state, &job] {
            // An exception must not leave the worker's event handler, so its text is carried over
            // and thrown again on the caller's thread as an FtpError.
            try {
                job();
            } catch (const FtpError &e) {
                state->failed = true;
                state->error = e.text();
            } catch (const std::exception &e) {
                state->failed = true;
                state->error = QString::fromLocal8Bit(e.what());
            }
            // Set after the error fields, since the caller reads those once it sees done. The
            // empty posted call then ends the wait in processEvents().
            state->done = true;
            QMetaObject::invokeMethod(
                this, [] {}, Qt::QueuedConnection); // wakes the waiting loop
        },
        Qt::QueuedConnection);

    // An empty m_cwd means that the call comes from connectToServer(), as the other operations
    // require a connection. Those jobs report no activity on the way, so the limit covers a whole
    // connect job: name lookup, the addresses tried and the key exchange together.
    const bool connecting = m_cwd.isEmpty();
    const int limit = m_readTimeout > 0 ? m_readTimeout : (connecting ? DefaultConnectTimeout : 0);
    bool timedOut = false;
    QTimer watch;
    // Four looks per limit, within 10 to 200 ms: a limit of 100 ms is checked every 25 ms, one of
    // 30000 ms every 200 ms, so a timeout is noticed shortly after it is due.
    watch.setInterval(limit > 0 ? std::clamp(limit / 4, 10, 200) : 200);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // The cut makes the blocked job fail, and the loop below then ends in the normal way.
        // timedOut keeps this from firing twice and selects the error text later.
        if (limit > 0 && !timedOut && nowMs() - m_lastActivityMs > limit) {
            timedOut = true;
            cutConnection();
        }
    });
    watch.start();
    std::exception_ptr pumpFailure;
    auto pumpOnce = [&] {
        if (!pump || pumpFailure)
            return;
        try {
            pump();
        } catch (...) {
            // An error from the pump is kept instead of thrown at once, because the job still uses
            // locals of the callers. The abort flag and the wake-up make the job end soon, and the
            // error is thrown after that.
            pumpFailure = std::current_exception();
            m_abort = true;
            wakeStream();
        }
    };
    // The worker's wake-up arrives as a posted call; each pass re-checks.
    while (!state->done) {
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        pumpOnce();
    }
    // Hands over what the worker queued after the last pass. One pass is enough, as the worker
    // adds nothing more. After a failed job the remaining pieces are not delivered.
    if (!state->failed)
        pumpOnce();
    watch.stop();
    if (transfer)
        emit work(m_done);

    // A cut or a dead link is dealt with before the job's own error, which would be a mere
    // consequence of the cut. If the link died by itself, it is dropped here and the job's error,
    // if there is one, is thrown further down.
    if (m_cut || (m_link && !connecting && !m_link->alive())) {
        const bool byUser = m_cut && !timedOut;
        dropLink();
        if (timedOut)
            throw FtpError(connecting ? tr("Connection timed out.") : tr("Read timed out."));
        if (byUser)
            throw FtpError(tr("Connection closed."));
    }
    // Comes before the job's error: the pump's failure set m_abort, so the job's "Transfer
    // aborted." would hide the real cause.
    if (pumpFailure)
        std::rethrow_exception(pumpFailure);
    if (state->failed)
        throw FtpError(withoutPassword(state->error));
}

// Builds the path that goes to the server. With the folder "/home/u", "a" gives "/home/u/a"; with
// "/" it gives "/a", without a double slash; an empty name or "." gives the folder itself. A ".."
// is passed on for the server to resolve.
QByteArray SftpClient::remotePath(const QString &name) const
{
    // libssh takes C strings, so a NUL would cut the name short and the request would hit another
    // file.
    if (name.contains(QChar(0)))
        throw FtpError(tr("The name contains a NUL character."));
    if (name.startsWith(u'/'))
        return name.toUtf8();
    if (name.isEmpty() || name == u".")
        return m_cwd.toUtf8();
    return (m_cwd.endsWith(u'/') ? m_cwd : m_cwd + u'/').toUtf8() + name.toUtf8();
}

void SftpClient::connectToServer()
{
    // No connection is required here, since this call makes one; an existing one is dropped next.
    BusyGuard guard(this, false);
    dropLink();
    // dropLink() has just set this flag through cutConnection(). Left set, the address loop would
    // not try a single address and run() would report a closed connection.
    m_cut = false;
    m_posixRename = false;
    m_hostKey = SshHostKey{m_host, m_port, {}, {}};
    m_link = std::make_unique<Link>(this);
    Link &L = *m_link;
    const QByteArray host = m_host.toUtf8();
    const QByteArray user = m_username.toUtf8();
    const QByteArray password = m_password.toUtf8();
    const QByteArray knownHosts = m_knownHosts.isEmpty() ? QByteArray("/dev/null") : m_knownHosts.toUtf8();
    const int port = m_port > 0 ? m_port : 22;
    // libssh's own limit only backs up the caller's watch, which is exact
    const long timeoutSec = m_readTimeout > 0 ? (m_readTimeout + 999) / 1000 + 1 : 0;

    try {
        // The socket is ours so that a cut can wake a connect that waits.
        run([&] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *found = nullptr;
            const QByteArray service = QByteArray::number(port);
            if (int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &found); rc != 0)
                throw FtpError(
                    tr("Host not found: %1 (%2)").arg(m_host, QString::fromLocal8Bit(gai_strerror(rc))));
            QString lastError;
            // Tries the addresses in the order of the lookup and keeps the first that connects. A
            // failed one is closed and L.fd set back to -1, which is how the code below the loop
            // knows that none was left.
            for (addrinfo *a = found; a && !m_cut; a = a->ai_next) {
                // Non-blocking, so that connect() returns at once and the wait happens in poll(),
                // where m_cut is looked at every 100 ms.
                const int fd
                    = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
                if (fd < 0)
                    continue;
                {
                    std::lock_guard<std::mutex> lock(L.fdLock);
                    L.fd = fd;
                    L.fdOwned = true;
                }
                int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
                if (rc != 0 && errno == EINPROGRESS) {
                    pollfd p{fd, POLLOUT, 0};
                    while (!m_cut && (rc = ::poll(&p, 1, 100)) == 0) {
                    }
                    // A socket that polls as writable has finished connecting, but not necessarily
                    // with success; SO_ERROR holds the outcome. If it gives no reason, for
                    // instance after a cut, ETIMEDOUT stands in so that the message below has a
                    // text.
                    int err = 0;
                    socklen_t len = sizeof err;
                    if (rc > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                        rc = 0;
                    else {
                        errno = err ? err : ETIMEDOUT;
                        rc = -1;
                    }
                }
                if (rc == 0)
                    break;
                lastError = QString::fromLocal8Bit(strerror(errno));
                std::lock_guard<std::mutex> lock(L.fdLock);
                ::close(L.fd);
                L.fd = -1;
                L.fdOwned = false;
            }
            ::freeaddrinfo(found);
            if (L.fd < 0)
                throw FtpError(tr("Could not connect to %1: %2").arg(m_host, lastError));
            // The wait for the connection is over, so the socket goes back to blocking mode before
            // libssh gets it.
            const int flags = ::fcntl(L.fd, F_GETFL);
            ::fcntl(L.fd, F_SETFL, flags & ~O_NONBLOCK);
            const int one = 1;
            ::setsockopt(L.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

            L.session = ssh_new();
            if (!L.session)
                throw FtpError(tr("SSH could not be started."));
            int off = 0;
            socket_t fd = L.fd;
            // Keeps libssh from applying the OpenSSH configuration files, which could replace the
            // host, user or ciphers set here.
            ssh_options_set(L.session, SSH_OPTIONS_PROCESS_CONFIG, &off);
            ssh_options_set(L.session, SSH_OPTIONS_HOST, host.constData());
            ssh_options_set(L.session, SSH_OPTIONS_PORT, &port);
            ssh_options_set(L.session, SSH_OPTIONS_USER, user.constData());
            ssh_options_set(L.session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
            // AES-GCM first: both ends do it in hardware, so the server spends
            // less per byte than on ChaCha20
            ssh_options_set(L.session, SSH_OPTIONS_CIPHERS_C_S, PreferredCiphers);
            ssh_options_set(L.session, SSH_OPTIONS_CIPHERS_S_C, PreferredCiphers);
            if (timeoutSec > 0)
                ssh_options_set(L.session, SSH_OPTIONS_TIMEOUT, &timeoutSec);
            ssh_options_set(L.session, SSH_OPTIONS_FD, &fd);
            {
                // The number stays in L.fd after the hand-over, so cutConnection() can still shut
                // the socket down; from now on ~Link() no longer closes it.
                std::lock_guard<std::mutex> lock(L.fdLock);
                L.fdOwned = false; // libssh closes it from here on
            }
            if (ssh_connect(L.session) != SSH_OK)
                throw FtpError(tr("SSH connection failed: %1").arg(L.sshError()));
        });

        // Between the two jobs on purpose: the key has to be accepted before the password is sent,
        // and the callbacks that ask the user must run on the caller's thread. The watch is not
        // running meanwhile, so the user may take time to answer.
        checkHostKey();

        bool posix = false;
        QString start;

        run([&] {
            int rc = SSH_AUTH_DENIED;
            if (!password.isEmpty()) {
                rc = ssh_userauth_password(L.session, nullptr, password.constData());
                if (rc == SSH_AUTH_DENIED) {
                    // Servers that take passwords only as keyboard-interactive answers.
                    rc = ssh_userauth_kbdint(L.session, nullptr, nullptr);
                    // A server may ask in several rounds, some without a prompt. After four the
                    // loop gives up with SSH_AUTH_INFO still in rc, which the test below reports
                    // as a refused login.
                    for (int round = 0; rc == SSH_AUTH_INFO && round < 4; ++round) {
                        const int prompts = ssh_userauth_kbdint_getnprompts(L.session);
                        for (int i = 0; i < prompts; ++i) {
                            char echo = 0;
                            ssh_userauth_kbdint_getprompt(L.session, i, &echo);
                            // The password goes to prompts that hide their input. One that shows
                            // what is typed asks for something else and gets an empty answer.
                            ssh_userauth_kbdint_setanswer(L.session, i, echo ? "" : password.constData());
                        }
                        rc = ssh_userauth_kbdint(L.session, nullptr, nullptr);
                    }
                }
                // Covers a plain refusal and also a partial success, where the server wants a
                // further method. SSH_AUTH_ERROR is a fault of the connection or protocol and gets
                // its own text below.
                if (rc != SSH_AUTH_SUCCESS && rc != SSH_AUTH_ERROR)
                    throw FtpError(tr("Login failed: the server refused the user name or the password."));
            } else {
                // No password: the user's SSH agent, then the keys in ~/.ssh.
                rc = ssh_userauth_publickey_auto(L.session, nullptr, nullptr);
                if (rc != SSH_AUTH_SUCCESS && rc != SSH_AUTH_ERROR)
                    throw FtpError(
                        tr("Login failed: the server accepted none of the SSH agent's or ~/.ssh keys."));
            }
            if (rc == SSH_AUTH_ERROR)
                throw FtpError(tr("Login failed: %1").arg(L.sshError()));
            L.sftp = sftp_new(L.session);
            if (!L.sftp)
                throw FtpError(tr("The SFTP channel could not be opened: %1").arg(L.sshError()));
            if (sftp_init(L.sftp) != SSH_OK)
                throw FtpError(tr("The server offers no SFTP: %1").arg(L.sshError()));
            posix = sftp_extension_supported(L.sftp, "posix-rename@openssh.com", "1");
            // The server's own idea of "." is the login folder. It becomes the current folder,
            // against which remotePath() resolves relative names.
            char *home = sftp_canonicalize_path(L.sftp, ".");
            if (!home)
                throw FtpError(L.requestError("."));
            start = QString::fromUtf8(home);
            ssh_string_free_char(home);
        });
        // set here, not on the worker: the caller's thread reads them meanwhile
        m_posixRename = posix;
        m_cwd = start;
    } catch (...) {
        // Whatever step failed, nothing half open remains: link and folder are gone and
        // isConnected() is false. This also works when run() has dropped the link already.
        dropLink();
        throw;
    }
}

// Returns when the server's key may be used and throws otherwise. Runs on the caller's thread
// after the key exchange, while the worker is idle, so it may use the session directly.
void SftpClient::checkHostKey()
{
    Link &L = *m_link;
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(L.session, &key) != SSH_OK)
        throw FtpError(tr("The server sent no host key."));
    m_hostKey.type = decoded(ssh_key_type_to_char(ssh_key_type(key)));
    m_hostKey.fingerprint = fingerprintOf(key);
    ssh_key_free(key);
    if (m_hostKey.fingerprint.isEmpty())
        throw FtpError(tr("The server's host key could not be read."));

    // Without a known hosts file there is nothing to compare with, so the key counts as unknown
    // and libssh is not asked.
    switch (m_knownHosts.isEmpty() ? SSH_KNOWN_HOSTS_UNKNOWN : ssh_session_is_known_server(L.session)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    // A different key, or one of another type than the remembered one, is refused without a
    // question to the user. The callback is told the old and the new key, but its answer cannot
    // let the connection through.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: {
        m_hostKey.remembered = rememberedKey(m_knownHosts, m_host, m_port, m_hostKey.type);
        if (warnChangedKey)
            warnChangedKey(m_hostKey);
        throw FtpError(tr("WARNING: the host key of %1 has changed (now %2 %3). Someone may be posing as the "
                          "server. The connection was refused.")
                           .arg(m_host, m_hostKey.type, m_hostKey.fingerprint));
    }
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        // Without a callback nobody can say yes, so an unknown key is refused.
        if (!confirmUnknownKey || !confirmUnknownKey(m_hostKey))
            throw FtpError(tr("The host key of %1 (%2 %3) was not trusted.")
                               .arg(m_host, m_hostKey.type, m_hostKey.fingerprint));
        // The callback may have processed events, in which the user closed the connection. The key
        // is then not written to the file.
        if (m_cut)
            throw FtpError(tr("Connection closed."));
        // A yes alone is not enough: the key must also be stored, or the next connect could not
        // notice a change. With no file set, or one that cannot be written, the connect therefore
        // fails here.
        if (m_knownHosts.isEmpty() || ssh_session_update_known_hosts(L.session) != SSH_OK)
            throw FtpError(
                tr("The host key could not be remembered in %1: %2").arg(m_knownHosts, L.sshError()));
        return;
    case SSH_KNOWN_HOSTS_ERROR:
        break;
    }
    throw FtpError(tr("The known hosts file could not be read: %1 (%2)").arg(m_knownHosts, L.sshError()));
}

// Says goodbye to the server when idle. During an operation it can only stop it: the running call
// ends with an error and drops the link itself.
void SftpClient::quit()
{
    if (m_busy) {
        abort();
        cutConnection();
        return;
    }
    if (!m_link)
        return;
    if (isConnected()) {
        try {
            BusyGuard guard(this);
            run([this] {
                sftp_free(m_link->sftp);
                // Cleared because ~Link() would free it a second time. It also makes alive()
                // false, so run() drops the link as soon as the job has ended.
                m_link->sftp = nullptr;
                ssh_disconnect(m_link->session);
            });
        } catch (const FtpError &) {
        }
    }
    dropLink();
}

void SftpClient::disconnectFromServer()
{
    if (m_busy) {
        cutConnection(); // the running call ends with an error and drops the link
        return;
    }
    dropLink();
}

// Sets a flag that the transfer and listing loops look at between two pieces or entries, and wakes
// a worker waiting for room in the queue. The connection stays usable, but a request that hangs is
// not interrupted; that takes a cut.
void SftpClient::abort()
{
    if (m_busy) {
        m_abort = true;
        wakeStream();
    }
}

void SftpClient::changeDir(const QString &path)
{
    BusyGuard guard(this);
    const QByteArray target = remotePath(path.isEmpty() ? QStringLiteral(".") : path);
    QString resolved;
    run([&] {
        char *canon = sftp_canonicalize_path(m_link->sftp, target.constData());
        if (!canon)
            throw FtpError(m_link->requestError(target));
        const QByteArray c(canon);
        ssh_string_free_char(canon);
        // Resolving a path does not prove that there is a folder behind it, so the result is asked
        // for its type. stat follows links, so a link to a folder is accepted.
        sftp_attributes a = sftp_stat(m_link->sftp, c.constData());
        if (!a)
            throw FtpError(m_link->requestError(target));
        const bool folder = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
        sftp_attributes_free(a);
        if (!folder)
            throw FtpError(tr("Not a folder: %1").arg(QString::fromUtf8(target)));
        resolved = QString::fromUtf8(c);
    });
    // Set after the job has succeeded and on the caller's thread; a failed change leaves the old
    // folder in force.
    m_cwd = resolved;
}

QString SftpClient::currentDir()
{
    if (!isConnected())
        throw FtpError(tr("Not connected."));
    return m_cwd;
}

namespace {

// Copies what the caller needs, so that the attributes can be freed right after. A missing time
// stays an invalid date, and types other than folder and link count as files.
FtpListItem itemOf(sftp_attributes a)
{
    FtpListItem it;
    it.name = decoded(a->name);
    it.size = qint64(a->size);
    if (a->flags & SSH_FILEXFER_ATTR_ACMODTIME)
        it.modified = QDateTime::fromSecsSinceEpoch(qint64(a->mtime), Qt::UTC);
    it.kind = a->type == SSH_FILEXFER_TYPE_DIRECTORY ? FtpItemKind::Folder
              : a->type == SSH_FILEXFER_TYPE_SYMLINK ? FtpItemKind::Link
                                                     : FtpItemKind::File;
    return it;
}

// The "ls -l" line the server sent with the name, or one made from the attributes.
QString lineOf(sftp_attributes a, const FtpListItem &it)
{
    if (a->longname && *a->longname)
        return decoded(a->longname);
    const char kind = it.kind == FtpItemKind::Folder ? 'd' : it.kind == FtpItemKind::Link ? 'l' : '-';
    QString perms = QString(QChar::fromLatin1(kind));
    const char *rwx = "rwxrwxrwx";
    // Walks the nine permission bits from the owner's read bit, 0400, down to 0001. Mode 0644
    // gives "rw-r--r--".
    for (int i = 0; i < 9; ++i)
        perms += (a->permissions & (0400u >> i)) ? QChar::fromLatin1(rwx[i]) : QChar(u'-');
    const QString when
        = it.modified.isValid() ? it.modified.toString(QStringLiteral("MMM dd yyyy")) : QString();
    return QStringLiteral("%1 1 %2 %3 %4 %5 %6")
        .arg(perms, QString::number(a->uid), QString::number(a->gid), QString::number(it.size), when,
             it.name);
}

} // namespace

// Lists a folder, or gives a single entry for a file. An empty specifier means the current folder.
// Lines and items are collected in locals by the job, and m_listing is replaced after success, and
// then only by a detailed listing.
QStringList SftpClient::list(const QString &specifier, bool details)
{
    BusyGuard guard(this);
    const QByteArray target = remotePath(specifier);
    QStringList lines;
    QList<FtpListItem> items;
    run([&] {
        Link &L = *m_link;
        sftp_attributes self = sftp_stat(L.sftp, target.constData());
        if (!self) {
            if (sftp_get_error(L.sftp) == SSH_FX_NO_SUCH_FILE && L.alive())
                return; // nothing by that name: an empty listing, as FTP servers answer
            throw FtpError(L.requestError(target));
        }
        const bool folder = self->type == SSH_FILEXFER_TYPE_DIRECTORY;
        if (!folder) {
            sftp_attributes_free(self);
            // one entry, named as asked, with the link's own attributes
            sftp_attributes a = sftp_lstat(L.sftp, target.constData());
            if (!a)
                throw FtpError(L.requestError(target));
            FtpListItem it = itemOf(a);
            // The last part of what was asked for: "logs/a.txt" is listed as "a.txt".
            it.name = specifier.section(u'/', -1);
            lines << (details ? lineOf(a, it) : it.name);
            items << it;
            sftp_attributes_free(a);
            return;
        }
        sftp_attributes_free(self);
        sftp_dir dir = sftp_opendir(L.sftp, target.constData());
        if (!dir)
            throw FtpError(L.requestError(target));
        QString failure;
        while (sftp_attributes a = sftp_readdir(L.sftp, dir)) {
            // Refreshes the clock, so a long listing does not time out while entries keep coming.
            activity(-1);
            FtpListItem it = itemOf(a);
            // a folder entry never holds a '/': such a name would lead the
            // caller's path somewhere else, so it is not listed
            if (it.name != u"." && it.name != u".." && !it.name.isEmpty() && !it.name.contains(u'/')) {
                // The listing is refused as a whole, not shortened: a caller could take a cut list
                // for the complete folder. The error is noted rather than thrown, so that the
                // folder handle is closed on the one path below.
                if (items.size() >= MaxListing) {
                    sftp_attributes_free(a);
                    failure = tr("The listing is too long (over %1 entries).").arg(MaxListing);
                    break;
                }
                lines << (details ? lineOf(a, it) : it.name);
                items << it;
            }
            sftp_attributes_free(a);
            if (m_abort) {
                failure = tr("Transfer aborted.");
                break;
            }
        }
        // sftp_readdir() returns null at the end and on an error alike; the end-of-folder mark
        // tells them apart. Without this test a broken listing would look complete.
        if (failure.isEmpty() && !sftp_dir_eof(dir))
            failure = L.requestError(target);
        sftp_closedir(dir);
        if (!failure.isEmpty())
            throw FtpError(failure);
    });
    if (details)
        m_listing = std::move(items);
    return lines;
}

// Reads a remote file from start to end and passes the bytes to sink in file order. The sink runs
// on the worker, the pump on the caller's thread. An exception from the sink ends the download and
// reaches the caller through run().
void SftpClient::download(const QString &remoteName, const Sink &sink, const std::function<void()> &pump)
{
    const QByteArray path = remotePath(remoteName);
    sftp_file file = nullptr;
    qint64 total = 0;
    run([&] {
        file = sftp_open(m_link->sftp, path.constData(), O_RDONLY, 0);
        if (!file)
            throw FtpError(m_link->requestError(path));
        // The size serves the progress display and decides how many requests are sent ahead; it
        // does not decide where the file ends. If the server gives none, total stays 0 and the
        // data is fetched one request at a time.
        if (sftp_attributes a = sftp_fstat(file)) {
            if (a->flags & SSH_FILEXFER_ATTR_SIZE)
                total = qint64(a->size);
            const bool folder = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
            sftp_attributes_free(a);
            if (folder) {
                sftp_close(file);
                file = nullptr;
                throw FtpError(tr("Not a file: %1").arg(remoteName));
            }
        }
    });
    emit workBegin(total);
    m_done = 0;
    // Pairs workEnd with workBegin on every way out, an exception included.
    struct End
    {
        SftpClient *c;
        ~End() { emit c->workEnd(); }
    } end{this};

    run(
        [&] {
            struct Request
            {
                uint64_t offset;
                uint32_t length;
                int id;
            };
            std::deque<Request> pending;
            std::vector<char> buffer(ReadChunk);
            uint64_t next = 0;
            qint64 done = 0;
            bool eof = false;
            QString failure;
            // Only the length goes to libssh: it reads at the handle's own position and moves that
            // on by the length. The offset is noted for short answers, so next and the handle's
            // position must stay in step.
            auto issue = [&](uint64_t offset, uint32_t length) {
                const int id = sftp_async_read_begin(file, length);
                if (id < 0)
                    throw FtpError(m_link->requestError(path));
                pending.push_back({offset, length, id});
            };
            // Collects the answers to requests already sent before the handle is closed. The first
            // error ends it, as the later ones would not fare better.
            auto drain = [&] {
                for (const Request &r : pending)
                    if (sftp_async_read(file, buffer.data(), r.length, r.id) < 0)
                        break;
                pending.clear();
            };
            try {
                // Example with a size of 100000: requests go out at 0 and 65536, then next is
                // 131072 and nothing more is sent ahead. The second answer has 34464 bytes, the
                // read at 100000 returns 0, and that sets eof. After eof or an abort the loop
                // sends nothing new and goes on until pending is empty.
                while (true) {
                    // Past the announced size one request at a time: it finds the end
                    // (or what was appended meanwhile) without answers left in flight.
                    while (!eof && failure.isEmpty()
                           && pending.size() < (next < uint64_t(total) ? ReadDepth : size_t(1))) {
                        issue(next, ReadChunk);
                        next += ReadChunk;
                    }
                    if (pending.empty())
                        break;
                    const Request r = pending.front();
                    pending.pop_front();
                    const int n = sftp_async_read(file, buffer.data(), r.length, r.id);
                    if (n < 0)
                        throw FtpError(m_link->requestError(path));
                    if (eof || !failure.isEmpty())
                        continue; // answers still in flight after the end
                    if (n == 0) {
                        eof = true;
                        continue;
                    }
                    sink(buffer.data(), n);
                    done += n;
                    // For example 32768 bytes for a request of 65536 at offset 65536: at becomes
                    // 98304 and left 32768, and these are fetched one after the other. Passing on
                    // the next queued answer first would put the bytes in the wrong order.
                    if (uint32_t(n) < r.length) {
                        // A short answer: the rest of this piece comes before the next ones.
                        uint64_t at = r.offset + uint64_t(n);
                        uint32_t left = r.length - uint32_t(n);
                        while (left > 0) {
                            sftp_seek64(file, at);
                            const int id = sftp_async_read_begin(file, left);
                            if (id < 0)
                                throw FtpError(m_link->requestError(path));
                            const int m = sftp_async_read(file, buffer.data(), left, id);
                            if (m < 0)
                                throw FtpError(m_link->requestError(path));
                            if (m == 0) {
                                eof = true;
                                break;
                            }
                            sink(buffer.data(), m);
                            done += m;
                            at += uint64_t(m);
                            left -= uint32_t(m);
                        }
                        // The extra reads moved the handle, and the next request sent ahead has to
                        // start at next.
                        sftp_seek64(file, next);
                    }
                    activity(done);
                    // Noted, not thrown: the answers under way are still read, and the error
                    // follows once the remote file is closed, so the connection can be used again.
                    if (m_abort)
                        failure = tr("Transfer aborted.");
                }
            } catch (...) {
                // On a dead link there are no answers left to wait for.
                if (m_link->alive())
                    drain();
                sftp_close(file);
                throw;
            }
            sftp_close(file);
            if (!failure.isEmpty())
                throw FtpError(failure);
        },
        true, pump);
}

void SftpClient::get(const QString &remoteName, const QString &localPath, bool overwrite)
{
    BusyGuard guard(this);
    if (!overwrite && QFileInfo::exists(localPath))
        throw FtpError(tr("The local file already exists: %1").arg(localPath));
    // Written beside the target and renamed at the end: a failed download
    // leaves the old file (or none) in place.
    QSaveFile file(localPath);
    // Without this guarantee QSaveFile could write straight into the target when it cannot create
    // its temporary file, and a failed download would damage the old one.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FtpError(tr("The local file could not be created: %1").arg(file.errorString()));
    try {
        download(remoteName, [&file](const char *p, qint64 n) {
            // Runs on the worker while the caller waits in run(), so the file is used by one
            // thread at a time. A full disk shows up here and stops the download.
            if (file.write(p, n) != n)
                throw FtpError(tr("The local file could not be written: %1").arg(file.errorString()));
        });
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw FtpError(tr("The local file could not be written: %1").arg(file.errorString()));
}

QByteArray SftpClient::get(const QString &remoteName)
{
    BusyGuard guard(this);
    QByteArray bytes;
    download(remoteName, [&](const char *p, qint64 n) {
        // Tested before appending, on the bytes that really arrive, since the size the server
        // announced may be missing or wrong.
        if (bytes.size() + n > MaxInMemory)
            throw FtpError(tooLargeText(remoteName));
        bytes.append(p, n);
    });
    return bytes;
}

void SftpClient::getChunks(const QString &remoteName, const std::function<void(QByteArrayView)> &sink)
{
    BusyGuard guard(this);
    // The pieces arrive on the worker; the sink belongs to the caller's
    // thread. The worker queues them and waits while the caller is behind,
    // so a slow sink slows the download instead of filling the memory.
    Stream &s = *m_stream;
    {
        // The stream object is reused from one call to the next, so pieces and flags of an earlier
        // download are cleared first.
        std::lock_guard<std::mutex> lock(s.lock);
        s.pieces.clear();
        s.held = 0;
        s.wakePosted = false;
    }
    const auto emptied = qScopeGuard([&s] {
        std::lock_guard<std::mutex> lock(s.lock);
        s.pieces.clear();
        s.held = 0;
    });
    QByteArray piece; // the worker's, until the download ends
    // Worker side: moves the filled piece into the queue, after waiting for room if needed. The
    // flags are part of the wait condition so that an abort or a cut ends the wait even if the
    // caller takes nothing more.
    auto pass = [&] {
        std::unique_lock<std::mutex> lock(s.lock);
        // one piece always fits: the caller may be between two of them
        s.room.wait(lock,
                    [&] { return s.held + piece.size() <= StreamHeld || s.held == 0 || m_abort || m_cut; });
        if (m_abort || m_cut) {
            piece.clear(); // the download loop ends on the same flags
            return;
        }
        s.held += piece.size();
        s.pieces.push_back(std::move(piece));
        piece = QByteArray();
        // One posted call is enough to bring the caller to the queue; the flag holds back further
        // ones until the queue has been found empty.
        if (!s.wakePosted) {
            s.wakePosted = true;
            QMetaObject::invokeMethod(
                this, [] {}, Qt::QueuedConnection);
        }
    };
    // Caller side, used as the pump in run(): gives the queued pieces to the sink. The lock is not
    // held during sink(), so the worker can go on queueing.
    auto hand = [&] {
        // only what is queued now: a worker that keeps up would otherwise
        // keep the caller here until the end, the window frozen meanwhile
        size_t count = 0;
        {
            std::lock_guard<std::mutex> lock(s.lock);
            count = s.pieces.size();
        }
        for (; count > 0; --count) {
            QByteArray next;
            {
                std::lock_guard<std::mutex> lock(s.lock);
                next = std::move(s.pieces.front());
                s.pieces.pop_front();
            }
            // counted as held until the sink is done with it
            const auto done = qScopeGuard([&] {
                {
                    std::lock_guard<std::mutex> lock(s.lock);
                    s.held -= next.size();
                }
                s.room.notify_all();
            });
            if (m_abort)
                continue; // nothing more goes to the sink after an abort
            sink(next);
            // a sink that takes its time is not the server's silence
            m_lastActivityMs = nowMs();
        }
        std::lock_guard<std::mutex> lock(s.lock);
        // Checked under the lock the worker queues with: a piece added after the flag is cleared
        // posts its own wake-up. While pieces remain the flag stays set, since the call posted
        // here takes care of them.
        if (s.pieces.empty())
            s.wakePosted = false;
        else // the rest after the window's events
            QMetaObject::invokeMethod(
                this, [] {}, Qt::QueuedConnection);
    };
    download(
        remoteName,
        [&](const char *p, qint64 n) {
            if (piece.isEmpty())
                piece.reserve(StreamPiece);
            piece.append(p, n);
            // Data comes in answers of at most 64 KiB, so four full ones make a piece. A piece can
            // exceed the limit by less than one answer.
            if (piece.size() >= StreamPiece)
                pass();
        },
        hand);
    // the worker is done: its last, partial piece comes after every queued one
    if (!piece.isEmpty())
        sink(piece);
}

// Writes what source delivers to a remote file: source returns the number of bytes it filled in, 0
// at the end and a negative number on failure, and is called on the worker. total serves the
// progress display; the end of the data comes from source.
void SftpClient::upload(const Source &source, qint64 total, const QString &remoteName)
{
    const QByteArray path = remotePath(remoteName);
    sftp_file file = nullptr;
    run([&] {
        // Truncates at once: the old content is gone as soon as the file is open, and a failed or
        // aborted upload leaves the part written so far. A caller that must keep the old file
        // uploads under another name and calls rename() afterwards.
        file = sftp_open(m_link->sftp, path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!file)
            throw FtpError(m_link->requestError(path));
    });
    emit workBegin(total);
    m_done = 0;
    struct End
    {
        SftpClient *c;
        ~End() { emit c->workEnd(); }
    } end{this};

    run(
        [&] {
            std::vector<char> buffer(WriteChunk);
            qint64 done = 0;
            try {
                while (true) {
                    const qint64 n = source(buffer.data(), WriteChunk);
                    if (n < 0)
                        throw FtpError(tr("The local file could not be read."));
                    if (n == 0)
                        break;
                    // A write may take fewer bytes than offered: if 32768 of 131072 are taken, the
                    // next round offers the other 98304.
                    for (qint64 off = 0; off < n;) {
                        const ssize_t w = sftp_write(file, buffer.data() + off, size_t(n - off));
                        if (w <= 0)
                            throw FtpError(m_link->requestError(path));
                        off += w;
                    }
                    done += n;
                    activity(done);
                    if (m_abort)
                        throw FtpError(tr("Transfer aborted."));
                }
            } catch (...) {
                // The result is ignored here, as the error that led to this point is the one to
                // report.
                sftp_close(file);
                throw;
            }
            // the server reports a failed write (a full disk) at the latest here
            if (sftp_close(file) != SSH_OK)
                throw FtpError(m_link->requestError(path));
        },
        true);
}

void SftpClient::put(const QString &localPath, const QString &remoteName)
{
    BusyGuard guard(this);
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw FtpError(tr("The local file could not be read: %1 (%2)").arg(localPath, file.errorString()));
    // Read on the worker while the caller waits in run(). The size is taken once; a file that
    // grows meanwhile is still read to its end.
    upload([&file](char *p, qint64 max) { return file.read(p, max); }, file.size(), remoteName);
    // Catches a read error that QFile recorded without returning a negative count, which would
    // otherwise look like the end of the file.
    if (file.error() != QFileDevice::NoError)
        throw FtpError(tr("The local file could not be read: %1").arg(file.errorString()));
}

void SftpClient::putData(const QByteArray &data, const QString &remoteName)
{
    BusyGuard guard(this);
    qint64 at = 0;
    upload(
        [&](char *p, qint64 max) {
            // Gives 0 when the data is used up, which ends the upload. 300000 bytes go out as
            // 131072, 131072 and 37856, followed by the 0.
            const qint64 n = std::min<qint64>(max, data.size() - at);
            memcpy(p, data.constData() + at, size_t(n));
            at += n;
            return n;
        },
        data.size(), remoteName);
}

void SftpClient::makeDir(const QString &name)
{
    BusyGuard guard(this);
    // As in the methods below, the path is worked out before the job starts, so a bad name fails
    // without a request, and the worker does not read m_cwd.
    const QByteArray path = remotePath(name);
    run([&] {
        if (sftp_mkdir(m_link->sftp, path.constData(), 0755) != SSH_OK)
            throw FtpError(m_link->requestError(path));
    });
}

void SftpClient::removeDir(const QString &name)
{
    BusyGuard guard(this);
    const QByteArray path = remotePath(name);
    run([&] {
        // Nothing here empties the folder first; whether it can be removed is the server's
        // decision, and its refusal becomes the error.
        if (sftp_rmdir(m_link->sftp, path.constData()) != SSH_OK)
            throw FtpError(m_link->requestError(path));
    });
}

void SftpClient::deleteFile(const QString &name)
{
    BusyGuard guard(this);
    const QByteArray path = remotePath(name);
    run([&] {
        if (sftp_unlink(m_link->sftp, path.constData()) != SSH_OK)
            throw FtpError(m_link->requestError(path));
    });
}

// Renames and replaces an existing file of the new name. Tries posix-rename first when the server
// offers it, then the plain SFTP rename, and last the detour of moving the old target aside. An
// existing folder is not replaced by that detour.
void SftpClient::rename(const QString &oldName, const QString &newName)
{
    BusyGuard guard(this);
    const QByteArray from = remotePath(oldName);
    const QByteArray to = remotePath(newName);
    run([&] {
        Link &L = *m_link;
        if (from == to) {
            // onto itself: done when it is there (the backup asks this way whether a file exists)
            sftp_attributes self = sftp_lstat(L.sftp, from.constData());
            if (!self)
                throw FtpError(L.requestError(from));
            sftp_attributes_free(self);
            return;
        }
        // The callers (the upload's last step) rely on replacing, as FTP's RNTO
        // does. posix-rename does that in one step; this libssh cannot send it
        // on its own channel, so it goes over a side channel of ours.
        if (m_posixRename && m_usePosixRename) {
            // An answer from the server is final, a refusal included: it is thrown and the plain
            // rename is not tried. An empty result means that the side channel did not work, and
            // the code goes on below.
            if (const auto status = L.posixRename(from, to)) {
                if (status->first == SSH_FX_OK)
                    return;
                const QString name = QString::fromUtf8(from);
                switch (status->first) {
                case SSH_FX_NO_SUCH_FILE:
                case SSH_FX_NO_SUCH_PATH:
                    throw FtpError(tr("No such file or folder: %1").arg(name));
                case SSH_FX_PERMISSION_DENIED:
                    throw FtpError(tr("Permission denied: %1").arg(name));
                default:
                    throw FtpError(tr("The server refused the request: %1 (%2)").arg(name, status->second));
                }
            }
            // Tells a failed side channel from a lost connection, on which the plain rename would
            // be pointless.
            if (!L.alive())
                throw FtpError(L.requestError(from));
        }
        if (sftp_rename(L.sftp, from.constData(), to.constData()) == SSH_OK)
            return;
        // Saved now, because the requests that follow replace the error state. This first refusal
        // is what the user sees if the detour is not possible.
        const QString refused = L.requestError(from);
        // Plain SFTP refuses an existing target: the old file steps aside
        // first and is deleted once the new one is in place, or comes back on
        // failure. Not atomic: for one round trip the name is missing.
        sftp_attributes target = L.alive() ? sftp_lstat(L.sftp, to.constData()) : nullptr;
        if (!target)
            throw FtpError(refused);
        const bool folder = target->type == SSH_FILEXFER_TYPE_DIRECTORY;
        sftp_attributes_free(target);
        if (folder)
            throw FtpError(refused);
        // The time in milliseconds, written in base 36, keeps the name short and lets it differ
        // from that of an earlier replacement.
        const QByteArray aside
            = to + ".xet-replaced-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36);
        if (sftp_rename(L.sftp, to.constData(), aside.constData()) != SSH_OK)
            throw FtpError(refused);
        if (sftp_rename(L.sftp, from.constData(), to.constData()) != SSH_OK) {
            // Read before the old file is moved back, since that rename would overwrite the error
            // state.
            const QString failed = L.requestError(from);
            sftp_rename(L.sftp, aside.constData(), to.constData());
            throw FtpError(failed);
        }
        // The result is not checked: the new file is in place by now, so the rename has succeeded
        // even if the old one could not be deleted.
        sftp_unlink(L.sftp, aside.constData());
    });
}

} // namespace xet
