/*
 * Compares two texts line by line and prints the differences with some unchanged lines around
 * them. The common start and end are trimmed first, so the costly table of longest common
 * subsequences covers just the middle. Walking that table yields a list of kept, removed and added
 * lines, which is then printed with long unchanged runs shortened.
 */
#include "editing/linediff.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace xet::LineDiff {

namespace {

// Past this many cells the middle is shown as removed and added whole.
constexpr qint64 kMaxCells = 4'000'000;

// CR, LF and CRLF all end a line and are dropped, so texts that differ in line ends alone, or in a
// final line end, compare as equal.
QStringList lines(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            out.append(text.mid(start, i - start));
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        out.append(text.mid(start));
    return out;
}

} // namespace

QString unified(const QString &before, const QString &after, int context)
{
    const QStringList a = lines(before), b = lines(after);
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    qsizetype tail = 0;
    // The end may not reach into lines the start has claimed: for "x", "x" against "x" the start
    // takes one line and the end none.
    while (tail < a.size() - head && tail < b.size() - head
           && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const qsizetype n = a.size() - head - tail, m = b.size() - head - tail;
    // each line: ' ', '-' or '+' and its text
    std::vector<std::pair<QChar, QString>> ops;
    // The product is taken in 64 bits; 1999 changed lines on each side make 2000 * 2000 cells,
    // which still fits.
    if (qint64(n + 1) * (m + 1) <= kMaxCells) {
        std::vector<int> lcs(size_t((n + 1) * (m + 1)), 0);
        const auto at = [&](qsizetype i, qsizetype j) -> int & { return lcs[size_t(i * (m + 1) + j)]; };
        // Each cell holds the longest match from i and j onward, so filling runs backwards from
        // the extra zero row and column.
        for (qsizetype i = n - 1; i >= 0; --i)
            for (qsizetype j = m - 1; j >= 0; --j)
                at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                                      : std::max(at(i + 1, j), at(i, j + 1));
        qsizetype i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                ops.emplace_back(u' ', a[head + i]);
                ++i;
                ++j;
            } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
                // A tie takes the added line first: "x" replaced by "y" prints "+ y" and then "-
                // x".
                ops.emplace_back(u'+', b[head + j]);
                ++j;
            } else {
                ops.emplace_back(u'-', a[head + i]);
                ++i;
            }
        }
    } else {
        for (qsizetype i = 0; i < n; ++i)
            ops.emplace_back(u'-', a[head + i]);
        for (qsizetype j = 0; j < m; ++j)
            ops.emplace_back(u'+', b[head + j]);
    }
    QString out;
    const qsizetype from = std::max<qsizetype>(0, head - context);
    for (qsizetype k = from; k < head; ++k)
        out += QStringLiteral("  ") + a[k] + u'\n';
    // unchanged runs in the middle are cut down to their context
    for (size_t k = 0; k < ops.size(); ++k) {
        if (ops[k].first == u' ') {
            size_t run = k;
            while (run < ops.size() && ops[run].first == u' ')
                ++run;
            // With a context of 2, a run of 4 is printed whole, while a run of 5 becomes two
            // lines, the dots and two lines.
            if (run - k > size_t(2 * context)) {
                for (size_t c = k; c < k + size_t(context); ++c)
                    out += QStringLiteral("  ") + ops[c].second + u'\n';
                out += QStringLiteral("  ...\n");
                for (size_t c = run - size_t(context); c < run; ++c)
                    out += QStringLiteral("  ") + ops[c].second + u'\n';
                // The loop's own increment then lands on the first line after the run.
                k = run - 1;
                continue;
            }
        }
        out += ops[k].first + QStringLiteral(" ") + ops[k].second + u'\n';
    }
    for (qsizetype k = a.size() - tail; k < std::min(a.size(), a.size() - tail + context); ++k)
        out += QStringLiteral("  ") + a[k] + u'\n';
    return out;
}

} // namespace xet::LineDiff
