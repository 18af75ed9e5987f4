/*
 * Keeps the log as a list of lines in memory and carries it between runs through a file.
 * Appending, replacing by the user and loading work on the same list and modified flag. That flag
 * decides whether the next append is headed by a time stamp and whether a save touches the disk.
 * Loading belongs before the first append, since it replaces the list and clears the flag.
 */
#include "core/operationlog.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "platform/textcodec.h"

#include <QFile>
#include <QSaveFile>

namespace xet {

// Numbers are not padded: 5 March 2024, 09:07 gives "[2024.3.5. 9:7]".
QString OperationLog::timeStamp(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QStringLiteral("[%1.%2.%3. %4:%5]")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute());
}

void OperationLog::Lg(const QString &text, bool saveLog, const QDateTime &now)
{
    const bool wasModified = m_modified;
    // The flag is clear only until the first change after start or load, so a run gets at most one
    // stamp.
    if (saveLog && !wasModified) {
        m_lines.append(QString());
        emit appended(QString());
        const QString stamp = timeStamp(now);
        m_lines.append(stamp);
        emit appended(stamp);
    }
    // a text with line breaks becomes several lines, as in a memo
    const QStringList parts
        = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (const QString &p : parts) {
        m_lines.append(p);
        emit appended(p);
    }
    m_modified = true;
}

void OperationLog::setTextFromUser(const QString &text)
{
    // Splitting an empty string would give one empty line, hence the separate case.
    m_lines = text.isEmpty()
                  ? QStringList()
                  : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    m_modified = true;
}

void OperationLog::load(const QString &path, bool saveLog)
{
    if (!saveLog)
        return;
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    QString text = TextCodec::decodeLocal(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // save() ends the file with one line break; left in, it would come back as an extra empty line
    // at each load.
    if (text.endsWith(u'\n'))
        text.chop(1);
    m_lines = text.isEmpty() ? QStringList() : text.split(u'\n');
    m_modified = false;
    emit replaced();
}

bool OperationLog::save(const QString &path, bool saveLog, Reporter &reporter)
{
    // Having nothing to write counts as success.
    if (!saveLog || isEmpty() || !m_modified)
        return true;
    // unbuffered, so a short write shows up before the old file is replaced
    const QByteArray bytes = text().toUtf8() + "\r\n";
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (ok) {
        ok = f.write(bytes) == bytes.size();
        ok = ok ? f.commit() : (f.cancelWriting(), false);
    }
    if (!ok) {
        reporter.ShowM(QStringLiteral("e"), Messages::GM(95, {CRLF + path + CRLF + CRLF}));
        return false;
    }
    return true;
}

} // namespace xet
