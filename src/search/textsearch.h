#pragma once
// Finding a text (or a regular expression) in a document, with the options
// of the search page. Unicode-aware: "KÖRTE" finds "körte" without match case.
#include <QString>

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
};

TextMatch findText(const QString &text, const TextSearchRequest &request);

} // namespace xet
