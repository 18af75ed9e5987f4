/*
 * Puts reports and Yes/No questions to the user through the Prompter it was given, choosing the
 * box's kind and title.
 */
#include "core/reporter.h"
#include "core/messages.h"

namespace xet {

bool Reporter::ShowM(const QString &kind, const QString &text, bool silent)
{
    if (silent)
        return true;
    if (kind == u"i")
        m_prompter.message(BoxKind::Information, BoxTitle::Information, text);
    else if (kind == u"w")
        m_prompter.message(BoxKind::Warning, BoxTitle::Warning, text);
    else
        m_prompter.message(BoxKind::Error, BoxTitle::Error, text);
    return false;
}

bool Reporter::Conf(const QString &text, bool noPrefix)
{
    QString shown = Messages::longHint(text);
    // The hint is cut before message 37 goes in front, so only the caller's text is split.
    if (!noPrefix)
        shown = Messages::GM(37) + CRLF + shown;
    return m_prompter.confirm(BoxTitle::Confirmation, shown);
}

} // namespace xet
