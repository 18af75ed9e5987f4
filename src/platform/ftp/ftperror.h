#pragma once
// The one error type of the FTP layer: a one-line text that is shown to the
// user verbatim (the server's reply text or the network error).
#include "core/messages.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace xet {

class FtpError : public std::exception
{
public:
    static constexpr int MaxTextLength = 1000;

    explicit FtpError(QString text, int replyCode = 0);
    const QString &text() const { return m_text; }
    int replyCode() const { return m_code; } // 0 when no server reply caused it
    const char *what() const noexcept override { return m_utf8.constData(); }
    ErrorClass errorClass() const { return classify(m_text, m_code); }
    // The Hungarian sentence of the error's kind, a line break, then the
    // component's words as they are; just the words when the kind is unknown.
    QString shown() const { return describe(m_text, m_code); }

    static ErrorClass classify(const QString &text, int replyCode = 0);
    static QString describe(const QString &text, int replyCode = 0);

private:
    QString m_text;
    QByteArray m_utf8;
    int m_code;
};

} // namespace xet
