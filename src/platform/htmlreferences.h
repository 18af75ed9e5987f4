#pragma once
// Character references read as the HTML tokenizer reads them: the longest
// name of the table that the source spells, with or without its semicolon
// (only the old names may go without one), numeric references with or
// without theirs, and the rule that keeps "&copy=" and "&copyX" in an
// attribute value as written.
#include <QString>
#include <QStringView>

namespace xet::HtmlReferences {

struct Reading
{
    int length = 0; // source characters it takes; 0: the '&' is a plain character
    char32_t first = 0;
    char32_t second = 0; // 0 when it stands for one character
    bool closed = false; // ends in its ';'
    bool numeric = false;
};

// How the '&' at `at` of `text` is read, in a page's text or in an attribute value.
Reading read(QStringView text, qsizetype at, bool inAttribute);

// Whether `name` (without '&', with its ';' if any) is a reference of the table.
bool isName(QStringView name);

// What a piece of source stands for: references decoded, CR LF and CR read as LF.
QString decode(QStringView text, bool inAttribute);

} // namespace xet::HtmlReferences
