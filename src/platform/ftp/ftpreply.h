#pragma once
// Control-connection replies (RFC 959 single and multi-line form), parsed
// incrementally from raw bytes. Pure QtCore so it can be fuzzed on its own.
#include <QByteArray>
#include <QList>
#include <QString>

namespace xet {

struct FtpReply
{
    int code = 0;            // 100..599
    QList<QByteArray> lines; // text of each line without code, separator and line end

    int kind() const { return code / 100; } // 1 preliminary .. 5 permanent failure
    // Every line's text joined by one blank, decoded as UTF-8 (Latin-1 when not valid).
    QString text() const;
};

class FtpReplyParser
{
public:
    // Limits against a server that never ends a line or a reply.
    static constexpr int MaxLineLength = 16 * 1024;
    static constexpr int MaxLines = 4096;
    static constexpr int MaxReplyBytes = 256 * 1024;
    // Complete replies waiting to be read; a server that sends more than
    // this without being asked is not talking FTP with us.
    static constexpr int MaxQueued = 64;

    // Appends bytes; complete replies are queued for next().
    void feed(const QByteArray &bytes);
    bool hasReply() const { return !m_ready.isEmpty(); }
    FtpReply next();
    // Drops the replies waiting; returns them (the caller may care about a 421).
    QList<FtpReply> takeAll();
    // Set for good once the input broke the reply syntax or a limit.
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    void reset();

private:
    void takeLine(QByteArray line);
    void queue();

    QByteArray m_buffer;
    QList<FtpReply> m_ready;
    FtpReply m_current;
    qsizetype m_currentBytes = 0;
    bool m_inMulti = false;
    QString m_error;
};

} // namespace xet
