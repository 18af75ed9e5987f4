/*
 * Keeps one client object for its callers while an inner client, made by the factory for the
 * chosen protocol, does the work. Settings stay on the outer object, and inner() copies them
 * across before an operation is forwarded. connectToServer() has to come first, and again after a
 * change of protocol, because inner() throws while the two protocols differ. Closing, aborting and
 * state queries bypass inner(), so they work without a matching client.
 */
#include "platform/ftp/protocolclient.h"

#include "platform/ftp/ftperror.h"

namespace xet {

FtpProtocol protocolFromCell(const QString &cell)
{
    // Blanks around the value are ignored: " 1 " gives Ftps, while "", "0" or "7" fall through to
    // Ftp.
    const QString c = cell.trimmed();
    if (c == u"1")
        return FtpProtocol::Ftps;
    if (c == u"2")
        return FtpProtocol::Sftp;
    return FtpProtocol::Ftp;
}

QString protocolCell(FtpProtocol p)
{
    switch (p) {
    case FtpProtocol::Ftps:
        return QStringLiteral("1");
    case FtpProtocol::Sftp:
        return QStringLiteral("2");
    case FtpProtocol::Ftp:
        break;
    }
    // Ftp is written as an empty cell, which protocolFromCell() reads back as Ftp.
    return QString();
}

int defaultPort(FtpProtocol p)
{
    // Ftps shares port 21 because its TLS is explicit: the connection starts as ordinary FTP and
    // is then upgraded.
    return p == FtpProtocol::Sftp ? 22 : 21;
}

ProtocolFtpClient::ProtocolFtpClient(Factory factory, QObject *parent)
    : FtpClient(parent), m_factory(std::move(factory))
{
}

ProtocolFtpClient::~ProtocolFtpClient() = default;

void ProtocolFtpClient::setProtocol(FtpProtocol p)
{
    // m_innerProtocol keeps its old value, so inner() refuses work until connectToServer() has
    // replaced the client.
    m_protocol = p;
    // nothing more may go over the old one, least of all a password in the clear
    if (m_inner && m_innerProtocol != p && !m_inner->isBusy())
        m_inner->disconnectFromServer();
}

FtpClient &ProtocolFtpClient::inner()
{
    if (!m_inner || m_innerProtocol != m_protocol)
        throw FtpError(tr("Not connected."));
    FtpClient &c = *m_inner;
    // Copied on each call, so a setting changed after the connect still reaches the inner client.
    c.setHost(m_host);
    c.setPort(m_port);
    c.setUsername(m_username);
    c.setPassword(m_password);
    c.setPassive(m_passive);
    c.setReadTimeout(m_readTimeout);
    c.setTlsMode(m_innerProtocol == FtpProtocol::Ftps ? FtpTlsMode::Explicit : FtpTlsMode::None);
    c.setCaCertificates(m_caCertificates);
    return c;
}

void ProtocolFtpClient::setTransferType(TransferType t)
{
    // The base keeps the value for connectToServer() to hand to a client made later; inner() does
    // not copy it.
    FtpClient::setTransferType(t);
    if (m_inner)
        m_inner->setTransferType(t);
}

void ProtocolFtpClient::connectToServer()
{
    if (!m_inner || m_innerProtocol != m_protocol) {
        // Replacing the client destroys it, which must not happen while one of its calls is still
        // running.
        if (m_inner && m_inner->isBusy())
            throw FtpError(tr("Another FTP operation is still running."));
        if (m_inner)
            m_inner->disconnectFromServer();
        std::unique_ptr<FtpClient> made = m_factory ? m_factory(m_protocol) : nullptr;
        // Checked before m_inner is assigned: on failure the old client stays, disconnected, under
        // its old protocol.
        if (!made)
            throw FtpError(tr("This protocol is not available."));
        m_inner = std::move(made);
        m_innerProtocol = m_protocol;
        // Signals are relayed so that listeners connected to the outer object need not reconnect
        // when the client changes.
        connect(m_inner.get(), &FtpClient::workBegin, this, &FtpClient::workBegin);
        connect(m_inner.get(), &FtpClient::work, this, &FtpClient::work);
        connect(m_inner.get(), &FtpClient::workEnd, this, &FtpClient::workEnd);
    }
    FtpClient &c = inner();
    c.setTransferType(m_transferType);
    c.connectToServer();
}

bool ProtocolFtpClient::isConnected() const
{
    return m_inner && m_innerProtocol == m_protocol && m_inner->isConnected();
}

bool ProtocolFtpClient::isBusy() const
{
    // The protocol is not compared: a call still running on the previous protocol's client counts
    // as busy.
    return m_inner && m_inner->isBusy();
}

void ProtocolFtpClient::quit()
{
    if (m_inner)
        m_inner->quit();
}

void ProtocolFtpClient::disconnectFromServer()
{
    if (m_inner)
        m_inner->disconnectFromServer();
}

void ProtocolFtpClient::abort()
{
    if (m_inner)
        m_inner->abort();
}

void ProtocolFtpClient::changeDir(const QString &path)
{
    inner().changeDir(path);
}

QString ProtocolFtpClient::currentDir()
{
    return inner().currentDir();
}

QStringList ProtocolFtpClient::list(const QString &specifier, bool details)
{
    return inner().list(specifier, details);
}

void ProtocolFtpClient::refreshListing(const QString &specifier)
{
    inner().refreshListing(specifier);
}

QList<FtpListItem> ProtocolFtpClient::listing() const
{
    // Needs no live connection; the listing belongs to the inner client and goes when that is
    // replaced.
    return m_inner ? m_inner->listing() : QList<FtpListItem>();
}

void ProtocolFtpClient::get(const QString &remoteName, const QString &localPath, bool overwrite)
{
    inner().get(remoteName, localPath, overwrite);
}

QByteArray ProtocolFtpClient::get(const QString &remoteName)
{
    return inner().get(remoteName);
}

void ProtocolFtpClient::getChunks(const QString &remoteName, const std::function<void(QByteArrayView)> &sink)
{
    inner().getChunks(remoteName, sink);
}

void ProtocolFtpClient::put(const QString &localPath, const QString &remoteName)
{
    inner().put(localPath, remoteName);
}

void ProtocolFtpClient::putData(const QByteArray &data, const QString &remoteName)
{
    inner().putData(data, remoteName);
}

void ProtocolFtpClient::makeDir(const QString &name)
{
    inner().makeDir(name);
}

void ProtocolFtpClient::removeDir(const QString &name)
{
    inner().removeDir(name);
}

void ProtocolFtpClient::deleteFile(const QString &name)
{
    inner().deleteFile(name);
}

void ProtocolFtpClient::rename(const QString &oldName, const QString &newName)
{
    inner().rename(oldName, newName);
}

void setClientProtocol(FtpClient &client, FtpProtocol p)
{
    // A switching client derives the TLS mode itself in inner(), so only the protocol is passed
    // on.
    if (auto *switching = qobject_cast<ProtocolFtpClient *>(&client)) {
        switching->setProtocol(p);
        return;
    }
    client.setTlsMode(p == FtpProtocol::Ftps ? FtpTlsMode::Explicit : FtpTlsMode::None);
}

} // namespace xet
