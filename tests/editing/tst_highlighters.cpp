/*
 * Checks how a highlighter is picked for a document from its stored code and its path. Rows of
 * inputs and expected answers go through Highlighters::choose, and the choice it returns is then
 * handed to Highlighters::hint, so a wrong name shows up in both places. Qt Test runs the data
 * function first and then the test body once per row. The two are tied together by the column
 * names alone, which have to stay the same in both.
 */
#include "editing/highlighters.h"
#include "support/testmain.h"

using namespace xet;

// Q_OBJECT stands in a .cpp file here, so the moc output has to be included after the class.
// Without that include the meta-object code would be missing at link time.
class TstHighlighters : public QObject
{
    Q_OBJECT
private slots:
    void choose_data()
    {
        // The values of a row are streamed in the order of these columns. All four are QString, so
        // swapped values would not be caught by a type check.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("name");
        // With an empty path the code alone decides, and codes 1 to 5 come back unchanged with
        // their names.
        QTest::newRow("code 1") << "1"
                                << ""
                                << "1"
                                << "HTML";
        QTest::newRow("code 2") << "2"
                                << ""
                                << "2"
                                << "CSS";
        QTest::newRow("code 3") << "3"
                                << ""
                                << "3"
                                << "JavaScript";
        QTest::newRow("code 4") << "4"
                                << ""
                                << "4"
                                << "PHP";
        QTest::newRow("code 5") << "5"
                                << ""
                                << "5"
                                << "XML";
        // 0 is a code of its own, and also the answer when nothing else fits.
        QTest::newRow("code 0") << "0"
                                << ""
                                << "0"
                                << "TXT";
        // A code outside the known ones is not passed through: 7 goes in and 0 comes out.
        QTest::newRow("unknown code") << "7"
                                      << ""
                                      << "0"
                                      << "TXT";
        // The path alone would give 1, but the code given with it is kept as 2.
        QTest::newRow("code wins over path") << "2"
                                             << "page.html"
                                             << "2"
                                             << "CSS";
        // A stored 0 is a choice, not a missing value. Code that treated it like an empty string
        // would go on to the path and return 1.
        QTest::newRow("stored 0 wins over path") << "0"
                                                 << "page.html"
                                                 << "0"
                                                 << "TXT";
        QTest::newRow("page.html") << ""
                                   << "page.html"
                                   << "1"
                                   << "HTML";
        // Letter case does not matter in the extension, and the folder in front plays no part.
        QTest::newRow("upper-cased extension") << ""
                                               << "news/Page.HtMl"
                                               << "1"
                                               << "HTML";
        QTest::newRow("page.htm") << ""
                                  << "page.htm"
                                  << "0"
                                  << "TXT";
        // The whole extension has to match. This name ends in the letters html too, so a test of
        // the ending without the dot would wrongly give 1.
        QTest::newRow("page.phtml") << ""
                                    << "page.phtml"
                                    << "0"
                                    << "TXT";
        QTest::newRow("page.inc") << ""
                                  << "inc/page.inc"
                                  << "0"
                                  << "TXT";
        QTest::newRow("style.css") << ""
                                   << "css/style.css"
                                   << "2"
                                   << "CSS";
        QTest::newRow("app.js") << ""
                                << "app.js"
                                << "3"
                                << "JavaScript";
        QTest::newRow("index.php") << ""
                                   << "index.php"
                                   << "4"
                                   << "PHP";
        QTest::newRow("feed.xml") << ""
                                  << "feed.xml"
                                  << "5"
                                  << "XML";
        QTest::newRow("no extension") << ""
                                      << "README"
                                      << "0"
                                      << "TXT";
        // The dot belongs to the folder, so the file itself has no extension.
        QTest::newRow("dot in folder only") << ""
                                            << "v1.html/README"
                                            << "0"
                                            << "TXT";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "0"
                                 << "TXT";
        // Only the extension letters are upper-cased, codes are compared as given.
        QTest::newRow("lower-case name as code") << "html"
                                                 << ""
                                                 << "0"
                                                 << "TXT";
    }
    void choose()
    {
        QFETCH(QString, code);
        QFETCH(QString, path);
        QFETCH(QString, result);
        QFETCH(QString, name);
        const HighlighterChoice choice = Highlighters::choose(code, path);
        QCOMPARE(choice.code, result);
        QCOMPARE(choice.name, name);
        // The hint carries the name and not the code, for example CSS and not 2.
        QCOMPARE(Highlighters::hint(choice),
                 QStringLiteral("Színkiemelő beállítása (Aktuális: %1)").arg(name));
    }
};

XET_TEST_MAIN(TstHighlighters)
#include "tst_highlighters.moc"
