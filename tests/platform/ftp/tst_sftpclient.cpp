// The SFTP client against Debian's OpenSSH sshd (internal-sftp) on loopback.
#include "platform/ftp/ftperror.h"
#include "platform/ftp/protocolclient.h"
#include "platform/ftp/sftpclient.h"
#include "support/sshdserver.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

// the server side, for a hostile server of the test's own
#define WITH_SERVER 1
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <libssh/sftp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <memory>

using namespace xet;
using xet::test::SshdServer;

namespace {

// Chooses the account and how it is proved: the key user through the SSH agent, the password user
// by password. The data tables carry it as int.
enum class Login { Key, Password };

QByteArray randomBytes(qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    // The seed is fixed, so the generated words are the same in every run.
    QRandomGenerator gen(0x5f7b);
    gen.fillRange(reinterpret_cast<quint32 *>(b.data()), size / 4);
    return b;
}

// A file that cannot be opened gives a marker instead of an empty array. Otherwise a missing file
// would pass as an empty one, for example in the "key, empty" row of roundTrip().
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// Reports through its result instead of a check, so the caller's QVERIFY stops the test itself and
// not just this helper.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Tests compare digests of large contents, so a mismatch prints 64 hex digits and not megabytes.
QByteArray sha(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

// A file of `mb` MB of random bytes, written a megabyte at a time (the test
// must not hold it: its memory is measured); returns its SHA-256.
QByteArray writeRandomFile(const QString &path, int mb)
{
    // Returns an empty array when the file cannot be opened or a block is not taken whole. A
    // finished digest has 64 digits, so the caller can tell the two apart with isEmpty().
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    QRandomGenerator gen(0x71c3);
    // One block is reused for the whole file, so the memory needed stays at about a megabyte for
    // any size.
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < mb; ++i) {
        gen.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        // The digest is built from the same block that is written, so the file need not be read
        // back.
        h.addData(block);
        if (f.write(block) != block.size())
            return {};
    }
    return h.result().toHex();
}

// The process's resident memory, or its peak since resetPeakMemory(), in bytes.
qint64 memoryOf(const QByteArray &field)
{
    // A line such as "VmRSS:    1234 kB" is cut after the colon, trimmed and split at the blank;
    // 1234 times 1024 gives 1,263,616 bytes. The result is -1 when the file or the field is
    // missing.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Writing 5 to this Linux file sets the peak value VmHWM back to the present resident size. Peaks
// from earlier tests in the same process would otherwise hide what one download needs.
bool resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Returns the text of the FtpError that fn throws, or an empty string when it returns normally.
// Tests use it both ways: empty for success, a known beginning for an expected failure. Other
// exceptions pass through.
QString errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const FtpError &e) {
        return e.text();
    }
    return QString();
}

// A running sshd, a local folder, and a client that trusts the server's key
// (answering the question once, as a user would) unless a test says otherwise.
struct Fixture
{
    // The server and the local folder stand before the client, so the client is destroyed first,
    // while both still exist.
    SshdServer server;
    QTemporaryDir local;
    std::unique_ptr<SftpClient> client;
    // Keys the client asked about, in order. The size tells how many times a question came, which
    // matters as much as the answer.
    QList<SshHostKey> asked;
    QList<SshHostKey> warned;
    // The answer confirmUnknownKey gives. It is read at the moment of the question, so a test can
    // change it between two connects.
    bool trust = true;

    // Returns false instead of failing, so the test can stop with QVERIFY. The kind of account is
    // set before the server starts, and the client is made afterwards because it needs the
    // server's port and user.
    bool start(Login login = Login::Key)
    {
        QString error;
        server.setPasswordAccount(login == Login::Password);
        if (!server.start(&error)) {
            qWarning("sshd: %s", qPrintable(error));
            return false;
        }
        // The environment belongs to the whole process and keeps its value after the test, so each
        // start sets it anew for its own agent.
        qputenv("SSH_AUTH_SOCK", server.agentSocket().toLocal8Bit());
        client = makeClient(login);
        return client != nullptr;
    }

    // Makes a configured client that is not connected. Clients from one fixture share one
    // known_hosts file, so a second one finds the key the first has remembered.
    std::unique_ptr<SftpClient> makeClient(Login login)
    {
        auto c = std::make_unique<SftpClient>();
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(server.port());
        c->setReadTimeout(30000);
        // Kept in the test's own folder, so the known_hosts of the person running the tests is
        // neither read nor changed.
        c->setKnownHostsPath(local.filePath(QStringLiteral("known_hosts")));
        if (login == Login::Password) {
            c->setUsername(server.passwordUser());
            c->setPassword(server.password());
        } else {
            // No password is set for the key user, which leaves the agent's key as the way in.
            c->setUsername(server.keyUser());
        }
        // The callback holds a pointer to the fixture, so a client made here must not outlive it.
        c->confirmUnknownKey = [this](const SshHostKey &k) {
            asked << k;
            return trust;
        };
        c->warnChangedKey = [this](const SshHostKey &k) { warned << k; };
        return c;
    }

    // remote() gives a path on the server's disk, path() one in the client's local folder. Both
    // are opened directly by the test, without SFTP.
    QString remote(const QString &name) const { return server.root() + u'/' + name; }
    QString path(const QString &name) const { return local.filePath(name); }
};

// An SSH server of our own (sshd never does this): it takes any password and
// answers every SFTP request after the start with a refusal that quotes it;
// or (silentClose) takes an upload's writes and never answers its close.
class EchoingSshServer
{
public:
    // Binds to port 0 on loopback, so the system picks a free port, and getsockname() reads it
    // back. If any step fails, port() stays 0, which a test can check. The thread starts last,
    // when the listening socket and the port are set.
    explicit EchoingSshServer(bool silentClose = false) : m_silentClose(silentClose)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len) == 0 && ::listen(m_listen, 1) == 0
            && ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Wakes the thread wherever it waits: shutting down the listening socket ends the wait for a
    // client, and shutting down the accepted one ends a conversation.
    ~EchoingSshServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        if (const int fd = m_fd; fd >= 0)
            ::shutdown(fd, SHUT_RDWR); // ends a conversation that still waits
        // Joined before the listening socket is closed, so the thread cannot still be using a
        // descriptor whose number has been given away.
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }

private:
    // Serves a single connection and then ends. It runs in the thread, so the client under test
    // can block or run its event loop on the main one.
    void serve()
    {
        pollfd p{m_listen, POLLIN, 0};
        // Gives up after 30 seconds without a client, so a test that never connects does not leave
        // the thread waiting for good.
        if (::poll(&p, 1, 30000) <= 0)
            return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        // Published before the key exchange, so the destructor can interrupt that step as well.
        m_fd = fd;
        ssh_bind bind = ssh_bind_new();
        ssh_key key = nullptr;
        // A new key for each server, unknown to the client, so a test has to answer the question
        // about it with yes.
        ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key);
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key); // the bind owns it now
        ssh_session s = ssh_new();
        // The session takes over the socket here. The key exchange must succeed before any message
        // can be read in converse().
        if (ssh_bind_accept_fd(bind, s, fd) == SSH_OK && ssh_handle_key_exchange(s) == SSH_OK)
            converse(s, m_silentClose);
        ssh_disconnect(s);
        ssh_free(s);
        ssh_bind_free(bind);
        // Tells the destructor that no conversation is left to interrupt.
        m_fd = -1;
    }

    // Works through the protocol's stages in order: log in, open a channel, start the sftp
    // subsystem on it, then answer SFTP requests. A null message means that the connection has
    // ended, and the function returns.
    static void converse(ssh_session s, bool silentClose)
    {
        // Kept beyond the login because the refusals quote it later.
        QByteArray password;
        while (password.isEmpty()) {
            ssh_message m = ssh_message_get(s);
            if (!m)
                return;
            if (ssh_message_type(m) == SSH_REQUEST_AUTH
                && ssh_message_subtype(m) == SSH_AUTH_METHOD_PASSWORD) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
                // The assignment copies the text, which belongs to the message and is gone after
                // ssh_message_free().
                password = ssh_message_auth_password(m);
#pragma GCC diagnostic pop
                ssh_message_auth_reply_success(m, 0);
            } else {
                // Any other request, such as a login without credentials, is answered with
                // password as the one method offered, which leads the client to send it.
                ssh_message_auth_set_methods(m, SSH_AUTH_METHOD_PASSWORD);
                ssh_message_reply_default(m);
            }
            ssh_message_free(m);
        }
        ssh_channel channel = nullptr;
        // The channel must be open before a subsystem can be requested on it, so the two branches
        // are taken in that order. Other requests get the default reply, and the loop goes on.
        for (bool sftp = false; !sftp;) {
            ssh_message m = ssh_message_get(s);
            if (!m)
                return;
            if (!channel && ssh_message_type(m) == SSH_REQUEST_CHANNEL_OPEN
                && ssh_message_subtype(m) == SSH_CHANNEL_SESSION) {
                channel = ssh_message_channel_request_open_reply_accept(m);
            } else if (channel && ssh_message_type(m) == SSH_REQUEST_CHANNEL
                       && ssh_message_subtype(m) == SSH_CHANNEL_REQUEST_SUBSYSTEM
                       && qstrcmp(ssh_message_channel_request_subsystem(m), "sftp") == 0) {
                ssh_message_channel_request_reply_success(m);
                sftp = true;
            } else {
                ssh_message_reply_default(m);
            }
            ssh_message_free(m);
        }
        sftp_session sftp = sftp_server_new(s, channel);
        if (sftp && sftp_server_init(sftp) == 0) {
            // The password is placed in the middle of the sentence, so the client has to find it
            // inside a text and not merely drop a prefix or an ending.
            const QByteArray refusal = "Refused for " + password + ", try another password";
            bool started = false;
            // Ends when the client disconnects or the socket is shut down, since no further
            // message can be read then.
            while (sftp_client_message m = sftp_get_client_message(sftp)) {
                const int type = sftp_client_message_get_type(m);
                // The first REALPATH is answered with "/" so that connecting succeeds. Later ones
                // fall through to the refusal, which is what makes changing the folder fail.
                if (!started && type == SSH_FXP_REALPATH) {
                    sftp_attributes_struct home{};
                    sftp_reply_name(m, "/", &home);
                    started = true;
                } else if (silentClose && type == SSH_FXP_OPEN) {
                    // The handle needs an address to stand for, and nothing here looks it up
                    // again. The variable is static, so the address stays valid after this block.
                    static int info = 0;
                    ssh_string handle = sftp_handle_alloc(sftp, &info);
                    sftp_reply_handle(m, handle);
                    // The reply has already been sent with the handle's contents, so the string is
                    // released here.
                    ssh_string_free(handle);
                } else if (silentClose && type == SSH_FXP_WRITE) {
                    // Each write is confirmed, which brings the client to the point where all its
                    // data counts as sent and just the close is open.
                    sftp_reply_status(m, SSH_FX_OK, nullptr);
                } else if (silentClose && type == SSH_FXP_CLOSE) {
                    // every byte taken; the answer never comes
                } else {
                    // Covers all requests not handled above. With silentClose that still includes
                    // anything besides opening, writing and closing.
                    sftp_reply_status(m, SSH_FX_BAD_MESSAGE, refusal.constData());
                }
                sftp_client_message_free(m);
            }
        }
        if (sftp)
            sftp_free(sftp);
    }

    int m_listen = -1;
    int m_port = 0;
    // Read by the serving thread and set before that thread starts, so it needs no lock.
    bool m_silentClose = false;
    // Written by the serving thread and read by the destructor in the main thread, hence atomic;
    // -1 stands for no connection.
    std::atomic<int> m_fd{-1};
    std::thread m_thread;
};

} // namespace

// A slot ending in _data fills the table for the slot without that ending, and a QFETCH type has
// to match its column. Unlike the fixture's own checks, an FtpError outside errorOf() is not
// expected and is not caught in these tests.
class TestSftpClient : public QObject
{
    Q_OBJECT

private slots:
    void hostKeyTrust();
    void changedHostKey_data();
    void changedHostKey();
    void logins_data();
    void logins();
    void roundTrip_data();
    void roundTrip();
    void largeListing();
    void oddNames_data();
    void oddNames();
    void overlongName();
    void missingFiles();
    void endlessFileInMemory();
    void echoedPasswordIsMasked_data();
    void echoedPasswordIsMasked();
    void renameOntoExisting_data();
    void renameOntoExisting();
    void posixRenameNeverLeavesTheNameMissing();
    void folders();
    void interruptedTransfer_data();
    void interruptedTransfer();
    void failedRenamedUploadLeavesNoPart_data();
    void failedRenamedUploadLeavesNoPart();
    void streamedDownload_data();
    void streamedDownload();
    void stalledServerTimesOut_data();
    void stalledServerTimesOut();
    void uploadWhoseCloseIsNeverAnsweredFails();
    void windowStaysAlive();
    void notAnSshServer_data();
    void notAnSshServer();
    void cancelWhileConnecting();
};

// Connects three times with one known_hosts file: refused, accepted and remembered. The number of
// questions goes 1, 2 and stays at 2, because the last client finds the key in the file.
void TestSftpClient::hostKeyTrust()
{
    Fixture f;
    QVERIFY(f.start());
    const QString knownHosts = f.path(QStringLiteral("known_hosts"));

    // Refused on the first sight: nothing is remembered, nothing is connected.
    f.trust = false;
    // The refusal must stop the connect before a login, so neither a connection nor a known_hosts
    // file may be there afterwards.
    const QString refused = errorOf([&] { f.client->connectToServer(); });
    QVERIFY2(refused.contains(QStringLiteral("not trusted")), qPrintable(refused));
    QVERIFY(!f.client->isConnected());
    QVERIFY(!QFile::exists(knownHosts));
    QCOMPARE(f.asked.size(), 1);
    QCOMPARE(f.asked.first().fingerprint, f.server.hostKeyFingerprint());
    QCOMPARE(f.asked.first().type, QStringLiteral("ssh-ed25519"));
    QCOMPARE(f.asked.first().port, f.server.port());

    // Trusted: remembered for this host and port, and not asked again.
    f.trust = true;
    f.client->connectToServer();
    QVERIFY(f.client->isConnected());
    // The same client asks again, since the earlier refusal was not stored either.
    QCOMPARE(f.asked.size(), 2);
    const QString entry = QString::fromUtf8(readAll(knownHosts));
    // The form with brackets and port is how OpenSSH writes a host on a port other than 22. Two
    // servers on one address therefore have separate entries.
    QVERIFY2(entry.contains(QStringLiteral("[127.0.0.1]:%1").arg(f.server.port())), qPrintable(entry));
    // Takes the second blank-separated field of the key line, the key itself, and looks for it in
    // the stored entry.
    QVERIFY2(entry.contains(f.server.hostKeyLine().section(u' ', 1, 1)), qPrintable(entry));
    f.client->quit();
    QVERIFY(!f.client->isConnected());

    // A new object with no memory of the first, so what it knows about the key must come from the
    // file.
    auto again = f.makeClient(Login::Key);
    again->connectToServer();
    QVERIFY(again->isConnected());
    QCOMPARE(f.asked.size(), 2);
    QVERIFY(f.warned.isEmpty());
}

// Both answers are tried because the result may not depend on them: a changed key is refused
// without a question.
void TestSftpClient::changedHostKey_data()
{
    QTest::addColumn<bool>("userWouldTrust");
    QTest::newRow("user would say yes") << true;
    QTest::newRow("user would say no") << false;
}

// The file is prepared with a key for this port that the server does not have. The connect must
// fail with a warning, name the key really presented and leave the file as it was.
void TestSftpClient::changedHostKey()
{
    QFETCH(bool, userWouldTrust);
    Fixture f;
    QVERIFY(f.start());
    f.trust = userWouldTrust;
    // known_hosts remembers another key of the same type for this host and port
    QString otherFingerprint;
    const QString other = SshdServer::otherKeyLine(f.local.path(), &otherFingerprint);
    QVERIFY(!other.isEmpty());
    // (after a line of another port, which must not be taken for this server's)
    const QByteArray remembered = QStringLiteral("[127.0.0.1]:%1 %2\n[127.0.0.1]:%3 %4\n")
                                      .arg(f.server.port() + 1)
                                      .arg(SshdServer::otherKeyLine(f.local.path()))
                                      .arg(f.server.port())
                                      .arg(other)
                                      .toUtf8();
    const QString knownHosts = f.path(QStringLiteral("known_hosts"));
    QVERIFY(writeFile(knownHosts, remembered));

    const QString error = errorOf([&] { f.client->connectToServer(); });
    // The text has to begin with the warning and contain the fingerprint of the presented key, so
    // it can be compared with what the server's owner says.
    QVERIFY2(error.startsWith(QStringLiteral("WARNING")), qPrintable(error));
    QVERIFY2(error.contains(f.server.hostKeyFingerprint()), qPrintable(error));
    QVERIFY(!f.client->isConnected());
    QCOMPARE(f.warned.size(), 1);
    QCOMPARE(f.warned.first().fingerprint, f.server.hostKeyFingerprint());
    // fingerprint holds the key the server presented, remembered the one from the file with its
    // type. Mixing the two up would mislead the reader of the warning.
    QCOMPARE(f.warned.first().remembered, QStringLiteral("ssh-ed25519 ") + otherFingerprint);
    QVERIFY(f.asked.isEmpty()); // never offered as a question
    // Compared byte for byte: the old entry may not be replaced, removed or joined by the new key.
    QCOMPARE(readAll(knownHosts), remembered);
}

// An empty expectedError means that the login succeeds. "<right>" is a marker for the password the
// fixture has already set, as the real one is not known when the table is built.
void TestSftpClient::logins_data()
{
    QTest::addColumn<int>("login");
    QTest::addColumn<bool>("agent");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectedError");
    QTest::newRow("agent key") << int(Login::Key) << true << QString() << QString();
    QTest::newRow("no agent, no password")
        << int(Login::Key) << false << QString() << QStringLiteral("Login failed");
    // The agent holds a valid key here and the login still has to fail, so a password that was set
    // is not silently replaced by the key.
    QTest::newRow("wrong password for the key user")
        << int(Login::Key) << true << QStringLiteral("wrong") << QStringLiteral("Login failed");
    QTest::newRow("password") << int(Login::Password) << false << QStringLiteral("<right>") << QString();
    QTest::newRow("wrong password") << int(Login::Password) << true << QStringLiteral("wrong-Ünö")
                                    << QStringLiteral("Login failed");
}

void TestSftpClient::logins()
{
    QFETCH(int, login);
    QFETCH(bool, agent);
    QFETCH(QString, password);
    QFETCH(QString, expectedError);
    Fixture f;
    QVERIFY(f.start(Login(login)));
    // Checked after the start, because that is when the server can say whether it has a password
    // account. Without one the row is skipped and not counted as a failure.
    if (Login(login) == Login::Password && f.server.passwordUser().isEmpty())
        QSKIP("a password account needs root to be made");
    // Points to a socket that does not exist. This has to follow start(), which sets the variable
    // to the real agent.
    if (!agent)
        qputenv("SSH_AUTH_SOCK", f.local.filePath(QStringLiteral("no-agent")).toLocal8Bit());
    if (password != u"<right>")
        f.client->setPassword(password);
    const QString error = errorOf([&] { f.client->connectToServer(); });
    if (expectedError.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(f.client->isConnected());
        // The current folder is known right after the login, without any changeDir().
        QCOMPARE(f.client->currentDir(), f.server.root());
    } else {
        QVERIFY2(error.startsWith(expectedError), qPrintable(error));
        QVERIFY(!f.client->isConnected());
        // Every string contains the empty string, so for rows without a password a control
        // character that no message holds is searched for instead.
        QVERIFY(!error.contains(password.isEmpty() ? QStringLiteral("\x01") : password));
    }
}

// Sizes are written as qint64 because a value must have exactly the type of its column. 64 * 1024
// - 1 gives 65,535 bytes, a file that ends just before a full piece.
void TestSftpClient::roundTrip_data()
{
    QTest::addColumn<int>("login");
    QTest::addColumn<qint64>("size");
    QTest::newRow("key, 50 MB") << int(Login::Key) << qint64(50) * 1024 * 1024;
    QTest::newRow("password, 50 MB") << int(Login::Password) << qint64(50) * 1024 * 1024;
    QTest::newRow("key, empty") << int(Login::Key) << qint64(0);
    QTest::newRow("key, one byte short of a read piece") << int(Login::Key) << qint64(64 * 1024 - 1);
}

// Sends the same bytes through files and through memory and checks the signals that feed a
// progress window: one begin with the total, one end, and a last progress value equal to the size.
void TestSftpClient::roundTrip()
{
    QFETCH(int, login);
    QFETCH(qint64, size);
    Fixture f;
    QVERIFY(f.start(Login(login)));
    if (Login(login) == Login::Password && f.server.passwordUser().isEmpty())
        QSKIP("a password account needs root to be made");
    f.client->connectToServer();
    const QByteArray bytes = randomBytes(size);
    QVERIFY(writeFile(f.path(QStringLiteral("up.bin")), bytes));

    QSignalSpy begins(f.client.get(), &FtpClient::workBegin);
    QSignalSpy works(f.client.get(), &FtpClient::work);
    QSignalSpy ends(f.client.get(), &FtpClient::workEnd);
    f.client->put(f.path(QStringLiteral("up.bin")), QStringLiteral("up.bin"));
    QCOMPARE(sha(readAll(f.remote(QStringLiteral("up.bin")))), sha(bytes));
    QCOMPARE(begins.size(), 1);
    QCOMPARE(begins.first().first().toLongLong(), size);
    QCOMPARE(ends.size(), 1);
    // An empty file may pass without any progress signal, and last() may not be called on an empty
    // list.
    if (size > 0)
        QCOMPARE(works.last().first().toLongLong(), size);

    // begins and works start anew for the download, while ends is left to count on and must reach
    // two.
    begins.clear();
    works.clear();
    // down.bin is not there yet, so the call needs no overwrite flag. The last step repeats it
    // with the file in place and expects a refusal.
    f.client->get(QStringLiteral("up.bin"), f.path(QStringLiteral("down.bin")), false);
    QCOMPARE(sha(readAll(f.path(QStringLiteral("down.bin")))), sha(bytes));
    QCOMPARE(begins.size(), 1);
    QCOMPARE(begins.first().first().toLongLong(), size);
    QCOMPARE(ends.size(), 2);
    if (size > 0)
        QCOMPARE(works.last().first().toLongLong(), size);

    // to and from memory
    f.client->putData(bytes, QStringLiteral("mem.bin"));
    QCOMPARE(sha(f.client->get(QStringLiteral("mem.bin"))), sha(bytes));
    // an existing local file is kept without the overwrite flag
    const QString refused = errorOf(
        [&] { f.client->get(QStringLiteral("up.bin"), f.path(QStringLiteral("down.bin")), false); });
    QVERIFY2(refused.contains(QStringLiteral("already exists")), qPrintable(refused));
}

// 2000 files, a folder and a link give 2002 entries, more than fits in one answer of the server,
// so the client has to go on asking until the end.
void TestSftpClient::largeListing()
{
    Fixture f;
    QVERIFY(f.start());
    const QString many = f.remote(QStringLiteral("many"));
    QVERIFY(QDir().mkpath(many + QStringLiteral("/sub folder")));
    QSet<QString> expected{QStringLiteral("sub folder")};
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("lap %1 é.html").arg(i, 4, 10, QLatin1Char('0'));
        // The size is the number modulo 7, so it can be worked out again from the name alone.
        QVERIFY(writeFile(many + u'/' + name, QByteArray(i % 7, 'x')));
        expected << name;
    }
    QVERIFY(QFile::link(many + QStringLiteral("/lap 0001 é.html"), many + QStringLiteral("/link")));
    expected << QStringLiteral("link");

    f.client->connectToServer();
    f.client->changeDir(QStringLiteral("many"));
    const QStringList lines = f.client->list();
    const QList<FtpListItem> items = f.client->listing();
    // Equal counts also show that the entries for the folder itself and its parent are left out.
    QCOMPARE(lines.size(), expected.size());
    QSet<QString> names;
    for (const FtpListItem &it : items) {
        names << it.name;
        // The folder and the link have no number in their names, so they are told apart before the
        // size is worked out.
        if (it.name == u"sub folder")
            QCOMPARE(it.kind, FtpItemKind::Folder);
        else if (it.name == u"link")
            QCOMPARE(it.kind, FtpItemKind::Link);
        else {
            QCOMPARE(it.kind, FtpItemKind::File);
            // In "lap 0003 é.html" the four characters from position 4 are "0003", and 3 modulo 7
            // is 3.
            QCOMPARE(it.size, qint64(it.name.mid(4, 4).toInt() % 7));
            QVERIFY(it.modified.isValid());
        }
    }
    // Compared as sets, because the expected names were not collected in the order of the listing.
    // With the equal count above, no name can be missing or doubled.
    QCOMPARE(names, expected);
    // the raw lines are "ls -l" lines that end with the name
    QVERIFY2(lines.first().endsWith(items.first().name), qPrintable(lines.first()));

    const QStringList bare = f.client->list(QString(), false);
    QCOMPARE(QSet<QString>(bare.begin(), bare.end()), expected);
    QCOMPARE(f.client->listing().size(), items.size()); // a bare list leaves the parsed one alone

    // one file by name, and nothing by a missing name
    QCOMPARE(f.client->list(QStringLiteral("lap 0003 é.html")).size(), 1);
    // A listing of one file replaces the parsed list of the whole folder, so the first entry is
    // now file 3 with its three bytes.
    QCOMPARE(f.client->listing().first().size, qint64(3));
    // A name that is not there gives an empty list and no error, unlike the other calls, which
    // missingFiles() covers.
    QVERIFY(f.client->list(QStringLiteral("nincs ilyen.html")).isEmpty());
}

// Each row has a name to create and a second one to rename to, so both pass through upload,
// listing, download, rename and delete.
void TestSftpClient::oddNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("renamed");
    QTest::newRow("accents and a blank")
        << QStringLiteral("árvíztűrő tükörfúrógép.html") << QStringLiteral("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP.html");
    QTest::newRow("blanks at both ends") << QStringLiteral(" szóköz ") << QStringLiteral("  két szóköz  ");
    // These characters have a meaning in a shell, a URL or a file pattern. Here they must be taken
    // literally, and "%20" may not become a blank.
    QTest::newRow("shell and URL characters")
        << QStringLiteral("a;b&c $(x) %20 #1 'q\".htm") << QStringLiteral("*?[]{}~.htm");
    // The first name holds a character stored as two UTF-16 units in a QString and as four bytes
    // in UTF-8, so converting unit by unit would damage it.
    QTest::newRow("outside the BMP") << QStringLiteral("mosoly 😀.txt") << QStringLiteral("日本語.txt");
    QTest::newRow("leading dash") << QStringLiteral("-rf") << QStringLiteral("--help");
    // A listing split at line ends would tear these names apart, so the name must come from the
    // entry itself and not from a text line.
    QTest::newRow("line ends and a tab") << QStringLiteral("a\nb.html") << QStringLiteral("c\r\n\td.html");
    QTest::newRow("backslashes") << QStringLiteral("a\\b.html") << QStringLiteral("\\\\srv\\x");
    // The limit counts bytes: 255 plain letters are 255 bytes, and 127 accented letters of two
    // bytes each plus one plain letter are 254 + 1, also 255.
    QTest::newRow("longest a folder allows (255 bytes)")
        << QString(255, u'x') << QString(127, QChar(0xe1)) + u'y';
}

// A name the server's file system cannot hold: a clear error, the session kept.
void TestSftpClient::overlongName()
{
    Fixture f;
    QVERIFY(f.start());
    f.client->connectToServer();
    // 300 plain letters are 300 bytes, above the 255 that common Linux file systems allow for one
    // name.
    const QString name(300, u'n');
    QString failure;
    try {
        f.client->putData("x", name);
    } catch (const FtpError &e) {
        failure = e.text();
    }
    QVERIFY(!failure.isEmpty());
    // A failed call must also clear the busy state, or the next one would be refused as a second
    // call.
    QVERIFY(!f.client->isBusy());
    QVERIFY(f.client->isConnected());
    f.client->putData("y", QStringLiteral("rendes.html"));
    QCOMPARE(f.client->get(QStringLiteral("rendes.html")), QByteArray("y"));
}

// Every step is checked against the server's disk or the listing, so a wrong conversion that
// cancels itself out between upload and download is still found.
void TestSftpClient::oddNames()
{
    QFETCH(QString, name);
    QFETCH(QString, renamed);
    Fixture f;
    QVERIFY(f.start());
    f.client->connectToServer();
    // The content includes the name, so a file mixed up with another would show.
    const QByteArray content = "tartalom: " + name.toUtf8();
    f.client->putData(content, name);
    QCOMPARE(readAll(f.remote(name)), content); // the server's file has exactly this name
    f.client->list();
    QCOMPARE(f.client->listing().size(), 1);
    QCOMPARE(f.client->listing().first().name, name);
    QCOMPARE(f.client->get(name), content);
    f.client->rename(name, renamed);
    QCOMPARE(readAll(f.remote(renamed)), content);
    QVERIFY(!QFile::exists(f.remote(name)));
    f.client->deleteFile(renamed);
    // An empty folder at the end proves that the delete met the renamed file and that no copy
    // under another spelling was left.
    QVERIFY(QDir(f.server.root()).isEmpty());
}

// A file without end (a link to /dev/zero the server follows): reading it
// into memory stops at the limit with a clear error, and the link goes on.
void TestSftpClient::endlessFileInMemory()
{
    Fixture f;
    QVERIFY(f.start());
    // The device reports a size of 0, so a limit based on the announced size would let it through.
    // The bytes received have to be counted.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), f.remote(QStringLiteral("endless.html"))));
    f.client->connectToServer();
    const QString text = errorOf([&] { f.client->get(QStringLiteral("endless.html")); });
    QVERIFY2(text.contains(QStringLiteral("too large")), qPrintable(text));
    QVERIFY(f.client->isConnected());
    QVERIFY(!f.client->isBusy());
    QVERIFY(writeFile(f.remote(QStringLiteral("small.html")), "kicsi"));
    // The rest of the endless file must not leak into the next answer: a small file read right
    // afterwards has to come back exactly.
    QCOMPARE(f.client->get(QStringLiteral("small.html")), QByteArray("kicsi"));
}

void TestSftpClient::echoedPasswordIsMasked_data()
{
    QTest::addColumn<QString>("call");
    // The row's name is also the value the test uses to choose the call, so a new entry here needs
    // its own branch there; without one it would run as an upload.
    for (const char *call : {"change folder", "listing", "download", "streamed download", "upload"})
        QTest::newRow(call) << QString::fromLatin1(call);
}

// A hostile server that quotes the password in its refusals: the user and
// the log see the refusal, never the password.
void TestSftpClient::echoedPasswordIsMasked()
{
    QFETCH(QString, call);
    EchoingSshServer server;
    QVERIFY(server.port() > 0);
    QTemporaryDir local;
    // Contains an accented letter, so the masking has to find the password in the form in which
    // the server sends it back, as UTF-8.
    const QString password = QStringLiteral("Titkos-Jelsz\u00f3-4242");
    SftpClient c;
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(server.port());
    c.setUsername(QStringLiteral("user"));
    c.setPassword(password);
    c.setReadTimeout(20000);
    c.setKnownHostsPath(local.filePath(QStringLiteral("known_hosts")));
    c.confirmUnknownKey = [](const SshHostKey &) { return true; };
    // Has to succeed, since the refusals begin after the first request. A failure here would mean
    // that the calls below were never tried.
    const QString connectError = errorOf([&] { c.connectToServer(); });
    QVERIFY2(connectError.isEmpty(), qPrintable(connectError));
    const QString text = errorOf([&] {
        if (call == QLatin1String("change folder"))
            c.changeDir(QStringLiteral("x"));
        else if (call == QLatin1String("listing"))
            c.list(QStringLiteral("x"));
        else if (call == QLatin1String("download"))
            c.get(QStringLiteral("x.html"));
        else if (call == QLatin1String("streamed download"))
            c.getChunks(QStringLiteral("x.html"), [](QByteArrayView) {});
        else
            c.putData("x", QStringLiteral("x.html"));
    });
    // The rest of the refusal must stay readable: the words before the password are kept and
    // asterisks take its place.
    QVERIFY2(text.contains(QStringLiteral("Refused for ********")), qPrintable(text));
    // Looks for just the first part of the password, so a mask that covers merely its end would
    // also fail.
    QVERIFY2(!text.contains(QStringLiteral("Titkos")), qPrintable(text));
}

void TestSftpClient::missingFiles()
{
    Fixture f;
    QVERIFY(f.start());
    f.client->connectToServer();
    QVERIFY(writeFile(f.path(QStringLiteral("keep.html")), "régi"));

    // Pairs a call with a label, because one loop checks them all and a failure has to say which
    // call it was.
    struct Case
    {
        const char *what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"download to file",
         [&] { f.client->get(QStringLiteral("nincs.html"), f.path(QStringLiteral("keep.html")), true); }},
        {"download to memory", [&] { f.client->get(QStringLiteral("nincs.html")); }},
        {"delete", [&] { f.client->deleteFile(QStringLiteral("nincs.html")); }},
        {"rename", [&] { f.client->rename(QStringLiteral("nincs.html"), QStringLiteral("más.html")); }},
        {"change folder", [&] { f.client->changeDir(QStringLiteral("nincs")); }},
        {"remove folder", [&] { f.client->removeDir(QStringLiteral("nincs")); }},
        {"upload into a missing folder", [&] { f.client->putData("x", QStringLiteral("nincs/a.html")); }},
        {"upload of a missing local file",
         [&] { f.client->put(f.path(QStringLiteral("nincs.html")), QStringLiteral("a.html")); }},
    };
    // The calls run one after another on the same connection, so each also shows that the refusal
    // before it left the client usable.
    for (const Case &c : cases) {
        const QString error = errorOf(c.call);
        QVERIFY2(!error.isEmpty(), c.what);
        // All the missing names contain "nincs", so this checks that the message names the file or
        // folder concerned.
        QVERIFY2(error.contains(QStringLiteral("nincs")),
                 qPrintable(QString::fromLatin1(c.what) + ": " + error));
        QVERIFY2(f.client->isConnected(), c.what);
    }
    // The failed download was allowed to overwrite this file and must still have left it alone.
    QCOMPARE(readAll(f.path(QStringLiteral("keep.html"))), QByteArray("régi"));
    QCOMPARE(f.client->currentDir(), f.server.root());
    // No failed call may leave anything on the server, such as an empty file from the upload whose
    // local source is missing.
    QVERIFY(QDir(f.server.root()).isEmpty());
    // a file is no folder
    f.client->putData("x", QStringLiteral("file.html"));
    QVERIFY(errorOf([&] {
                f.client->changeDir(QStringLiteral("file.html"));
            }).contains(QStringLiteral("Not a folder")));
    QCOMPARE(f.client->currentDir(), f.server.root());
}

// Runs the same expectations with and without the posix-rename extension, which replaces an
// existing target in one step. A plain SFTP rename in OpenSSH refuses an existing target, so the
// client has to move the old file aside first.
void TestSftpClient::renameOntoExisting_data()
{
    QTest::addColumn<bool>("posix");
    QTest::newRow("posix-rename") << true;
    QTest::newRow("plain rename, old file aside") << false;
}

void TestSftpClient::renameOntoExisting()
{
    QFETCH(bool, posix);
    Fixture f;
    QVERIFY(f.start());
    // Set before connecting. posixRename() still tells that the server offers the extension, which
    // is why it is true in both rows.
    f.client->setUsePosixRename(posix);
    f.client->connectToServer();
    QVERIFY(f.client->posixRename()); // OpenSSH offers it
    f.client->putData("new page", QStringLiteral("index.html.tmp"));
    f.client->putData("old page", QStringLiteral("index.html"));
    // the upload pipeline's last step: the new file replaces the old one at once
    f.client->rename(QStringLiteral("index.html.tmp"), QStringLiteral("index.html"));
    QCOMPARE(readAll(f.remote(QStringLiteral("index.html"))), QByteArray("new page"));
    QVERIFY(!QFile::exists(f.remote(QStringLiteral("index.html.tmp"))));
    // The folder may hold one file at the end: neither the temporary name nor the old file set
    // aside may remain.
    QCOMPARE(QDir(f.server.root()).entryList(QDir::Files), QStringList{QStringLiteral("index.html")});
    // a failed rename leaves the target as it was
    QVERIFY(!errorOf([&] {
                 // In the plain way the old file could already have been moved aside when the
                 // missing source is noticed; it must be back under its name afterwards.
                 f.client->rename(QStringLiteral("nincs.html"), QStringLiteral("index.html"));
             }).isEmpty());
    QCOMPARE(readAll(f.remote(QStringLiteral("index.html"))), QByteArray("new page"));
    QCOMPARE(QDir(f.server.root()).entryList(QDir::Files), QStringList{QStringLiteral("index.html")});
    // onto itself: a file that is there stays as it is, a missing one is an error
    f.client->rename(QStringLiteral("index.html"), QStringLiteral("index.html"));
    QCOMPARE(readAll(f.remote(QStringLiteral("index.html"))), QByteArray("new page"));
    QCOMPARE(QDir(f.server.root()).entryList(QDir::Files), QStringList{QStringLiteral("index.html")});
    // Renaming to the same name may not be skipped as having nothing to do: it still has to find
    // out whether the file exists.
    QVERIFY(!errorOf([&] {
                 f.client->rename(QStringLiteral("nincs.html"), QStringLiteral("nincs.html"));
             }).isEmpty());
    // a folder is never moved aside
    f.client->makeDir(QStringLiteral("mappa"));
    f.client->putData("x", QStringLiteral("x.html"));
    // Setting a folder aside would make the file take its place and hide all it contains, so the
    // call must fail and the folder stay.
    QVERIFY(!errorOf([&] { f.client->rename(QStringLiteral("x.html"), QStringLiteral("mappa")); }).isEmpty());
    QVERIFY(QFileInfo(f.remote(QStringLiteral("mappa"))).isDir());
}

// Checks from outside that replacing a page leaves no gap in which a visitor would find nothing.
// It uses the client's default way of renaming.
void TestSftpClient::posixRenameNeverLeavesTheNameMissing()
{
    Fixture f;
    QVERIFY(f.start());
    f.client->connectToServer();
    const QString page = f.remote(QStringLiteral("index.html"));
    f.client->putData("0", QStringLiteral("index.html"));
    // a reader of the page while saves replace it: the name is always there
    std::atomic<bool> stop{false};
    // Both counters are shared with the reader thread and are therefore atomic. The second shows
    // that the reader has looked at all, without which no miss would prove nothing.
    std::atomic<int> missing{0}, looks{0};
    std::thread reader([&] {
        while (!stop) {
            // Asks the file system anew each time, and reads the server's disk directly, so the
            // look does not wait for the client's calls.
            if (!QFileInfo::exists(page))
                ++missing;
            ++looks;
        }
    });
    for (int i = 1; i <= 100; ++i) {
        f.client->putData(QByteArray::number(i), QStringLiteral("index.html.tmp"));
        f.client->rename(QStringLiteral("index.html.tmp"), QStringLiteral("index.html"));
    }
    stop = true;
    // Joined before the checks: a failed check returns from the function, and destroying a
    // std::thread that has not been joined ends the program.
    reader.join();
    // The last of the hundred saves must have won, so the renames really took place while the
    // reader was looking.
    QCOMPARE(readAll(page), QByteArray("100"));
    QVERIFY(looks > 0);
    QCOMPARE(missing.load(), 0);
}

// Walks through relative, parent and absolute paths. The current folder is compared after each
// kind, since later names without a leading slash depend on it.
void TestSftpClient::folders()
{
    Fixture f;
    QVERIFY(f.start());
    f.client->connectToServer();
    f.client->makeDir(QStringLiteral("új mappa"));
    f.client->changeDir(QStringLiteral("új mappa"));
    QCOMPARE(f.client->currentDir(), f.remote(QStringLiteral("új mappa")));
    f.client->putData("inner", QStringLiteral("belső.html"));
    QCOMPARE(readAll(f.remote(QStringLiteral("új mappa/belső.html"))), QByteArray("inner"));
    f.client->makeDir(QStringLiteral("deeper"));
    // The path goes down and up again, and the current folder must be reported without the
    // "deeper/.." part.
    f.client->changeDir(QStringLiteral("deeper/.."));
    QCOMPARE(f.client->currentDir(), f.remote(QStringLiteral("új mappa")));
    f.client->changeDir(QStringLiteral(".."));
    QCOMPARE(f.client->currentDir(), f.server.root());
    // an absolute path, and names relative to the kept folder
    f.client->changeDir(f.remote(QStringLiteral("új mappa/deeper")));
    f.client->changeDir(QStringLiteral("/"));
    QCOMPARE(f.client->currentDir(), QStringLiteral("/"));
    f.client->changeDir(f.server.root());
    // The folder still holds a file and a subfolder. The refusal must reach the caller, and
    // nothing in the folder may be deleted for it.
    const QString notEmpty = errorOf([&] { f.client->removeDir(QStringLiteral("új mappa")); });
    QVERIFY(!notEmpty.isEmpty());
    QVERIFY(f.client->isConnected());
    f.client->deleteFile(QStringLiteral("új mappa/belső.html"));
    // a folder is no file to download
    const QString notFile = errorOf([&] { f.client->get(QStringLiteral("új mappa/deeper")); });
    QVERIFY2(notFile.startsWith(QStringLiteral("Not a file")), qPrintable(notFile));
    QVERIFY(f.client->isConnected());
    // Removed from the inside out, because a folder has to be empty before it can go.
    f.client->removeDir(QStringLiteral("új mappa/deeper"));
    f.client->removeDir(QStringLiteral("új mappa"));
    QVERIFY(QDir(f.server.root()).isEmpty());
}

// Four ways of interrupting, for uploads and downloads, make eight rows. An abort ends just the
// transfer, while the other three end the connection. expected is the beginning of the message, so
// more detail may follow.
void TestSftpClient::interruptedTransfer_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stillConnected");
    QTest::addColumn<QString>("expected");
    for (bool upload : {false, true}) {
        const char *dir = upload ? "upload" : "download";
        QTest::addRow("%s: abort", dir) << upload << "abort" << true << QStringLiteral("Transfer aborted.");
        QTest::addRow("%s: disconnect", dir)
            << upload << "disconnect" << false << QStringLiteral("Connection closed.");
        QTest::addRow("%s: quit", dir) << upload << "quit" << false << QStringLiteral("Connection closed.");
        QTest::addRow("%s: sshd killed", dir)
            << upload << "kill" << false << QStringLiteral("Connection lost");
    }
}

// The blow falls inside a progress signal, while the call is still running. Afterwards the client
// must have given one end signal, must not be busy and must be usable again.
void TestSftpClient::interruptedTransfer()
{
    QFETCH(bool, upload);
    QFETCH(QString, how);
    QFETCH(bool, stillConnected);
    QFETCH(QString, expected);
    Fixture f;
    QVERIFY(f.start());
    f.client->connectToServer();
    const QByteArray big = randomBytes(64 * 1024 * 1024);
    QVERIFY(writeFile(upload ? f.path(QStringLiteral("big.bin")) : f.remote(QStringLiteral("big.bin")), big));
    // An earlier file at the download's target, with overwriting allowed, shows that the target is
    // not touched before the transfer is complete.
    QVERIFY(writeFile(f.path(QStringLiteral("target.bin")), "earlier"));

    bool struck = false;
    QSignalSpy ends(f.client.get(), &FtpClient::workEnd);
    connect(f.client.get(), &FtpClient::work, this, [&](qint64 done) {
        // Waits for the first megabyte of 64, so the transfer is well under way. struck stays true
        // afterwards, which lets the small transfers at the end pass unharmed.
        if (struck || done < 1024 * 1024)
            return;
        struck = true;
        if (how == u"abort")
            f.client->abort();
        else if (how == u"disconnect")
            f.client->disconnectFromServer();
        else if (how == u"quit")
            f.client->quit();
        else
            QVERIFY(f.server.signalSessions(SIGKILL) > 0);
    });
    const QString error = errorOf([&] {
        if (upload)
            f.client->put(f.path(QStringLiteral("big.bin")), QStringLiteral("up.bin"));
        else
            f.client->get(QStringLiteral("big.bin"), f.path(QStringLiteral("target.bin")), true);
    });
    QVERIFY(struck);
    QVERIFY2(error.startsWith(expected), qPrintable(error));
    QCOMPARE(ends.size(), 1);
    QCOMPARE(f.client->isConnected(), stillConnected);
    QVERIFY(!f.client->isBusy());
    // Holds in all rows; for an upload this file simply plays no part.
    QCOMPARE(readAll(f.path(QStringLiteral("target.bin"))), QByteArray("earlier"));

    // the client is usable again: at once after an abort, after a new connect otherwise
    if (!stillConnected)
        f.client->connectToServer();
    // One upload and one download show that no answer belonging to the interrupted transfer is
    // left to be mistaken for theirs.
    f.client->putData("after", QStringLiteral("after.html"));
    QCOMPARE(f.client->get(QStringLiteral("after.html")), QByteArray("after"));
}

// An upload under a temporary name that fails (aborted, or its name held by
// a folder) is deleted again while the connection stands; the file of the
// real name is as it was. With the connection gone nothing can be deleted.
void TestSftpClient::failedRenamedUploadLeavesNoPart_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stillConnected");
    QTest::newRow("aborted") << "abort" << true;
    QTest::newRow("onto a folder") << "folder" << true;
    QTest::newRow("sshd killed") << "kill" << false;
}

// The upload goes to a temporary name and is then renamed. It is made to fail in the first step by
// an abort or a killed server, or in the second by a folder that holds the final name.
void TestSftpClient::failedRenamedUploadLeavesNoPart()
{
    QFETCH(QString, how);
    QFETCH(bool, stillConnected);
    Fixture f;
    QVERIFY(f.start());
    f.client->connectToServer();
    QVERIFY(writeFile(f.path(QStringLiteral("page.html")), randomBytes(16 * 1024 * 1024)));
    const QString page = f.remote(QStringLiteral("index.html"));
    // The file inside lets the test see that the folder was neither replaced nor emptied.
    if (how == u"folder") {
        QVERIFY(QDir().mkpath(page));
        QVERIFY(writeFile(page + QStringLiteral("/inside.txt"), "kept"));
    } else {
        QVERIFY(writeFile(page, "earlier"));
    }
    bool struck = false;
    connect(f.client.get(), &FtpClient::work, this, [&](qint64 done) {
        // In the folder row the hook does nothing and the transfer runs to its end, so the error
        // must come from the rename.
        if (struck || how == u"folder" || done < 1024 * 1024)
            return;
        struck = true;
        if (how == u"abort")
            f.client->abort();
        else
            QVERIFY(f.server.signalSessions(SIGKILL) > 0);
    });
    const QString error = errorOf([&] {
        f.client->putRenamed(f.path(QStringLiteral("page.html")), QStringLiteral("xet_test.tmp"),
                             QStringLiteral("index.html"));
    });
    QVERIFY2(!error.isEmpty(), "the failed upload was no error");
    // Makes sure that the failure had the intended cause: the interruption where one was planned,
    // and none in the folder row.
    QCOMPARE(struck, how != u"folder");
    QCOMPARE(f.client->isConnected(), stillConnected);
    // Not checked after a lost connection, as the client had no way left to delete the file.
    if (stillConnected)
        QVERIFY(!QFileInfo::exists(f.remote(QStringLiteral("xet_test.tmp"))));
    if (how == u"folder")
        QCOMPARE(readAll(page + QStringLiteral("/inside.txt")), QByteArray("kept"));
    else
        QCOMPARE(readAll(page), QByteArray("earlier"));
}

// The code view's way: pieces handed to the caller while the file arrives,
// a few MB held at most whatever the server sends, and the transfer ended
// mid-stream by the user, the caller's own limit or a lost connection.
void TestSftpClient::streamedDownload_data()
{
    QTest::addColumn<QString>("source"); // "file": 160 MB of random bytes; "endless": a link to /dev/zero
    QTest::addColumn<QString>("how");    // what happens once `at` bytes were handed over
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QString>("expected"); // start of the error; empty: the file whole
    QTest::addColumn<bool>("stillConnected");
    const qint64 mb = 1024 * 1024;
    QTest::newRow("whole file") << "file"
                                << "" << qint64(0) << QString() << true;
    // the window's events (an abort button) run between the pieces
    QTest::newRow("abort from the window") << "file"
                                           << "window abort" << 8 * mb << "Transfer aborted." << true;
    QTest::newRow("abort after the first piece") << "file"
                                                 << "abort" << qint64(1) << "Transfer aborted." << true;
    QTest::newRow("endless, aborted at 96 MB") << "endless"
                                               << "abort" << 96 * mb << "Transfer aborted." << true;
    // The sink throws once it has received more than the limit for files held in memory. This
    // shows that the caller can set its own limit and that its error comes out unchanged.
    QTest::newRow("endless, the sink refuses past 64 MB")
        << "endless"
        << "refuse" << FtpClient::MaxInMemory + 1 << "The file is too large" << true;
    QTest::newRow("sshd killed") << "file"
                                 << "kill" << 8 * mb << "Connection lost" << false;
    QTest::newRow("disconnect") << "file"
                                << "disconnect" << 8 * mb << "Connection closed." << false;
}

// Measures the memory used while the file streams through, and ends the transfer from inside the
// sink or from a progress signal. What the sink received is counted and hashed, never stored.
void TestSftpClient::streamedDownload()
{
    QFETCH(QString, source);
    QFETCH(QString, how);
    QFETCH(qint64, at);
    QFETCH(QString, expected);
    QFETCH(bool, stillConnected);
    Fixture f;
    QVERIFY(f.start());
    const QString name = QStringLiteral("nagy.html");
    QByteArray want;
    if (source == u"endless")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), f.remote(name)));
    else
        QVERIFY(!(want = writeRandomFile(f.remote(name), 160)).isEmpty());
    f.client->connectToServer();

    // a safety stop that should never be needed: whatever holds the file
    // ends here instead of filling the memory
    const qint64 enough = 256 * 1024 * 1024;
    bool stopped = false;
    QSignalSpy progress(f.client.get(), &FtpClient::work);
    bool struck = false;
    connect(f.client.get(), &FtpClient::work, this, [&](qint64 done) {
        if (done > enough && !stopped) {
            stopped = true;
            f.client->abort();
        }
        if (how == u"window abort" && done >= at && !struck) {
            struck = true;
            f.client->abort();
        }
    });
    QVERIFY(resetPeakMemory());
    // Taken right after the peak was reset and before the download, so the difference at the end
    // is what the transfer added.
    const qint64 before = memoryOf("VmRSS");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 got = 0;
    int pieces = 0;
    const QString error = errorOf([&] {
        f.client->getChunks(name, [&](QByteArrayView piece) {
            QVERIFY(f.client->isBusy());
            ++pieces;
            // Counted and hashed before the decision to strike, so got includes the piece that
            // reaches the limit.
            got += piece.size();
            hash.addData(piece);
            // With at = 1 the first piece with any content already passes this line. With 8 MB the
            // pieces before that mark return here, and struck lets any later ones return as well.
            if (how.isEmpty() || how == u"window abort" || struck || got < at)
                return;
            struck = true;
            if (how == u"abort")
                f.client->abort();
            else if (how == u"refuse")
                throw FtpError(FtpClient::tooLargeText(name));
            else if (how == u"kill")
                QVERIFY(f.server.signalSessions(SIGKILL) > 0);
            else
                f.client->disconnectFromServer();
        });
    });
    // The peak is used and not the present size, because memory taken and given back during the
    // download would not show otherwise.
    const qint64 growth = memoryOf("VmHWM") - before;
    QVERIFY(!stopped);
    QVERIFY2(error.startsWith(expected), qPrintable(error));
    // 32 MB is far below the 160 MB of the file, so a client that collected the whole file before
    // handing it over would fail.
    QVERIFY2(growth < 32 * 1024 * 1024, qPrintable(QString::number(growth)));
    // The row that aborts at the first byte must see no second piece, even if more data had
    // already arrived.
    if (at == 1)
        QCOMPARE(pieces, 1); // nothing more after the abort
    else
        QVERIFY(pieces > 1);
    QVERIFY(progress.size() > 1);
    if (expected.isEmpty()) {
        // All 167,772,160 bytes, and the digest proves that the pieces came in order and without a
        // gap or repeat.
        QCOMPARE(got, 160 * 1024 * 1024);
        QCOMPARE(hash.result().toHex(), want);
    } else {
        // An error with the right text is not enough; it must have come after the planned
        // interruption.
        QVERIFY(struck);
    }
    QCOMPARE(f.client->isConnected(), stillConnected);
    QVERIFY(!f.client->isBusy());

    // usable again: at once when still connected, after a new connect otherwise
    if (!stillConnected)
        f.client->connectToServer();
    QVERIFY(writeFile(f.remote(QStringLiteral("kicsi.html")), "kicsi"));
    QByteArray small;
    // A QByteArrayView does not own its bytes, so the sink appends a copy.
    f.client->getChunks(QStringLiteral("kicsi.html"), [&](QByteArrayView piece) { small += piece; });
    QCOMPARE(small, QByteArray("kicsi"));
}

// The operations wait in different ways: for data, for room and confirmations while sending, and
// for a single answer. The time-out has to work in all three.
void TestSftpClient::stalledServerTimesOut_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("download") << "get";
    QTest::newRow("upload") << "put";
    QTest::newRow("rename") << "rename";
}

void TestSftpClient::stalledServerTimesOut()
{
    QFETCH(QString, operation);
    Fixture f;
    QVERIFY(f.start());
    f.client->setReadTimeout(1000);
    f.client->connectToServer();
    QVERIFY(writeFile(f.remote(QStringLiteral("a.html")), "a"));
    const QByteArray upload = randomBytes(64 * 1024 * 1024);
    bool stopped = false;
    // SIGSTOP freezes the processes while the system keeps their sockets open, so the client sees
    // silence and no closed connection. stopped is true once at least one process was reached.
    auto stop = [&] {
        // the server's processes stop answering, the connection stays open
        if (!stopped)
            stopped = f.server.signalSessions(SIGSTOP) > 0;
    };
    // Runs on every way out, including a failed check, and before the fixture is destroyed, as it
    // was declared later. Stopped processes would otherwise stay behind and could not end
    // properly.
    const auto resume = qScopeGuard([&] { f.server.signalSessions(SIGCONT); });
    QString error;
    if (operation == u"get") {
        stop();
        error = errorOf([&] { f.client->get(QStringLiteral("a.html")); });
    } else if (operation == u"put") {
        connect(f.client.get(), &FtpClient::work, this, [&](qint64 done) {
            // Strikes after a quarter, at 16,777,216 bytes, so the upload has begun properly and
            // most of it is still waiting.
            if (done >= upload.size() / 4)
                stop();
        });
        error = errorOf([&] { f.client->putData(upload, QStringLiteral("b.html")); });
    } else {
        stop();
        error = errorOf([&] { f.client->rename(QStringLiteral("a.html"), QStringLiteral("c.html")); });
    }
    QVERIFY(stopped);
    QVERIFY2(error.startsWith(QStringLiteral("Read timed out")), qPrintable(error));
    // After a time-out the connection is given up, so a late answer cannot be taken for the reply
    // to a later request.
    QVERIFY(!f.client->isConnected());
    QVERIFY(!f.client->isBusy());
}

// The server takes every byte of an upload and never answers its close:
// the upload ends as a failure within the time-out, never as done.
void TestSftpClient::uploadWhoseCloseIsNeverAnsweredFails()
{
    EchoingSshServer server(true);
    QTemporaryDir local;
    SftpClient c;
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(server.port());
    c.setUsername(QStringLiteral("user"));
    c.setPassword(QStringLiteral("any-password"));
    c.setReadTimeout(1000);
    c.setKnownHostsPath(local.filePath(QStringLiteral("known_hosts")));
    c.confirmUnknownKey = [](const SshHostKey &) { return true; };
    c.connectToServer();
    // Keeps the last progress value. It must reach all 307,200 bytes, which shows that the failure
    // came after the data, at the close.
    qint64 sent = 0;
    connect(&c, &FtpClient::work, this, [&](qint64 done) { sent = done; });
    const QByteArray data = randomBytes(300 * 1024);
    const QString error = errorOf([&] { c.putData(data, QStringLiteral("lap.html")); });
    QVERIFY2(error.startsWith(QStringLiteral("Read timed out")), qPrintable(error));
    QCOMPARE(sent, qint64(data.size()));
    QVERIFY(!c.isConnected());
    QVERIFY(!c.isBusy());
}

// Two separate downloads: the first shows that events are handled during the wait, the second that
// a call made from such an event is turned away.
void TestSftpClient::windowStaysAlive()
{
    Fixture f;
    QVERIFY(f.start());
    f.client->connectToServer();
    QVERIFY(writeFile(f.remote(QStringLiteral("big.bin")), randomBytes(32 * 1024 * 1024)));
    // timers (and so window messages) run while the call waits
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    // With an interval of zero it fires whenever the event loop runs. The loop runs nowhere else
    // between start and stop, so a tick must come from inside get().
    timer.start(0);
    f.client->get(QStringLiteral("big.bin"));
    timer.stop();
    QVERIFY(ticks > 0);
    // a second call while one runs is refused, not interleaved
    QString nested;
    connect(f.client.get(), &FtpClient::work, this, [&] {
        // Tries until a refusal was recorded. An accepted list() would leave nested empty, and the
        // check at the end would fail.
        if (nested.isEmpty())
            nested = errorOf([&] { f.client->list(); });
    });
    f.client->get(QStringLiteral("big.bin"));
    QVERIFY2(nested.contains(QStringLiteral("still running")), qPrintable(nested));
}

// "none" is a marker as well: the listener is closed before the client connects. The expected
// texts separate a server that keeps the client waiting from one that breaks off or is not there.
void TestSftpClient::notAnSshServer_data()
{
    QTest::addColumn<QByteArray>("greeting"); // what the listener sends; "-" closes at once
    QTest::addColumn<QString>("expected");
    QTest::newRow("silent listener") << QByteArray() << QStringLiteral("Connection timed out.");
    // A server may send other lines before its SSH version, so this greeting alone is no error.
    // The client reads on until its time runs out.
    QTest::newRow("an FTP server") << QByteArray("220 FTP ready\r\n")
                                   << QStringLiteral("Connection timed out.");
    // One line of 65,536 characters is more than a client has to accept before the version, so
    // this fails at once and not by time-out.
    QTest::newRow("endless banner lines") << QByteArray(64 * 1024, 'x') + "\r\n"
                                          << QStringLiteral("SSH connection failed");
    QTest::newRow("closes at once") << QByteArray("-") << QStringLiteral("SSH connection failed");
    QTest::newRow("nothing listening") << QByteArray("none") << QStringLiteral("Could not connect");
}

// The listener lives in the same thread as the client. It can accept and answer because
// connectToServer() runs the event loop while it waits.
void TestSftpClient::notAnSshServer()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QString, expected);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    // Read while the listener is open. Closing it afterwards leaves a port number on which nobody
    // answers.
    const quint16 port = listener.serverPort();
    if (greeting == "none")
        listener.close();
    // Collected for deletion at the end. The sockets must stay open until then, or the silent rows
    // would turn into closed connections.
    QList<QTcpSocket *> peers;
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *s = listener.nextPendingConnection();
        peers << s;
        if (greeting == "-")
            s->close();
        else
            s->write(greeting);
    });
    QTemporaryDir dir;
    SftpClient c;
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.setUsername(QStringLiteral("x"));
    c.setPassword(QStringLiteral("y"));
    c.setReadTimeout(1500);
    c.setKnownHostsPath(dir.filePath(QStringLiteral("known_hosts")));
    bool asked = false;
    // The assignment also serves as the answer yes. The callback must not be reached, because
    // without a key exchange there is no key to ask about.
    c.confirmUnknownKey = [&](const SshHostKey &) { return asked = true; };
    const QString error = errorOf([&] { c.connectToServer(); });
    QVERIFY2(error.startsWith(expected), qPrintable(error));
    QVERIFY(!asked);
    QVERIFY(!c.isConnected());
    QVERIFY(!c.isBusy());
    qDeleteAll(peers);
}

void TestSftpClient::cancelWhileConnecting()
{
    // The connect window's Cancel: a server that never answers is left at once,
    // through the client the windows hold.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // The outer client builds the real one through this function, so the test also covers the
    // passing on of settings, connect and cancel.
    ProtocolFtpClient c([](FtpProtocol) { return std::make_unique<SftpClient>(); });
    c.setProtocol(FtpProtocol::Sftp);
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(silent.serverPort());
    c.setReadTimeout(0); // waits without limit unless cancelled
    // The timer cannot fire before connectToServer() runs the event loop, so the cancel arrives
    // while the call is waiting.
    QTimer::singleShot(0, &c, [&] { c.disconnectFromServer(); });
    const QString error = errorOf([&] { c.connectToServer(); });
    // The exact text is compared here: a cancel by the user must not read like a time-out or a
    // failed connection.
    QCOMPARE(error, QStringLiteral("Connection closed."));
    QVERIFY(!c.isConnected());
    QVERIFY(!c.isBusy());
}

// The class is declared in this source file, so its generated .moc file has to be included here as
// well.
XET_TEST_MAIN(TestSftpClient)
#include "tst_sftpclient.moc"
