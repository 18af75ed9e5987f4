#pragma once
// The two box-shaped ways of reporting: a message box (ShowM) and a Yes/No
// confirmation (Conf), with the program's titles.
#include "core/prompter.h"

namespace xet {

namespace BoxTitle {
inline const QString Information = QStringLiteral("Információ");
inline const QString Warning = QStringLiteral("Figyelem!");
inline const QString Error = QStringLiteral("Hiba!");
inline const QString Confirmation = QStringLiteral("Megerősítés");
} // namespace BoxTitle

namespace ButtonCaption {
inline const QString Ok = QStringLiteral("OK");
inline const QString Yes = QStringLiteral("&Igen");
inline const QString No = QStringLiteral("&Nem");
inline const QString Cancel = QStringLiteral("Mégse");
} // namespace ButtonCaption

class Reporter
{
public:
    explicit Reporter(Prompter &prompter) : m_prompter(prompter) {}

    // Shows `text` unless `silent`; returns `silent`, so a caller can pass
    // "value present" and report its absence in one step. Kind "i" is an
    // information box, "w" a warning, anything else an error.
    bool ShowM(const QString &kind, const QString &text, bool silent = false);
    // Yes/No. Only the long part of a hint is shown; unless `noPrefix`,
    // message 37 and a line break go before the text.
    bool Conf(const QString &text, bool noPrefix = false);

    Prompter &prompter() { return m_prompter; }

private:
    Prompter &m_prompter;
};

} // namespace xet
