// Character references read as a browser reads them. Each row is checked
// against the HTML parser the program saves with (Gumbo, written elsewhere)
// as well as against the characters the parsing rules give.
#include "platform/htmlreferences.h"
#include "platform/htmltree.h"

#include <QTest>

using namespace xet;

namespace {

// The first text of the body, or the title attribute of its first element.
QString parsed(const QString &html, bool attribute)
{
    // The source is a bare fragment, so this path relies on the tree the parser completes around
    // it: root element first in the document, body last in the root.
    const HtmlNode doc = HtmlTree::parse(html.toUtf8());
    const HtmlNode &body = doc.children.front().children.back();
    // front() on an empty list is undefined, so each level is tested before it is entered and
    // nothing found gives a null string.
    if (body.children.empty())
        return QString();
    const HtmlNode &first = body.children.front();
    if (!attribute)
        return first.children.empty() ? QString() : first.children.front().text;
    return first.attributes.isEmpty() ? QString() : first.attributes.front().value;
}

} // namespace

// Runs every source through HtmlReferences::decode() and through the parser, and holds both to the
// same expected characters. The attribute flag picks the context, because a name without its
// semicolon is read differently in a value than in text. A separate test checks the length and
// flags that read() reports at one position.
class TstHtmlReferences : public QObject
{
    Q_OBJECT
private slots:
    void readAsTheParserReadsThem_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("attribute");
        QTest::addColumn<QString>("chars");
        QTest::newRow("old name without semicolon before digits")
            << "&copy2001&amp;x" << false << QString::fromUtf16(u"\u00a92001&x");
        // "notin" counts only with its semicolon, so the match falls back to the shorter "not":
        // U+00AC, and "in" stays text.
        QTest::newRow("no longer name without its semicolon")
            << "&notin" << false << QString::fromUtf16(u"\u00acin");
        QTest::newRow("longest name with semicolon") << "&notin;" << false << QString::fromUtf16(u"\u2209");
        QTest::newRow("shorter old name inside an unknown one")
            << "&notit;" << false << QString::fromUtf16(u"\u00acit;");
        // Decoding goes over the source once: "&amp" gives "&", and the "&amp;" this forms with
        // the rest is not decoded again.
        QTest::newRow("reference run into text that spells one") << "&ampamp;" << false << "&amp;";
        QTest::newRow("reference run into the next one")
            << "&nbspQQ&#64;" << false << QString::fromUtf16(u"\u00a0QQ@");
        QTest::newRow("new name without semicolon is text") << "&hellip x" << false << "&hellip x";
        QTest::newRow("unknown name") << "&zz; &" << false << "&zz; &";
        QTest::newRow("longest name of the table")
            << "&CounterClockwiseContourIntegral;" << false << QString::fromUtf16(u"\u2233");
        QTest::newRow("two characters") << "&NotEqualTilde;" << false << QString::fromUtf16(u"\u2242\u0338");
        QTest::newRow("hex stops at a letter past f") << "&#x41g" << false << "Ag";
        QTest::newRow("decimal without semicolon") << "&#64 &#65" << false << "@ A";
        QTest::newRow("no digits") << "&#; &#x; &#xg" << false << "&#; &#x; &#xg";
        QTest::newRow("zero") << "&#0;" << false << QString::fromUtf16(u"\ufffd");
        QTest::newRow("surrogate") << "&#xD800;" << false << QString::fromUtf16(u"\ufffd");
        // 1114112 is 0x110000, one more than the highest code point, U+10FFFF.
        QTest::newRow("past the last code point") << "&#1114112;" << false << QString::fromUtf16(u"\ufffd");
        // This number does not fit in 64 bits; a value that wrapped round could land on a valid
        // character.
        QTest::newRow("far past it") << "&#99999999999999999999;" << false << QString::fromUtf16(u"\ufffd");
        // 0x80 to 0x9F are read as windows-1252, so 128 gives U+20AC; 0x81 has no character there
        // and stays U+0081.
        QTest::newRow("windows-1252 numbers")
            << "&#128;&#x92;&#x81;&#159;" << false << QString::fromUtf16(u"\u20ac\u2019\u0081\u0178");
        QTest::newRow("astral") << "&#x1F600;" << false << QString::fromUtf16(u"\U0001F600");
        QTest::newRow("CR LF and CR") << "a\r\nb\rc" << false << "a\nb\nc";
        QTest::newRow("attribute: old name before =") << "?a=1&copy=2" << true << "?a=1&copy=2";
        QTest::newRow("attribute: old name before a letter") << "&copyX" << true << "&copyX";
        QTest::newRow("attribute: old name before a space")
            << "&copy 2001" << true << QString::fromUtf16(u"\u00a9 2001");
        QTest::newRow("attribute: with semicolon before a letter")
            << "&copy;X" << true << QString::fromUtf16(u"\u00a9X");
        // The fallback to "not" is followed by the letter "i", which in a value keeps the whole
        // run as written.
        QTest::newRow("attribute: shorter old name inside a longer run") << "&notin=1" << true << "&notin=1";
        QTest::newRow("attribute: numeric before a letter") << "&#64x" << true << "@x";
    }
    void readAsTheParserReadsThem()
    {
        QFETCH(QString, source);
        QFETCH(bool, attribute);
        QFETCH(QString, chars);
        QCOMPARE(HtmlReferences::decode(source, attribute), chars);
        const QString html = attribute ? "<p title=\"" + source + "\">x</p>" : "<p>" + source + "</p>";
        // The parser must give the same characters, which tests the expectation of the row itself.
        QCOMPARE(parsed(html, attribute), chars);
    }

    void readingTellsLengthAndEnd()
    {
        const QString s = "x&copy2001 &amp; &#64";
        const HtmlReferences::Reading copy = HtmlReferences::read(s, 1, false);
        QCOMPARE(copy.length, 5);
        QVERIFY(!copy.closed);
        // Index 11 is the "&" of "&amp;"; the length counts source characters from there, the
        // semicolon included.
        const HtmlReferences::Reading amp = HtmlReferences::read(s, 11, false);
        QCOMPARE(amp.length, 5);
        QVERIFY(amp.closed);
        const HtmlReferences::Reading at = HtmlReferences::read(s, 17, false);
        QCOMPARE(at.length, 4);
        QVERIFY(at.numeric && !at.closed);
        QCOMPARE(HtmlReferences::read(s, 1, true).length, 0); // "&copy2" in a value stays as written
    }
};

QTEST_GUILESS_MAIN(TstHtmlReferences)
#include "tst_htmlreferences.moc"
