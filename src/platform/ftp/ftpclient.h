#pragma once
// The FTP client the program talks to: blocking calls that keep the event
// loop running while they wait (so buttons, timers and close requests are
// handled meanwhile), progress signals, and one FtpError per failure.
//
// Progress signals map to the events the workflows use:
//   workBegin(total) = OnWorkBegin, work(done) = OnWork, workEnd() = OnWorkEnd.
// workBegin and workEnd always come in pairs, also when a transfer fails.
#include "core/servertrust.h"
#include "platform/ftp/ftplisting.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>

namespace xet {

// ftASCII: uploads turn a bare LF into CR LF on the wire; downloads keep the
// bytes as the server sends them (CR LF in this type). ftBinary: bytes as they are.
enum TransferType { ftASCII, ftBinary };

enum class FtpTlsMode {
    None,     // plain FTP
    Explicit, // AUTH TLS, PBSZ 0, PROT P; the server's certificate is verified
};

class FtpClient : public QObject
{
    Q_OBJECT
public:
    explicit FtpClient(QObject *parent = nullptr) : QObject(parent) {}
    ~FtpClient() override = default;

    // Settings, written before connecting.
    QString host() const { return m_host; }
    void setHost(const QString &h) { m_host = h; }
    int port() const { return m_port; }
    void setPort(int p) { m_port = p; }
    QString username() const { return m_username; }
    void setUsername(const QString &u) { m_username = u; }
    QString password() const { return m_password; }
    void setPassword(const QString &p) { m_password = p; }
    bool passive() const { return m_passive; }
    void setPassive(bool on) { m_passive = on; }
    // ms of silence before a wait gives up; 0 or less: replies are awaited
    // without limit (connects and data connections still give up after 30 s).
    int readTimeout() const { return m_readTimeout; }
    void setReadTimeout(int ms) { m_readTimeout = ms; }
    TransferType transferType() const { return m_transferType; }
    // While connected a change is sent to the server at once ("TYPE A"/"TYPE I").
    virtual void setTransferType(TransferType t) { m_transferType = t; }
    FtpTlsMode tlsMode() const { return m_tlsMode; }
    void setTlsMode(FtpTlsMode m) { m_tlsMode = m; }
    // Extra trusted roots for this client only (beside the system's), e.g. a
    // server's own self-signed certificate the user chose to trust.
    QList<QSslCertificate> caCertificates() const { return m_caCertificates; }
    void setCaCertificates(const QList<QSslCertificate> &certs) { m_caCertificates = certs; }
    // Decides about a server identity the system's roots do not vouch for
    // (a self-signed or unknown certificate; an SSH host key), e.g.
    // ServerTrust::checker(prompter). First asked with mayAsk false, from
    // what is stored only, while the handshake waits; when that says no, the
    // connect fails and the client asks again with mayAsk true, and a yes
    // connects once more trusting exactly that identity. Without a check
    // such a server is refused.
    using IdentityCheck = std::function<bool(const ServerIdentity &id, bool mayAsk)>;
    void setIdentityCheck(IdentityCheck check) { m_identityCheck = std::move(check); }

    // Connects and logs in, or throws.
    virtual void connectToServer() = 0;
    // False once the control connection is gone (e.g. after a 421).
    virtual bool isConnected() const = 0;
    // True while a call is waiting (another call then throws).
    virtual bool isBusy() const = 0;
    // "QUIT" when connected, then closed. Inside a running call it aborts that call.
    virtual void quit() = 0;
    // Closes at once; a pending connect or transfer ends with an FtpError.
    virtual void disconnectFromServer() = 0;
    // "ABOR": a running transfer ends with an FtpError; the client stays usable.
    virtual void abort() = 0;

    virtual void changeDir(const QString &path) = 0;
    virtual QString currentDir() = 0;
    // Raw lines of "LIST" (details) or "NLST"; a detailed list also rebuilds listing().
    virtual QStringList list(const QString &specifier = QString(), bool details = true) = 0;
    // A detailed list for its listing() only: the raw lines are not kept.
    virtual void refreshListing(const QString &specifier = QString()) { list(specifier, true); }
    // Items of the last detailed list: by name from MLSD, in the server's order from LIST.
    virtual QList<FtpListItem> listing() const = 0;
    // An existing local file without `overwrite` is an error; a failed download
    // leaves the local file as it was.
    virtual void get(const QString &remoteName, const QString &localPath, bool overwrite) = 0;
    // Into memory, at most MaxInMemory bytes (a page, a template); a longer
    // file ends the transfer with an FtpError, the connection stays usable.
    virtual QByteArray get(const QString &remoteName) = 0;
    // The file's bytes handed to `sink` while they arrive, so a caller can
    // show them before the end; a failure throws as get() does.
    // Without a limit of its own (the sink decides what it keeps).
    virtual void getChunks(const QString &remoteName, const std::function<void(QByteArrayView)> &sink)
    {
        sink(get(remoteName));
    }
    virtual void put(const QString &localPath, const QString &remoteName) = 0;
    virtual void putData(const QByteArray &data, const QString &remoteName) = 0;
    virtual void makeDir(const QString &name) = 0;
    virtual void removeDir(const QString &name) = 0;
    virtual void deleteFile(const QString &name) = 0;
    virtual void rename(const QString &oldName, const QString &newName) = 0;

    // The largest file get() holds in memory: pages and templates are a few
    // MB; a hostile or mistaken server must not fill the memory with one.
    static constexpr qint64 MaxInMemory = 64 * 1024 * 1024;
    // The refusal past MaxInMemory.
    static QString tooLargeText(const QString &remoteName);
    // `text` with the session's password masked, for a server that echoes it.
    QString withoutPassword(QString text) const;
    // Gives the file uploaded as `from` the name `target`, over the file of
    // that name if there is one, so that `target` is never missing or half:
    // a server that refuses to rename onto a file gets the old one moved
    // aside first and back when the new one cannot take its name. Throws
    // when `from` did not become `target`.
    void renameReplacing(const QString &from, const QString &target);
    // Uploads `localPath` as `part`, then renameReplacing(part, target).
    // When either fails once the server has taken the upload on (a half file,
    // or a whole copy that did not get its name), `part` is deleted while the
    // connection stands: it sits in the web folder, readable by anyone. That
    // delete is best effort; the first error is the one thrown. `target` is
    // never deleted: a `part` naming it (in any case) is refused unsent.
    void putRenamed(const QString &localPath, const QString &part, const QString &target);
    // `part` cannot stand in for `target` in putRenamed: it names the file,
    // or the name renameReplacing clears to move the file aside.
    static bool partClashes(const QString &part, const QString &target)
    {
        return sameRemoteName(part, target) || sameRemoteName(asideName(part), target);
    }
    // Where renameReplacing(from, …) moves the old file while the new one takes its name.
    static QString asideName(const QString &from) { return from + QStringLiteral(".old"); }
    // Names one server file for a server that may ignore case.
    static bool sameRemoteName(const QString &a, const QString &b)
    {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    }

signals:
    void workBegin(qint64 total); // 0 when the size is not known
    void work(qint64 done);
    void workEnd();

protected:
    QString m_host;
    int m_port = 21;
    QString m_username;
    QString m_password;
    bool m_passive = false;
    int m_readTimeout = 30000;
    TransferType m_transferType = ftBinary;
    FtpTlsMode m_tlsMode = FtpTlsMode::None;
    QList<QSslCertificate> m_caCertificates;
    IdentityCheck m_identityCheck;
};

} // namespace xet
