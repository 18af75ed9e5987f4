#pragma once
// The session's protocol, and a client that stays one object for its users
// (the workflows hold references to it) while the connection underneath is
// made for the protocol of the session in use.
#include "platform/ftp/ftpclient.h"

#include <functional>
#include <memory>

namespace xet {

enum class FtpProtocol { Ftp = 0, Ftps = 1, Sftp = 2 };

// The session cell: empty (and anything unknown) is FTP, so older files load unchanged.
FtpProtocol protocolFromCell(const QString &cell);
QString protocolCell(FtpProtocol p);
int defaultPort(FtpProtocol p);

class ProtocolFtpClient : public FtpClient
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<FtpClient>(FtpProtocol)>;
    explicit ProtocolFtpClient(Factory factory, QObject *parent = nullptr);
    ~ProtocolFtpClient() override;

    FtpProtocol protocol() const { return m_protocol; }
    // Takes effect at the next connect; a connection of another protocol is closed then.
    // A switch drops a connection made with the other protocol.
    void setProtocol(FtpProtocol p);
    // The client of the last connect (null before it).
    FtpClient *current() const { return m_inner.get(); }

    void setTransferType(TransferType t) override;
    void connectToServer() override;
    bool isConnected() const override;
    bool isBusy() const override;
    void quit() override;
    void disconnectFromServer() override;
    void abort() override;
    void changeDir(const QString &path) override;
    QString currentDir() override;
    QStringList list(const QString &specifier = QString(), bool details = true) override;
    void refreshListing(const QString &specifier = QString()) override;
    QList<FtpListItem> listing() const override;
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
    // The inner client with this one's settings; throws when there is none.
    FtpClient &inner();

    Factory m_factory;
    FtpProtocol m_protocol = FtpProtocol::Ftp;
    FtpProtocol m_innerProtocol = FtpProtocol::Ftp;
    std::unique_ptr<FtpClient> m_inner;
};

// Applies a session's protocol to any client: a ProtocolFtpClient switches,
// another client gets the matching TLS mode.
void setClientProtocol(FtpClient &client, FtpProtocol p);

} // namespace xet
