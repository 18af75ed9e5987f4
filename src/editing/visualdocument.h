#pragma once
// The visual view's document as the server has it: the downloaded bytes,
// their decoding, and the source the next save writes the page's edits into.
// A save with no edit gives back the same bytes; an edit changes only what
// it changed; a page whose source cannot be matched to what the browser
// shows is never rewritten without the user seeing what would change.
#include "editing/sourcesplice.h"
#include "platform/htmltree.h"
#include "platform/textcodec.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace xet {

class VisualDocument
{
public:
    struct Save
    {
        enum Kind {
            Same,     // nothing changed: the server's bytes
            Spliced,  // the source with the edits written in
            Unmapped, // a rewrite the user must look at first
        } kind
            = Unmapped;
        QString text;
        QByteArray bytes;
        QString problem;
        bool checked = false;                               // `text` is known to give the document saved
        quint64 digest = 0;                                 // of the document the save was made from
        std::shared_ptr<const HtmlNode> tree;               // `text` parsed, when that was done on the way
        std::shared_ptr<const SpliceTreeChange> treeChange; // else how the source's tree becomes text's
    };

    void clear();
    // The file as downloaded; it becomes the source to save into.
    void setServerCopy(const QByteArray &bytes, const QString &text, const TextFormat &format);
    bool hasServerCopy() const { return m_hasServer; }
    const QByteArray &serverBytes() const { return m_serverBytes; }
    const QString &serverText() const { return m_serverText; }
    const TextFormat &format() const { return m_format; }

    // Makes `text` the source the next save writes into (a restored
    // version); the server's copy stays what the save is compared with.
    void setSource(const QString &text);
    const QString &sourceText() const;
    // What the browser built from the source, right after it showed it.
    void setShown(const HtmlNode &tree);
    // The source gives exactly the document the browser shows.
    bool sourceMatchesShown() const { return m_sourceMatches; }

    // What a save of `edited` (the browser's document now) writes.
    Save save(const HtmlNode &edited) const;
    // The bytes of a text in the page's own charset (what it cannot carry as
    // numeric character references), line ends as they are.
    QByteArray encode(const QString &text) const;
    // Parses the source now if that is still to be done (the next save
    // would otherwise).
    void prepare() const;
    // A save went through: the server now has it.
    void saved(const Save &save);

private:
    void setServerCopy(const QByteArray &bytes, const QString &text, const TextFormat &format,
                       std::unique_ptr<SourceSplice> parsed);

    bool m_hasServer = false;
    QByteArray m_serverBytes;
    QString m_serverText;
    TextFormat m_format;
    // the source parsed, made on first use
    const SourceSplice &source_() const;
    mutable std::unique_ptr<SourceSplice> m_source;
    bool m_sourceIsServer = false;
    bool m_shownKnown = false;
    quint64 m_shownDigest = 0;
    bool m_sourceMatches = false;
};

} // namespace xet
