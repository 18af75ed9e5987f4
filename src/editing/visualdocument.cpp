#include "editing/visualdocument.h"

namespace xet {

void VisualDocument::clear()
{
    *this = VisualDocument();
}

void VisualDocument::setServerCopy(const QByteArray &bytes, const QString &text, const TextFormat &format)
{
    setServerCopy(bytes, text, format, nullptr);
}

void VisualDocument::setServerCopy(const QByteArray &bytes, const QString &text, const TextFormat &format,
                                   std::unique_ptr<SourceSplice> parsed)
{
    m_hasServer = true;
    m_serverBytes = bytes;
    m_serverText = text;
    m_format = format;
    // parsed when first needed: an opening does not wait for it
    m_source = std::move(parsed);
    m_sourceIsServer = true;
    m_shownKnown = false;
    m_sourceMatches = false;
}

void VisualDocument::setSource(const QString &text)
{
    m_source = std::make_unique<SourceSplice>(text);
    m_sourceIsServer = m_hasServer && text == m_serverText;
    m_shownKnown = false;
    m_sourceMatches = false;
}

const SourceSplice &VisualDocument::source_() const
{
    if (!m_source)
        m_source = std::make_unique<SourceSplice>(m_serverText);
    return *m_source;
}

void VisualDocument::prepare() const
{
    if (m_hasServer || m_source)
        source_();
}

const QString &VisualDocument::sourceText() const
{
    static const QString none;
    return m_source || m_hasServer ? source_().source() : none;
}

void VisualDocument::setShown(const HtmlNode &tree)
{
    m_shownKnown = true;
    m_shownDigest = tree.digest;
    m_sourceMatches = (m_source || m_hasServer) && source_().tree().digest == tree.digest;
}

QByteArray VisualDocument::encode(const QString &text) const
{
    return encodeServerFile(text, m_format, true).bytes;
}

VisualDocument::Save VisualDocument::save(const HtmlNode &edited) const
{
    Save s;
    s.digest = edited.digest;
    if (!m_source && !m_hasServer) {
        s.problem = QStringLiteral("no source of the page");
        s.text = HtmlTree::serialize(edited);
    } else if (m_shownKnown && edited.digest == m_shownDigest) {
        // unchanged since it was shown: the source itself, whatever the
        // browser made of it
        s.kind = m_sourceIsServer ? Save::Same : Save::Spliced;
        s.text = source_().source();
        s.checked = m_sourceMatches;
    } else {
        SpliceResult r = source_().splice(edited);
        if (r.mapped && m_sourceMatches) {
            s.kind = Save::Spliced;
            s.text = r.text;
            s.checked = true;
            if (r.tree.kind == HtmlNode::Document)
                s.tree = std::make_shared<const HtmlNode>(std::move(r.tree));
            s.treeChange = std::move(r.treeChange);
        } else {
            s.problem
                = !m_sourceMatches ? QStringLiteral("the page as shown differs from its source") : r.problem;
            // the nearest to the source that still gives the edited page
            s.text = r.mapped ? r.text : HtmlTree::serialize(edited);
        }
    }
    s.bytes = s.kind == Save::Same ? m_serverBytes : encode(s.text);
    return s;
}

void VisualDocument::saved(const Save &save)
{
    const QString text = save.kind == Save::Same ? m_serverText : save.text;
    const QByteArray bytes = save.bytes;
    const TextFormat format = m_format;
    std::unique_ptr<SourceSplice> source;
    if (save.kind == Save::Same)
        source = std::move(m_source); // the same text: its tree stays
    else if (save.tree)
        source = std::make_unique<SourceSplice>(text, *save.tree);
    else if (save.treeChange)
        source = SourceSplice::advance(std::move(m_source), text, *save.treeChange);
    // an unedited page goes up as it is, which says nothing about whether
    // its source gives what the browser shows
    const bool checked = save.checked;
    if (source) {
        setServerCopy(bytes, text, format, std::move(source));
    } else {
        // parsed when it is next needed, not while the user waits for the save
        m_hasServer = true;
        m_serverBytes = bytes;
        m_serverText = text;
        m_source.reset();
        m_sourceIsServer = true;
    }
    m_shownKnown = true;
    m_shownDigest = save.digest;
    // a checked save gives exactly the page shown
    m_sourceMatches = checked || source_().tree().digest == save.digest;
}

} // namespace xet
