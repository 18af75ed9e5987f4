/*
 * Cuts the bytes of an FTP control connection into whole replies, however they were split on
 * arrival. The feed method buffers bytes and passes each complete line to takeLine, which builds
 * up one reply and queues it once its last line is in; takeAll and next hand the queued ones out.
 * After an error feed ignores further bytes.
 */
#include "platform/ftp/ftpreply.h"

#include <QStringDecoder>

#include <utility>

namespace xet {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A reply line starts with three digits; returns the code or -1.
int leadingCode(const QByteArray &line)
{
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]))
        return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// One invalid sequence switches the whole text to Latin-1, which has a character for each byte
// value and so cannot fail.
QString decodeText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return s;
}

} // namespace

QString FtpReply::text() const
{
    // Joined as bytes and decoded once, so that all lines of a reply share one encoding.
    QByteArray joined;
    for (const QByteArray &l : lines) {
        const QByteArray t = l.trimmed();
        if (t.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += ' ';
        joined += t;
    }
    return decodeText(joined);
}

void FtpReplyParser::feed(const QByteArray &bytes)
{
    if (failed())
        return;
    m_buffer += bytes;
    qsizetype start = 0;
    while (!failed()) {
        const qsizetype nl = m_buffer.indexOf('\n', start);
        if (nl < 0)
            break;
        qsizetype end = nl;
        if (end > start && m_buffer[end - 1] == '\r')
            --end;
        if (end - start > MaxLineLength) {
            m_error = QStringLiteral("The server sent a reply line that is too long.");
            break;
        }
        takeLine(m_buffer.mid(start, end - start));
        start = nl + 1;
    }
    // Finished lines are removed together after the loop; an unfinished one stays for the next
    // feed.
    m_buffer.remove(0, start);
    // Checks the unfinished line too, otherwise a server that sends no '\n' could grow the buffer
    // without end.
    if (!failed() && m_buffer.size() > MaxLineLength)
        m_error = QStringLiteral("The server sent a reply line that is too long.");
}

void FtpReplyParser::takeLine(QByteArray line)
{
    const int code = leadingCode(line);
    if (!m_inMulti) {
        // Also catches the -1 of a line without a code.
        if (code < 100 || code > 599 || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            m_error = QStringLiteral("The server sent an invalid reply.");
            return;
        }
        m_current = FtpReply();
        m_currentBytes = line.size();
        m_current.code = code;
        // "220 Welcome" keeps "Welcome"; a bare "220" keeps an empty line.
        m_current.lines.append(line.size() > 4 ? line.mid(4) : QByteArray());
        if (line.size() > 3 && line[3] == '-') {
            m_inMulti = true;
            return;
        }
        queue();
        return;
    }
    // Inside a multi-line reply only "<same code><blank>" (or the bare code) ends it.
    if (code == m_current.code && (line.size() == 3 || line[3] == ' ')) {
        m_current.lines.append(line.size() > 4 ? line.mid(4) : QByteArray());
        m_inMulti = false;
        queue();
        return;
    }
    // Counted before the line is stored, so a reply over the limit is never kept.
    m_currentBytes += line.size();
    if (m_current.lines.size() >= MaxLines || m_currentBytes > MaxReplyBytes) {
        m_error = QStringLiteral("The server sent a reply that is too long.");
        return;
    }
    // Intermediate lines may repeat the code with '-'; keep only the text.
    if (code == m_current.code && line.size() > 3 && line[3] == '-')
        line = line.mid(4);
    m_current.lines.append(line);
}

void FtpReplyParser::queue()
{
    // Reached when replies arrive without the caller taking them.
    if (m_ready.size() >= MaxQueued) {
        m_error = QStringLiteral("The server sent more replies than were asked for.");
        return;
    }
    m_ready.append(m_current);
    m_current = FtpReply();
}

QList<FtpReply> FtpReplyParser::takeAll()
{
    return std::exchange(m_ready, {});
}

FtpReply FtpReplyParser::next()
{
    // With nothing queued the caller gets a default-constructed reply.
    return m_ready.isEmpty() ? FtpReply() : m_ready.takeFirst();
}

// Drops a half-read reply and queued ones along with the error.
void FtpReplyParser::reset()
{
    *this = FtpReplyParser();
}

} // namespace xet
