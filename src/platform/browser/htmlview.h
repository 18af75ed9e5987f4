#pragma once
// An embedded HTML view: a loaded page that can be switched into editing
// mode, queried and changed. Queries are synchronous for the caller (they
// wait in a local event loop, bounded); on a time-out or without a page they
// answer an empty or failed result. Windows and tests use it through this
// interface; the WebEngine implementation lives in the GUI library.
#include "platform/htmltree.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace xet {

class HtmlView : public QObject
{
    Q_OBJECT
public:
    enum class Command { Undo, Redo, Cut, Copy, Paste };

    // One attribute as the element holds it: the whole name, the value as
    // it is (entities already resolved; a bare attribute has an empty value).
    struct Attribute
    {
        QString name;
        QString value;
        bool operator==(const Attribute &) const = default;
    };

    struct Element
    {
        bool found = false;
        QString tagName; // upper case for HTML elements ("IMG")
        QString outerHtml;
        QList<Attribute> attributes; // in the element's order
    };

    // The text nodes of the body in document order (not those of scripts and
    // style sheets), each with the number of its block, so that a search can
    // tell where a line of the page ends.
    struct TextNodes
    {
        QStringList texts;
        QList<int> blocks;
        int caretNode = -1; // the node where the selection starts; -1: none
        int caretOffset = 0;
        int selectionEndNode = -1;
        int selectionEndOffset = 0;
    };
    // A change of one text node: `length` characters from `start` become `text`.
    struct TextEdit
    {
        int node = 0;
        int start = 0;
        int length = 0;
        QString text;
        QString was; // what the range held when read: a page that changed it meanwhile gets no edit
        bool continued = false; // the same match as the edit before, in the next node
    };

    struct Selection
    {
        QString type;            // "None", "Text" or "Control" (one element selected)
        QString htmlText;        // HTML of the selected part; empty for a caret
        QString parentOuterHtml; // outer HTML of the element holding the selection
    };

    using QObject::QObject;
    ~HtmlView() override = default;

    // Loads `address` fresh from the server: no cache is read or written and
    // no history entry stays behind.
    virtual void navigate(const QString &address) = 0;
    virtual void refresh() = 0;
    virtual void stop() = 0;
    virtual bool busy() const = 0;
    // Address of the shown page; empty when none. While that is the page
    // last navigated to, the address exactly as it was given.
    virtual QString locationAddress() const = 0;
    virtual bool hasDocument() const = 0;

    virtual void controlCommand(Command command) = 0;
    // Keys go to the page.
    virtual void focusPage() = 0;

    // "On" or "Off" ("Off" also without a page).
    virtual QString designMode() = 0;
    virtual bool setDesignMode(bool on) = 0;
    virtual bool queryCommandEnabled(const QString &command) = 0;
    virtual bool execCommand(const QString &command, bool showUi = false, const QString &value = QString())
        = 0;

    // What a save of the document writes: doctype and root element, with the
    // user's edits. Empty without a page.
    virtual QString pageSource() = 0;
    // The whole document as a tree (doctype, comments, elements with their
    // attributes in order, texts) as it is now; null without a page. Kept
    // between calls: only what changed since is read again.
    virtual std::shared_ptr<const HtmlNode> sharedDocumentTree() = 0;
    // The same, as a copy of its own.
    std::optional<HtmlNode> documentTree()
    {
        const std::shared_ptr<const HtmlNode> tree = sharedDocumentTree();
        return tree ? std::optional<HtmlNode>(*tree) : std::nullopt;
    }
    // Why the shown page did not load (the engine's or the server's own
    // words); empty when it loaded.
    virtual QString loadError() const = 0;
    // True when the last query gave up waiting for the page (a script of
    // the page keeps it busy), not because there was no page.
    virtual bool queryTimedOut() const { return false; }
    // The root element's text; empty without a page or a body.
    virtual QString pageText() = 0;
    // Addresses of the pictures and links, in document order.
    virtual QStringList pictures() = 0;
    virtual QStringList links() = 0;

    // The element at a point of the view (widget coordinates). The element
    // found is remembered: elementOuterHtml/setElementOuterHtml act on it
    // until the next elementAt or a new page, whatever happens in between.
    virtual Element elementAt(const QPoint &point) = 0;
    virtual Element rememberedElement() = 0;
    virtual bool setElementOuterHtml(const QString &html) = 0;
    // Sets and removes attributes of the remembered element and touches
    // nothing else of it; false when it is gone.
    virtual bool changeElementAttributes(const QList<Attribute> &set, const QStringList &remove) = 0;
    // For mouse moves: does not wait and does not touch the remembered
    // element. `receiver` (when given) going away drops the answer.
    virtual void lookupElementAt(const QPoint &point, QObject *receiver,
                                 std::function<void(const Element &)> done)
        = 0;

    virtual Selection selection() = 0;
    // Replaces the selection (or inserts at the caret) with `html` as given.
    virtual bool pasteHtml(const QString &html) = 0;

    virtual QString bodyInnerHtml() = 0;
    virtual TextNodes textNodes() = 0;
    // Applies `edits` (ascending, not overlapping within a node) to the nodes
    // textNodes() answered; `expected` is that answer's node count, so a page
    // changed in between is not edited at random places. With `select` the
    // last edit's new text is selected. `undoable`: each match is an edit of
    // the engine's own, which its undo takes back (the whole set in one step).
    virtual bool editTextNodes(const QList<TextEdit> &edits, int expected, bool select, bool undoable = true)
        = 0;
    // How many steps the engine's undo keeps.
    static constexpr int UndoDepth = 1000;
    virtual bool setBodyInnerHtml(const QString &html) = 0;
    // Replaces the whole document (root element and the comments beside it)
    // with what `html` parses to; the page stays editable as it was.
    virtual bool setDocumentSource(const QString &html) = 0;

    // Shows the find bar over the page.
    virtual void showFind() = 0;
    // The document's character set as the page reports it ("windows-1250").
    virtual QString characterSet() = 0;
    // The charset of a page that declares none (from the next load on).
    virtual void setFallbackCharset(const QByteArray &charset) { Q_UNUSED(charset); }

    // Forgets visited links and history; nothing cached is used again.
    virtual void clearCache() = 0;

signals:
    void downloadBegin();
    void progressChanged(int progress, int maximum);
    void downloadComplete();
    // After a page has loaded, with its success.
    void documentComplete(const QString &address, bool ok);
    void statusTextChanged(const QString &text);
};

} // namespace xet
