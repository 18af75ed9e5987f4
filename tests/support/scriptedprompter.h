#pragma once
// A Prompter for tests: records every box and answers from a queue. A box
// that finds no answer queued for its kind is recorded as unexpected and
// fails the test in verifyDone() (and at once through QTest::qFail when
// `failFast` is set).
#include "core/prompter.h"

#include <QList>
#include <QVariant>

namespace xet::test {

struct PromptRecord
{
    QString kind; // "info", "warning", "error", "confirm", "question", "input", "openFile", ...
    QString title;
    QString text;
};

class ScriptedPrompter : public Prompter
{
public:
    // Queue answers; each is taken by the next box of a kind that needs one.
    void answerConfirm(bool yes) { m_answers.append({QStringLiteral("confirm"), yes}); }
    void answerQuestion(Answer a) { m_answers.append({QStringLiteral("question"), int(a)}); }
    void answerInput(std::optional<QString> value);
    void answerOpenFile(std::optional<QString> path);
    void answerOpenFiles(const QStringList &paths);
    void answerSaveFile(std::optional<QString> path);
    void answerFolder(std::optional<QString> path);
    void answerColour(std::optional<QString> colour);
    // Messages need no answer; `expectMessages(false)` makes any message unexpected.
    void allowMessages(bool allow) { m_allowMessages = allow; }

    const QList<PromptRecord> &records() const { return m_records; }
    QStringList texts() const;
    int count(const QString &kind) const;
    bool hasText(const QString &needle) const;
    QStringList unexpected() const { return m_unexpected; }
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear();

    void message(BoxKind kind, const QString &title, const QString &text) override;
    bool confirm(const QString &title, const QString &text) override;
    Answer question(const QString &title, const QString &text) override;
    std::optional<QString> input(const QString &title, const QString &prompt, const QString &value,
                                 bool secret) override;
    std::optional<QString> openFile(const QString &title, const QString &dir, const QString &filter) override;
    QStringList openFiles(const QString &title, const QString &dir, const QString &filter) override;
    std::optional<QString> saveFile(const QString &title, const QString &dir, const QString &filter) override;
    std::optional<QString> folder(const QString &title, const QString &dir) override;
    std::optional<QString> colour(const QString &title, const QString &initial) override;

private:
    struct Queued
    {
        QString kind;
        QVariant value; // invalid QVariant = nullopt
    };
    QVariant take(const QString &kind, const QString &title, const QString &text, bool *found);

    QList<Queued> m_answers;
    QList<PromptRecord> m_records;
    QStringList m_unexpected;
    bool m_allowMessages = true;
};

} // namespace xet::test
