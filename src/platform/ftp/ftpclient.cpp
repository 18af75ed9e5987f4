#include "platform/ftp/ftpclient.h"

namespace xet {

QString FtpClient::tooLargeText(const QString &remoteName)
{
    return tr("The file is too large to open here (more than %1 MB): %2")
        .arg(MaxInMemory / (1024 * 1024))
        .arg(remoteName);
}

QString FtpClient::withoutPassword(QString text, bool cut) const
{
    if (m_password.isEmpty())
        return text;
    text.replace(m_password, QStringLiteral("********"));
    // A text another layer cut short may end in the password's first part.
    for (qsizetype n = cut ? std::min(m_password.size() - 1, text.size()) : 0; n >= 3; --n)
        if (text.endsWith(QStringView(m_password).left(n))) {
            text.chop(n);
            text += QStringLiteral("********");
            break;
        }
    return text;
}

} // namespace xet
