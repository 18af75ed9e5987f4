/*
 * Plays the user for code that opens dialogues. The answer functions queue a value under a kind
 * name, and the box functions fetch it through take(), which logs the box and accepts a queued
 * value only from the front of the queue. Message boxes bypass the queue and are just logged. A
 * box without a fitting answer behaves as if the user had cancelled. Answers must be queued before
 * the tested code runs, in the order in which its boxes will appear.
 */
#include "support/scriptedprompter.h"

#include <QTest>

namespace xet::test {

namespace {
// A cancelled box travels through the queue as an invalid QVariant, while an empty string stays a
// valid one, so "confirmed with nothing typed" and "cancelled" remain different answers.
QVariant optionalValue(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}
// Tests validity, not emptiness. The invalid value that take() returns for an unscripted box
// therefore also comes out as nullopt.
std::optional<QString> toOptional(const QVariant &v)
{
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}
} // namespace

void ScriptedPrompter::answerInput(std::optional<QString> value)
{
    m_answers.append({QStringLiteral("input"), optionalValue(value)});
}
void ScriptedPrompter::answerOpenFile(std::optional<QString> path)
{
    m_answers.append({QStringLiteral("openFile"), optionalValue(path)});
}
void ScriptedPrompter::answerOpenFiles(const QStringList &paths)
{
    m_answers.append({QStringLiteral("openFiles"), paths});
}
void ScriptedPrompter::answerSaveFile(std::optional<QString> path)
{
    m_answers.append({QStringLiteral("saveFile"), optionalValue(path)});
}
void ScriptedPrompter::answerFolder(std::optional<QString> path)
{
    m_answers.append({QStringLiteral("folder"), optionalValue(path)});
}
void ScriptedPrompter::answerColour(std::optional<QString> colour)
{
    m_answers.append({QStringLiteral("colour"), optionalValue(colour)});
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const auto &r : m_records)
        out << r.text;
    return out;
}

// The kind must match exactly; each comparison adds 0 or 1.
int ScriptedPrompter::count(const QString &kind) const
{
    int n = 0;
    for (const auto &r : m_records)
        n += r.kind == kind;
    return n;
}

bool ScriptedPrompter::hasText(const QString &needle) const
{
    for (const auto &r : m_records)
        if (r.text.contains(needle))
            return true;
    return false;
}

// Leaves the allowMessages() setting as it was.
void ScriptedPrompter::clear()
{
    m_answers.clear();
    m_records.clear();
    m_unexpected.clear();
}

// The box is logged before the lookup, so unexpected boxes show up in records() too. With "input"
// and "confirm" queued, a confirm box finds its answer at index 1, stops there and counts as
// unexpected; the queue stays untouched and "input" still blocks the front.
QVariant ScriptedPrompter::take(const QString &kind, const QString &title, const QString &text, bool *found)
{
    m_records.append({kind, title, text});
    for (int i = 0; i < m_answers.size(); ++i) {
        if (m_answers.at(i).kind == kind) {
            // answers are consumed in order: an answer queued for another
            // kind before this one means the dialogue went another way
            if (i != 0)
                break;
            *found = true;
            return m_answers.takeAt(i).value;
        }
    }
    *found = false;
    m_unexpected << kind + QStringLiteral(": ") + text;
    // a box nobody scripted fails the running test (benches have none running)
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(QStringLiteral("unexpected prompt %1: %2").arg(kind, text)), __FILE__,
                     __LINE__);
    return {};
}

void ScriptedPrompter::message(BoxKind kind, const QString &title, const QString &text)
{
    const QString k = kind == BoxKind::Information ? QStringLiteral("info")
                      : kind == BoxKind::Warning   ? QStringLiteral("warning")
                                                   : QStringLiteral("error");
    m_records.append({k, title, text});
    // A forbidden message is only noted here; unlike take(), this does not fail the running test
    // by itself.
    if (!m_allowMessages)
        m_unexpected << k + QStringLiteral(": ") + text;
}

bool ScriptedPrompter::confirm(const QString &title, const QString &text)
{
    bool found;
    const QVariant v = take(QStringLiteral("confirm"), title, text, &found);
    return found && v.toBool();
}

// The answer is stored as an int by answerQuestion() and cast back here.
Answer ScriptedPrompter::question(const QString &title, const QString &text)
{
    bool found;
    const QVariant v = take(QStringLiteral("question"), title, text, &found);
    return found ? Answer(v.toInt()) : Answer::Cancel;
}

std::optional<QString> ScriptedPrompter::input(const QString &title, const QString &prompt, const QString &,
                                               bool)
{
    bool found;
    return toOptional(take(QStringLiteral("input"), title, prompt, &found));
}

// File, folder and colour boxes carry no text of their own, so the title is logged as the text too
// and hasText() can find them.
std::optional<QString> ScriptedPrompter::openFile(const QString &title, const QString &, const QString &)
{
    bool found;
    return toOptional(take(QStringLiteral("openFile"), title, title, &found));
}

// A queued empty list and a missing answer both return an empty list; unexpected() tells them
// apart.
QStringList ScriptedPrompter::openFiles(const QString &title, const QString &, const QString &)
{
    bool found;
    return take(QStringLiteral("openFiles"), title, title, &found).toStringList();
}

std::optional<QString> ScriptedPrompter::saveFile(const QString &title, const QString &, const QString &)
{
    bool found;
    return toOptional(take(QStringLiteral("saveFile"), title, title, &found));
}

std::optional<QString> ScriptedPrompter::folder(const QString &title, const QString &)
{
    bool found;
    return toOptional(take(QStringLiteral("folder"), title, title, &found));
}

std::optional<QString> ScriptedPrompter::colour(const QString &title, const QString &)
{
    bool found;
    return toOptional(take(QStringLiteral("colour"), title, title, &found));
}

} // namespace xet::test
