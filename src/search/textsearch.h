#pragma once
// Finding a text (or a regular expression) in a document, with the options
// of the search page. Unicode-aware: "KÖRTE" finds "körte" without match case.
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace xet {

struct TextMatch
{
    qsizetype start = -1;
    qsizetype length = 0;
    bool found() const { return start >= 0; }
};

struct TextSearchRequest
{
    QString needle;
    bool backwards = false;
    bool matchCase = false;
    bool wholeWord = false;
    bool regex = false;
    qsizetype from = 0;  // forwards: matches start here or later; backwards: end here or earlier
    qsizetype low = 0;   // the searched range [low, high)
    qsizetype high = -1; // -1: the end of the text
    // A regular expression may match nothing at all ("^" before each line);
    // a replacement wants those, a search does not.
    bool allowEmpty = false;
};

// The search's pattern: a regular expression whose "^" and "$" match at
// every line; plain text matches itself. Invalid: `error` names the fault
// in the engine's words.
QRegularExpression searchPattern(const TextSearchRequest &request, QString *error = nullptr);

TextMatch findText(const QString &text, const TextSearchRequest &request);

// A regular expression's replacement text with its groups filled in: \1 or
// $1 (up to 99), \0, $0 or $& the whole match, \n a line break, \t a tab,
// \\ and $$ the characters themselves.
QString expandReplacement(const QRegularExpressionMatch &match, const QString &replacement);

struct TextReplacement
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;
};
// Every match in the request's range, ascending, with its replacement
// (the replacement as given for plain text, expanded for a regular expression).
// When the engine gives up part-way (a pattern that backtracks without end),
// none: `error` then says so, so that no caller replaces only a part.
QList<TextReplacement> replacementsIn(const QString &text, const TextSearchRequest &request,
                                      const QString &replacement, QString *error = nullptr);
// The one match that a replace-one takes (as findText finds it) and its text.
std::optional<TextReplacement> replacementAt(const QString &text, const TextSearchRequest &request,
                                             const QString &replacement);

} // namespace xet
