/*
 * Turns HTML source into a tree of HtmlNode whose byte offsets point back into that source, gives
 * nodes digests for comparing them, and writes trees out again as HTML. A parse finds the doctype,
 * may mask it, runs Gumbo, copies Gumbo's tree into our own nodes and then fills in the digests.
 * The copy holds no Doctype nodes, so the doctype has to be read from the source separately. The
 * digest, text-joining and serializing functions also work on a tree built elsewhere. Digests are
 * plain stored numbers: after a change to a node they must be computed again for it and for its
 * ancestors.
 */
#include "platform/htmltree.h"

#include <gumbo.h>

#include <QHash>

#include <algorithm>

namespace xet::HtmlTree {

namespace {

// Gives the byte distance from the start of the parsed buffer, or -1 for a null pointer, which is
// how the tree marks a piece without source. Both pointers must belong to the same buffer.
int offsetOf(const char *base, const char *p)
{
    return p ? int(p - base) : -1;
}

// The length is passed on because a piece is a slice of the source and does not end in a NUL.
QString fromPiece(const GumboStringPiece &piece)
{
    return QString::fromUtf8(piece.data, qsizetype(piece.length));
}

// Known tags get Gumbo's normalized name. SVG names are looked up from the source text first,
// because some are mixed case, such as foreignObject; when that lookup gives nothing, the
// normalized name serves. Unknown tags, such as custom elements, take their name from the source
// in lower case.
QString tagName(const GumboElement &e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG && e.original_tag.length > 0) {
            // A copy of the piece is trimmed, since gumbo_tag_from_original_text narrows its
            // argument from the whole tag to the name alone.
            GumboStringPiece name = e.original_tag;
            gumbo_tag_from_original_text(&name);
            if (const char *svg = gumbo_normalize_svg_tagname(&name))
                return QString::fromUtf8(svg);
        }
        return QString::fromUtf8(gumbo_normalized_tagname(e.tag));
    }
    GumboStringPiece name = e.original_tag;
    gumbo_tag_from_original_text(&name);
    return fromPiece(name).toLower();
}

// Tells whether the piece is an end tag written for this very tag. For "</a>" the scan starts at
// 2, stops at the '>' at 3 and compares "a", ignoring case. The length test comes first, so an
// empty piece is refused before its data is read.
bool endTagNames(const GumboStringPiece &piece, const QString &tag)
{
    if (piece.length < 3 || piece.data[0] != '<' || piece.data[1] != '/')
        return false;
    size_t k = 2;
    while (k < piece.length && piece.data[k] != '>' && piece.data[k] != '/'
           && !QChar(piece.data[k]).isSpace())
        ++k;
    return QString::fromUtf8(piece.data + 2, qsizetype(k - 2)).compare(tag, Qt::CaseInsensitive) == 0;
}

// The element or text itself was put elsewhere in the tree, but it is still the only node for its
// source.
constexpr unsigned kMovedFlags = GUMBO_INSERTION_FOSTER_PARENTED | GUMBO_INSERTION_ADOPTION_AGENCY_MOVED;
// The node repeats an element that was written once. Such a copy gets no source range, or two
// nodes would claim the same bytes.
constexpr unsigned kCopiedFlags
    = GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;

// Grows the node's extent to take in [start, end); a range with an unknown side changes nothing.
// Widening [5, 9) by [2, 4) gives [2, 9).
void widen(HtmlNode &n, int start, int end)
{
    if (start < 0 || end < 0)
        return;
    // An unset start is -1 and would win every "smaller than" test, so it is checked by itself.
    // The end needs no such check, as -1 loses to any real offset.
    if (n.extentStart < 0 || start < n.extentStart)
        n.extentStart = start;
    if (end > n.extentEnd)
        n.extentEnd = end;
}

// Iterative, so that a deeply nested page cannot exhaust the stack.
// The parser writes U+FFFD for control characters (other than white space)
// where the browser keeps them. Where each U+FFFD of `decoded` stands for
// one such character of `raw`, in order, the character is put back.
bool keptByBrowserOnly(char32_t c)
{
    // Leaves out NUL and the white space controls 0x09, 0x0A, 0x0C and 0x0D; takes in DEL and the
    // C1 range up to 0x9F.
    return (c >= 0x01 && c <= 0x08) || c == 0x0b || (c >= 0x0e && c <= 0x1f) || (c >= 0x7f && c <= 0x9f);
}

QString withControls(const char *decoded, const char *raw, qsizetype rawLength)
{
    QString text = QString::fromUtf8(decoded);
    if (!text.contains(QChar(0xfffd)))
        return text;
    // Candidates are gathered in source order. A U+FFFD really written in the source is gathered
    // too, so that it uses up its own place and the later ones stay aligned.
    QList<QChar> found;
    for (const QChar c : QString::fromUtf8(raw, rawLength)) {
        if (c == QChar(0xfffd) || keptByBrowserOnly(c.unicode()))
            found.append(c);
    }
    // Unequal counts mean some U+FFFD has another origin, a character reference for instance, and
    // pairing them by order would put wrong characters in. The decoded text is then left as it is.
    if (found.size() != text.count(QChar(0xfffd)))
        return text;
    qsizetype k = 0;
    for (QChar &c : text) {
        if (c == QChar(0xfffd))
            c = found[k++];
    }
    return text;
}

// Foster parenting puts what a table cannot hold right before the table;
// its source comes after the table's start tag.
void markFostered(HtmlNode &n)
{
    auto &kids = n.children;
    // Must run before the texts are joined: it compares each sibling's own source range, and the
    // join relies on the marks it sets.
    for (size_t j = 0; j < kids.size(); ++j) {
        const HtmlNode &table = kids[j];
        if (table.kind != HtmlNode::Element || table.start < 0 || table.tag != u"table")
            continue;
        // Walks back from the table over the siblings whose source starts after the table's start
        // tag, and stops at the first that does not. In "a<table>b" the table starts at 1: "b" at
        // 8 is marked, "a" at 0 ends the walk. An unknown extent, -1, ends it too.
        for (size_t i = j; i-- > 0 && kids[i].extentStart > table.start;)
            kids[i].fostered = true;
    }
}

// Neighbouring texts made one, as the browser makes them (foster-parented
// text joins the text before the table); a text whose pieces stand apart in
// the source keeps where each piece is.
void joinTexts(HtmlNode &n)
{
    auto &kids = n.children;
    bool neighbours = false;
    // Looks for a neighbouring pair first, so that the usual child list without one is not
    // rebuilt.
    for (size_t i = 1; i < kids.size() && !neighbours; ++i)
        neighbours = kids[i].kind == HtmlNode::Text && kids[i - 1].kind == HtmlNode::Text;
    if (!neighbours)
        return;
    std::vector<HtmlNode> joined;
    joined.reserve(kids.size());
    for (HtmlNode &c : kids) {
        if (c.kind != HtmlNode::Text || joined.empty() || joined.back().kind != HtmlNode::Text) {
            joined.push_back(std::move(c));
            continue;
        }
        HtmlNode &t = joined.back();
        // The first join records the text's own range as its first piece, before anything is
        // added. Piece ranges count bytes of the source, while the length counts UTF-16 units of
        // the text.
        if (t.pieces.empty())
            t.pieces.push_back({t.start, t.end, int(t.text.size()), t.fostered});
        // Once the start is -1, later joins take this branch as well, so one text without source
        // makes the whole joined text count as having none.
        if (t.start < 0 || c.start < 0) {
            t.start = -1; // no source for part of it: nothing to keep
        } else if (t.pieces.back().end == c.start && t.pieces.back().fostered == c.fostered) {
            t.pieces.back().end = c.end;
            t.pieces.back().length += int(c.text.size());
        } else {
            t.pieces.push_back({c.start, c.end, int(c.text.size()), c.fostered});
        }
        t.text += c.text;
        t.moved = t.moved || c.moved;
        t.settled = t.settled && c.settled;
    }
    for (HtmlNode &t : joined) {
        if (t.kind != HtmlNode::Text || t.pieces.empty())
            continue;
        if (t.start < 0) {
            t.pieces.clear();
            t.end = t.extentStart = t.extentEnd = -1;
            continue;
        }
        // its place is where its first piece not moved out of a table is
        t.fostered = std::all_of(t.pieces.begin(), t.pieces.end(),
                                 [](const HtmlNode::Piece &p) { return p.fostered; });
        // The extent is rebuilt from the pieces that share the text's final fostered state. For
        // "a<table>b" the joined "ab" has the pieces [0, 1) and a fostered [8, 9); the text counts
        // as not fostered and its extent is [0, 1), not a span across the table.
        t.extentStart = t.extentEnd = -1;
        for (const HtmlNode::Piece &p : t.pieces)
            if (p.fostered == t.fostered)
                widen(t, p.start, p.end);
        t.start = t.pieces.front().start;
        t.end = t.pieces.front().end;
        // With a single piece, start and end already say everything, and an empty list is the sign
        // for that.
        if (t.pieces.size() == 1)
            t.pieces.clear();
    }
    kids = std::move(joined);
}

// Copies Gumbo's tree in two passes. The first goes from parents to children and fills in names,
// texts and ranges; the second goes from children to parents and works out extents, settled flags,
// fostering and joined texts. Strings are copied and offsets are plain numbers, so the result does
// not need Gumbo's output afterwards.
HtmlNode convert(const GumboNode *root, const char *base)
{
    // Pairs a Gumbo node with the slot, already standing in its parent's child list, that it is
    // copied into.
    struct Frame
    {
        const GumboNode *g;
        HtmlNode *out;
    };
    HtmlNode top;
    std::vector<Frame> stack{{root, &top}};
    std::vector<HtmlNode *> order; // for the extents, children after parents
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const GumboNode *g = f.g;
        HtmlNode &n = *f.out;
        order.push_back(&n);
        const GumboVector *children = nullptr;
        switch (g->type) {
        case GUMBO_NODE_DOCUMENT:
            n.kind = HtmlNode::Document;
            children = &g->v.document.children;
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &e = g->v.element;
            n.kind = HtmlNode::Element;
            n.tag = tagName(e);
            const bool copied = g->parse_flags & kCopiedFlags;
            n.moved = (g->parse_flags & kMovedFlags) || copied;
            // An end tag alone can create an element, as a stray "</p>" does. Its original tag
            // then starts with "</", and no start tag range may be taken from it.
            if (!copied && e.original_tag.length > 0 && e.original_tag.data[0] == '<'
                && e.original_tag.data[1] != '/') {
                n.start = offsetOf(base, e.original_tag.data);
                n.startTagEnd = n.start + int(e.original_tag.length);
            }
            // An implied end tag is reported as the tag that closed the
            // element (a parent's): only its own end tag counts.
            if (!copied && endTagNames(e.original_end_tag, n.tag)) {
                n.endTagStart = offsetOf(base, e.original_end_tag.data);
                n.end = n.endTagStart + int(e.original_end_tag.length);
            }
            for (unsigned i = 0; i < e.attributes.length; ++i) {
                const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
                HtmlAttribute attr;
                attr.name = QString::fromUtf8(a->name);
                attr.value = withControls(a->value, a->original_value.data, a->original_value.length);
                // Only attributes written inside this element's own start tag
                // have a place we can rewrite.
                const int nameAt = offsetOf(base, a->original_name.data);
                // An attribute can come from another tag: a second body start tag adds its
                // attributes to the first body. Such an attribute lies outside this range and
                // keeps -1, as do those of copied elements, whose start is -1.
                if (n.start >= 0 && nameAt > n.start && nameAt < n.startTagEnd) {
                    attr.start = nameAt;
                    attr.nameEnd = nameAt + int(a->original_name.length);
                    // The original value includes its quotes. In <a id="x"> at offset 0 the name
                    // is [3, 5) and the value [6, 9). An attribute written as id="" still has
                    // length 2 and so counts as having a value.
                    if (a->original_value.length > 0) {
                        attr.valueStart = offsetOf(base, a->original_value.data);
                        attr.end = attr.valueStart + int(a->original_value.length);
                    } else {
                        attr.valueStart = attr.end = attr.nameEnd;
                    }
                }
                n.attributes.append(attr);
            }
            children = &e.children;
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_COMMENT: {
            n.kind = g->type == GUMBO_NODE_COMMENT ? HtmlNode::Comment : HtmlNode::Text;
            n.text
                = withControls(g->v.text.text, g->v.text.original_text.data, g->v.text.original_text.length);
            n.moved = g->parse_flags & kMovedFlags;
            if (g->v.text.original_text.length > 0) {
                n.start = offsetOf(base, g->v.text.original_text.data);
                n.end = n.start + int(g->v.text.original_text.length);
            }
            break;
        }
        }
        if (children) {
            // The list gets its full size before pointers to its elements go on the stack; growing
            // it later would leave those pointers dangling.
            n.children.resize(children->length);
            // Pushed last to first, so that children are taken off the stack in document order.
            for (unsigned i = children->length; i-- > 0;)
                stack.push_back({static_cast<const GumboNode *>(children->data[i]), &n.children[i]});
        }
    }
    // Going backwards reaches every child before its parent. That makes the children's extents
    // ready to use, and it lets the join move them, because no later step follows their old
    // pointers.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        HtmlNode &n = **it;
        // An element gives its start tag here and its end tag on the next line; a text or comment
        // has no start tag end and gives its whole range. An implied element has neither, and its
        // extent comes from its children.
        widen(n, n.start, n.startTagEnd >= 0 ? n.startTagEnd : n.end);
        widen(n, n.endTagStart, n.end);
        n.settled = !n.moved;
        for (const HtmlNode &c : n.children) {
            widen(n, c.extentStart, c.extentEnd);
            n.settled = n.settled && c.settled;
        }
        // the children are done with: they may be joined now
        markFostered(n);
        joinTexts(n);
    }
    return top;
}

// The result depends on the order of the values, so the same children in another order give
// another digest.
quint64 mix(quint64 h, quint64 v)
{
    // 64-bit combine (boost-style, widened)
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 12) + (h >> 4));
}

// Two hashes with different fixed seeds are combined, which makes an accidental match less likely
// than with one. The fixed seeds make equal strings give equal numbers within a run, but Qt does
// not promise the same hash values across its versions, so digests should not be stored.
quint64 stringDigest(const QString &s)
{
    return quint64(qHash(s, 0x51ed27u)) * 0x100000001b3ULL ^ quint64(qHash(s, 0x2545f491u));
}

const QString kNbsp = QStringLiteral("&nbsp;");

// Where the doctype stands: after white space and comments (an XML
// declaration reads as one); [start, end) or start -1.
std::pair<int, int> findDoctype(const QByteArray &s)
{
    // Offsets count from the start of the array, so a byte order mark is stepped over but still
    // counted.
    int i = s.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            ++i;
        } else if (s.mid(i, 4) == "<!--") {
            // A comment or declaration that is never closed swallows the rest of the page, so
            // there is no doctype to find.
            const int e = int(s.indexOf("-->", i + 4));
            if (e < 0)
                return {-1, -1};
            i = e + 3;
        } else if (s.mid(i, 2) == "<?") {
            const int e = int(s.indexOf('>', i));
            if (e < 0)
                return {-1, -1};
            i = e + 1;
        } else if (s.mid(i, 9).toLower() == "<!doctype") {
            const int e = int(s.indexOf('>', i));
            return e < 0 ? std::pair{-1, -1} : std::pair{i, e + 1};
        } else {
            // Any other content before a doctype ends the search, since a doctype that comes later
            // has no effect on the page.
            return {-1, -1};
        }
    }
    return {-1, -1};
}

// Whether a doctype puts the page into quirks mode, by the HTML parsing
// rules (Gumbo's own check misses most public identifiers, and the page
// then parses differently from the browser's: a table inside a paragraph).
bool quirksDoctype(const QByteArray &doctype)
{
    // Cuts off the 9 bytes of "<!doctype" and the final '>': the 15 bytes of "<!DOCTYPE html>"
    // leave " html", trimmed to "html". The argument must be a whole doctype as findDoctype
    // delimits it.
    const QString d = QString::fromUtf8(doctype.mid(9, doctype.size() - 10)).trimmed();
    int i = 0;
    while (i < d.size() && !d[i].isSpace())
        ++i;
    const QString name = d.left(i).toLower();
    QString rest = d.mid(i).trimmed();
    QString publicId, systemId;
    bool hasPublic = false, hasSystem = false;
    // Takes one quoted identifier off the front of the rest and trims what follows, ready for the
    // next. Without an opening quote or a matching closing one it returns false and changes
    // neither string.
    const auto quoted = [](QString &from, QString &out) {
        if (from.isEmpty() || (from[0] != u'"' && from[0] != u'\''))
            return false;
        const int e = int(from.indexOf(from[0], 1));
        if (e < 0)
            return false;
        out = from.mid(1, e - 1);
        from = from.mid(e + 1).trimmed();
        return true;
    };
    if (rest.startsWith(QLatin1String("public"), Qt::CaseInsensitive)) {
        rest = rest.mid(6).trimmed();
        hasPublic = quoted(rest, publicId);
        hasSystem = quoted(rest, systemId);
    } else if (rest.startsWith(QLatin1String("system"), Qt::CaseInsensitive)) {
        rest = rest.mid(6).trimmed();
        hasSystem = quoted(rest, systemId);
    }
    if (name != u"html")
        return true;
    // Without a public identifier a single system identifier means quirks mode, so the plain
    // "<!DOCTYPE html>" does not.
    if (!hasPublic)
        return systemId.compare(QLatin1String("http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"),
                                Qt::CaseInsensitive)
               == 0;
    // The public identifier is compared in lower case, so every string in the tests and the list
    // below has to be written in lower case.
    const QString pub = publicId.toLower();
    if (pub == u"-//w3o//dtd w3 html strict 3.0//en//" || pub == u"-/w3c/dtd html 4.0 transitional/en"
        || pub == u"html")
        return true;
    static const char *const prefixes[] = {"+//silmaril//dtd html pro v0r11 19970101//",
                                           "-//as//dtd html 3.0 aswedit + extensions//",
                                           "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
                                           "-//ietf//dtd html 2.0",
                                           "-//ietf//dtd html 3",
                                           "-//ietf//dtd html level",
                                           "-//ietf//dtd html strict",
                                           "-//ietf//dtd html//",
                                           "-//metrius//dtd metrius presentational//",
                                           "-//microsoft//dtd internet explorer",
                                           "-//netscape comm. corp.//dtd html//",
                                           "-//netscape comm. corp.//dtd strict html//",
                                           "-//o'reilly and associates//dtd html",
                                           "-//sq//dtd html 2.0 hotmetal + extensions//",
                                           "-//softquad software//dtd hotmetal pro",
                                           "-//softquad//dtd hotmetal pro",
                                           "-//spyglass//dtd html 2.0 extended//",
                                           "-//sun microsystems corp.//dtd hotjava",
                                           "-//w3c//dtd html 3 1995-03-24//",
                                           "-//w3c//dtd html 3.2",
                                           "-//w3c//dtd html 4.0 frameset//",
                                           "-//w3c//dtd html 4.0 transitional//",
                                           "-//w3c//dtd html experimental",
                                           "-//w3c//dtd w3 html//",
                                           "-//w3o//dtd w3 html 3.0//",
                                           "-//webtechs//dtd mozilla html"};
    for (const char *p : prefixes)
        if (pub.startsWith(QLatin1String(p)))
            return true;
    // These two mean quirks mode only when the system identifier is missing; with one, the page is
    // not treated as quirks here.
    return !hasSystem
           && (pub.startsWith(QLatin1String("-//w3c//dtd html 4.01 frameset//"))
               || pub.startsWith(QLatin1String("-//w3c//dtd html 4.01 transitional//")));
}

} // namespace

HtmlNode parse(const QByteArray &utf8)
{
    QByteArray buffer = utf8;
    // A quirks-mode doctype is hidden from Gumbo as a comment of the same
    // length (a page without a doctype is in quirks mode there too), and
    // that comment is dropped from the tree again.
    const auto [dtStart, dtEnd] = findDoctype(buffer);
    const bool masked
        = dtStart >= 0 && dtEnd - dtStart >= 10 && quirksDoctype(buffer.mid(dtStart, dtEnd - dtStart));
    // The mask is 4 + (length - 7) + 3 bytes, exactly the doctype's length, so offsets into the
    // buffer are also offsets into the caller's bytes. The shortest doctype, 10 bytes, leaves 3
    // spaces.
    if (masked)
        buffer.replace(dtStart, dtEnd - dtStart, "<!--" + QByteArray(dtEnd - dtStart - 7, ' ') + "-->");
    GumboOutput *out
        = gumbo_parse_with_options(&kGumboDefaultOptions, buffer.constData(), size_t(buffer.size()));
    // The offsets are measured from this buffer, which must stay unchanged between the parse and
    // the end of the conversion.
    HtmlNode doc = convert(out->document, buffer.constData());
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    if (masked) {
        auto &kids = doc.children;
        // Found by its start offset, so the page's own comments stay. It goes before the digests
        // are computed, or it would count in the document's digest.
        kids.erase(std::remove_if(kids.begin(), kids.end(),
                                  [dtStart](const HtmlNode &n) {
                                      return n.kind == HtmlNode::Comment && n.start == dtStart;
                                  }),
                   kids.end());
    }
    computeDigests(doc);
    return doc;
}

QByteArray doctypeOf(const QByteArray &utf8)
{
    const auto [start, end] = findDoctype(utf8);
    return start < 0 ? QByteArray() : utf8.mid(start, end - start);
}

// Only the characters are joined: the first text keeps its ranges and its old digest, so
// computeDigests has to run afterwards if digests are used.
void normalizeTexts(HtmlNode &root)
{
    std::vector<HtmlNode *> stack{&root};
    while (!stack.empty()) {
        HtmlNode *n = stack.back();
        stack.pop_back();
        std::vector<HtmlNode> kids;
        kids.reserve(n->children.size());
        for (HtmlNode &c : n->children) {
            if (c.kind == HtmlNode::Text) {
                // Empty texts are dropped before the neighbour test, so "a", "" and "b" end up as
                // one "ab".
                if (c.text.isEmpty())
                    continue;
                if (!kids.empty() && kids.back().kind == HtmlNode::Text) {
                    kids.back().text += c.text;
                    continue;
                }
            }
            kids.push_back(std::move(c));
        }
        n->children = std::move(kids);
        // Pointers to the children are taken only once the new list is in place, because the
        // rebuild moves the nodes.
        for (HtmlNode &c : n->children)
            stack.push_back(&c);
    }
}

// Starts from the kind, so a text and a comment with the same characters differ. Tag and attribute
// names count in lower case, attribute values as they are. After one node changes, call this on it
// and then on each ancestor going up.
void updateDigest(HtmlNode &n)
{
    quint64 h = mix(0x84222325ULL, quint64(n.kind));
    if (n.kind == HtmlNode::Element) {
        h = mix(h, stringDigest(n.tag.toLower()));
        QList<quint64> attrs;
        for (const HtmlAttribute &a : n.attributes)
            attrs.append(mix(stringDigest(a.name.toLower()), stringDigest(a.value)));
        // Sorting the attributes' numbers makes their written order irrelevant.
        std::sort(attrs.begin(), attrs.end());
        for (quint64 a : attrs)
            h = mix(h, a);
    } else {
        h = mix(h, stringDigest(n.text));
    }
    for (const HtmlNode &c : n.children) {
        // a doctype is not part of what a page's source can change here
        if (!(n.kind == HtmlNode::Document && c.kind == HtmlNode::Doctype))
            h = mix(h, c.digest);
    }
    n.digest = h;
}

void computeDigests(HtmlNode &root)
{
    // Each node is visited twice: the first visit puts it back with the flag set, beneath its
    // children, so the second comes when their digests are done.
    std::vector<std::pair<HtmlNode *, bool>> stack{{&root, false}};
    while (!stack.empty()) {
        auto [n, childrenDone] = stack.back();
        stack.pop_back();
        if (!childrenDone) {
            stack.push_back({n, true});
            for (HtmlNode &c : n->children)
                stack.push_back({&c, false});
            continue;
        }
        updateDigest(*n);
    }
}

// textarea and title are not in the list, so their text is escaped like ordinary text.
bool isRawText(const QString &tag)
{
    static const QStringList raw
        = {QStringLiteral("style"),    QStringLiteral("script"),  QStringLiteral("xmp"),
           QStringLiteral("iframe"),   QStringLiteral("noembed"), QStringLiteral("noframes"),
           QStringLiteral("plaintext")};
    return raw.contains(tag, Qt::CaseInsensitive);
}

// Void elements are written without children or an end tag; the list includes old ones such as
// frame and keygen.
bool isVoid(const QString &tag)
{
    static const QStringList voids
        = {QStringLiteral("area"),    QStringLiteral("base"),  QStringLiteral("br"),
           QStringLiteral("col"),     QStringLiteral("embed"), QStringLiteral("hr"),
           QStringLiteral("img"),     QStringLiteral("input"), QStringLiteral("link"),
           QStringLiteral("meta"),    QStringLiteral("param"), QStringLiteral("source"),
           QStringLiteral("track"),   QStringLiteral("wbr"),   QStringLiteral("basefont"),
           QStringLiteral("bgsound"), QStringLiteral("frame"), QStringLiteral("keygen")};
    return voids.contains(tag, Qt::CaseInsensitive);
}

// Goes through the input once, so an ampersand it writes is not escaped again. Text that is
// already escaped is, though: "&amp;" becomes "&amp;amp;". Quotes need no escaping outside
// attributes.
QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case 0xA0:
            out += kNbsp;
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The value will stand between double quotes, so the double quote is escaped, while '<' and '>'
// stay as they are.
QString escapeAttribute(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case 0xA0:
            out += kNbsp;
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

// The parent's tag is handed down because a text node does not know whether it sits in a raw text
// element, where escaping would alter a script or style.
void serializeInto(const HtmlNode &n, const QString &parentTag, QString &out)
{
    switch (n.kind) {
    case HtmlNode::Document:
        for (size_t i = 0; i < n.children.size(); ++i) {
            if (i > 0)
                out += u'\n';
            serializeInto(n.children[i], QString(), out);
        }
        return;
    case HtmlNode::Doctype:
        out += n.text;
        return;
    case HtmlNode::Comment:
        out += QLatin1String("<!--") + n.text + QLatin1String("-->");
        return;
    case HtmlNode::Text:
        out += isRawText(parentTag) ? n.text : escapeText(n.text);
        return;
    case HtmlNode::Element:
        break;
    }
    out += u'<' + n.tag;
    for (const HtmlAttribute &a : n.attributes)
        out += u' ' + a.name + QLatin1String("=\"") + escapeAttribute(a.value) + u'"';
    out += u'>';
    if (isVoid(n.tag))
        return;
    for (const HtmlNode &c : n.children)
        serializeInto(c, n.tag, out);
    out += QLatin1String("</") + n.tag + u'>';
}

} // namespace

// To write a text node by itself, pass the tag of its parent; with the empty default it is
// escaped.
QString serialize(const HtmlNode &node, const QString &parentTag)
{
    QString out;
    serializeInto(node, parentTag, out);
    return out;
}

} // namespace xet::HtmlTree
