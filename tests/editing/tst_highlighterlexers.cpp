#include "editing/highlighterlexers.h"
#include "support/guitestenv.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

using namespace xet;

namespace {

int styleAt(QsciScintilla &editor, const QString &needle)
{
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    const int pos = int(editor.text().toUtf8().indexOf(needle.toUtf8()));
    if (pos < 0)
        return -1;
    return int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)pos)) & 0xff;
}

struct StyleRange
{
    int low;
    int high;
};

} // namespace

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
        editor.setText(text);
        const HighlighterChoice choice = HighlighterLexers::SetGetHigh(editor, code, path);
        QCOMPARE(choice.code, result);
        QCOMPARE(editor.lexer() != nullptr, result != QLatin1String("0"));
        const int s = styleAt(editor, needle);
        QVERIFY2(s >= style.low && s <= style.high, qPrintable(QString::number(s)));
    }
};

XET_GUI_TEST_MAIN(TstHighlighterLexers)
#include "tst_highlighterlexers.moc"
