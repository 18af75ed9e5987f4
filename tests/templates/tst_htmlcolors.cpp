/*
 * Checks the HTML colour table and the conversions between it, hex text and the integer colours
 * used by the dialogs. Those integers hold red in the lowest byte, while the text puts red first,
 * so most expected values look reversed. QtTest calls each test function once per row of its
 * matching _data function.
 */
#include "templates/htmlcolors.h"
#include "support/testmain.h"

#include <QSet>

using namespace xet;

class TstHtmlColors : public QObject
{
    Q_OBJECT
private slots:
    void table()
    {
        const QList<RColor> &t = htmlColorTable();
        QCOMPARE(t.size(), 140);
        QCOMPARE(t.first().name, QStringLiteral("aliceblue"));
        QCOMPARE(t.last().name, QStringLiteral("yellowgreen"));
        QSet<QString> names;
        for (int i = 0; i < t.size(); ++i) {
            names.insert(t.at(i).name);
            // Strictly rising names also rule out duplicates.
            if (i > 0)
                QVERIFY2(t.at(i - 1).name < t.at(i).name, qPrintable(t.at(i).name));
            // The table uses the "gray" spelling with a single exception, lightgrey, and the two
            // checks below pin both sides of that.
            QVERIFY2(!t.at(i).name.contains(QLatin1String("grey"))
                         || t.at(i).name == QLatin1String("lightgrey"),
                     qPrintable(t.at(i).name));
        }
        QVERIFY(!names.contains(QStringLiteral("lightgray")));
        QVERIFY(names.contains(QStringLiteral("darkslategray")));
    }

    void swap_data()
    {
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("red to table") << 0x0000FF << 0xFF0000;
        QTest::newRow("green stays") << 0x00AB00 << 0x00AB00;
        // The top byte 0x7F is dropped, then 12 34 56 turns into 56 34 12.
        QTest::newRow("high byte cleared") << int(0x7F123456) << 0x563412;
    }
    void swap()
    {
        QFETCH(int, in);
        QFETCH(int, out);
        QCOMPARE(SwapRedBlue(in), out);
        // Swapping twice restores the colour except for the top byte, which is lost.
        QCOMPARE(SwapRedBlue(SwapRedBlue(in)), in & 0xFFFFFF);
    }

    // The colour as the dialog holds it: red in the lowest byte.
    void toHtml_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("html");
        QTest::newRow("red") << 0x0000FF << QStringLiteral("red");
        // Two names share this value; the one that comes first in the sorted table is expected.
        QTest::newRow("aqua before cyan") << 0xFFFF00 << QStringLiteral("aqua");
        QTest::newRow("fuchsia before magenta") << 0xFF00FF << QStringLiteral("fuchsia");
        QTest::newRow("lightgrey") << 0xD3D3D3 << QStringLiteral("lightgrey");
        QTest::newRow("ivory") << 0xF0FFFF << QStringLiteral("ivory");
        QTest::newRow("tomato") << 0x4763FF << QStringLiteral("tomato");
        // The lowest byte 0x12 is red and so comes first in the text.
        QTest::newRow("no name") << 0x563412 << QStringLiteral("#123456");
        QTest::newRow("upper hex") << 0x0DBCAB << QStringLiteral("#ABBC0D");
    }
    void toHtml()
    {
        QFETCH(int, colour);
        QFETCH(QString, html);
        QCOMPARE(ColorToHtml(colour), html);
    }

    void fromHtml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("colour");
        QTest::newRow("name") << QStringLiteral("red") << 0x0000FF;
        QTest::newRow("name any case") << QStringLiteral("Red") << 0x0000FF;
        QTest::newRow("hex") << QStringLiteral("ff0000") << 0x0000FF;
        QTest::newRow("hex with hash") << QStringLiteral("#123456") << 0x563412;
        // Neither in the table nor hex, so the result is 0, which is also the value of black;
        // callers cannot tell the two apart.
        QTest::newRow("gray spelling only") << QStringLiteral("lightgray") << 0;
        QTest::newRow("third pair missing") << QStringLiteral("#12ab") << 0;
        // A lone last digit counts as a whole number: 5 becomes blue 0x05, above green 0xAB and
        // red 0x12. With no third part at all, as in the row before, the whole text is refused.
        QTest::newRow("short third pair") << QStringLiteral("#12ab5") << 0x05AB12;
        // The first six digits count and "78" is dropped.
        QTest::newRow("extra ignored") << QStringLiteral("12345678") << 0x563412;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("not hex not name") << QStringLiteral("zz0000") << 0;
    }
    void fromHtml()
    {
        QFETCH(QString, text);
        QFETCH(int, colour);
        QCOMPARE(HtmlToColor(text), colour);
    }

    void pickerText()
    {
        QCOMPARE(colorToPickerText(0x563412), QStringLiteral("#123456"));
        QCOMPARE(pickerTextToColor(QStringLiteral("#123456")), 0x563412);
        // Text that is too short gives 0 here as well.
        QCOMPARE(pickerTextToColor(QStringLiteral("#12")), 0);
    }
};

XET_TEST_MAIN(TstHtmlColors)
#include "tst_htmlcolors.moc"
