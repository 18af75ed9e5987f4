// Every HTML page of the installed documentation (nobody here wrote them),
// through the splice without a browser: the references of each text read
// as the parser reads them, and a word replaced in a text (one after a
// reference where there is one, text moved out of a table where there is
// some) changes only that word, and undoing it gives the page back. Slow:
// runs only with XET_DOC_PAGES set (XET_DOC_PAGES=/usr/share/doc).
#include "editing/sourcesplice.h"
#include "platform/htmlreferences.h"
#include "platform/htmltree.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>

using namespace xet;

namespace {

// The path is kept beside the pointer because edits are made in a copy of the tree: the pointer
// still leads to the original node, while the indexes find the same text in the copy.
struct Spot
{
    std::vector<int> path; // child indexes from the document down
    // Points into the tree that was walked, so that tree must outlive the spot and stay unchanged.
    const HtmlNode *node;
};

// Walks depth first with one shared path: an index is pushed before a child and popped after it,
// so the path comes back as it was given, and each spot takes its own copy. Once skip is set it
// holds for everything below that element.
void collect(const HtmlNode &n, std::vector<int> &path, bool skip, std::vector<Spot> &out)
{
    for (size_t i = 0; i < n.children.size(); ++i) {
        const HtmlNode &c = n.children[i];
        path.push_back(int(i));
        const bool inside = skip
                            || (c.kind == HtmlNode::Element
                                && (HtmlTree::isRawText(c.tag) || c.tag == u"svg" || c.tag == u"math"
                                    || c.tag == u"template" || c.tag == u"title" || c.tag == u"textarea"
                                    || c.tag == u"head"));
        // A text with a negative start has no place in the source and is left out, because start
        // is used further on as an offset into the bytes.
        if (c.kind == HtmlNode::Text && !skip && c.start >= 0)
            out.push_back({path, &c});
        collect(c, path, inside, out);
        path.pop_back();
    }
}

// Does no bounds checking: the document must have the same shape as the tree the path was taken
// from. An empty path returns the document itself.
HtmlNode *at(HtmlNode &doc, const std::vector<int> &path)
{
    HtmlNode *n = &doc;
    for (int i : path)
        n = &n->children[size_t(i)];
    return n;
}

} // namespace

class TstDocPages : public QObject
{
    Q_OBJECT
private slots:
    void everyPage()
    {
        const QString root = qEnvironmentVariable("XET_DOC_PAGES");
        if (root.isEmpty())
            QSKIP("set XET_DOC_PAGES to a folder of HTML pages");
        QDirIterator it(root, {"*.html", "*.htm"}, QDir::Files, QDirIterator::Subdirectories);
        int pages = 0, mapped = 0, edits = 0, exact = 0, semicolon = 0, undone = 0, fostered = 0,
            afterRef = 0;
        int texts = 0, readAlike = 0;
        QStringList problems;
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            QStringDecoder utf8(QStringDecoder::Utf8);
            QString source = utf8.decode(bytes);
            // Latin-1 gives every byte a character, so this second decoding cannot fail and no
            // page is dropped for its encoding.
            if (utf8.hasError())
                source = QString::fromLatin1(bytes);
            ++pages;
            const SourceSplice splice(source);
            const HtmlNode &tree = splice.tree();
            // Node offsets are applied to this UTF-8 form and not to the bytes of the file. For a
            // page read as Latin-1 the two differ: an accented letter is one byte in the file and
            // two here.
            const QByteArray src = source.toUtf8();
            std::vector<Spot> spots;
            std::vector<int> p;
            collect(tree, p, false, spots);
            // the reader against the parser, on every plain text of the page
            for (const Spot &s : spots) {
                // A text made of several pieces has no single stretch of source that could be
                // decoded and compared with it.
                if (!s.node->pieces.empty())
                    continue;
                const QString slice = QString::fromUtf8(src.mid(s.node->start, s.node->end - s.node->start));
                // The decoder is asked about references only, so a slice with a tag opener or a
                // null character, which the parser handles by rules of its own, is no fair
                // comparison.
                if (slice.contains(u'<') || slice.contains(QChar(0)))
                    continue;
                ++texts;
                if (HtmlReferences::decode(slice, false) == s.node->text)
                    ++readAlike;
                else
                    problems << path + ": text read differently: " + slice.left(60);
            }
            // the texts to edit: some after a reference, some moved out of a table, some spread over the page
            std::vector<const Spot *> chosen;
            for (const Spot &s : spots) {
                const QByteArray slice = src.mid(s.node->start, s.node->end - s.node->start);
                // At most five of these are taken. The fostered count also includes texts in
                // pieces that were not moved out of a table.
                if ((s.node->fostered || !s.node->pieces.empty()) && chosen.size() < 5) {
                    chosen.push_back(&s);
                    ++fostered;
                }
            }
            int refs = 0;
            for (const Spot &s : spots) {
                const QByteArray slice = src.mid(s.node->start, s.node->end - s.node->start);
                // The counter goes up only for texts with an ampersand, as the left side is tested
                // first, so this takes the first ten of those and not the first ten texts.
                if (slice.contains('&') && refs++ < 10)
                    chosen.push_back(&s);
            }
            // Steps by a tenth of the texts to spread the choice over the page: 95 texts give a
            // step of 9 and the picks 0, 9 and so on up to 90. Without the minimum of 1, a page
            // with fewer than ten texts would have a step of 0 and the loop would not end.
            for (size_t k = 0; k < spots.size() && k < 10 * 97; k += std::max<size_t>(1, spots.size() / 10))
                chosen.push_back(&spots[k]);
            bool pageMapped = true;
            for (const Spot *s : chosen) {
                const HtmlNode &t = *s->node;
                // a word that stands in the source as in the text, the last one after a reference if any
                const QString slice = QString::fromUtf8(src.mid(t.start, t.end - t.start));
                QRegularExpressionMatch m;
                qsizetype from = slice.indexOf(u'&');
                // Moves past the first reference, so its own letters are not picked as the word.
                // An ampersand that starts no reference still counts as one character.
                if (from >= 0)
                    from += std::max(1, HtmlReferences::read(slice, from, false).length);
                m = word.match(slice, from < 0 ? 0 : from);
                if (!m.hasMatch())
                    m = word.match(slice);
                if (!m.hasMatch())
                    continue;
                const QString w = m.captured();
                // The word must occur equally often in source and decoded text, or its position in
                // one says nothing about the other. This also drops a match inside a reference,
                // such as nbsp, that the decoded text does not contain.
                if (slice.count(w) != t.text.count(w) || t.text.count(w) == 0)
                    continue;
                // Carries the occurrence over from source to text. In "cat & cat" the match is at
                // 6 with one cat before it, so nth is 1 and the loop below searches twice, finding
                // 0 and then 6.
                const qsizetype nth = slice.left(m.capturedStart()).count(w);
                qsizetype textAt = -1;
                for (qsizetype i = 0; i <= nth; ++i)
                    textAt = t.text.indexOf(w, textAt + 1);
                if (from >= 0 && m.capturedStart() == from)
                    ++afterRef;
                // Each edit starts from a fresh copy, so earlier replacements do not pile up and
                // the original tree stays usable for the undo.
                HtmlNode edited = tree;
                at(edited, s->path)->text.replace(textAt, w.size(), QStringLiteral("QQ"));
                // The text was changed directly in the node, so the digests are brought up to date
                // before the tree goes to the splice.
                HtmlTree::computeDigests(edited);
                ++edits;
                const SpliceResult r = splice.splice(edited);
                if (!r.mapped) {
                    pageMapped = false;
                    problems << path + ": not mapped (" + r.problem + "): " + w;
                    continue;
                }
                // The match position counts UTF-16 units while node offsets count bytes, so the
                // part before the word is measured in UTF-8. In "é cat" the word is at unit 2 but
                // at byte 3.
                const int byteAt = t.start + int(QStringView(slice).left(m.capturedStart()).toUtf8().size());
                const QByteArray want = src.left(byteAt) + "QQ" + src.mid(byteAt + w.toUtf8().size());
                const QByteArray got = r.text.toUtf8();
                if (got == want) {
                    // One extra byte is accepted only if everything before this text and
                    // everything after the word is untouched. That is the case of a reference
                    // written without its semicolon, which could otherwise run together with the
                    // new letters.
                    ++exact;
                } else if (got.size() == want.size() + 1 && got.startsWith(src.left(t.start))
                           && got.endsWith(src.mid(byteAt + w.toUtf8().size()))) {
                    ++semicolon; // a reference before the word got its ';'
                } else {
                    pageMapped = false;
                    const SourceSplice::Difference d = SourceSplice::difference(want, got);
                    problems << path + ": more than the word changed at " + QString::number(d.head) + ": "
                                    + QString::fromUtf8(got.mid(d.head, 80));
                    continue;
                }
                // The undo starts from the edited source, parsed afresh, and gets the original
                // tree. It must restore the source exactly, even where a semicolon was added.
                const SpliceResult back = SourceSplice(r.text).splice(tree);
                if (back.mapped && back.text == source)
                    ++undone;
                else
                    problems << path + ": undo gives another text (" + back.problem + ")";
            }
            // Reflects the edits only: a text read differently or a failed undo is listed as a
            // problem but does not lower this count.
            if (pageMapped)
                ++mapped;
        }
        qInfo().noquote() << QStringLiteral(
                                 "doc_pages=%1 pages_mapped=%2 edits=%3 exact=%4 semicolon_added=%5 "
                                 "undone_identical=%6 fostered_texts=%7 texts_read=%8/%9 "
                                 "words_right_after_a_reference=%10")
                                 .arg(pages)
                                 .arg(mapped)
                                 .arg(edits)
                                 .arg(exact)
                                 .arg(semicolon)
                                 .arg(undone)
                                 .arg(fostered)
                                 .arg(readAlike)
                                 .arg(texts)
                                 .arg(afterRef);
        // Prints no more than 200 problems to keep the log readable; the verdict below still rests
        // on the whole list.
        for (const QString &problem : problems.mid(0, 200))
            qInfo().noquote() << problem;
        QVERIFY2(problems.isEmpty(), qPrintable(QString::number(problems.size()) + " problems"));
    }
};

QTEST_GUILESS_MAIN(TstDocPages)
#include "tst_docpages.moc"
