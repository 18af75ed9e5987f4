#include "platform/ftp/ftpclient.h"

namespace xet {

QString FtpClient::tooLargeText(const QString &remoteName)
{
    return tr("The file is too large to open here (more than %1 MB): %2")
        .arg(MaxInMemory / (1024 * 1024))
        .arg(remoteName);
}

QString FtpClient::withoutPassword(QString text) const
{
    // before any cut to FtpError's length, so no first part of it is left either
    if (!m_password.isEmpty())
        text.replace(m_password, QStringLiteral("********"));
    return text;
}

} // namespace xet
