#include "platform/ftp/ftperror.h"

#include <QCoreApplication>

namespace xet {

namespace {

struct Pattern
{
    const char *context; // where Qt or the client translates it; null: our own words only
    const char *source;
    ErrorClass kind;
};

// The socket layer's texts (in English and, when Qt's translation is loaded,
// in Hungarian) and the client's own texts, by the kind of failure they name.
const Pattern kPatterns[] = {
    {"QAbstractSocket", "Connection refused", ErrorClass::ConnectionRefused},
    {"QNativeSocketEngine", "Connection refused", ErrorClass::ConnectionRefused},
    {"QHostInfo", "Host not found", ErrorClass::HostNotFound},
    {"QHostInfoAgent", "Host not found", ErrorClass::HostNotFound},
    {"QAbstractSocket", "Host not found", ErrorClass::HostNotFound},
    {"QHostInfoAgent", "Unknown host", ErrorClass::HostNotFound},
    {"QHostInfoAgent", "No host name given", ErrorClass::HostNotFound},
    {"QHostInfoAgent", "Invalid hostname", ErrorClass::HostNotFound},
    {"QNativeSocketEngine", "Network unreachable", ErrorClass::NetworkUnreachable},
    {"QAbstractSocket", "Network unreachable", ErrorClass::NetworkUnreachable},
    {"QNativeSocketEngine", "Host unreachable", ErrorClass::NetworkUnreachable},
    {"QNativeSocketEngine", "Connection timed out", ErrorClass::TimedOut},
    {"QAbstractSocket", "Connection timed out", ErrorClass::TimedOut},
    {"QAbstractSocket", "Socket operation timed out", ErrorClass::TimedOut},
    {"QtFtpClient", "Connection timed out.", ErrorClass::TimedOut},
    {"QtFtpClient", "Read timed out.", ErrorClass::TimedOut},
    {"QtFtpClient", "TLS handshake timed out.", ErrorClass::TimedOut},
    {"QtFtpClient", "The data connection could not be opened in time.", ErrorClass::TimedOut},
    {"QtFtpClient", "The server did not open the data connection in time.", ErrorClass::TimedOut},
    {"QtFtpClient", "Not connected.", ErrorClass::NotConnected},
    {"QtFtpClient", "Connection lost.", ErrorClass::ConnectionLost},
    {"QtFtpClient", "Connection closed.", ErrorClass::ConnectionLost},
    {"QtFtpClient", "Connection closed by the server.", ErrorClass::ConnectionLost},
    {"QNativeSocketEngine", "The remote host closed the connection", ErrorClass::ConnectionLost},
    {"QAbstractSocket", "The remote host closed the connection", ErrorClass::ConnectionLost},
    {"QtFtpClient", "TLS: ", ErrorClass::Tls},
    {"QtFtpClient", "The local file", ErrorClass::LocalFile},
};

bool mentions(const QString &text, const char *context, const char *source)
{
    if (text.contains(QLatin1String(source), Qt::CaseInsensitive))
        return true;
    const QString translated = QCoreApplication::translate(context, source);
    return !translated.isEmpty() && translated != QLatin1String(source)
           && text.contains(translated, Qt::CaseInsensitive);
}

} // namespace

FtpError::FtpError(QString text, int replyCode) : m_code(replyCode)
{
    // One line, whatever the server or the socket layer put in it.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    m_text = text.trimmed();
    // A server's reply may be long; what a box shows stays readable.
    if (m_text.size() > MaxTextLength)
        m_text = m_text.left(MaxTextLength) + QStringLiteral("…");
    m_utf8 = m_text.toUtf8();
}

ErrorClass FtpError::classify(const QString &text, int replyCode)
{
    // a server reply says what it is by its code; its words may be anything
    if (replyCode == 530 || replyCode == 331 || replyCode == 332)
        return ErrorClass::LoginRefused;
    if (replyCode == 421)
        return ErrorClass::ServerUnavailable;
    if (replyCode >= 400 && replyCode < 500)
        return ErrorClass::ServerTemporary;
    if (replyCode >= 500 && replyCode < 600)
        return ErrorClass::ServerRefused;
    for (const Pattern &p : kPatterns)
        if (mentions(text, p.context, p.source))
            return p.kind;
    return ErrorClass::None;
}

QString FtpError::describe(const QString &text, int replyCode)
{
    const QString sentence = Messages::errorClass(classify(text, replyCode));
    if (sentence.isEmpty())
        return text;
    if (text.isEmpty())
        return sentence;
    return sentence + CRLF + text;
}

} // namespace xet
