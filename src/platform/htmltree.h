#pragma once
// An HTML document as a tree of elements, texts and comments: either parsed
// from a page's source (with Gumbo, which builds the same tree a browser
// builds and tells where each piece came from in the source) or read from
// the browser's live document. Source ranges are byte offsets into the
// UTF-8 form of the parsed text; -1 where the parser implied a piece.
#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace xet {

struct HtmlAttribute
{
    QString name;
    QString value;
    // From the name's first byte to the end of the value (its closing quote
    // included); valueStart == end when the attribute has no value.
    int start = -1;
    int nameEnd = -1;
    int valueStart = -1;
    int end = -1;
};

struct HtmlNode
{
    enum Kind : quint8 { Document, Element, Text, Comment, Doctype };

    Kind kind = Element;
    QString tag; // the element's local name as the parser spells it
    QList<HtmlAttribute> attributes;
    QString text; // a text's characters, a comment's data, a doctype as written
    std::vector<HtmlNode> children;

    // Element: the start tag [start, startTagEnd), the end tag
    // [endTagStart, end); text and comment: [start, end).
    int start = -1;
    int startTagEnd = -1;
    int endTagStart = -1;
    int end = -1;
    // Everything the node and its descendants came from, [extentStart, extentEnd).
    int extentStart = -1;
    int extentEnd = -1;
    // The parser put it away from where its source stands (foster parenting,
    // misnested formatting tags): its range says nothing about its place.
    bool moved = false;
    // Neither it nor anything below it was moved or copied by the parser.
    bool settled = true;
    // Put before the table whose source holds it (text or an element that
    // a table cannot hold): its range is its own, its place is the table's.
    bool fostered = false;
    // A text made of pieces of the source that stand apart (text moved out
    // of a table joins the text before the table): each piece's range and
    // how many characters of `text` it gives. Empty when [start, end) holds
    // it all; otherwise [start, end) is the first piece.
    struct Piece
    {
        int start;
        int end;
        int length;
        bool fostered;
    };
    std::vector<Piece> pieces;

    // Same kind, tag, attributes (in any order), text and children, as one number.
    quint64 digest = 0;
};

namespace HtmlTree {

// Parses `utf8` as a browser parses a page (scripts off); ranges point into it.
HtmlNode parse(const QByteArray &utf8);

// The page's doctype as written; empty when it has none.
QByteArray doctypeOf(const QByteArray &utf8);

// Neighbouring texts made one and empty texts dropped, as a parse of the
// document's source gives them (an edited live document can hold either).
void normalizeTexts(HtmlNode &node);

// Fills in `digest` of the node and everything below it.
void computeDigests(HtmlNode &node);
// The node's own digest from its children's (theirs are up to date).
void updateDigest(HtmlNode &node);

// Raw text elements: their text is written as it is, never escaped.
bool isRawText(const QString &tag);
bool isVoid(const QString &tag);

// What a browser writes for the node (outerHTML; a document: doctype,
// comments and root element one after the other).
QString serialize(const HtmlNode &node, const QString &parentTag = QString());
QString escapeText(const QString &text);
QString escapeAttribute(const QString &value);

} // namespace HtmlTree
} // namespace xet
