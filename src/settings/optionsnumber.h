#pragma once
// The number check of the options page's numeric fields.
#include <QString>

namespace xet {

class Reporter;

struct NumResult
{
    bool valid = false;
    int number = 0;
};

// `text` as a decimal integer; otherwise `defaultText` read as one and, when
// `show`, message 100 naming the field and the text.
NumResult Num(const QString &text, const QString &defaultText, bool show, const QString &field,
              Reporter &reporter);

} // namespace xet
