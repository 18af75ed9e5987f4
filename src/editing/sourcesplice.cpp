#include "editing/sourcesplice.h"

#include "platform/htmlreferences.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace xet {

namespace {

// Largest alignment table of one element's changed children we build.
constexpr qint64 kMaxAlignCells = 4'000'000;
// Deepest element we follow: far beyond what a browser builds (it stops
// nesting at 512), and shallow enough for the stack.
constexpr size_t kMaxDepth = 2048;
// Unchanged characters that make two edits of one text two changes.
constexpr int kApart = 8;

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

// How a piece of source is read: as it stands (script, style), with
// references (title, textarea), with references and tags the parser drops
// (a text's source can hold "</x>" the tree has no place for), or as an
// attribute value.
enum class Context { Raw, Rcdata, Data, Attribute };

// One piece of a text's source and the characters it stands for.
struct Unit
{
    enum Kind : quint8 {
        Char,      // itself (a surrogate pair is one)
        Newline,   // CR LF or CR, read as LF
        Reference, // a character reference
        Ampersand, // an '&' that starts none
        Markup,    // a tag the parser dropped, "<![CDATA[" or "]]>": nothing
    };
    int s0, s1; // in the source slice
    int t0, t1; // in the decoded text
    Kind kind;
    bool closed; // a reference that ends in ';'
};

struct Read
{
    Unit::Kind kind = Unit::Char;
    int length = 1;
    QString chars;
    bool closed = true;
};

bool isAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Where the tag at `i` ends (after its '>'), quoted values skipped; -1 if not here.
int tagEnd(QStringView s, int i)
{
    QChar quote;
    for (int k = i + 1; k < s.size(); ++k) {
        const QChar c = s[k];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if ((c == u'"' || c == u'\'') && s[k - 1] == u'=') {
            quote = c;
        } else if (c == u'>') {
            return k + 1;
        }
    }
    return -1;
}

Read readUnit(QStringView s, int i, Context ctx, bool &cdata)
{
    Read r;
    const QChar c = s[i];
    if (c == u'\r') {
        r.kind = Unit::Newline;
        r.length = (i + 1 < s.size() && s[i + 1] == u'\n') ? 2 : 1;
        r.chars = QStringLiteral("\n");
        return r;
    }
    if (cdata) {
        if (s.mid(i).startsWith(u"]]>")) {
            cdata = false;
            r.kind = Unit::Markup;
            r.length = 3;
            return r;
        }
    } else if (c == u'&' && ctx != Context::Raw) {
        const HtmlReferences::Reading ref = HtmlReferences::read(s, i, ctx == Context::Attribute);
        if (ref.length == 0) {
            r.kind = Unit::Ampersand;
            r.chars = QStringLiteral("&");
            return r;
        }
        r.kind = Unit::Reference;
        r.length = ref.length;
        r.closed = ref.closed;
        r.chars = QString::fromUcs4(&ref.first, 1);
        if (ref.second)
            r.chars += QString::fromUcs4(&ref.second, 1);
        return r;
    } else if (c == u'<' && ctx == Context::Data && i + 1 < s.size()) {
        if (s.mid(i).startsWith(u"<![CDATA[")) {
            cdata = true;
            r.kind = Unit::Markup;
            r.length = 9;
            return r;
        }
        const QChar n = s[i + 1];
        if ((n.isLetter() && n.unicode() < 0x80) || n == u'/' || n == u'!' || n == u'?') {
            // a tag, even one that ends past this piece of source
            const int end = tagEnd(s, i);
            r.kind = Unit::Markup;
            r.length = (end > 0 ? end : int(s.size())) - i;
            return r;
        }
    }
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        r.length = 2;
    r.chars = s.mid(i, r.length).toString();
    return r;
}

// Splits the source of a text into the units the parser reads it as;
// false when they do not give `T` (then the text is written anew).
bool splitUnits(QStringView S, QStringView T, Context ctx, std::vector<Unit> &units)
{
    units.clear();
    bool cdata = false;
    int j = 0;
    for (int i = 0; i < S.size();) {
        const Read r = readUnit(S, i, ctx, cdata);
        if (!T.mid(j).startsWith(r.chars))
            return false;
        units.push_back({i, i + r.length, j, j + int(r.chars.size()), r.kind, r.closed});
        i += r.length;
        j += int(r.chars.size());
    }
    return j == T.size();
}

// Units read ahead: a reference reads at most 32 characters past its '&'.
constexpr int kLookBack = 40;

// A unit written so that what follows it cannot change how it reads.
QString respell(QStringView S, const Unit &u)
{
    const QStringView src = S.mid(u.s0, u.s1 - u.s0);
    switch (u.kind) {
    case Unit::Reference:
        if (u.closed)
            return src.toString();
        if (src.size() > 1 && (src[1] == u'#' || HtmlReferences::isName(src.mid(1).toString() + u';')))
            return src.toString() + u';';
        break;
    case Unit::Ampersand:
        return QStringLiteral("&amp;");
    case Unit::Char:
        if (src == u"<")
            return QStringLiteral("&lt;");
        return src.toString();
    case Unit::Newline:
    case Unit::Markup:
        return src.toString();
    }
    // a reference without a name of its own with ';': as a number
    QString out;
    const QString chars = HtmlReferences::decode(src, false);
    for (const char32_t c : chars.toUcs4())
        out += QStringLiteral("&#%1;").arg(uint(c));
    return out;
}

// What the source of a text gives when [start, end) of it, units `first`
// to `last`, is replaced by `replacement`: whether that is `NT`. Read from
// some units before, since a reference reads the characters after it, up to
// where the old units start again.
bool readsAs(QStringView S, const std::vector<Unit> &units, int first, int start, int end,
             const QString &replacement, const QString &NT, int grown, Context ctx)
{
    const int n = int(units.size());
    const int w = std::max(0, first - kLookBack);
    const int W = w < n ? units[w].s0 : int(S.size());
    int k = w < n ? units[w].t0 : int(NT.size() - grown);
    QString X = S.mid(W, start - W).toString() + replacement;
    X += S.mid(end);
    const int tailAt = start - W + int(replacement.size());
    const auto unitAt = [&units](int s) {
        const auto it
            = std::lower_bound(units.begin(), units.end(), s, [](const Unit &u, int v) { return u.s0 < v; });
        return it != units.end() && it->s0 == s ? int(it - units.begin()) : -1;
    };
    bool cdata = false;
    for (int x = 0; x < X.size();) {
        if (x >= tailAt) {
            const int q = end + (x - tailAt);
            const int u = unitAt(q);
            if (u >= 0 && k == units[u].t0 + grown && !cdata)
                return true;
        }
        const Read r = readUnit(X, x, ctx, cdata);
        if (r.kind == Unit::Markup && x < tailAt && (x >= start - W) == false) {
            // a tag before the change must be one the source had
            const int u = unitAt(W + x);
            if (u < 0 || units[u].kind != Unit::Markup || W + x + r.length > start)
                return false;
        }
        if (r.kind == Unit::Markup && x >= tailAt) {
            const int u = unitAt(end + (x - tailAt));
            if (u < 0 || units[u].kind != Unit::Markup)
                return false;
        }
        if (!QStringView(NT).mid(k).startsWith(r.chars))
            return false;
        k += int(r.chars.size());
        x += r.length;
    }
    return k == NT.size();
}

// What changed from `T` to `N`: [from, to) of `T` became `middle`.
struct Change
{
    int from;
    int to;
    QString middle;
};

Change changeOf(const QString &T, const QString &N)
{
    const int limit = int(std::min(T.size(), N.size()));
    int pc = 0;
    while (pc < limit && T[pc] == N[pc])
        ++pc;
    int sc = 0;
    while (sc < limit - pc && T[T.size() - 1 - sc] == N[N.size() - 1 - sc])
        ++sc;
    return {pc, int(T.size()) - sc, N.mid(pc, N.size() - sc - pc)};
}

struct Respelling
{
    int s0, s1; // in the source slice
    QString text;
};

// How to write [from, to) of a text's characters `T` as `middle` into its
// source: the units holding them are written anew, escaped, and so are the
// units before them that would read differently with the new text after
// them (a reference then gets its ';'). False when no such writing is found
// or `escape` cannot write the text.
template<typename Escape>
bool respellRange(QStringView S, const std::vector<Unit> &units, const QString &T, int from, int to,
                  const QString &middle, Context ctx, const Escape &escape, Respelling &out)
{
    const int n = int(units.size());
    int a = 0;
    while (a < n && units[a].t1 <= from)
        ++a;
    int b = n - 1;
    while (b >= 0 && units[b].t0 >= to)
        --b;
    int sA = a < n ? units[a].s0 : int(S.size());
    int tA = a < n ? units[a].t0 : int(T.size());
    int sB = b >= 0 ? units[b].s1 : 0;
    int tB = b >= 0 ? units[b].t1 : 0;
    if (sB < sA) {
        sB = sA;
        tB = tA;
    }
    const std::optional<QString> core = escape(T.mid(tA, from - tA) + middle + T.mid(to, tB - to));
    if (!core)
        return false;
    const QString NT = T.left(from) + middle + T.mid(to);
    const int grown = int(NT.size() - T.size());
    QString lead;
    int first = a;
    for (int tries = 0; tries <= kLookBack; ++tries) {
        const int start = first < a ? units[first].s0 : sA;
        const QString replacement = lead + *core;
        if (readsAs(S, units, first, start, sB, replacement, NT, grown, ctx)) {
            out = {start, sB, replacement};
            return true;
        }
        if (first == 0 || ctx == Context::Raw)
            break;
        --first;
        lead.prepend(respell(S, units[first]));
    }
    return false;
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

// An outermost changed element as parsed alone for the check: the new
// source's tree takes it from there, the rest from the old tree with its
// offsets moved, so the new source need not be parsed again.
struct LocalParse
{
    const HtmlNode *g; // in the old tree
    const HtmlNode *n; // the element in `doc`
    std::shared_ptr<const HtmlNode> doc;
    int prefix; // where the element's source begins in the text parsed
    int delta;  // its new length minus its old
    int start;  // its old range
    int end;
};

// The old tree, in place, with each changed element replaced by its local
// parse and every offset moved to where its byte now stands.
class TreeMover
{
public:
    explicit TreeMover(const std::vector<LocalParse> &regions) : m_regions(regions) {}

    // false when the tree is too deep to be walked here (then it is of no use)
    bool move(HtmlNode &n)
    {
        move(n, 0);
        return m_ok;
    }

private:
    // true: a replaced element lies in it (its digest is made anew)
    bool move(HtmlNode &n, int depth)
    {
        if (depth > kMaxMoveDepth) {
            m_ok = false;
            return false;
        }
        for (const LocalParse &r : m_regions)
            if (&n == r.g) {
                const int by = shift(r.start) - r.prefix;
                n = *r.n;
                offsetAll(
                    n, [by](int o) { return o < 0 ? o : o + by; }, depth);
                return true;
            }
        offsetOne(n, [this](int o) { return o < 0 ? o : shift(o); });
        n.settled = !n.moved;
        bool below = false;
        for (HtmlNode &c : n.children) {
            below = move(c, depth + 1) || below;
            n.settled = n.settled && c.settled;
        }
        if (below)
            HtmlTree::updateDigest(n);
        return below;
    }

    // offsets at or after the end of a changed element move by its change
    int shift(int o) const
    {
        int by = 0;
        for (const LocalParse &r : m_regions)
            if (r.end <= o)
                by += r.delta;
        return o + by;
    }

    template<typename F>
    static void offsetOne(HtmlNode &n, F f)
    {
        n.start = f(n.start);
        n.startTagEnd = f(n.startTagEnd);
        n.endTagStart = f(n.endTagStart);
        n.end = f(n.end);
        n.extentStart = f(n.extentStart);
        n.extentEnd = f(n.extentEnd);
        for (HtmlAttribute &a : n.attributes) {
            a.start = f(a.start);
            a.nameEnd = f(a.nameEnd);
            a.valueStart = f(a.valueStart);
            a.end = f(a.end);
        }
    }

    template<typename F>
    void offsetAll(HtmlNode &n, F f, int depth)
    {
        if (depth > kMaxMoveDepth) {
            m_ok = false;
            return;
        }
        offsetOne(n, f);
        for (HtmlNode &c : n.children)
            offsetAll(c, f, depth + 1);
    }

    static constexpr int kMaxMoveDepth = 2000;
    const std::vector<LocalParse> &m_regions;
    bool m_ok = true;
};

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
            if (m_path.size() > kMaxDepth)
                return fail(QStringLiteral("elements nested too deeply"));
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

    bool inForeign() const
    {
        for (const HtmlNode *a : m_path)
            if (a->kind == HtmlNode::Element
                && (a->tag.compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0
                    || a->tag.compare(QLatin1String("math"), Qt::CaseInsensitive) == 0))
                return true;
        return false;
    }

    Context textContext(const QString &parentTag) const
    {
        if (inForeign())
            return Context::Data;
        if (HtmlTree::isRawText(parentTag))
            return Context::Raw;
        if (parentTag.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0
            || parentTag.compare(QLatin1String("textarea"), Qt::CaseInsensitive) == 0)
            return Context::Rcdata;
        return Context::Data;
    }

    static std::optional<QString> escapeFor(Context ctx, const QString &t)
    {
        return ctx == Context::Raw ? t : HtmlTree::escapeText(t);
    }

    static std::vector<HtmlNode::Piece> piecesOf(const HtmlNode &g)
    {
        if (!g.pieces.empty())
            return g.pieces;
        return {{g.start, g.end, int(g.text.size()), g.fostered}};
    }

    // Where each piece's characters start in the text, and the text's end.
    static std::vector<int> offsetsOf(const std::vector<HtmlNode::Piece> &pieces)
    {
        std::vector<int> offs{0};
        for (const HtmlNode::Piece &p : pieces)
            offs.push_back(offs.back() + p.length);
        return offs;
    }

    // [from, to) of the characters `T` of the text piece at [start, end) of
    // the source written as `middle`.
    void respellPiece(int start, int end, const QString &T, int from, int to, const QString &middle,
                      Context ctx)
    {
        const QString S = slice(start, end);
        std::vector<Unit> units;
        Respelling r;
        const auto escape = [ctx](const QString &t) { return escapeFor(ctx, t); };
        const bool split = splitUnits(S, T, ctx, units);
        if (split && respellParts(S, units, T, from, to, middle, ctx, escape, start))
            return;
        if (!split || !respellRange(S, units, T, from, to, middle, ctx, escape, r))
            r = {0, int(S.size()), *escape(T.left(from) + middle + T.mid(to))};
        replace(start + bytesOf(S, r.s0), start + bytesOf(S, r.s1), r.text);
    }

    // Edits far apart in one text (two typos in a paragraph) are written one
    // by one, so the characters between them keep their spelling. False when
    // the change is one piece or the pieces come too near each other.
    template<typename Escape>
    bool respellParts(QStringView S, const std::vector<Unit> &units, const QString &T, int from, int to,
                      const QString &middle, Context ctx, const Escape &escape, int start)
    {
        const QStringView A = QStringView(T).mid(from, to - from), B = middle;
        if (A.size() < kApart || B.size() < kApart || qint64(A.size() + 1) * (B.size() + 1) > kMaxAlignCells)
            return false;
        // longest common subsequence, from the ends
        const qsizetype w = B.size() + 1;
        std::vector<int> lcs(size_t((A.size() + 1) * w), 0);
        for (qsizetype i = A.size() - 1; i >= 0; --i)
            for (qsizetype j = B.size() - 1; j >= 0; --j)
                lcs[size_t(i * w + j)]
                    = A[i] == B[j] ? lcs[size_t((i + 1) * w + j + 1)] + 1
                                   : std::max(lcs[size_t((i + 1) * w + j)], lcs[size_t(i * w + j + 1)]);
        // runs of kept characters at least kApart long cut the change
        std::vector<Change> parts;
        qsizetype i = 0, j = 0, ci = 0, cj = 0;
        while (i < A.size() || j < B.size()) {
            qsizetype run = 0;
            while (i + run < A.size() && j + run < B.size() && A[i + run] == B[j + run]
                   && lcs[size_t((i + run) * w + j + run)]
                          == lcs[size_t((i + run + 1) * w + j + run + 1)] + 1)
                ++run;
            if (run >= kApart || (run > 0 && (i + run == A.size() && j + run == B.size()))) {
                if (ci < i || cj < j)
                    parts.push_back({from + int(ci), from + int(i), B.mid(cj, j - cj).toString()});
                i += run;
                j += run;
                ci = i;
                cj = j;
                continue;
            }
            if (run > 0) {
                i += run;
                j += run;
            } else if (i < A.size()
                       && (j == B.size() || lcs[size_t((i + 1) * w + j)] >= lcs[size_t(i * w + j + 1)])) {
                ++i;
            } else {
                ++j;
            }
        }
        if (ci < A.size() || cj < B.size())
            parts.push_back({from + int(ci), from + int(A.size()), B.mid(cj).toString()});
        if (parts.size() < 2)
            return false;
        std::vector<Respelling> done;
        for (const Change &c : parts) {
            Respelling r;
            if (!respellRange(S, units, T, c.from, c.to, c.middle, ctx, escape, r))
                return false;
            // each was read with the rest as it stands: no reading may run
            // from one to the next (a name or number stops at anything else)
            if (!done.empty()) {
                if (r.s0 < done.back().s1)
                    return false;
                bool stops = false;
                for (int k = done.back().s1; k < r.s0 && !stops; ++k)
                    stops = !isAlnum(S[k]) && S[k] != u'&' && S[k] != u'#' && S[k] != u'<';
                if (!stops)
                    return false;
            }
            done.push_back(r);
        }
        for (const Respelling &r : done)
            replace(start + bytesOf(S.toString(), r.s0), start + bytesOf(S.toString(), r.s1), r.text);
        return true;
    }

    void text(const HtmlNode &g, const HtmlNode &d, const QString &parentTag)
    {
        if (g.start < 0 || g.moved)
            return fail(QStringLiteral("text without source"));
        const Context ctx = textContext(parentTag);
        const QString &T = g.text;
        const auto [from, to, middle] = changeOf(T, d.text);
        const std::vector<HtmlNode::Piece> pieces = piecesOf(g);
        const std::vector<int> offs = offsetsOf(pieces);
        // the piece where the change starts (at a border: the later one) and where it ends
        size_t kA = 0;
        while (kA + 1 < pieces.size() && from >= offs[kA + 1])
            ++kA;
        size_t kB = kA;
        while (kB + 1 < pieces.size() && to > offs[kB + 1])
            ++kB;
        const auto write = [&](size_t k, const QString &now) {
            const QString was = T.mid(offs[k], pieces[k].length);
            if (now == was)
                return;
            const Change c = changeOf(was, now);
            respellPiece(pieces[k].start, pieces[k].end, was, c.from, c.to, c.middle, ctx);
        };
        if (kA == kB) {
            write(kA, T.mid(offs[kA], from - offs[kA]) + middle + T.mid(to, offs[kA + 1] - to));
            return;
        }
        // A change over pieces (each piece edited since the last save): the
        // new text is cut where most of the two end pieces stays as it was.
        const QString endA = T.mid(from, offs[kA + 1] - from), startB = T.mid(offs[kB], to - offs[kB]);
        int cut = int(middle.size());
        if (qint64(middle.size()) * (endA.size() + startB.size()) <= kMaxAlignCells) {
            int best = -1;
            for (int m = 0; m <= middle.size(); ++m) {
                int kept = 0;
                while (kept < endA.size() && kept < m && endA[endA.size() - 1 - kept] == middle[m - 1 - kept])
                    ++kept;
                int more = 0;
                while (more < startB.size() && m + more < middle.size() && startB[more] == middle[m + more])
                    ++more;
                if (kept + more > best) {
                    best = kept + more;
                    cut = m;
                }
            }
        }
        write(kA, T.mid(offs[kA], from - offs[kA]) + middle.left(cut));
        for (size_t k = kA + 1; k < kB; ++k)
            write(k, QString());
        write(kB, middle.mid(cut) + T.mid(to, offs[kB + 1] - to));
    }

    // A changed attribute value written into its own quotes: only the
    // characters that changed, as in a text. False when it cannot be.
    bool respellValue(const HtmlAttribute &old, const QString &value, char quote)
    {
        const bool quoted = quote == '"' || quote == '\'';
        int start = old.valueStart, end = old.end;
        if (quoted) {
            if (end - start < 2 || m_src[end - 1] != quote)
                return false;
            ++start;
            --end;
        }
        const auto escape = [quote, quoted](const QString &t) -> std::optional<QString> {
            QString out;
            for (const QChar c : t) {
                if (c == u'&')
                    out += QLatin1String("&amp;");
                else if (c == QChar(0xA0))
                    out += QLatin1String("&nbsp;");
                else if (quoted && c == QLatin1Char(quote))
                    out += quote == '"' ? QLatin1String("&quot;") : QLatin1String("&#39;");
                else if (!quoted && (c.isSpace() || QStringView(u"\"'<=>`").contains(c)))
                    return std::nullopt;
                else
                    out += c;
            }
            return out;
        };
        const QString S = slice(start, end);
        const QString &T = old.value;
        const auto [from, to, middle] = changeOf(T, value);
        std::vector<Unit> units;
        Respelling r;
        if ((!quoted && value.isEmpty()) || !splitUnits(S, T, Context::Attribute, units)
            || !respellRange(S, units, T, from, to, middle, Context::Attribute, escape, r))
            return false;
        replace(start + bytesOf(S, r.s0), start + bytesOf(S, r.s1), r.text);
        return true;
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
            if (respellValue(old, now->value, quote))
                continue;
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
                if (c->extentStart >= 0 && !c->fostered) {
                    cursor = c->extentStart;
                    break;
                }
        }
        // A node moved out of a table has its source inside the table: it
        // says nothing about where its neighbours stand, but a node put
        // right after it goes after its source, to be moved out with it.
        int after = cursor;
        const auto passed = [&](const HtmlNode *c) {
            if (c->extentEnd < 0)
                return;
            if (!c->fostered)
                after = cursor = c->extentEnd;
            after = cursor;
            if (c->fostered)
                after = c->extentEnd;
            if (c->kind == HtmlNode::Text && !c->pieces.empty() && c->pieces.back().fostered)
                after = c->pieces.back().end;
        };
        for (int i = 0; i < p; ++i)
            passed(G[i]);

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
            if (c->moved || (!c->fostered && c->extentStart < cursor))
                return fail(QStringLiteral("removed node out of place"));
            if (c->kind == HtmlNode::Text && !c->pieces.empty()) {
                for (const HtmlNode::Piece &piece : c->pieces)
                    add(piece.start, piece.end, QByteArray());
            } else {
                add(c->extentStart, c->extentEnd, QByteArray());
            }
            if (!c->fostered)
                after = cursor = c->extentEnd;
        };
        const auto insertChild = [&](const HtmlNode *c) {
            if (after < 0)
                return fail(QStringLiteral("no place for a new node"));
            replace(after, after, HtmlTree::serialize(*c, g.tag));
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
                    passed(steps[last].g);
                    k = end - 1;
                    continue;
                }
            }
            const Step &step = steps[k];
            if (step.kind == 'm') {
                if (!step.g->fostered && step.g->extentStart >= 0 && step.g->extentStart < cursor)
                    return fail(QStringLiteral("node out of place"));
                node(*step.g, *step.d, cursor, g.tag);
                passed(step.g);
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
        if (g.start < 0 || g.moved || (!g.fostered && g.start < cursor))
            return false;
        const Context ctx = textContext(parentTag);
        const HtmlNode *lead = pieces.front()->kind == HtmlNode::Text ? pieces.front() : nullptr;
        const HtmlNode *trail = pieces.back()->kind == HtmlNode::Text ? pieces.back() : nullptr;
        if (lead == trail)
            trail = nullptr;
        const QString &T = g.text;
        const int a = lead ? int(lead->text.size()) : 0;
        const int b = trail ? int(trail->text.size()) : 0;
        if (a + b > T.size() || (lead && !T.startsWith(lead->text)) || (trail && !T.endsWith(trail->text)))
            return false;
        // the pieces of the source where the part written anew starts and ends
        const std::vector<HtmlNode::Piece> all = piecesOf(g);
        const std::vector<int> offs = offsetsOf(all);
        const int cutA = a, cutB = int(T.size()) - b;
        size_t kA = 0;
        while (kA + 1 < all.size() && cutA >= offs[kA + 1])
            ++kA;
        size_t kB = 0;
        while (kB + 1 < all.size() && cutB > offs[kB + 1])
            ++kB;
        kB = std::max(kA, kB);
        // where in a piece's source the text offset `t` of it falls between units
        const auto boundary = [&](size_t k, int t, bool start, QString &S) {
            S = slice(all[k].start, all[k].end);
            std::vector<Unit> units;
            if (!splitUnits(S, T.mid(offs[k], all[k].length), ctx, units))
                return -1;
            if (t == 0)
                return 0;
            if (t == all[k].length)
                return int(S.size());
            int at = -1;
            for (const Unit &u : units) {
                if (start && u.t0 == t && at < 0)
                    at = u.s0;
                if (!start && u.t1 == t)
                    at = u.s1;
            }
            return at;
        };
        QString SA, SB;
        const int sA = boundary(kA, cutA - offs[kA], true, SA);
        const int sB = boundary(kB, cutB - offs[kB], false, SB);
        if (sA < 0 || sB < 0 || (kA == kB && sB < sA))
            return false;
        QString middle;
        const size_t from = lead ? 1 : 0, to = pieces.size() - (trail ? 1 : 0);
        for (size_t q = from; q < to; ++q)
            middle += HtmlTree::serialize(*pieces[q], parentTag);
        // over pieces: the new nodes go where the text after them continues
        if (kA == kB) {
            replace(all[kA].start + bytesOf(SA, sA), all[kA].start + bytesOf(SA, sB), middle);
            return true;
        }
        add(all[kA].start + bytesOf(SA, sA), all[kA].end, QByteArray());
        for (size_t k = kA + 1; k < kB; ++k)
            add(all[k].start, all[k].end, QByteArray());
        replace(all[kB].start, all[kB].start + bytesOf(SB, sB), middle);
        return true;
    }

public:
    // Every change checked where it was made: each outermost element that
    // holds changes, parsed alone under its ancestors' tags (after the page's
    // doctype, so the same mode), gives the edited element. False when some
    // change has no such element or a check fails; then the whole page is
    // parsed again.
    bool checkedLocally(const QByteArray &doctype, std::vector<LocalParse> *parsed = nullptr) const
    {
        std::vector<int> used;
        for (const Edit &e : m_edits) {
            if (e.region < 0)
                return false;
            if (std::find(used.begin(), used.end(), e.region) == used.end())
                used.push_back(e.region);
        }
        // every change lies in the source of an element checked below (the
        // new source's tree is made from those elements and moved offsets)
        for (const Edit &e : m_edits) {
            bool inside = false;
            for (int r : used)
                inside
                    = inside
                      || (m_regions[size_t(r)].g->start <= e.start && e.end <= m_regions[size_t(r)].g->end);
            if (!inside)
                return false;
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
            const int prefix = int(text.size());
            int at = g.start;
            for (const Edit &e : edits) {
                text.append(m_src.constData() + at, e.start - at);
                text.append(e.text);
                at = e.end;
            }
            text.append(m_src.constData() + at, g.end - at);
            auto doc = std::make_shared<HtmlNode>(HtmlTree::parse(text));
            const HtmlNode *n = doc.get();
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
            if (parsed)
                parsed->push_back(
                    {&g, n, doc, prefix, int(text.size()) - prefix - (g.end - g.start), g.start, g.end});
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

struct SpliceTreeChange
{
    quint64 from = 0; // the splice whose tree it changes
    std::vector<LocalParse> regions;
};

namespace {
quint64 nextSpliceId()
{
    static std::atomic<quint64> last{0};
    return ++last;
}
} // namespace

SourceSplice::SourceSplice(const QString &source)
    : m_source(source), m_utf8(source.toUtf8()), m_tree(HtmlTree::parse(m_utf8)), m_id(nextSpliceId())
{
}

SourceSplice::SourceSplice(const QString &source, HtmlNode tree)
    : m_source(source), m_utf8(source.toUtf8()), m_tree(std::move(tree)), m_id(nextSpliceId())
{
}

std::unique_ptr<SourceSplice> SourceSplice::advance(std::unique_ptr<SourceSplice> old, const QString &text,
                                                    const SpliceTreeChange &change)
{
    if (!old || change.from != old->m_id)
        return nullptr;
    HtmlNode tree = std::move(old->m_tree);
    old.reset();
    if (!TreeMover(change.regions).move(tree))
        return nullptr;
    return std::make_unique<SourceSplice>(text, std::move(tree));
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
    auto change = std::make_shared<SpliceTreeChange>();
    if (s.checkedLocally(HtmlTree::doctypeOf(m_utf8), &change->regions)) {
        change->from = m_id;
        r.treeChange = std::move(change);
    } else {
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
