#pragma once
// Writes an edited page back into its own source: the source is copied as it
// is, and only the pieces the user changed (a text, an attribute, an added or
// removed element) are rewritten, so a one-word edit changes that word's
// bytes and nothing else. The two documents are matched node for node (the
// parser builds the browser's tree); where children were added or removed, a
// sequence alignment of each element's children finds them. The result is
// checked by parsing it again: it counts as mapped only when that gives
// exactly the edited document.
#include "platform/htmltree.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace xet {

struct SpliceTreeChange;

struct SpliceResult
{
    bool mapped = false; // `text` parses to exactly the edited document
    QString text;        // the source with the edits; empty when none could be made
    QString problem;     // why the page could not be mapped
    HtmlNode tree;       // `text` parsed, when it was
    // Else, when the changes were checked where they were made: how the
    // source's own tree becomes `text`'s (SourceSplice::advance).
    std::shared_ptr<const SpliceTreeChange> treeChange;
};

class SourceSplice
{
public:
    explicit SourceSplice(const QString &source = QString());
    // `tree` is what `source` parses to (from an earlier parse of it).
    SourceSplice(const QString &source, HtmlNode tree);

    const QString &source() const { return m_source; }
    const HtmlNode &tree() const { return m_tree; }

    // The source with the differences between its own document and `edited`
    // (a document read from the browser) written into it.
    SpliceResult splice(const HtmlNode &edited) const;
    // `text`, which a splice of `old` gave with `change`, with its tree made
    // from old's (used up here) instead of a parse; null when `change` is
    // not old's or the tree cannot be made so.
    static std::unique_ptr<SourceSplice> advance(std::unique_ptr<SourceSplice> old, const QString &text,
                                                 const SpliceTreeChange &change);

    // The first changed character of `after` against `before` and the
    // lengths of the unchanged head and tail.
    struct Difference
    {
        qsizetype head = 0;
        qsizetype tail = 0;
    };
    static Difference difference(const QByteArray &before, const QByteArray &after);

private:
    QString m_source;
    QByteArray m_utf8;
    HtmlNode m_tree;
    quint64 m_id; // told apart from every other splice of the run
};

} // namespace xet
