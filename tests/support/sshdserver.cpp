/*
 * Builds a private SSH setup in a temporary folder and takes it down again. start() makes the keys
 * first, then the optional password account, then the agent with the client key loaded, and last
 * sshd, whose configuration names the files made before. Each failure in start() goes through
 * stop(), which copes with a half-built state because it checks what is running or set. The small
 * helpers run outside tools synchronously with time limits, and signalSessions() finds the
 * connection processes through /proc, which stop() relies on as well.
 */
#include "support/sshdserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <pwd.h>
#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

namespace xet::test {

namespace {

// Milliseconds for a single wait; start() performs several waits in a row, so it can take longer
// than this altogether.
constexpr int StartTimeoutMs = 30000;

// Success means started, finished in time, ended normally and returned 0. The output is filled in
// before the exit code is judged, so a failing tool may still have changed it.
bool runTool(const QString &program, const QStringList &args, QString *output = nullptr,
             const QByteArray &input = {},
             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(StartTimeoutMs))
        return false;
    if (!input.isEmpty())
        p.write(input);
    // Tools that read standard input, such as chpasswd, wait for its end before they finish.
    p.closeWriteChannel();
    if (!p.waitForFinished(StartTimeoutMs))
        return false;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The account tools refuse while another process holds the passwd lock
// (tests run side by side): a few more tries, bounded.
bool accountTool(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    // The first try happens before the deadline is looked at. The cause of a failure is not
    // examined, so a lasting error is also retried until the 30 seconds are over.
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!runTool(program, args, nullptr, input)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Port 0 lets the system choose. The port is released again when the local server is destroyed on
// return, so another process may grab it before sshd does; start() allows for that with several
// attempts. Returns 0 when listening fails.
int freePort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

// /usr/sbin is often missing from an ordinary user's PATH, so the usual place is tried before the
// bare name.
QString sshd()
{
    return QFile::exists(QStringLiteral("/usr/sbin/sshd")) ? QStringLiteral("/usr/sbin/sshd")
                                                           : QStringLiteral("sshd");
}

} // namespace

SshdServer::SshdServer() = default;

SshdServer::~SshdServer()
{
    stop();
}

// Returns an empty string when the key cannot be made or read. When just the fingerprint step
// fails, the key line is still returned and the fingerprint stays unchanged.
QString SshdServer::otherKeyLine(const QString &folder, QString *fingerprint)
{
    // ssh-keygen asks before it overwrites a file, so repeated calls in one folder need different
    // names.
    const QString key = folder + QStringLiteral("/other_%1").arg(QRandomGenerator::global()->generate());
    QString out;
    if (!runTool(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                  QString(), QStringLiteral("-f"), key}))
        return {};
    QFile pub(key + QStringLiteral(".pub"));
    if (!pub.open(QIODevice::ReadOnly))
        return {};
    // The listing reads like "256 SHA256:abc comment (ED25519)"; section 1 is the "SHA256:abc"
    // part.
    if (fingerprint
        && runTool(QStringLiteral("ssh-keygen"),
                   {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
                    QStringLiteral("-f"), key + QStringLiteral(".pub")},
                   &out))
        *fingerprint = out.section(u' ', 1, 1);
    // Keeps the key type and the key itself and drops the comment behind them.
    return QString::fromUtf8(pub.readAll()).section(u' ', 0, 1);
}

// On failure the reason goes to error, if given, and stop() has already cleaned up when false is
// returned.
bool SshdServer::start(QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        stop();
        return false;
    };
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString d = m_dir.path();
    // the password account walks through this folder to its start folder
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                 | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                 | QFileDevice::ExeOther);
    m_root = d + QStringLiteral("/root");
    QDir().mkpath(m_root);

    const QString hostKey = d + QStringLiteral("/host_ed25519");
    const QString clientKey = d + QStringLiteral("/client_ed25519");
    for (const QString &key : {hostKey, clientKey}) {
        if (!runTool(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                      QStringLiteral("-N"), QString(), QStringLiteral("-C"), QStringLiteral("xet-test"),
                      QStringLiteral("-f"), key}))
            return fail(QStringLiteral("ssh-keygen failed (openssh-client missing?)"));
    }
    // The client key becomes the accepted login key; its private half is loaded into the agent
    // further down.
    QFile::copy(clientKey + QStringLiteral(".pub"), d + QStringLiteral("/authorized_keys"));
    {
        QFile pub(hostKey + QStringLiteral(".pub"));
        pub.open(QIODevice::ReadOnly);
        m_hostKeyLine = QString::fromUtf8(pub.readAll()).section(u' ', 0, 1);
    }
    QString fp;
    if (!runTool(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
                  hostKey + QStringLiteral(".pub")},
                 &fp))
        return fail(QStringLiteral("ssh-keygen -l failed"));
    m_hostKeyFingerprint = fp.section(u' ', 1, 1);

    if (const passwd *pw = getpwuid(geteuid()))
        m_keyUser = QString::fromLocal8Bit(pw->pw_name);

    if (geteuid() == 0)
        QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege separation needs it
    // Creating accounts needs root. Otherwise passwordUser() stays empty and the key login is the
    // one on offer.
    if (m_wantPasswordAccount && geteuid() == 0) {
        // A throw-away account for password logins; those of runs that were
        // killed (their process is gone) are removed first.
        QStringList stale;
        // The names are collected first and deleted after endpwent(), so userdel does not change
        // the account list while it is being walked.
        setpwent();
        while (const passwd *pw = getpwent()) {
            const QString name = QString::fromLocal8Bit(pw->pw_name);
            bool isNumber = false;
            // "xetsftp" has 7 letters, so "xetsftp4711" gives 4711, the process that made the
            // account. Signal 0 sends nothing and just tests for existence; ESRCH means the
            // process is gone, while a refusal for lack of rights leaves the account alone.
            const qint64 owner = name.mid(7).toLongLong(&isNumber);
            if (name.startsWith(QStringLiteral("xetsftp")) && isNumber && owner > 0
                && ::kill(pid_t(owner), 0) != 0 && errno == ESRCH)
                stale << name;
        }
        endpwent();
        for (const QString &name : stale)
            accountTool(QStringLiteral("userdel"), {name});
        m_passwordUser = QStringLiteral("xetsftp%1").arg(getpid());
        // An account left by a killed run whose process number has come round again passes the
        // check above, as that number is now our own. It is reused and gets a new password.
        if (!getpwnam(m_passwordUser.toLocal8Bit().constData())
            && !accountTool(QStringLiteral("useradd"),
                            {QStringLiteral("-M"), QStringLiteral("-d"), m_root, QStringLiteral("-s"),
                             QStringLiteral("/bin/sh"), m_passwordUser})) {
            // Clearing the name keeps stop() from retrying userdel on an account that was not
            // created.
            m_passwordUser.clear();
            return fail(QStringLiteral("useradd failed"));
        }
        // The fixed ending brings non-ASCII letters into each password login; chpasswd receives
        // them as UTF-8.
        m_password = QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral("-Ünö");
        if (!accountTool(QStringLiteral("chpasswd"), {},
                         (m_passwordUser + u':' + m_password + u'\n').toUtf8()))
            return fail(QStringLiteral("chpasswd failed"));
        // Makes the start folder writable for the password account; root can write there anyway.
        runTool(QStringLiteral("chown"), {m_passwordUser, m_root});
    }

    // an agent of our own, so the key login never depends on the caller's
    m_agentSocket = d + QStringLiteral("/agent.sock");
    // Both end with the test process, also when it is killed: sshd by the
    // parent-death signal; the agent (setgid, which drops that signal) runs a
    // shell that reports the agent's pid and then waits on our pipe, and an
    // agent ends with its command.
    m_sshd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_agent.start(QStringLiteral("ssh-agent"),
                  {QStringLiteral("-a"), m_agentSocket, QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                   QStringLiteral("echo $SSH_AGENT_PID; exec cat")});
    if (!m_agent.waitForStarted(StartTimeoutMs))
        return fail(QStringLiteral("ssh-agent did not start"));
    QDeadlineTimer pidDeadline(StartTimeoutMs);
    // Waits for a whole line so that a pid is not read half-way. A wait that ends without data is
    // fatal only when the process has stopped too; otherwise the next slice of at most a second
    // begins.
    while (!m_agent.canReadLine()) {
        if (pidDeadline.hasExpired()
            || !m_agent.waitForReadyRead(int(qMin<qint64>(pidDeadline.remainingTime(), 1000)))
                   && m_agent.state() != QProcess::Running)
            return fail(QStringLiteral("ssh-agent gave no pid"));
    }
    m_agentPid = m_agent.readLine().trimmed().toLongLong();
    // The socket is set for ssh-add alone; the test process keeps its own environment, and callers
    // get the path from agentSocket().
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SSH_AUTH_SOCK"), m_agentSocket);
    QDeadlineTimer agentDeadline(StartTimeoutMs);
    while (!runTool(QStringLiteral("ssh-add"), {QStringLiteral("-q"), clientKey}, nullptr, {}, env)) {
        if (agentDeadline.hasExpired() || m_agent.state() != QProcess::Running)
            return fail(QStringLiteral("ssh-add failed"));
        // Serves as a pause of 50 ms that ends early when the process dies, which the check above
        // then notices.
        m_agent.waitForFinished(50); // the agent's socket appears shortly after its start
    }

    // Each attempt picks a new port and rewrites the configuration, since freePort() cannot
    // reserve what it found.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        QFile config(d + QStringLiteral("/sshd_config"));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("sshd_config not written"));
        // StrictModes is off because sshd would otherwise judge the owner and modes of the
        // temporary folder and key file. MaxStartups is raised so that many connections opened at
        // once are not dropped before login. The number goes in first, then the three paths
        // together in one pass, so a percent sign inside a path is not taken for a placeholder.
        config.write(QStringLiteral("Port %1\n"
                                    "ListenAddress 127.0.0.1\n"
                                    "HostKey %2\n"
                                    "PidFile %3/sshd.pid\n"
                                    "AuthorizedKeysFile %3/authorized_keys\n"
                                    "StrictModes no\n"
                                    "UsePAM no\n"
                                    "PasswordAuthentication yes\n"
                                    "KbdInteractiveAuthentication no\n"
                                    "PubkeyAuthentication yes\n"
                                    "PermitRootLogin yes\n"
                                    "MaxStartups 100\n"
                                    "LogLevel FATAL\n"
                                    "Subsystem sftp internal-sftp -d %4\n")
                         .arg(m_port)
                         .arg(hostKey, d, m_root)
                         .toUtf8());
        config.close();
        m_sshd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sshd.start(sshd(),
                     {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config.fileName()});
        if (!m_sshd.waitForStarted(StartTimeoutMs))
            return fail(QStringLiteral("sshd did not start: ") + m_sshd.errorString());
        QDeadlineTimer deadline(StartTimeoutMs);
        // An accepted connection alone could come from another program on that port, so the probe
        // also waits for the "SSH-" greeting. When sshd cannot bind the port it exits, which ends
        // this loop early.
        while (m_sshd.state() == QProcess::Running && !deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (probe.waitForConnected(1000) && probe.waitForReadyRead(5000)
                && probe.readAll().startsWith("SSH-"))
                return true;
            m_sshd.waitForFinished(20); // not listening yet: give it a moment, or see it end
        }
        m_sshd.kill();
        m_sshd.waitForFinished(5000); // the port was taken meanwhile: another one
    }
    return fail(QStringLiteral("sshd did not accept connections"));
}

// Returns the number of processes signalled, not of connections, since one connection can have
// several processes; 0 when sshd is not running. The listener is left out and goes on accepting.
int SshdServer::signalSessions(int sig)
{
    const qint64 parent = m_sshd.processId();
    if (parent <= 0)
        return 0;
    // sshd forks one process per connection, and that one a child per session
    QList<qint64> family{parent};
    int hit = 0;
    // /proc is not listed in parent-before-child order, and a child counts only once its parent is
    // in the family. Repeated rounds pick up those passed too early and the deeper generations.
    for (int round = 0; round < 3; ++round) {
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            const qint64 pid = entry.toLongLong(&ok);
            if (!ok || family.contains(pid))
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            // Processes may end between the listing and this open; they are skipped.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray s = stat.readAll();
            // The process name stands in parentheses and may itself contain blanks or a ")", so
            // the split starts behind the last one. "42 (sshd) S 7 ..." leaves "S 7 ...", where
            // field 1 is the parent's pid, 7.
            const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && family.contains(fields.at(1).toLongLong()))
                family << pid;
        }
    }
    for (qint64 pid : family) {
        if (pid == parent)
            continue;
        if (::kill(pid_t(pid), sig) == 0)
            ++hit;
    }
    return hit;
}

// May be called repeatedly, and the destructor calls it again; parts that are already down are
// skipped.
void SshdServer::stop()
{
    if (m_sshd.state() != QProcess::NotRunning) {
        // Sessions go first: once the listener is gone, their parent pid no longer leads back to
        // it. SIGKILL also ends processes that a test has halted with SIGSTOP.
        signalSessions(SIGKILL);
        m_sshd.terminate();
        if (!m_sshd.waitForFinished(5000)) {
            m_sshd.kill();
            m_sshd.waitForFinished(5000);
        }
    }
    if (m_agentPid > 0) {
        ::kill(pid_t(m_agentPid), SIGTERM);
        // A later stop() must not signal a stranger that has since been given the same pid.
        m_agentPid = 0;
    }
    if (m_agent.state() != QProcess::NotRunning) {
        // The shell has turned into cat, which ends when its input closes.
        m_agent.closeWriteChannel();
        m_agent.terminate();
        if (!m_agent.waitForFinished(5000)) {
            m_agent.kill();
            m_agent.waitForFinished(5000);
        }
    }
    // Comes last because userdel refuses while the user still has processes running.
    if (!m_passwordUser.isEmpty()) {
        accountTool(QStringLiteral("userdel"), {m_passwordUser});
        m_passwordUser.clear();
    }
}

} // namespace xet::test
