/*
 * Exercises the choice of colouring for a Scintilla editor by HighlighterLexers::SetGetHigh, which
 * takes a stored code and a path. When the code is empty, the extension of the path decides; the
 * result carries the code chosen, and 0 leaves the editor without a lexer. The tests first give
 * the editor some other lexer, then make the choice, and finally have the text coloured and
 * compare the style of one word with an expected range. The second test also checks whether the
 * earlier lexer object survived.
 */
#include "editing/highlighterlexers.h"
#include "support/guitestenv.h"

#include <QPointer>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

using namespace xet;

namespace {

// Returns the style of the first occurrence of needle, or -1 if it is absent. As -1 lies below
// every range used here, a missing needle fails the test instead of passing unnoticed.
int styleAt(QsciScintilla &editor, const QString &needle)
{
    // Scintilla normally styles text only when it is needed for display. Colouring from 0 to -1,
    // the end of the document, makes the styles available without painting.
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    // Scintilla positions are bytes, so the place is searched in UTF-8. The ö of "szöveg" takes
    // two bytes, and an index in characters would point one too low for every word after it.
    const int pos = int(editor.text().toUtf8().indexOf(needle.toUtf8()));
    if (pos < 0)
        return -1;
    // Only the low byte is the style, and masking keeps a style of 128 or more from reading as a
    // negative number.
    return int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)pos)) & 0xff;
}

// Both ends are included, so a range with equal ends asks for exactly one style. Wider ranges
// accept whichever style the lexer gives a word inside a script or PHP block.
struct StyleRange
{
    int low;
    int high;
};

} // namespace

// Allows StyleRange to be a column of test data. The macro specialises a Qt template, so it has to
// stand outside the namespaces.
Q_DECLARE_METATYPE(StyleRange)

class TstHighlighterLexers : public QObject
{
    Q_OBJECT
private slots:
    void colouring_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<StyleRange>("style");

        const QString page = QStringLiteral(
            "<html><body><p class=\"x\">szöveg</p>\n<SCRIPT type=\"text/javascript\">var alma = 1;</SCRIPT>\n"
            "<?php echo $korte; ?>\n</body></html>\n");
        // Scintilla's styles: 40-52 script, 118-127 PHP, 1 a known tag.
        QTest::newRow("html: script block, any case") << "1"
                                                      << ""
                                                      << "1" << page << "var" << StyleRange{40, 52};
        QTest::newRow("html: php block") << ""
                                         << "page.html"
                                         << "1" << page << "echo" << StyleRange{118, 127};
        QTest::newRow("html: tag") << "1"
                                   << ""
                                   << "1" << page << "body" << StyleRange{1, 1};
        // There is no opening PHP tag here, yet echo must be coloured as code. Plain HTML
        // colouring would take the same words for ordinary text.
        QTest::newRow("php: code from the start") << "4"
                                                  << ""
                                                  << "4"
                                                  << "echo $a;\n?><b>x</b>\n"
                                                  << "echo" << StyleRange{118, 127};
        QTest::newRow("php: by extension") << ""
                                           << "index.php"
                                           << "4"
                                           << "$korte = 2;\n"
                                           << "korte" << StyleRange{118, 127};
        QTest::newRow("css") << "2"
                             << ""
                             << "2"
                             << "body { color: red; }\n"
                             << "color" << StyleRange{6, 6};
        QTest::newRow("javascript") << ""
                                    << "app.js"
                                    << "3"
                                    << "var alma = 1;\n"
                                    << "var" << StyleRange{5, 5};
        QTest::newRow("xml") << "5"
                             << ""
                             << "5"
                             << "<?xml version=\"1.0\"?>\n<note>x</note>\n"
                             << "note" << StyleRange{1, 1};
        // Only the extension differs from the page.html row, yet .htm selects no lexer: the code
        // returned is 0 and the tag gets style 0.
        QTest::newRow("htm is plain") << ""
                                      << "page.htm"
                                      << "0" << page << "body" << StyleRange{0, 0};
        QTest::newRow("none") << "0"
                              << ""
                              << "0" << page << "var" << StyleRange{0, 0};
    }
    void colouring()
    {
        QFETCH(QString, code);
        QFETCH(QString, path);
        QFETCH(QString, result);
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(StyleRange, style);

        QsciScintilla editor;
        // Start from another colouring: the choice must replace it, not add to it.
        HighlighterLexers::SetGetHigh(editor, QStringLiteral("3"), QString());
        // The text is in place before the choice is made, so the new lexer has to recolour text
        // that is already there.
        editor.setText(text);
        const HighlighterChoice choice = HighlighterLexers::SetGetHigh(editor, code, path);
        QCOMPARE(choice.code, result);
        // The editor must be without a lexer exactly when the result is 0, so the JavaScript lexer
        // set above has to be removed too.
        QCOMPARE(editor.lexer() != nullptr, result != QLatin1String("0"));
        const int s = styleAt(editor, needle);
        QVERIFY2(s >= style.low && s <= style.high, qPrintable(QString::number(s)));
    }

    // A lexer of ours of the chosen kind is kept (making it again costs
    // every font measured anew); any other is replaced, and the text that
    // comes after is coloured by the kind chosen.
    void lexerKeptOnlyForTheSameKind_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<StyleRange>("style");
        const QString page = QStringLiteral("<html><body><?php echo $a; ?></body></html>\n");
        QTest::newRow("html again") << "1" << false << "1"
                                    << "" << true << page << "body" << StyleRange{1, 1};
        QTest::newRow("html again, chosen by extension")
            << "1" << false << ""
            << "b.html" << true << page << "echo" << StyleRange{118, 127};
        // the PHP lexer is an HTML lexer starting in code: never taken for it
        QTest::newRow("html, then php") << "1" << false << "4"
                                        << "" << false << "echo $a;\n"
                                        << "echo" << StyleRange{118, 127};
        // Shows the switch in the other direction: were the PHP lexer kept, echo would still be in
        // the range 118 to 127 and not 0.
        QTest::newRow("php, then html") << "4" << false << "1"
                                        << "" << false << "echo $a;\n"
                                        << "echo" << StyleRange{0, 0};
        QTest::newRow("css, then html") << "2" << false << "1"
                                        << "" << false << page << "body" << StyleRange{1, 1};
        QTest::newRow("html, then none") << "1" << false << "0"
                                         << "" << false << page << "body" << StyleRange{0, 0};
        // The kind is the same, but the lexer was set on the editor directly and not through
        // SetGetHigh, so it must be replaced. Being an HTML lexer is not enough to be kept.
        QTest::newRow("an html lexer made elsewhere") << "1" << true << "1"
                                                      << "" << false << page << "body" << StyleRange{1, 1};
    }
    void lexerKeptOnlyForTheSameKind()
    {
        QFETCH(QString, before);
        QFETCH(bool, foreign);
        QFETCH(QString, code);
        QFETCH(QString, path);
        QFETCH(bool, kept);
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(StyleRange, style);

        QsciScintilla editor;
        if (foreign)
            editor.setLexer(HighlighterLexers::create(Highlighter::Html, &editor));
        else
            HighlighterLexers::SetGetHigh(editor, before, QString());
        // Becomes null if the lexer is deleted. A plain pointer would dangle, and could even equal
        // a new lexer that was given the same address.
        QPointer<QsciLexer> old = editor.lexer();
        editor.setText(QStringLiteral("<p>az el\u0151z\u0151</p>\n"));
        HighlighterLexers::SetGetHigh(editor, code, path);
        // The null test matters for a deleted lexer when the editor has none either: two null
        // pointers are equal and would count as kept.
        QCOMPARE(!old.isNull() && editor.lexer() == old.data(), kept);
        // Set after the choice, unlike in the colouring test, so a kept lexer has to colour text
        // it has not seen before.
        editor.setText(text);
        const int s = styleAt(editor, needle);
        QVERIFY2(s >= style.low && s <= style.high, qPrintable(QString::number(s)));
    }
};

XET_GUI_TEST_MAIN(TstHighlighterLexers)
#include "tst_highlighterlexers.moc"
