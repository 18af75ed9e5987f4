// The source a save writes comes with its tree, made from the old tree and
// the changed elements alone; the next save splices against it, so it must
// be exactly what parsing the new source gives: every offset, flag and
// digest.
#include "editing/sourcesplice.h"
#include "platform/htmltree.h"

#include <QTest>

using namespace xet;

namespace {

// The first difference between two trees, as a path and what differs; empty when none.
QString difference(const HtmlNode &a, const HtmlNode &b, const QString &at = QStringLiteral("/"))
{
    const auto num = [](int v) { return QString::number(v); };
    // Kind, tag and text are compared before the offsets, so a tree that went wrong is reported by
    // what stands at that place and not just by a number. Each text is cut to 20 characters to
    // keep the message short.
    if (a.kind != b.kind || a.tag != b.tag || a.text != b.text)
        return at
               + QStringLiteral(": node <%1|%2> vs <%3|%4>")
                     .arg(a.tag, a.text.left(20), b.tag, b.text.left(20));
    // The index in the message is the place in these arrays: 0 is start, 1 startTagEnd, 2
    // endTagStart, 3 end, 4 extentStart and 5 extentEnd. Both arrays must keep the same order.
    const int ao[] = {a.start, a.startTagEnd, a.endTagStart, a.end, a.extentStart, a.extentEnd};
    const int bo[] = {b.start, b.startTagEnd, b.endTagStart, b.end, b.extentStart, b.extentEnd};
    for (int i = 0; i < 6; ++i)
        if (ao[i] != bo[i])
            return at + a.tag
                   + QStringLiteral(": offset %1 is %2, parsed %3").arg(i).arg(num(ao[i]), num(bo[i]));
    if (a.moved != b.moved || a.settled != b.settled || a.digest != b.digest)
        return at + a.tag + QStringLiteral(": flags or digest");
    // Equal counts are what lets the loop below index b by the positions of a.
    if (a.attributes.size() != b.attributes.size())
        return at + a.tag + QStringLiteral(": attribute count");
    for (qsizetype i = 0; i < a.attributes.size(); ++i) {
        const HtmlAttribute &x = a.attributes[i], &y = b.attributes[i];
        if (x.name != y.name || x.value != y.value || x.start != y.start || x.nameEnd != y.nameEnd
            || x.valueStart != y.valueStart || x.end != y.end)
            return at + a.tag + QStringLiteral(": attribute ") + x.name;
    }
    if (a.children.size() != b.children.size())
        return at + a.tag + QStringLiteral(": child count");
    for (size_t i = 0; i < a.children.size(); ++i) {
        // The path grows by the tag and the child's index: the third child of a body node adds
        // "body/2/" to the path so far. A node's own fields are compared before its children, so
        // what comes back is the first difference in document order.
        const QString d = difference(a.children[i], b.children[i], at + a.tag + u'/' + num(int(i)) + u'/');
        if (!d.isEmpty())
            return d;
    }
    return QString();
}

} // namespace

// Two rules are held here: the tree that follows a splice equals a full parse of the written text,
// and a tree change fits only the splice object that made it. No browser takes part; the edited
// document is made by text replacement and HtmlTree::parse.
class TstSpliceTree : public QObject
{
    Q_OBJECT
private slots:
    void theWrittenSourceComesWithItsOwnTree_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("edited"); // what the browser holds after the edit

        // Offsets have to hold across CRLF line ends, accented letters, an entity, both quote
        // styles, an unquoted attribute and li elements that have no end tag.
        const QString page
            = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>T</title></head>\r\n"
              "<body class=\"b\">\r\n<p id=\"p1\">Árvíztűrő &amp; tükör</p>\r\n"
              "<p id=\"p2\" title='x'>két <a href=\"a.html\">link</a> szó</p>\r\n"
              "<ul><li>egy<li>kettő <b>három</b></ul>\r\n"
              "<div><div><p>mély &mdash; szöveg</p></div></div>\r\n"
              "<p id=\"last\" lang=hu>vége</p>\r\n</body></html>\r\n";
        QTest::newRow("one word, longer") << page << QString(page).replace("tükör", "tükörfúrógép");
        // The word shrinks from 9 characters to 1, so everything after it in the page moves 8
        // characters towards the start.
        QTest::newRow("one word, shorter, before everything else")
            << page << QString(page).replace("Árvíztűrő", "Á");
        // The first change takes away 8 characters and the second adds 10, so elements between the
        // two shift by -8 and those after both by +2.
        QTest::newRow("two paragraphs, lengths change both ways")
            << page << QString(page).replace("Árvíztűrő", "Ő").replace("vége", "a lap vége itt");
        QTest::newRow("bold on a word") << page << QString(page).replace("két", "<b>két</b>");
        QTest::newRow("attribute of a later element")
            << page << QString(page).replace("title='x'", "title='hosszabb'");
        QTest::newRow("list item with an implied end tag")
            << page << QString(page).replace("<li>egy", "<li>egy és még egy");
        QTest::newRow("deep paragraph, reference kept")
            << page << QString(page).replace("mély", "nagyon mély");
        QTest::newRow("picture put into the last paragraph")
            << page << QString(page).replace("vége", "vé<img src=\"k.png\" alt=\"\">ge");
        QTest::newRow("link text and a paragraph far apart")
            << page << QString(page).replace(">link<", ">hivatkozás<").replace("vége", "v");
        // No doctype, and P, TR and TD are left open: where these elements end is decided by the
        // parser, not by a tag in the text.
        const QString implied = "<HTML><BODY>\n<P>One &mdash; two\n<P>Three\n<TABLE><TR><TD>a<TD>b</TABLE>\n"
                                "<P>Four</BODY></HTML>\n";
        QTest::newRow("implied tags around the change")
            << implied << QString(implied).replace("Three", "Three and more");
        QTest::newRow("table cell") << implied << QString(implied).replace("<TD>a<TD>", "<TD>aaaa<TD>");
    }

    void theWrittenSourceComesWithItsOwnTree()
    {
        QFETCH(QString, source);
        QFETCH(QString, edited);
        // The splice lives on the heap because advance takes it over to build the next one.
        auto splice = std::make_unique<SourceSplice>(source);
        const SpliceResult r = splice->splice(HtmlTree::parse(edited.toUtf8()));
        QVERIFY2(r.mapped, qPrintable(r.problem));
        // checked where it was made, or else by a parse of the whole text
        std::unique_ptr<SourceSplice> next;
        // With a tree change, the old splice and the change together give the next one. Without
        // it, r.tree already holds the whole tree and starts a new splice with the written text.
        if (r.treeChange) {
            next = SourceSplice::advance(std::move(splice), r.text, *r.treeChange);
        } else {
            QCOMPARE(r.tree.kind, HtmlNode::Document);
            next = std::make_unique<SourceSplice>(r.text, r.tree);
        }
        QVERIFY(next);
        const HtmlNode parsed = HtmlTree::parse(r.text.toUtf8());
        const QString d = difference(next->tree(), parsed);
        QVERIFY2(d.isEmpty(), qPrintable(d));

        // and the next save, spliced against it, is right too
        const QString again = QString(edited).replace("</body>", "<p>új</p></body>");
        // The replacement is case-sensitive, so in the two rows with upper-case tags "</body>" is
        // not found and the second splice gets the same document as the first. In the other rows
        // it must put a new paragraph in at the end of the body.
        const SpliceResult r2 = next->splice(HtmlTree::parse(again.toUtf8()));
        QVERIFY2(r2.mapped, qPrintable(r2.problem));
        // Digests are compared, not texts: the written source may differ from the edited text in
        // its characters but must parse to the same document.
        QCOMPARE(HtmlTree::parse(r2.text.toUtf8()).digest, HtmlTree::parse(again.toUtf8()).digest);
    }

    // Both splices hold the same text, so the refusal cannot come from comparing sources; the
    // change is bound to the object it came from.
    void aChangeBelongsToTheSourceItWasMadeFrom()
    {
        const QString page = "<p>egy</p><p>kettő</p>";
        auto one = std::make_unique<SourceSplice>(page);
        auto other = std::make_unique<SourceSplice>(page);
        const SpliceResult r = one->splice(HtmlTree::parse("<p>egy</p><p>három</p>"));
        QVERIFY(r.mapped && r.treeChange);
        // The wrong splice is tried first, which also shows that a refused advance leaves the
        // change usable for the right one.
        QVERIFY(!SourceSplice::advance(std::move(other), r.text, *r.treeChange));
        QVERIFY(SourceSplice::advance(std::move(one), r.text, *r.treeChange));
    }
};

QTEST_APPLESS_MAIN(TstSpliceTree)
#include "tst_splicetree.moc"
