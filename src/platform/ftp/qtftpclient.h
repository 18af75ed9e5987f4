#pragma once
// FtpClient on Qt Network: one control connection (QSslSocket, plain or with
// explicit TLS) and one data connection per transfer, passive (EPSV, then
// PASV) or active (EPRT, then PORT).
#include "platform/ftp/ftpclient.h"
#include "platform/ftp/ftpreply.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QSslError>
#include <QStringList>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QSslCertificate>

#include <functional>
#include <optional>

class QEventLoop;
class QIODevice;
class QSslSocket;
class QTcpServer;
class QTimer;

namespace xet {

class QtFtpClient : public FtpClient
{
    Q_OBJECT
public:
    explicit QtFtpClient(QObject *parent = nullptr);
    ~QtFtpClient() override;

    void setTransferType(TransferType t) override;

    void connectToServer() override;
    bool isConnected() const override;
    bool isBusy() const override { return m_busy; }
    void quit() override;
    void disconnectFromServer() override;
    void abort() override;

    void changeDir(const QString &path) override;
    QString currentDir() override;
    QStringList list(const QString &specifier = QString(), bool details = true) override;
    void refreshListing(const QString &specifier = QString()) override;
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

    // What the server offered in its FEAT answer (upper case keywords).
    QStringList features() const { return m_features; }
    // The last complete reply on the control connection.
    FtpReply lastReply() const { return m_lastReply; }

    // Limits against a server that never stops sending.
    static constexpr qint64 MaxListingBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxListingLine = 64 * 1024;
    // Replies nobody asked for that are dropped between two calls before
    // the connection is given up.
    static constexpr int MaxUnsolicited = 256;
    // Preliminary (1xx) replies one command may get before its answer.
    static constexpr int MaxPreliminary = 8;
    // What the last connect learnt about a certificate it could not verify.
    std::optional<ServerIdentity> unverifiedIdentity() const { return m_unverified; }

private:
    struct Transfer;
    class BusyGuard;

    void waitUntil(const std::function<bool()> &done, int timeoutMs, const QString &timeoutText);
    int idleInterval() const;
    void connectOnce();
    bool acceptCertificate(QSslSocket *s, const QList<QSslError> &errors);
    // After a binary upload: an FtpError when the server's SIZE differs from what was sent.
    void checkStoredSize(const QString &remoteName, qint64 sent);
    void dropUnsolicited();
    [[noreturn]] void endlessPreliminary();
    QByteArray wireName(const QString &name) const;
    void rememberRawName(const QString &name, const QByteArray &bytes);
    // Names listings of this server gave as bytes that are not UTF-8: sent back as those bytes.
    QHash<QString, QByteArray> &rawNames() const;
    void refuseTransfer(const QString &text);
    void wake(bool activity);
    void fail(const QString &text);
    int effectiveTimeout() const;

    void send(const QByteArray &line);
    FtpReply readReply();
    FtpReply command(const QByteArray &line);
    FtpReply expect(const QByteArray &line, int okKind);
    [[noreturn]] void throwReply(const FtpReply &r);
    QByteArray withArgument(const char *verb, const QString &arg) const;
    void ensureType();

    void login();
    void closeAll();
    void closeData();
    void onControlReadyRead();
    void onControlClosed();

    QStringList listFolder(const QString &specifier, bool details, bool keepLines);
    void openDataConnection(Transfer &t);
    // A binary TLS download asks SIZE and must end with that many bytes.
    void checkTlsDownload(Transfer &t, const QString &remoteName) const;
    // Sends the transfer's SIZE question, if any, and keeps a 213 answer.
    void askSize(Transfer &t);
    void attachData(QSslSocket *s, Transfer &t);
    void onDataReadyRead();
    void onDataClosed();
    void pumpUpload();
    void runTransfer(const QByteArray &cmd, Transfer &t);
    void syncAfterAbort();
    bool drainsAfterAbort(const Transfer &t) const;
    void awaitAbortedData(Transfer &t);
    void endDataAfterAbort(Transfer &t);
    QHostAddress pasvAddress(const QHostAddress &offered) const;

    QSslSocket *m_ctrl = nullptr;
    FtpReplyParser m_parser;
    FtpReply m_lastReply;
    QStringList m_features;
    QList<FtpListItem> m_listing;
    bool m_busy = false;
    bool m_loggedIn = false;
    // the folder (from the root) the last command sent went to, if it did,
    // and since when
    QString m_lastDir;
    QElapsedTimer m_lastDirAt;
    bool m_epsvRefused = false;
    bool m_eprtRefused = false;
    int m_mlsd = -1; // folder listings by MLSD: -1 not asked yet, 0 no, 1 yes
    int m_typeOnServer = -1;
    QString m_failure;
    QString m_sslErrorText;
    QString m_lostReason; // why the connection ended, for the next call's error
    QDeadlineTimer m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    int m_unsolicited = 0;
    // The certificate this connection accepted on the user's word; data
    // connections must show the same one.
    QSslCertificate m_acceptedCert;
    QString m_userTrusted; // fingerprint the user just said yes to
    std::optional<ServerIdentity> m_unverified;

    QEventLoop *m_loop = nullptr;
    QTimer *m_idle = nullptr;
    QElapsedTimer m_activity; // since the last sign of life of the waited-for server
    int m_idleMs = 0;

    // Data connection of the running transfer.
    Transfer *m_transfer = nullptr;
    QPointer<QSslSocket> m_data;
    QPointer<QTcpServer> m_listener;
    QByteArray m_readBuffer;
};

} // namespace xet
