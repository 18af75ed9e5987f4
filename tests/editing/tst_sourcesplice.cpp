// The edited page written back into its own source: only what changed is
// rewritten. The edited document is what a browser builds from the edited
// text, so it is read here with the same parser.
#include "editing/sourcesplice.h"
#include "platform/htmltree.h"

#include <QTest>

using namespace xet;

class TstSourceSplice : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheChangeIsWritten_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("edited"); // the document the browser holds after the edit
        QTest::addColumn<QString>("expected");

        const QString implied
            = "<HTML><HEAD><TITLE>T</TITLE>\r\n<BODY BGCOLOR=white>\r\n<P>One &mdash; two"
              "\r\n<P>Three &#64; four\r\n<TABLE><TR><TD>a<TD>b</TABLE>\r\n\r\n</BODY></HTML>";
        QTest::newRow("no edit: implied tags, upper case, references") << implied << implied << implied;
        QTest::newRow("one word, references around it keep their spelling")
            << implied << QString(implied).replace("two", "2") << QString(implied).replace("two", "2");
        QTest::newRow("changed word next to a reference") << "<p>Hello&nbsp;world &copy; 2024</p>"
                                                          << "<p>Hello\u00a0there © 2024</p>"
                                                          << "<p>Hello&nbsp;there &copy; 2024</p>";
        QTest::newRow("bold on a word") << "<P CLASS=x>one two &amp; three\n"
                                        << "<p class=x>one <b>two</b> &amp; three\n"
                                        << "<P CLASS=x>one <b>two</b> &amp; three\n";
        QTest::newRow("bold between references") << "<P>a &mdash; word &copy; b\r\n"
                                                 << "<p>a — <b>word</b> © b\n"
                                                 << "<P>a &mdash; <b>word</b> &copy; b\r\n";
        QTest::newRow("picture put into a text") << "<p>one&nbsp;two</p>"
                                                 << "<p>one <img src=\"x.png\">two</p>"
                                                 << "<p>one&nbsp;<img src=\"x.png\">two</p>";
        QTest::newRow("xml declaration stays")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
               "Strict//EN\" \"x.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title>"
               "</head><body><p>word<br/>next</p></body></html>"
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
               "<head><title>x</title></head><body><p>other<br>next</p></body></html>"
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
               "Strict//EN\" \"x.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title>"
               "</head><body><p>other<br/>next</p></body></html>";
        QTest::newRow("changed attribute keeps the others' quoting")
            << "<p><IMG SRC='a.png' alt=x WIDTH=\"3\">"
            << "<p><img src=\"b.png\" alt=\"x\" width=\"3\">"
            << "<p><IMG SRC='b.png' alt=x WIDTH=\"3\">";
        QTest::newRow("attribute added and removed") << "<p id=a title=\"t\">x</p><hr />"
                                                     << "<p id=a>x</p><hr class=\"c\">"
                                                     << "<p id=a>x</p><hr class=\"c\" />";
        QTest::newRow("removed list item with an implied end tag") << "<ul>\n<li>a\n<li>b\n</ul>"
                                                                   << "<ul>\n<li>a\n</ul>"
                                                                   << "<ul>\n<li>a\n</ul>";
        QTest::newRow("picture into a cell of an implied table body")
            << "<table><tr><td>x</table>"
            << "<table><tr><td>x<img src=\"p.png\" alt=\"\"></table>"
            << "<table><tr><td>x<img src=\"p.png\" alt=\"\"></table>";
        QTest::newRow("CR LF inside an edited text") << "<p>line one\r\nline two</p>\r\n"
                                                     << "<p>line one\nline 2</p>\n"
                                                     << "<p>line one\r\nline 2</p>\r\n";
        QTest::newRow("hidden address in numeric references")
            << "<p><a href=\"mailto:a&#64;b.hu\">a&#64;b.hu</a> word</p>"
            << "<p><a href=\"mailto:a@b.hu\">a@b.hu</a> words</p>"
            << "<p><a href=\"mailto:a&#64;b.hu\">a&#64;b.hu</a> words</p>";
        QTest::newRow("no final line end, blank lines before the end")
            << "<html><body><p>a</p>\n\n</body></html>"
            << "<html><body><p>b</p>\n\n</body></html>"
            << "<html><body><p>b</p>\n\n</body></html>";
        QTest::newRow("typed less-than and ampersand are escaped") << "<p>a</p>"
                                                                   << "<p>a &lt; b &amp; c</p>"
                                                                   << "<p>a &lt; b &amp; c</p>";
        QTest::newRow("script text is written as it is") << "<script>var a = 1;</script><p>x"
                                                         << "<script>var a = 1 < 2;</script><p>x"
                                                         << "<script>var a = 1 < 2;</script><p>x";
        QTest::newRow("comment kept, paragraph inserted after")
            << "<body><!-- keep --><p>a</p></body>"
            << "<body><!-- keep --><p>a</p><p>b</p></body>"
            << "<body><!-- keep --><p>a</p><p>b</p></body>";
        QTest::newRow("surrogate reference and accented text") << "<p>&#x1F600; árvíz</p>"
                                                               << "<p>\U0001F600 árvíztűrő</p>"
                                                               << "<p>&#x1F600; árvíztűrő</p>";
    }
    void onlyTheChangeIsWritten()
    {
        QFETCH(QString, source);
        QFETCH(QString, edited);
        QFETCH(QString, expected);
        const SourceSplice splice(source);
        const SpliceResult r = splice.splice(HtmlTree::parse(edited.toUtf8()));
        QVERIFY2(r.mapped, qPrintable(r.problem));
        QCOMPARE(r.text, expected);
    }

    void aChangeThatCannotBePlacedIsNotMapped()
    {
        // a comment inside the implied root element, before its implied head:
        // no source position gives that tree back
        const QString source = "<title>x</title><p>a";
        HtmlNode edited = HtmlTree::parse(source.toUtf8());
        HtmlNode &html = edited.children.front();
        QCOMPARE(html.tag, QStringLiteral("html"));
        HtmlNode comment;
        comment.kind = HtmlNode::Comment;
        comment.text = "c";
        html.children.insert(html.children.begin(), comment);
        HtmlTree::computeDigests(edited);
        const SpliceResult r = SourceSplice(source).splice(edited);
        QVERIFY(!r.mapped);
        QVERIFY(!r.problem.isEmpty());
    }

    void aTableInsideAParagraphIsNotMapped()
    {
        // the browser's editing can put a table into a paragraph; written
        // there, the page would read back with the paragraph closed before it
        const QString source = "<!DOCTYPE html><html><body><div><p>a</p></div></body></html>";
        HtmlNode edited = HtmlTree::parse(source.toUtf8());
        HtmlNode &p = edited.children.front().children.back().children.front().children.front();
        QCOMPARE(p.tag, QStringLiteral("p"));
        HtmlNode table;
        table.tag = "table";
        p.children.push_back(table);
        HtmlTree::computeDigests(edited);
        const SpliceResult r = SourceSplice(source).splice(edited);
        QVERIFY(!r.mapped);
    }

    void serializesAsABrowserWrites()
    {
        const HtmlNode doc = HtmlTree::parse(
            "<p class='a&amp;b' title=\"x\u00a0y\">1 &lt; 2 &amp;&nbsp;<br><script>if (a<b) x();</script>");
        const HtmlNode &body = doc.children.front().children.back();
        QCOMPARE(HtmlTree::serialize(body.children.front(), "body"),
                 QStringLiteral("<p class=\"a&amp;b\" title=\"x&nbsp;y\">1 &lt; 2 &amp;&nbsp;<br>"
                                "<script>if (a<b) x();</script></p>"));
    }

    void rangesPointIntoTheSource()
    {
        const QByteArray src = "<P ID=\"x\">\xc3\xa1 &amp; b</P>";
        const HtmlNode doc = HtmlTree::parse(src);
        const HtmlNode &p = doc.children.front().children.back().children.front();
        QCOMPARE(src.mid(p.start, p.startTagEnd - p.start), QByteArray("<P ID=\"x\">"));
        QCOMPARE(src.mid(p.endTagStart, p.end - p.endTagStart), QByteArray("</P>"));
        QCOMPARE(src.mid(p.attributes[0].valueStart, p.attributes[0].end - p.attributes[0].valueStart),
                 QByteArray("\"x\""));
        const HtmlNode &t = p.children.front();
        QCOMPARE(t.text, QStringLiteral("á & b"));
        QCOMPARE(src.mid(t.start, t.end - t.start), QByteArray("\xc3\xa1 &amp; b"));
    }
};

QTEST_GUILESS_MAIN(TstSourceSplice)
#include "tst_sourcesplice.moc"
