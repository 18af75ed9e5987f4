#pragma once
// FtpClient over SFTP (libssh). libssh calls block, so every call runs on the
// client's own worker thread while the caller waits in a local event loop:
// the window stays alive, abort() and disconnectFromServer() work meanwhile,
// and a silence longer than readTimeout() ends the call. SFTP has no current
// folder: the client keeps it and resolves relative names against it.
#include "platform/ftp/ftpclient.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace xet {

// The server's host key as the user is shown it.
struct SshHostKey
{
    QString host;
    int port = 22;
    QString type;        // "ssh-ed25519", "ecdsa-sha2-nistp256", ...
    QString fingerprint; // "SHA256:" + base64, as OpenSSH prints it
    QString remembered;  // a changed key: the fingerprint known_hosts holds
};

class SftpClient : public FtpClient
{
    Q_OBJECT
public:
    explicit SftpClient(QObject *parent = nullptr);
    ~SftpClient() override;

    // The known_hosts file (OpenSSH format) keys are checked against and
    // remembered in. Empty: every key counts as unknown and nothing is stored.
    void setKnownHostsPath(const QString &path) { m_knownHosts = path; }
    QString knownHostsPath() const { return m_knownHosts; }
    // Asked for a key that known_hosts does not hold; true trusts it and
    // writes it there. Unset: unknown keys are refused.
    std::function<bool(const SshHostKey &)> confirmUnknownKey;
    // Told when the key differs from the one remembered for this host; the
    // connect is then refused whatever the answer.
    std::function<void(const SshHostKey &)> warnChangedKey;

    // The server's key of the last connect (also a refused one).
    SshHostKey hostKey() const { return m_hostKey; }
    // True when the server offers posix-rename@openssh.com; rename() then
    // replaces an existing target in one step, else in two (see there).
    bool posixRename() const { return m_posixRename; }
    // Off: rename() takes the two-step way even where posix-rename is offered.
    void setUsePosixRename(bool on) { m_usePosixRename = on; }

    void connectToServer() override;
    bool isConnected() const override;
    bool isBusy() const override { return m_busy; }
    void quit() override;
    void disconnectFromServer() override;
    void abort() override;

    void changeDir(const QString &path) override;
    QString currentDir() override;
    QStringList list(const QString &specifier = QString(), bool details = true) override;
    QList<FtpListItem> listing() const override { return m_listing; }
    void get(const QString &remoteName, const QString &localPath, bool overwrite) override;
    QByteArray get(const QString &remoteName) override;
    void getChunks(const QString &remoteName, const std::function<void(QByteArrayView)> &sink) override;
    void put(const QString &localPath, const QString &remoteName) override;
    void putData(const QByteArray &data, const QString &remoteName) override;
    void makeDir(const QString &name) override;
    void removeDir(const QString &name) override;
    void deleteFile(const QString &name) override;
    void rename(const QString &oldName, const QString &newName) override;

private:
    struct Link;   // the libssh handles
    struct Stream; // pieces of a streamed download between the worker and the caller
    class BusyGuard;
    using Sink = std::function<void(const char *, qint64)>;
    using Source = std::function<qint64(char *, qint64)>; // -1: read error

    // Runs `job` on the worker and waits for it; rethrows its FtpError.
    // `pump` runs on the caller's thread at each wake-up while it waits and
    // once after the job; when it throws, the job is aborted, awaited, and
    // the pump's exception goes on.
    void run(const std::function<void()> &job, bool transfer = false, const std::function<void()> &pump = {});
    void activity(qint64 done);
    void cutConnection();
    void dropLink();
    QByteArray remotePath(const QString &name) const;
    void checkHostKey();
    void download(const QString &remoteName, const Sink &sink, const std::function<void()> &pump = {});
    void wakeStream();
    void upload(const Source &source, qint64 total, const QString &remoteName);

    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives in m_thread
    std::unique_ptr<Link> m_link;
    std::unique_ptr<Stream> m_stream;
    QString m_knownHosts;
    SshHostKey m_hostKey;
    QString m_cwd; // absolute, as the server spells it
    QList<FtpListItem> m_listing;
    bool m_busy = false;
    bool m_posixRename = false;
    bool m_usePosixRename = true;

    // Shared with the worker while a call runs.
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_cut{false};
    std::atomic<qint64> m_lastActivityMs{0};
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_progressPosted{false};
};

} // namespace xet
