#pragma once
// The operation log: lines of text, a modified flag, the time stamp that
// heads a run's first entry, and xet.log across runs.
#include <QDateTime>
#include <QObject>
#include <QStringList>

namespace xet {

class Reporter;

class OperationLog : public QObject
{
    Q_OBJECT
public:
    explicit OperationLog(QObject *parent = nullptr) : QObject(parent) {}

    // Appends `text`; with `saveLog` on, the run's first append is preceded
    // by an empty line and a "[y.m.d. h:m]" line.
    void Lg(const QString &text, bool saveLog, const QDateTime &now = QDateTime::currentDateTime());

    static QString timeStamp(const QDateTime &when);

    QStringList lines() const { return m_lines; }
    QString text() const { return m_lines.join(QStringLiteral("\r\n")); }
    bool isEmpty() const { return m_lines.isEmpty() || text().isEmpty(); }
    bool modified() const { return m_modified; }
    // The user typed into the panel.
    void setTextFromUser(const QString &text);

    // Replaces the log with xet.log's lines when `saveLog` and the file
    // exists; the modified flag is cleared.
    void load(const QString &path, bool saveLog);
    // Writes the log when `saveLog`, it is not empty and it was modified;
    // a failed write shows message 95. Returns false on such a failure.
    bool save(const QString &path, bool saveLog, Reporter &reporter);

signals:
    void appended(const QString &line);
    void replaced();

private:
    QStringList m_lines;
    bool m_modified = false;
};

} // namespace xet
