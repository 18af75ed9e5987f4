#pragma once
// Every box the program shows goes through a Prompter, so workflows can be
// driven by tests (ScriptedPrompter) and by the real window (QtPrompter).
#include <QString>
#include <QStringList>
#include <optional>

namespace xet {

enum class BoxKind { Information, Warning, Error };

enum class Answer { Yes, No, Cancel };

class Prompter
{
public:
    virtual ~Prompter() = default;

    // A box with the single button "OK".
    virtual void message(BoxKind kind, const QString &title, const QString &text) = 0;
    // Yes/No; closing the box counts as No.
    virtual bool confirm(const QString &title, const QString &text) = 0;
    // Yes/No with a long text the user can read through (a list of changes,
    // one per line); closing the box counts as No.
    virtual bool confirmDetails(const QString &title, const QString &text, const QString &details)
    {
        return confirm(title, text + QStringLiteral("\n\n") + details);
    }
    // Yes/No/Cancel; closing the box counts as Cancel.
    virtual Answer question(const QString &title, const QString &text) = 0;
    // Input box; nullopt when cancelled. `secret` hides the typed text.
    virtual std::optional<QString> input(const QString &title, const QString &prompt, const QString &value,
                                         bool secret = false)
        = 0;
    // File and folder pickers; nullopt / empty list when cancelled.
    virtual std::optional<QString> openFile(const QString &title, const QString &dir, const QString &filter)
        = 0;
    virtual QStringList openFiles(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual std::optional<QString> saveFile(const QString &title, const QString &dir, const QString &filter)
        = 0;
    virtual std::optional<QString> folder(const QString &title, const QString &dir) = 0;
    // Colour picker; the colour travels as "#RRGGBB".
    virtual std::optional<QString> colour(const QString &title, const QString &initial) = 0;
};

} // namespace xet
