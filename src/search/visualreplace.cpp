#include "search/visualreplace.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "platform/browser/htmlview.h"
#include "search/textsearch.h"

#include <algorithm>

namespace xet {

namespace {

// The page's text as one string: the nodes one after the other, a line
// break between nodes of different lines. `starts` holds where each node
// begins in it.
struct PageText
{
    QString text;
    QList<qsizetype> starts;
    QList<qsizetype> lengths;

    explicit PageText(const HtmlView::TextNodes &nodes)
    {
        for (qsizetype i = 0; i < nodes.texts.size(); ++i) {
            if (i > 0 && nodes.blocks.at(i) != nodes.blocks.at(i - 1))
                text += u'\n';
            starts << text.size();
            lengths << nodes.texts.at(i).size();
            text += nodes.texts.at(i);
        }
    }
    // The node a position belongs to: the last one starting at or before it.
    qsizetype nodeAt(qsizetype pos) const
    {
        const auto it = std::upper_bound(starts.begin(), starts.end(), pos);
        return it == starts.begin() ? -1 : qsizetype(it - starts.begin()) - 1;
    }
    // The edits that turn [start, start + length) into `with`; none when the
    // range leaves the nodes (crosses a line break between them).
    bool edits(qsizetype start, qsizetype length, const QString &with, QList<HtmlView::TextEdit> *out) const
    {
        const qsizetype first = nodeAt(start);
        if (first < 0 || start > starts[first] + lengths[first])
            return false;
        const qsizetype end = start + length;
        qsizetype last = first;
        while (end > starts[last] + lengths[last]) {
            ++last;
            if (last >= starts.size() || starts[last] != starts[last - 1] + lengths[last - 1])
                return false;
        }
        for (qsizetype n = first; n <= last; ++n) {
            const qsizetype from = n == first ? start - starts[n] : 0;
            const qsizetype to = n == last ? end - starts[n] : lengths[n];
            out->append({int(n), int(from), int(to - from), n == first ? with : QString(),
                         text.mid(starts[n] + from, to - from), n != first});
        }
        return true;
    }
};

} // namespace

int replaceInPage(HtmlView &view, Reporter &reporter, const TextSearchRequest &request,
                  const QString &replacement, bool all)
{
    if (!view.hasDocument()) {
        reporter.ShowM(QStringLiteral("i"), Messages::GM(12));
        return 0;
    }
    if (request.needle.isEmpty())
        return 0;
    if (request.regex) {
        QString error;
        if (!searchPattern(request, &error).isValid()) {
            reporter.ShowM(QStringLiteral("e"),
                           Messages::GM(0) + CRLF + CRLF + request.needle + CRLF + error);
            return 0;
        }
    }
    const HtmlView::TextNodes nodes = view.textNodes();
    const PageText page(nodes);
    TextSearchRequest r = request;
    r.low = 0;
    r.high = page.text.size();
    r.backwards = false;
    QList<TextReplacement> found;
    if (all) {
        QString engineError;
        found = replacementsIn(page.text, r, replacement, &engineError);
        if (!engineError.isEmpty()) {
            reporter.ShowM(QStringLiteral("e"), engineError);
            return 0;
        }
    } else {
        const auto position = [&](int node, int offset) {
            return node >= 0 && node < page.starts.size() ? page.starts[node] + offset : 0;
        };
        const qsizetype selStart = position(nodes.caretNode, nodes.caretOffset);
        const qsizetype selEnd = qMax(selStart, position(nodes.selectionEndNode, nodes.selectionEndOffset));
        r.from = selStart;
        // A selection that is not itself the match (the text just written,
        // say) is stepped over, so that a replace-one never works on the
        // same place twice.
        if (selEnd > selStart) {
            const std::optional<TextReplacement> here = replacementAt(page.text, r, replacement);
            if (!here || here->start != selStart || here->length != selEnd - selStart)
                r.from = selEnd;
        }
        // A match that runs over a line break between nodes is no match.
        while (const std::optional<TextReplacement> one = replacementAt(page.text, r, replacement)) {
            QList<HtmlView::TextEdit> probe;
            if (page.edits(one->start, one->length, one->text, &probe)) {
                found << *one;
                break;
            }
            r.from = one->start + 1;
        }
    }
    QList<HtmlView::TextEdit> edits;
    int count = 0;
    for (const TextReplacement &t : std::as_const(found))
        count += page.edits(t.start, t.length, t.text, &edits) ? 1 : 0;
    if (count == 0) {
        reporter.ShowM(QStringLiteral("i"), Messages::GM(102));
        return 0;
    }
    // every match and every line break in its new text is a step of the engine's undo
    qsizetype steps = 0;
    for (const TextReplacement &t : std::as_const(found))
        steps += 1 + t.text.count(u'\n') + (t.text == u"\t" ? 1 : 0);
    const bool undoable = steps <= HtmlView::UndoDepth;
    if (!undoable && !reporter.Conf(Messages::GM(MsgNo::ReplaceNotUndoable, {QString::number(count)}), true))
        return 0;
    std::stable_sort(edits.begin(), edits.end(),
                     [](const HtmlView::TextEdit &a, const HtmlView::TextEdit &b) {
                         return a.node != b.node ? a.node < b.node : a.start < b.start;
                     });
    if (!view.editTextNodes(edits, int(nodes.texts.size()), !all, undoable)) {
        reporter.ShowM(QStringLiteral("e"), Messages::GM(0));
        return 0;
    }
    return count;
}

} // namespace xet
