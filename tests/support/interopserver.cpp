/*
 * Runs a real vsftpd or proftpd for a test and reports failures as texts, an empty one meaning
 * success. start() first settles the system account, whose password is shared between processes
 * through a locked file, then makes the served folder and, for TLS, a certificate. After that each
 * try picks a port, writes a configuration for it, launches the server and waits for a greeting
 * that begins with 220. Helper commands go through run(). stop() ends the server; the destructor
 * and a failed try use it as well.
 */
#include "interopserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xet::test {

namespace {

const QString kUser = QStringLiteral("xetftp");

// Result of one helper command. The code stays -1 unless the program ended normally, so a test for
// "not 0" covers a missing program, a timeout and a crash as well as an error exit.
struct Run
{
    int code = -1;
    QByteArray out;
};

Run run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    // Closing stdin gives the child its end of input; chpasswd reads until then and would
    // otherwise sit there until the 30 s limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Error text follows the standard output, so a caller can quote both in its message.
    r.out = p.readAllStandardOutput() + p.readAllStandardError();
    return r;
}

// The test account: made once, with a random password shared by the
// processes that use it.
struct Account
{
    QString password;
    QString error;
    uint uid = 0, gid = 0;
};

// The static is filled at the first call in a process, and later calls get the same result, an
// error included. password() may therefore be what triggers the set-up; after a failure it returns
// an empty string.
const Account &account()
{
    static const Account a = [] {
        Account a;
        if (::geteuid() != 0) {
            a.error = QStringLiteral("the interoperability servers need root (they switch users at login)");
            return a;
        }
        // id fails for an unknown name, so useradd runs only where the account does not exist yet.
        if (run(QStringLiteral("id"), {QStringLiteral("-u"), kUser}).code != 0) {
            const Run made
                = run(QStringLiteral("useradd"),
                      {QStringLiteral("--system"), QStringLiteral("--user-group"),
                       QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"), QStringLiteral("/"),
                       QStringLiteral("--shell"), QStringLiteral("/bin/sh"), kUser});
            if (made.code != 0) {
                a.error = QStringLiteral("useradd failed: ") + QString::fromLocal8Bit(made.out);
                return a;
            }
        }
        // One password for every process that runs these servers at the same
        // time (tests and the bench): made once, kept in a file only root
        // reads, on /run so it is gone after a restart.
        const QByteArray dir = "/run/xetrovan-test";
        ::mkdir(dir.constData(), 0700);
        // The lock makes other processes wait until the password is both set and stored; without
        // it two of them could each set their own, and one would go on with a password that no
        // longer works. O_CLOEXEC keeps the descriptor out of the commands run below, which would
        // otherwise hold the lock too.
        const int lock = ::open((dir + "/account.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock >= 0)
            ::flock(lock, LOCK_EX);
        QFile stored(QString::fromLatin1(dir + "/xetftp.password"));
        QByteArray pw;
        if (stored.open(QIODevice::ReadOnly))
            pw = stored.readAll().trimmed();
        stored.close();
        // 24 is the length made below: a missing, empty or cut-off file, say of 10 characters,
        // leads to a new password, while a full one is used as it stands, without another
        // chpasswd.
        if (pw.size() < 24) {
            pw.clear();
            // Letters and digits without the look-alikes l, I, O, 0 and 1. A ':' or line break
            // must not get in, since chpasswd takes its input as name:password lines.
            const char *alphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
            for (int i = 0; i < 24; ++i)
                pw += alphabet[QRandomGenerator::system()->bounded(int(qstrlen(alphabet)))];
            // vsftpd changes into the home folder before the served one.
            run(QStringLiteral("usermod"), {QStringLiteral("-d"), QStringLiteral("/"), QStringLiteral("-s"),
                                            QStringLiteral("/bin/sh"), kUser});
            // The account gets the password before the file does, because a stored one is later
            // used unchecked. The file's permissions are narrowed before the bytes are written
            // into it.
            if (run(QStringLiteral("chpasswd"), {}, kUser.toLatin1() + ':' + pw + '\n').code != 0) {
                a.error = QStringLiteral("chpasswd failed for the test account");
            } else if (!stored.open(QIODevice::WriteOnly | QIODevice::Truncate)
                       || !stored.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                       || stored.write(pw) != pw.size()) {
                a.error = QStringLiteral("cannot keep the test account's password in ") + stored.fileName();
            }
            stored.close();
        }
        // Errors above are only recorded, not returned, so that this point is reached and waiting
        // processes can go on.
        if (lock >= 0)
            ::close(lock);
        if (!a.error.isEmpty())
            return a;
        a.password = QString::fromLatin1(pw);
        // chown() in hand() and the proftpd user files need the numeric ids, not the name.
        a.uid = run(QStringLiteral("id"), {QStringLiteral("-u"), kUser}).out.trimmed().toUInt();
        a.gid = run(QStringLiteral("id"), {QStringLiteral("-g"), kUser}).out.trimmed().toUInt();
        return a;
    }();
    return a;
}

// An empty variable counts as unset. The result is the folder above usr/sbin/proftpd and
// usr/lib/proftpd.
QString proftpdRoot()
{
    const QByteArray env = qgetenv("XET_PROFTPD_ROOT");
    return env.isEmpty() ? QStringLiteral("/opt/xetrovan-test/proftpd") : QString::fromLocal8Bit(env);
}

bool writeText(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// Port 0 lets the system pick an unused port. The probe gives it up when it goes out of scope, so
// that the server can bind it.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

InteropServer::InteropServer(Options o) : m_options(o) {}

InteropServer::~InteropServer()
{
    stop();
}

QString InteropServer::user() const
{
    return kUser;
}

QString InteropServer::password() const
{
    return account().password;
}

QString InteropServer::logText() const
{
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log)");
    // Keeps the last 25 pieces: of 100, mid() starts at 75; of 10, max() turns -15 into 0 and all
    // are kept. A log that ends in a line break has an empty last piece, which leaves 24 lines of
    // text.
    const QList<QByteArray> lines = f.readAll().split('\n');
    return QString::fromLocal8Bit(lines.mid(std::max<qsizetype>(0, lines.size() - 25)).join('\n'));
}

QString InteropServer::tlsLogText() const
{
    // Only the proftpd configuration names this file, next to its main log; for vsftpd the open
    // fails and the text is empty.
    QFile f(QFileInfo(m_log).absolutePath() + QStringLiteral("/tls.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// The path goes to chown() as raw bytes, so names that are not valid UTF-8 can be handed over too.
// A failure only warns; the test goes on.
void InteropServer::hand(const QByteArray &nativePath) const
{
    const Account &a = account();
    if (::chown(nativePath.constData(), a.uid, a.gid) != 0)
        qWarning("chown %s failed", nativePath.constData());
}

QString InteropServer::makeCertificate()
{
    m_cert = m_dir.filePath(QStringLiteral("cert.pem"));
    m_key = m_dir.filePath(QStringLiteral("key.pem"));
    const Run r = run(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), m_key,
                       QStringLiteral("-out"), m_cert, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1/O=Xetrovan interop test"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (r.code != 0)
        return QStringLiteral("openssl could not make the test certificate: ")
               + QString::fromLocal8Bit(r.out);
    return {};
}

// Writes the configuration for the current m_port and sets the program and arguments on m_process,
// so it has to run again for each new port. m_root and, with TLS, the certificate paths must be
// set before.
QString InteropServer::writeConfig()
{
    const QString dir = m_dir.path();
    const QString conf = dir + QStringLiteral("/server.conf");
    if (m_options.kind == Kind::Vsftpd) {
        QDir().mkpath(dir + QStringLiteral("/empty"));
        m_log = dir + QStringLiteral("/vsftpd.log");
        // The number fills %1 first; the arg() with three strings then fills %2 to %4 in a single
        // pass, so a percent sign inside a path is not taken for a place marker.
        QString c
            = QStringLiteral("listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                             "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\n"
                             "local_root=%2\nchroot_local_user=NO\npam_service_name=vsftpd\n"
                             "secure_chroot_dir=%3/empty\nconnect_from_port_20=NO\npasv_enable=YES\n"
                             "seccomp_sandbox=NO\nuserlist_enable=NO\ntcp_wrappers=NO\n"
                             "vsftpd_log_file=%4\nlog_ftp_protocol=YES\nxferlog_enable=YES\n"
                             "dirmessage_enable=NO\nuse_localtime=NO\n")
                  .arg(m_port)
                  .arg(m_root, dir, m_log);
        c += m_options.utf8 ? QStringLiteral("utf8_filesystem=YES\n") : QString();
        c += m_options.ascii ? QStringLiteral("ascii_upload_enable=YES\nascii_download_enable=YES\n")
                             : QString();
        // require_ssl_reuse makes vsftpd turn down a data connection that does not resume the
        // control connection's TLS session.
        if (m_options.tls)
            c += QStringLiteral("ssl_enable=YES\nrsa_cert_file=%1\nrsa_private_key_file=%2\n"
                                "force_local_logins_ssl=YES\nforce_local_data_ssl=YES\nallow_anon_ssl=NO\n"
                                "ssl_tlsv1=YES\nssl_sslv2=NO\nssl_sslv3=NO\nrequire_ssl_reuse=YES\n"
                                "ssl_ciphers=HIGH\n")
                     .arg(m_cert, m_key);
        if (!writeText(conf, c))
            return QStringLiteral("cannot write ") + conf;
        m_process.setProgram(QStringLiteral("/usr/sbin/vsftpd"));
        m_process.setArguments({conf});
        return {};
    }

    const QString base = proftpdRoot();
    const QString binary = base + QStringLiteral("/usr/sbin/proftpd");
    if (!QFileInfo(binary).isExecutable())
        return QStringLiteral("proftpd is not unpacked at %1 (tools/install-deps.sh does it)").arg(base);
    const Account &a = account();
    m_log = dir + QStringLiteral("/proftpd.log");
    // Its own user file: the test account's password as a crypt hash.
    const Run hash
        = run(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-6"), a.password});
    if (hash.code != 0)
        return QStringLiteral("openssl passwd failed");
    // With uid 998 and gid 997 the line reads xetftp:HASH:998:997::ROOT:/bin/sh, the comment field
    // left empty and the served folder as home. trimmed() drops the line break openssl prints,
    // which would split the entry.
    if (!writeText(dir + QStringLiteral("/passwd"), QStringLiteral("%1:%2:%3:%4::%5:/bin/sh\n")
                                                        .arg(kUser, QString::fromLatin1(hash.out.trimmed()))
                                                        .arg(a.uid)
                                                        .arg(a.gid)
                                                        .arg(m_root))
        || !writeText(dir + QStringLiteral("/group"), QStringLiteral("%1:x:%2:\n").arg(kUser).arg(a.gid)))
        return QStringLiteral("cannot write the proftpd user files");
    // It refuses user files others could read.
    QFile::setPermissions(dir + QStringLiteral("/passwd"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(dir + QStringLiteral("/group"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // AuthOrder names the file module alone, so logins are checked against the two files written
    // above and not against the system's accounts.
    QString c = QStringLiteral("ServerType standalone\nServerName \"xet interop\"\n"
                               "Port %1\nDefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\n"
                               "User %2\nGroup %2\nPidFile %3/proftpd.pid\nScoreboardFile %3/proftpd.score\n"
                               "DelayEngine off\nWtmpLog off\nUseReverseDNS off\nRequireValidShell off\n"
                               "UseFtpUsers off\nAuthOrder mod_auth_file.c\nAuthUserFile %3/passwd\n"
                               "AuthGroupFile %3/group\nAuthPAM off\nDefaultChdir %4\nAllowOverwrite on\n"
                               "Umask 022\nSystemLog %5\nTransferLog %3/xfer.log\nDebugLevel 0\n"
                               "ModulePath %6/usr/lib/proftpd\nMaxInstances 30\nTimeoutIdle 600\n")
                    .arg(m_port)
                    .arg(kUser, dir, m_root, m_log, base);
    // LoadModule has to stand before the IfModule block: without the module loaded, proftpd skips
    // the block and would run without TLS.
    if (m_options.tls)
        c += QStringLiteral("LoadModule mod_tls.c\n<IfModule mod_tls.c>\nTLSEngine on\nTLSRequired on\n"
                            "TLSRSACertificateFile %1\nTLSRSACertificateKeyFile %2\nTLSLog %3/tls.log\n"
                            "TLSProtocol TLSv1.2 TLSv1.3\nTLSVerifyClient off\n</IfModule>\n")
                 .arg(m_cert, m_key, dir);
    if (!writeText(conf, c))
        return QStringLiteral("cannot write ") + conf;
    m_process.setProgram(binary);
    // -n keeps proftpd in the foreground, as background=NO does for vsftpd. A server that detached
    // would leave m_process finished, with nothing for stop() to end.
    m_process.setArguments({QStringLiteral("-n"), QStringLiteral("-c"), conf});
    return {};
}

// Failures that another port would not cure, such as a missing program or certificate, return at
// once. A server that ends early, greets wrongly or stays silent is stopped and tried again on a
// new port, three tries in all.
QString InteropServer::start()
{
    const Account &a = account();
    if (!a.error.isEmpty())
        return a.error;
    if (m_options.kind == Kind::Vsftpd && !QFileInfo(QStringLiteral("/usr/sbin/vsftpd")).isExecutable())
        return QStringLiteral("vsftpd is not installed (tools/install-deps.sh installs it)");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    // The test account must reach the served folder through the temporary one.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther);
    m_root = m_dir.filePath(QStringLiteral("root"));
    QDir().mkpath(m_root);
    // The folder was made as root; the logged-in test account could not write into it without
    // this.
    hand(m_root);
    if (m_options.tls)
        if (const QString e = makeCertificate(); !e.isEmpty())
            return e;

    // A port freed a moment ago may be taken again in between: a few tries.
    QString why;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        if (const QString e = writeConfig(); !e.isEmpty())
            return e;
        // Merged, so that what the server prints on stderr before its log exists also ends up in
        // the failure text.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return m_process.program() + QStringLiteral(" did not start: ") + m_process.errorString();
        // Ready when it greets; bounded.
        const QDeadlineTimer deadline(15000);
        // A refused connection only means "not yet" and is tried again after a short sleep; the
        // loop gives up early when the process has ended, for instance because its port was taken.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (s.waitForConnected(2000)) {
                // Waits for a whole line. If the peer closes or sends nothing for 5 s, readLine()
                // returns what there is, perhaps nothing, and the 220 check fails.
                while (!s.canReadLine() && s.waitForReadyRead(5000)) {
                }
                const QByteArray greeting = s.readLine();
                s.abort();
                if (greeting.startsWith("220"))
                    return {};
                why = QStringLiteral("unexpected greeting: ") + QString::fromLatin1(greeting);
                break;
            }
            QThread::msleep(20); // not listening yet
        }
        why = QString::fromLocal8Bit(m_process.readAll()) + logText();
        // The old process must be gone before the next try, as a QProcess cannot start while it is
        // still running.
        stop();
    }
    return name(m_options.kind) + QStringLiteral(" did not come up: ") + why;
}

void InteropServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // On Unix this sends SIGTERM, which lets the server shut down by itself; SIGKILL follows only
    // if it has not ended after 5 s.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace xet::test
