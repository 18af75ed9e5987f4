#include "search/textsearch.h"

#include <QRegularExpression>

namespace xet {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool wholeWordAt(const QString &text, qsizetype start, qsizetype length)
{
    const bool before = start > 0 && isWordChar(text.at(start - 1));
    const bool after = start + length < text.size() && isWordChar(text.at(start + length));
    return !before && !after;
}

} // namespace

TextMatch findText(const QString &text, const TextSearchRequest &r)
{
    const qsizetype high = r.high < 0 ? text.size() : qMin(r.high, text.size());
    const qsizetype low = qBound<qsizetype>(0, r.low, high);
    if (r.needle.isEmpty())
        return {};
    const auto accept = [&](qsizetype start, qsizetype length) {
        return length > 0 && start >= low && start + length <= high
               && (!r.wholeWord || wholeWordAt(text, start, length));
    };

    if (r.regex) {
        QRegularExpression re(r.needle, r.matchCase ? QRegularExpression::UseUnicodePropertiesOption
                                                    : QRegularExpression::CaseInsensitiveOption
                                                          | QRegularExpression::UseUnicodePropertiesOption);
        if (!re.isValid())
            return {};
        TextMatch last;
        auto it = re.globalMatch(QStringView(text).left(high), r.backwards ? low : qMax(low, r.from));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype s = m.capturedStart(), n = m.capturedLength();
            if (!accept(s, n))
                continue;
            if (!r.backwards)
                return {s, n};
            if (s + n <= r.from)
                last = {s, n};
            else
                break;
        }
        return last;
    }

    const Qt::CaseSensitivity cs = r.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype n = r.needle.size();
    if (!r.backwards) {
        for (qsizetype s = text.indexOf(r.needle, qMax(low, r.from), cs); s >= 0 && s + n <= high;
             s = text.indexOf(r.needle, s + 1, cs))
            if (accept(s, n))
                return {s, n};
        return {};
    }
    for (qsizetype s = qMin(r.from, high) - n; s >= low; --s) {
        s = text.lastIndexOf(r.needle, s, cs);
        if (s < low)
            break;
        if (accept(s, n))
            return {s, n};
    }
    return {};
}

} // namespace xet
