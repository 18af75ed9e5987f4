#include "editing/sourcesplice.h"

#include <algorithm>
#include <vector>

namespace xet {

namespace {

// Largest alignment table of one element's changed children we build.
constexpr qint64 kMaxAlignCells = 4'000'000;

struct Edit
{
    int start;
    int end;
    QByteArray text;
    int region = -1; // the element whose content holds it, for the check
};

// An element with both its tags in the source, nothing moved below it, in
// an ordinary context: a change inside it can be checked by parsing it alone
// under its ancestors.
struct Region
{
    const HtmlNode *g;
    const HtmlNode *d;
    std::vector<const HtmlNode *> ancestors; // from the document down, without g
};

bool checkable(const HtmlNode &g, const std::vector<const HtmlNode *> &ancestors)
{
    static const QStringList special
        = {"html",   "head",     "table",    "tbody", "thead", "tfoot",    "tr",    "colgroup",
           "select", "template", "frameset", "svg",   "math",  "textarea", "title", "noscript"};
    if (g.start < 0 || g.endTagStart < 0 || !g.settled || special.contains(g.tag.toLower())
        || HtmlTree::isRawText(g.tag))
        return false;
    for (const HtmlNode *a : ancestors) {
        if (a->kind == HtmlNode::Element
            && (a->moved || a->tag.compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0
                || a->tag.compare(QLatin1String("math"), Qt::CaseInsensitive) == 0
                || a->tag.compare(QLatin1String("template"), Qt::CaseInsensitive) == 0))
            return false;
    }
    return true;
}

// One piece of a text's source and the characters it stands for: a
// character, a CR LF pair, or a character reference.
struct Unit
{
    int s0, s1; // in the source slice
    int t0, t1; // in the decoded text
};

bool isAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The plain run of source from `s` (to the next reference or CR) matches the
// text from `t`.
bool continues(const QString &S, int s, const QString &T, int t)
{
    while (s < S.size() && S[s] != u'&' && S[s] != u'\r') {
        if (t >= T.size() || S[s] != T[t])
            return false;
        ++s;
        ++t;
    }
    return s < S.size() || t == T.size();
}

// Splits the source of a text into units that decode to `T`; false when the
// source does not decode to it (then the text is written anew).
bool splitUnits(const QString &S, const QString &T, bool references, std::vector<Unit> &units)
{
    int i = 0, j = 0;
    while (i < S.size()) {
        const QChar c = S[i];
        if (c == u'\r') {
            const int len = (i + 1 < S.size() && S[i + 1] == u'\n') ? 2 : 1;
            if (j >= T.size() || T[j] != u'\n')
                return false;
            units.push_back({i, i + len, j, j + 1});
            i += len;
            ++j;
            continue;
        }
        if (references && c == u'&') {
            bool taken = false;
            int k = i + 1;
            if (k < S.size() && S[k] == u'#') {
                ++k;
                const bool hex = k < S.size() && (S[k] == u'x' || S[k] == u'X');
                if (hex)
                    ++k;
                const int digitsAt = k;
                uint value = 0;
                while (k < S.size() && (hex ? isHex(S[k]) : S[k].isDigit())) {
                    const char16_t ch = S[k].unicode();
                    const uint digit = ch <= u'9' ? ch - u'0' : (ch | 0x20) - u'a' + 10;
                    if (value < 0x110000)
                        value = value * (hex ? 16 : 10) + digit;
                    ++k;
                }
                if (k > digitsAt) {
                    if (k < S.size() && S[k] == u';')
                        ++k;
                    const int dl = (value >= 0x10000 && value <= 0x10FFFF) ? 2 : 1;
                    if (j + dl <= T.size() && continues(S, k, T, j + dl)) {
                        units.push_back({i, k, j, j + dl});
                        i = k;
                        j += dl;
                        taken = true;
                    }
                }
            } else {
                while (k < S.size() && isAlnum(S[k]))
                    ++k;
                const bool semicolon = k < S.size() && S[k] == u';';
                // with a semicolon the whole name; without one, a known
                // name may be a prefix of the run ("&copy2004"). One
                // character first: "&nbspn" is a space and an "n", not two
                // characters of one reference.
                for (int dl = 1; dl <= 2 && !taken; ++dl) {
                    for (int end = semicolon ? k + 1 : k; !taken && end >= i + 2; --end) {
                        if (j + dl <= T.size() && continues(S, end, T, j + dl)) {
                            units.push_back({i, end, j, j + dl});
                            i = end;
                            j += dl;
                            taken = true;
                        }
                        if (semicolon)
                            break;
                    }
                }
            }
            if (taken)
                continue;
        }
        if (j >= T.size() || T[j] != c)
            return false;
        units.push_back({i, i + 1, j, j + 1});
        ++i;
        ++j;
    }
    return j == T.size();
}

bool plainValue(const QString &v)
{
    if (v.isEmpty())
        return false;
    for (const QChar c : v) {
        if (!(isAlnum(c) || c == u'-' || c == u'_' || c == u'.' || c == u':' || c == u'/' || c == u'#'))
            return false;
    }
    return true;
}

class Splicer
{
public:
    explicit Splicer(const QByteArray &src) : m_src(src) {}

    bool failed() const { return !m_problem.isEmpty(); }
    const QString &problem() const { return m_problem; }

    void node(const HtmlNode &g, const HtmlNode &d, int pos, const QString &parentTag)
    {
        if (failed() || g.digest == d.digest)
            return;
        switch (g.kind) {
        case HtmlNode::Text:
            text(g, d, parentTag);
            return;
        case HtmlNode::Comment:
            if (g.start < 0)
                return fail(QStringLiteral("comment without source"));
            replace(g.start, g.end, QLatin1String("<!--") + d.text + QLatin1String("-->"));
            return;
        case HtmlNode::Element: {
            const bool region = checkable(g, m_path);
            if (region) {
                m_regions.push_back({&g, &d, m_path});
                m_open.push_back(int(m_regions.size()) - 1);
            }
            attributes(g, d);
            m_path.push_back(&g);
            children(g, d, g.startTagEnd >= 0 ? g.startTagEnd : pos);
            m_path.pop_back();
            if (region)
                m_open.pop_back();
            return;
        }
        case HtmlNode::Document:
            m_path.push_back(&g);
            children(g, d, 0);
            m_path.pop_back();
            return;
        case HtmlNode::Doctype:
            return;
        }
    }

    QByteArray apply() const
    {
        std::vector<Edit> edits = m_edits;
        std::stable_sort(edits.begin(), edits.end(),
                         [](const Edit &a, const Edit &b) { return a.start < b.start; });
        QByteArray out;
        out.reserve(m_src.size() + 256);
        int at = 0;
        for (const Edit &e : edits) {
            out.append(m_src.constData() + at, e.start - at);
            out.append(e.text);
            at = e.end;
        }
        out.append(m_src.constData() + at, m_src.size() - at);
        return out;
    }

    // Edits must not overlap: each keeps its own piece of the source.
    bool consistent()
    {
        std::vector<Edit> edits = m_edits;
        std::stable_sort(edits.begin(), edits.end(),
                         [](const Edit &a, const Edit &b) { return a.start < b.start; });
        int end = 0;
        for (const Edit &e : edits) {
            if (e.start < end || e.end < e.start || e.end > m_src.size()) {
                fail(QStringLiteral("overlapping changes"));
                return false;
            }
            end = e.end;
        }
        return true;
    }

private:
    void fail(const QString &why)
    {
        if (m_problem.isEmpty())
            m_problem = why;
    }

    void replace(int start, int end, const QString &text) { add(start, end, text.toUtf8()); }
    void add(int start, int end, const QByteArray &bytes)
    {
        m_edits.push_back({start, end, bytes, m_open.empty() ? -1 : m_open.back()});
    }

    QString slice(int start, int end) const
    {
        return QString::fromUtf8(m_src.constData() + start, end - start);
    }

    int bytesOf(const QString &s, int chars) const { return int(QStringView(s).left(chars).toUtf8().size()); }

    void text(const HtmlNode &g, const HtmlNode &d, const QString &parentTag)
    {
        if (g.start < 0 || g.moved)
            return fail(QStringLiteral("text without source"));
        const bool raw = HtmlTree::isRawText(parentTag);
        const auto escape = [raw](const QString &t) { return raw ? t : HtmlTree::escapeText(t); };
        const QString S = slice(g.start, g.end);
        const QString &T = g.text;
        const QString &N = d.text;
        std::vector<Unit> units;
        if (!splitUnits(S, T, !raw, units)) {
            replace(g.start, g.end, escape(N));
            return;
        }
        const int limit = int(std::min(T.size(), N.size()));
        int pc = 0;
        while (pc < limit && T[pc] == N[pc])
            ++pc;
        int sc = 0;
        while (sc < limit - pc && T[T.size() - 1 - sc] == N[N.size() - 1 - sc])
            ++sc;
        const int n = int(units.size());
        int a = 0;
        while (a < n && units[a].t1 <= pc)
            ++a;
        int b = n - 1;
        while (b >= 0 && units[b].t0 >= T.size() - sc)
            --b;
        int sA = a < n ? units[a].s0 : int(S.size());
        int tA = a < n ? units[a].t0 : int(T.size());
        int sB = b >= 0 ? units[b].s1 : 0;
        int tB = b >= 0 ? units[b].t1 : 0;
        if (sB < sA) {
            sB = sA;
            tB = tA;
        }
        const QString middle = N.mid(tA, N.size() - (T.size() - tB) - tA);
        replace(g.start + bytesOf(S, sA), g.start + bytesOf(S, sB), escape(middle));
    }

    void attributes(const HtmlNode &g, const HtmlNode &d)
    {
        const auto find = [](const QList<HtmlAttribute> &list, const QString &name) -> const HtmlAttribute * {
            for (const HtmlAttribute &a : list)
                if (a.name.compare(name, Qt::CaseInsensitive) == 0)
                    return &a;
            return nullptr;
        };
        for (const HtmlAttribute &old : g.attributes) {
            const HtmlAttribute *now = find(d.attributes, old.name);
            if (now && now->value == old.value)
                continue;
            if (old.start < 0)
                return fail(QStringLiteral("attribute without source"));
            if (!now) {
                int from = old.start;
                while (from > g.start + 1 && QChar(m_src[from - 1]).isSpace())
                    --from;
                add(from, old.end, QByteArray());
                continue;
            }
            if (old.valueStart == old.end) {
                replace(old.nameEnd, old.end,
                        QLatin1String("=\"") + HtmlTree::escapeAttribute(now->value) + u'"');
                continue;
            }
            const char quote = m_src[old.valueStart];
            QString written;
            if (quote == '\'' && !now->value.contains(u'\''))
                written = u'\'' + QString(now->value).replace(u'&', QLatin1String("&amp;")) + u'\'';
            else if (quote != '"' && quote != '\'' && plainValue(now->value))
                written = now->value;
            else
                written = u'"' + HtmlTree::escapeAttribute(now->value) + u'"';
            // the value as the parser saw it, from the '=' on
            int valueAt = old.valueStart;
            replace(valueAt, old.end, written);
        }
        QString added;
        for (const HtmlAttribute &now : d.attributes) {
            if (!find(g.attributes, now.name))
                added += u' ' + now.name + QLatin1String("=\"") + HtmlTree::escapeAttribute(now.value) + u'"';
        }
        if (added.isEmpty())
            return;
        if (g.start < 0 || m_src[g.startTagEnd - 1] != '>')
            return fail(QStringLiteral("new attribute without a start tag"));
        int at = g.startTagEnd - 1;
        if (m_src[at - 1] == '/') {
            --at;
            while (at > g.start + 1 && QChar(m_src[at - 1]).isSpace())
                --at;
        }
        replace(at, at, added);
    }

    void children(const HtmlNode &g, const HtmlNode &d, int innerStart)
    {
        std::vector<const HtmlNode *> G, D;
        for (const HtmlNode &c : g.children)
            G.push_back(&c);
        for (const HtmlNode &c : d.children)
            if (c.kind != HtmlNode::Doctype)
                D.push_back(&c);
        const int n = int(G.size()), m = int(D.size());
        int p = 0;
        while (p < n && p < m && G[p]->digest == D[p]->digest)
            ++p;
        int s = 0;
        while (s < n - p && s < m - p && G[n - 1 - s]->digest == D[m - 1 - s]->digest)
            ++s;
        if (p == n && p == m)
            return;
        int cursor = innerStart;
        if (g.startTagEnd < 0) {
            for (const HtmlNode *c : G)
                if (c->extentStart >= 0) {
                    cursor = c->extentStart;
                    break;
                }
        }
        for (int i = 0; i < p; ++i)
            if (G[i]->extentEnd >= 0)
                cursor = G[i]->extentEnd;

        const int gn = n - p - s, dn = m - p - s;
        if (qint64(gn + 1) * (dn + 1) > kMaxAlignCells)
            return fail(QStringLiteral("too many changed children"));
        const auto pairScore = [](const HtmlNode *a, const HtmlNode *b) -> int {
            if (a->kind != b->kind)
                return -1;
            if (a->kind == HtmlNode::Element && a->tag.compare(b->tag, Qt::CaseInsensitive) != 0)
                return -1;
            if (a->digest == b->digest)
                return 4;
            return a->kind == HtmlNode::Element ? 2 : 1;
        };
        // best[i][j]: the best score of aligning G[p+i..] with D[p+j..]
        std::vector<int> best(size_t(gn + 1) * size_t(dn + 1), 0);
        const auto at = [&](int i, int j) -> int & { return best[size_t(i) * size_t(dn + 1) + size_t(j)]; };
        for (int i = gn - 1; i >= 0; --i) {
            for (int j = dn - 1; j >= 0; --j) {
                int v = std::max(at(i + 1, j), at(i, j + 1));
                const int sc = pairScore(G[p + i], D[p + j]);
                if (sc > 0)
                    v = std::max(v, sc + at(i + 1, j + 1));
                at(i, j) = v;
            }
        }
        int i = 0, j = 0;
        const auto removeChild = [&](const HtmlNode *c) {
            if (c->extentStart < 0)
                return;
            if (c->moved || c->extentStart < cursor)
                return fail(QStringLiteral("removed node out of place"));
            add(c->extentStart, c->extentEnd, QByteArray());
            cursor = c->extentEnd;
        };
        const auto insertChild = [&](const HtmlNode *c) {
            if (cursor < 0)
                return fail(QStringLiteral("no place for a new node"));
            replace(cursor, cursor, HtmlTree::serialize(*c, g.tag));
        };
        // The alignment as steps: 'm' match, 'r' removal, 'i' insertion.
        struct Step
        {
            char kind;
            const HtmlNode *g;
            const HtmlNode *d;
        };
        std::vector<Step> steps;
        while (i < gn || j < dn) {
            if (i < gn && j < dn) {
                const int sc = pairScore(G[p + i], D[p + j]);
                if (sc > 0 && at(i, j) == sc + at(i + 1, j + 1)) {
                    steps.push_back({'m', G[p + i++], D[p + j++]});
                    continue;
                }
                if (at(i, j) == at(i + 1, j))
                    steps.push_back({'r', G[p + i++], nullptr});
                else
                    steps.push_back({'i', nullptr, D[p + j++]});
            } else if (i < gn) {
                steps.push_back({'r', G[p + i++], nullptr});
            } else {
                steps.push_back({'i', nullptr, D[p + j++]});
            }
        }
        for (size_t k = 0; k < steps.size() && !failed(); ++k) {
            // A text the user split (a word made bold, a picture put into
            // it): the text and the insertions beside it, as one change.
            size_t last = k;
            while (last < steps.size() && steps[last].kind == 'i')
                ++last;
            if (last < steps.size() && steps[last].kind == 'm' && steps[last].g->kind == HtmlNode::Text
                && steps[last].g->digest != steps[last].d->digest) {
                size_t end = last + 1;
                while (end < steps.size() && steps[end].kind == 'i')
                    ++end;
                std::vector<const HtmlNode *> pieces;
                for (size_t q = k; q < end; ++q)
                    pieces.push_back(steps[q].d);
                if (pieces.size() > 1 && splitText(*steps[last].g, pieces, g.tag, cursor)) {
                    if (steps[last].g->extentEnd >= 0)
                        cursor = steps[last].g->extentEnd;
                    k = end - 1;
                    continue;
                }
            }
            const Step &step = steps[k];
            if (step.kind == 'm') {
                if (step.g->extentStart >= 0 && step.g->extentStart < cursor)
                    return fail(QStringLiteral("node out of place"));
                node(*step.g, *step.d, cursor, g.tag);
                if (step.g->extentEnd >= 0)
                    cursor = step.g->extentEnd;
            } else if (step.kind == 'r') {
                removeChild(step.g);
            } else {
                insertChild(step.d);
            }
        }
    }

    // `g`, one text of the source, became `pieces`: a text that begins as
    // `g` did, new nodes, a text that ends as `g` did. The two texts keep
    // their source; what lies between is written anew. False when the
    // pieces are not of that shape.
    bool splitText(const HtmlNode &g, const std::vector<const HtmlNode *> &pieces, const QString &parentTag,
                   int cursor)
    {
        if (g.start < 0 || g.moved || g.start < cursor)
            return false;
        const bool raw = HtmlTree::isRawText(parentTag);
        const HtmlNode *lead = pieces.front()->kind == HtmlNode::Text ? pieces.front() : nullptr;
        const HtmlNode *trail = pieces.back()->kind == HtmlNode::Text ? pieces.back() : nullptr;
        if (lead == trail)
            trail = nullptr;
        const QString &T = g.text;
        const qsizetype a = lead ? lead->text.size() : 0;
        const qsizetype b = trail ? trail->text.size() : 0;
        if (a + b > T.size() || (lead && !T.startsWith(lead->text)) || (trail && !T.endsWith(trail->text)))
            return false;
        const QString S = slice(g.start, g.end);
        std::vector<Unit> units;
        if (!splitUnits(S, T, !raw, units))
            return false;
        // the unit boundaries at text offsets a and |T| - b
        int sA = -1, sB = -1;
        for (const Unit &u : units) {
            if (u.t0 == a && sA < 0)
                sA = u.s0;
            if (u.t1 == T.size() - b)
                sB = u.s1;
        }
        if (a == T.size())
            sA = int(S.size());
        if (b == T.size())
            sB = 0;
        if (a == 0)
            sA = 0;
        if (b == 0)
            sB = int(S.size());
        if (sA < 0 || sB < 0 || sB < sA)
            return false;
        QString middle;
        const size_t from = lead ? 1 : 0, to = pieces.size() - (trail ? 1 : 0);
        for (size_t q = from; q < to; ++q)
            middle += HtmlTree::serialize(*pieces[q], parentTag);
        replace(g.start + bytesOf(S, sA), g.start + bytesOf(S, sB), middle);
        return true;
    }

public:
    // Every change checked where it was made: each outermost element that
    // holds changes, parsed alone under its ancestors' tags (after the page's
    // doctype, so the same mode), gives the edited element. False when some
    // change has no such element or a check fails; then the whole page is
    // parsed again.
    bool checkedLocally(const QByteArray &doctype) const
    {
        std::vector<int> used;
        for (const Edit &e : m_edits) {
            if (e.region < 0)
                return false;
            if (std::find(used.begin(), used.end(), e.region) == used.end())
                used.push_back(e.region);
        }
        for (int r : used) {
            const HtmlNode &g = *m_regions[size_t(r)].g;
            bool inner = false;
            for (int o : used)
                if (o != r && m_regions[size_t(o)].g->start <= g.start
                    && m_regions[size_t(o)].g->end >= g.end)
                    inner = true;
            if (inner)
                continue;
            QByteArray text = doctype;
            for (const HtmlNode *a : m_regions[size_t(r)].ancestors)
                if (a->kind == HtmlNode::Element)
                    text += '<' + a->tag.toUtf8() + '>';
            std::vector<Edit> edits;
            for (const Edit &e : m_edits)
                if (e.start >= g.start && e.end <= g.end)
                    edits.push_back(e);
            std::stable_sort(edits.begin(), edits.end(),
                             [](const Edit &a, const Edit &b) { return a.start < b.start; });
            int at = g.start;
            for (const Edit &e : edits) {
                text.append(m_src.constData() + at, e.start - at);
                text.append(e.text);
                at = e.end;
            }
            text.append(m_src.constData() + at, g.end - at);
            const HtmlNode doc = HtmlTree::parse(text);
            const HtmlNode *n = &doc;
            std::vector<const HtmlNode *> chain;
            for (const HtmlNode *a : m_regions[size_t(r)].ancestors)
                if (a->kind == HtmlNode::Element)
                    chain.push_back(a);
            chain.push_back(&g);
            for (const HtmlNode *want : chain) {
                const HtmlNode *next = nullptr;
                for (const HtmlNode &c : n->children)
                    if (c.kind == HtmlNode::Element && c.tag.compare(want->tag, Qt::CaseInsensitive) == 0) {
                        next = &c;
                        break;
                    }
                if (!next)
                    return false;
                n = next;
            }
            if (n->digest != m_regions[size_t(r)].d->digest)
                return false;
        }
        return true;
    }

private:
    const QByteArray &m_src;
    std::vector<Edit> m_edits;
    std::vector<Region> m_regions;
    std::vector<int> m_open;
    std::vector<const HtmlNode *> m_path;
    QString m_problem;
};

} // namespace

SourceSplice::SourceSplice(const QString &source)
    : m_source(source), m_utf8(source.toUtf8()), m_tree(HtmlTree::parse(m_utf8))
{
}

SourceSplice::SourceSplice(const QString &source, HtmlNode tree)
    : m_source(source), m_utf8(source.toUtf8()), m_tree(std::move(tree))
{
}

SpliceResult SourceSplice::splice(const HtmlNode &edited) const
{
    SpliceResult r;
    if (edited.digest == m_tree.digest) {
        r.mapped = true;
        r.text = m_source;
        return r;
    }
    Splicer s(m_utf8);
    s.node(m_tree, edited, 0, QString());
    if (s.failed() || !s.consistent()) {
        r.problem = s.problem();
        return r;
    }
    const QByteArray out = s.apply();
    r.text = QString::fromUtf8(out);
    if (!s.checkedLocally(HtmlTree::doctypeOf(m_utf8))) {
        r.tree = HtmlTree::parse(out);
        if (r.tree.digest != edited.digest) {
            r.problem = QStringLiteral("the written source reads back differently");
            return r;
        }
    }
    r.mapped = true;
    return r;
}

SourceSplice::Difference SourceSplice::difference(const QByteArray &before, const QByteArray &after)
{
    Difference d;
    const qsizetype limit = std::min(before.size(), after.size());
    while (d.head < limit && before[d.head] == after[d.head])
        ++d.head;
    while (d.tail < limit - d.head && before[before.size() - 1 - d.tail] == after[after.size() - 1 - d.tail])
        ++d.tail;
    return d;
}

} // namespace xet
