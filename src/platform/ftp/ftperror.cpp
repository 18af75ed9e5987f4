#include "platform/ftp/ftperror.h"

namespace xet {

FtpError::FtpError(QString text, int replyCode) : m_code(replyCode)
{
    // One line, whatever the server or the socket layer put in it.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    m_text = text.trimmed();
    m_utf8 = m_text.toUtf8();
}

} // namespace xet
