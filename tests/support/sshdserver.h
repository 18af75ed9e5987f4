#pragma once
// Runs Debian's OpenSSH sshd on 127.0.0.1 for a test or a bench: its own
// configuration, a host key made at start, internal-sftp starting in a fresh
// folder, an ssh-agent holding a login key of the current user and, when asked
// for and run as root, a throw-away account with a random password.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace xet::test {

class SshdServer
{
public:
    SshdServer();
    ~SshdServer();
    SshdServer(const SshdServer &) = delete;
    SshdServer &operator=(const SshdServer &) = delete;

    // With it (and only as root) start() also makes the password account.
    void setPasswordAccount(bool on) { m_wantPasswordAccount = on; }
    // Starts sshd and the agent and waits (bounded) until sshd accepts connections.
    bool start(QString *error = nullptr);
    void stop();
    // Kills the per-connection sshd processes (the listener stays); `signal` e.g. SIGKILL or SIGSTOP.
    int signalSessions(int signal);

    int port() const { return m_port; }
    // Where SFTP sessions start; writable by both logins. Absolute, no trailing '/'.
    QString root() const { return m_root; }
    // The current user, who logs in with the agent's key.
    QString keyUser() const { return m_keyUser; }
    QString agentSocket() const { return m_agentSocket; }
    QString privateKey() const { return m_dir.filePath(QStringLiteral("client_ed25519")); }
    // The password account; empty when the fixture cannot make one (not root).
    QString passwordUser() const { return m_passwordUser; }
    QString password() const { return m_password; }
    // The host key's public line ("ssh-ed25519 AAAA...") and its "SHA256:..." fingerprint.
    QString hostKeyLine() const { return m_hostKeyLine; }
    QString hostKeyFingerprint() const { return m_hostKeyFingerprint; }

    // A freshly made public key line, for known_hosts files that claim another key.
    static QString otherKeyLine(const QString &folder, QString *fingerprint = nullptr);

private:
    QTemporaryDir m_dir;
    QProcess m_sshd;
    QProcess m_agent; // a shell that waits on our pipe, as the agent's command
    qint64 m_agentPid = 0;
    int m_port = 0;
    QString m_root;
    QString m_keyUser;
    QString m_agentSocket;
    QString m_passwordUser;
    QString m_password;
    QString m_hostKeyLine;
    QString m_hostKeyFingerprint;
    bool m_wantPasswordAccount = false;
};

} // namespace xet::test
