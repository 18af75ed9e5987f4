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
};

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
                // name may be a prefix of the run ("&copy2004")
                for (int end = semicolon ? k + 1 : k; !taken && end >= i + 2; --end) {
                    for (int dl = 1; dl <= 2 && !taken; ++dl) {
                        if (j + dl <= T.size() && continues(S, end, T, j + dl)) {
                            units.push_back({i, end, j, j + dl});
                            i = end;
                            j += dl;
                            taken = true;
                        }
                    }
                    if (semicolon)
                        break;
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
        case HtmlNode::Element:
            attributes(g, d);
            children(g, d, g.startTagEnd >= 0 ? g.startTagEnd : pos);
            return;
        case HtmlNode::Document:
            children(g, d, 0);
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

    void replace(int start, int end, const QString &text) { m_edits.push_back({start, end, text.toUtf8()}); }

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
                m_edits.push_back({from, old.end, QByteArray()});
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
            m_edits.push_back({c->extentStart, c->extentEnd, QByteArray()});
            cursor = c->extentEnd;
        };
        const auto insertChild = [&](const HtmlNode *c) {
            if (cursor < 0)
                return fail(QStringLiteral("no place for a new node"));
            replace(cursor, cursor, HtmlTree::serialize(*c, g.tag));
        };
        while ((i < gn || j < dn) && !failed()) {
            if (i < gn && j < dn) {
                const int sc = pairScore(G[p + i], D[p + j]);
                if (sc > 0 && at(i, j) == sc + at(i + 1, j + 1)) {
                    const HtmlNode *c = G[p + i];
                    if (c->extentStart >= 0 && c->extentStart < cursor)
                        return fail(QStringLiteral("node out of place"));
                    node(*c, *D[p + j], cursor, g.tag);
                    if (c->extentEnd >= 0)
                        cursor = c->extentEnd;
                    ++i;
                    ++j;
                    continue;
                }
                if (at(i, j) == at(i + 1, j)) {
                    removeChild(G[p + i]);
                    ++i;
                } else {
                    insertChild(D[p + j]);
                    ++j;
                }
            } else if (i < gn) {
                removeChild(G[p + i]);
                ++i;
            } else {
                insertChild(D[p + j]);
                ++j;
            }
        }
    }

    const QByteArray &m_src;
    std::vector<Edit> m_edits;
    QString m_problem;
};

} // namespace

SourceSplice::SourceSplice(const QString &source)
    : m_source(source), m_utf8(source.toUtf8()), m_tree(HtmlTree::parse(m_utf8))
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
    if (HtmlTree::parse(out).digest != edited.digest) {
        r.problem = QStringLiteral("the written source reads back differently");
        return r;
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
