/*
 * Finds and replaces text in a QString, independent of any editor; positions are UTF-16 units. A
 * TextSearchRequest carries the needle, the options, the range low to high and the starting point.
 * findText returns one match, replacementAt adds the text to put in its place, and replacementsIn
 * lists the replacements for a whole range. They compute the changes and leave applying them to
 * the caller. Regular expressions go through searchPattern, so they are compiled with the same
 * options everywhere.
 */
#include "search/textsearch.h"

#include "core/messages.h"

#include <QRegularExpression>

namespace xet {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Looks at the two neighbouring characters only; the ends of the text count as borders. "cat" is
// refused in "cat_1" because the underscore is a word character. Neighbours outside the search
// range count as well.
bool wholeWordAt(const QString &text, qsizetype start, qsizetype length)
{
    const bool before = start > 0 && isWordChar(text.at(start - 1));
    const bool after = start + length < text.size() && isWordChar(text.at(start + length));
    return !before && !after;
}

} // namespace

// error is written only when the pattern is invalid and may be null. The (*ANYCRLF) prefix is
// valid only at the very start of a pattern, so nothing may be put before it.
QRegularExpression searchPattern(const TextSearchRequest &r, QString *error)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!r.matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    if (r.regex)
        options |= QRegularExpression::MultilineOption;
    // A page may keep Windows line ends: \r\n is one line break for ^, $ and the dot.
    QRegularExpression re(
        r.regex ? QStringLiteral("(*ANYCRLF)") + r.needle : QRegularExpression::escape(r.needle), options);
    if (!re.isValid() && error)
        *error = re.errorString();
    return re;
}

// Forwards, a match must start at r.from or later; backwards, it must end at r.from or earlier. In
// both directions it must lie wholly within low to high.
TextMatch findText(const QString &text, const TextSearchRequest &r)
{
    // A negative high stands for the end of the text. Clamping both limits keeps the later index
    // arithmetic inside the text.
    const qsizetype high = r.high < 0 ? text.size() : qMin(r.high, text.size());
    const qsizetype low = qBound<qsizetype>(0, r.low, high);
    if (r.needle.isEmpty())
        return {};
    // An empty match, such as that of "^", counts only for a regular expression whose caller
    // allows it.
    const auto accept = [&](qsizetype start, qsizetype length) {
        return (length > 0 || (r.allowEmpty && r.regex)) && start >= low && start + length <= high
               && (!r.wholeWord || wholeWordAt(text, start, length));
    };

    if (r.regex) {
        const QRegularExpression re = searchPattern(r);
        if (!re.isValid())
            return {};
        TextMatch last;
        // The whole text is the subject, so that ^, $ and look-arounds see the
        // lines around a range: a selection's end is no line end.
        auto it = re.globalMatch(text, r.backwards ? low : qMax(low, r.from));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype s = m.capturedStart(), n = m.capturedLength();
            if (s + n > high)
                break; // the next ones start later still
            if (!accept(s, n))
                continue;
            if (!r.backwards)
                return {s, n};
            // The engine runs forwards only, so a backward search walks from low and keeps the
            // last match that ends in time. For matches at 0 to 3, 4 to 7 and 8 to 11 with r.from
            // 7, the second is returned.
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
    // Starts at the last place where the needle still fits before r.from. If that is negative the
    // loop does not run, which matters because lastIndexOf counts a negative start from the end of
    // the text.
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

namespace xet {

QString expandReplacement(const QRegularExpressionMatch &m, const QString &t)
{
    QString out;
    out.reserve(t.size());
    const auto group = [&](qsizetype &i) {
        // One or two digits, the second only when such a group exists.
        int n = t.at(i).digitValue();
        // "$12" means group 12 if the match captured that far; otherwise it is group 1 followed by
        // a literal 2.
        if (i + 1 < t.size() && t.at(i + 1).isDigit()
            && n * 10 + t.at(i + 1).digitValue() <= m.lastCapturedIndex()) {
            n = n * 10 + t.at(i + 1).digitValue();
            ++i;
        }
        out += m.captured(n);
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if ((c == u'\\' || c == u'$') && i + 1 < t.size()) {
            const QChar d = t.at(i + 1);
            if (d.isDigit()) {
                ++i;
                // group moves i to the last digit it used, and the loop's ++i then steps past it.
                group(i);
                continue;
            }
            if (c == u'$' && d == u'&') {
                out += m.captured(0);
                ++i;
                continue;
            }
            if (d == c) {
                out += c;
                ++i;
                continue;
            }
            if (c == u'\\' && (d == u'n' || d == u't')) {
                out += d == u'n' ? u'\n' : u'\t';
                ++i;
                continue;
            }
        }
        // Also reached by a lone "\" or "$" at the end and by an unknown escape, whose second
        // character follows in the next round.
        out += c;
    }
    return out;
}

// Returns the matches in ascending order without overlap, with positions in the unchanged text.
// The request's from and backwards are ignored; the range alone decides where it looks.
QList<TextReplacement> replacementsIn(const QString &text, const TextSearchRequest &request,
                                      const QString &replacement, QString *error)
{
    QList<TextReplacement> out;
    const qsizetype high = request.high < 0 ? text.size() : qMin(request.high, text.size());
    const qsizetype low = qBound<qsizetype>(0, request.low, high);
    if (request.needle.isEmpty())
        return out;
    if (request.regex) {
        // One pass of the engine; it steps over empty matches itself.
        const QRegularExpression re = searchPattern(request);
        if (!re.isValid())
            return out;
        // As in findText: the whole text, matches inside the range.
        auto it = re.globalMatch(text, low);
        qsizetype end = low;
        bool pastRange = false;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            end = m.capturedEnd();
            // A match that crosses the upper limit ends the pass. The range has then been covered,
            // so the check after the loop is not needed.
            if (end > high) {
                pastRange = true;
                break;
            }
            if (request.wholeWord && !wholeWordAt(text, m.capturedStart(), m.capturedLength()))
                continue;
            out.append({m.capturedStart(), m.capturedLength(), expandReplacement(m, replacement)});
        }
        // The iteration also ends where the engine gave up (its match limit);
        // then that match is not valid, and a part is not all.
        if (!pastRange && !re.match(text, end).isValid()) {
            if (error)
                *error = Messages::GM(162, {request.needle});
            return {};
        }
        return out;
    }
    TextSearchRequest r = request;
    r.backwards = false;
    r.from = low;
    while (r.from <= high) {
        const TextMatch m = findText(text, r);
        if (!m.found())
            break;
        out.append({m.start, m.length, replacement});
        // Continues behind the match, so "aa" in "aaaa" is replaced at 0 and 2, not at 1. The
        // needle is not empty here, so each round moves forward.
        r.from = m.start + m.length;
    }
    return out;
}

std::optional<TextReplacement> replacementAt(const QString &text, const TextSearchRequest &request,
                                             const QString &replacement)
{
    TextSearchRequest r = request;
    // Lets an expression like "^" insert text at a position, although a plain search does not stop
    // at empty matches.
    r.allowEmpty = true;
    const TextMatch m = findText(text, r);
    if (!m.found())
        return std::nullopt;
    QString with = replacement;
    if (r.regex) {
        // findText returns only position and length, so the match is repeated at that spot to get
        // its groups. It is anchored there and runs on the whole text, so look-behinds see the
        // same surroundings.
        const QRegularExpressionMatch full = searchPattern(r).match(
            text, m.start, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        with = expandReplacement(full, replacement);
    }
    return TextReplacement{m.start, m.length, with};
}

} // namespace xet
