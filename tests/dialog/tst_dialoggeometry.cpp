#include "dialog/dialoggeometry.h"
#include "dialog/dialogrules.h"
#include "support/testmain.h"

using namespace xet;

class TstDialogGeometry : public QObject
{
    Q_OBJECT
private slots:
    void pointerPlacement_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("own");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("taskBar");
        QTest::addColumn<QPoint>("expected");
        const QRect screen(0, 0, 1024, 768);
        QTest::newRow("centred on the pointer")
            << QPoint(500, 400) << QSize(200, 100) << screen << 40 << QPoint(400, 350);
        QTest::newRow("odd size drops the half pixel")
            << QPoint(500, 400) << QSize(201, 101) << screen << 40 << QPoint(400, 350);
        QTest::newRow("bottom right corner: flush with the edge and the task bar")
            << QPoint(1020, 760) << QSize(300, 200) << screen << 40 << QPoint(724, 528);
        QTest::newRow("exactly touching the right edge stays")
            << QPoint(874, 400) << QSize(300, 200) << screen << 40 << QPoint(724, 300);
        QTest::newRow("one pixel past the right edge is pulled back")
            << QPoint(875, 400) << QSize(300, 200) << screen << 40 << QPoint(724, 300);
        QTest::newRow("top left corner stops at zero")
            << QPoint(3, 2) << QSize(300, 200) << screen << 40 << QPoint(0, 0);
        QTest::newRow("no task bar: flush with the screen bottom")
            << QPoint(500, 767) << QSize(300, 200) << screen << 0 << QPoint(350, 568);
        QTest::newRow("second screen to the right")
            << QPoint(1030, 10) << QSize(300, 200) << QRect(1024, 0, 800, 600) << 30 << QPoint(1024, 0);
        QTest::newRow("second screen, bottom right")
            << QPoint(1820, 590) << QSize(300, 200) << QRect(1024, 0, 800, 600) << 30 << QPoint(1524, 370);
        QTest::newRow("wider than the screen lies flush right")
            << QPoint(500, 400) << QSize(1100, 200) << screen << 40 << QPoint(-76, 300);
    }
    void pointerPlacement()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, own);
        QFETCH(QRect, screen);
        QFETCH(int, taskBar);
        QFETCH(QPoint, expected);
        QCOMPARE(placeAtPointer(pointer, own, screen, taskBar), expected);
    }

    void centring_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("own");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("even") << QRect(100, 50, 800, 600) << QSize(400, 300) << QPoint(300, 200);
        // Each half is truncated on its own, as integer halves of both sizes.
        QTest::newRow("odd sizes") << QRect(0, 0, 801, 601) << QSize(401, 301) << QPoint(200, 150);
        QTest::newRow("bigger than the main window")
            << QRect(10, 10, 200, 100) << QSize(400, 300) << QPoint(-90, -90);
    }
    void centring()
    {
        QFETCH(QRect, main);
        QFETCH(QSize, own);
        QFETCH(QPoint, expected);
        QCOMPARE(centreOn(main, own), expected);
    }

    void openingSizeAddsStatusRoom() { QCOMPARE(openingSize(500, 400), QSize(500, 415)); }

    void sizeMemory_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QSize>("expected"); // invalid: nothing remembered
        QTest::newRow("nothing") << QStringLiteral("|") << QSize();
        QTest::newRow("size") << QStringLiteral("600|500") << QSize(600, 500);
        QTest::newRow("width only") << QStringLiteral("600|") << QSize();
        QTest::newRow("garbage") << QStringLiteral("x|y") << QSize();
        QTest::newRow("no separator") << QStringLiteral("600500") << QSize();
        QTest::newRow("zero") << QStringLiteral("0|500") << QSize();
        QTest::newRow("three parts") << QStringLiteral("1|2|3") << QSize();
    }
    void sizeMemory()
    {
        QFETCH(QString, entry);
        QFETCH(QSize, expected);
        DialogSizeMemory m;
        m.setEntry(7, entry);
        const auto got = m.size(7);
        QCOMPARE(got.has_value(), expected.isValid());
        if (got)
            QCOMPARE(*got, expected);
    }

    void sizeMemoryIsPerPage()
    {
        DialogSizeMemory m;
        for (int p = 0; p < DialogPage::Count; ++p)
            QCOMPARE(m.entry(p), QStringLiteral("|"));
        m.remember(7, QSize(600, 500));
        QCOMPARE(m.entry(7), QStringLiteral("600|500"));
        QVERIFY(!m.size(8));
        QVERIFY(!m.size(2));
        m.remember(-1, QSize(1, 1));
        m.remember(10, QSize(1, 1));
        QVERIFY(!m.size(-1));
        QVERIFY(!m.size(10));
    }

    void keys_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("verdict");
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        const int pad = Qt::KeypadModifier;
        const int ok = int(DialogKey::Ok);
        const int pass = int(DialogKey::PassOn);
        const int cancel = int(DialogKey::Cancel);
        QTest::newRow("search page Enter confirms") << 8 << int(Qt::Key_Return) << 0 << ok;
        QTest::newRow("keypad Enter confirms") << 7 << int(Qt::Key_Enter) << pad << ok;
        QTest::newRow("session page Enter confirms") << 2 << int(Qt::Key_Return) << 0 << ok;
        QTest::newRow("wizard page Enter confirms") << 5 << int(Qt::Key_Return) << 0 << ok;
        QTest::newRow("waiting page Enter goes on") << 3 << int(Qt::Key_Return) << 0 << pass;
        QTest::newRow("remote browser Enter goes on") << 6 << int(Qt::Key_Return) << 0 << pass;
        QTest::newRow("code page Enter breaks the line") << 4 << int(Qt::Key_Return) << 0 << pass;
        QTest::newRow("code page Ctrl+Enter confirms") << 4 << int(Qt::Key_Return) << ctrl << ok;
        QTest::newRow("code page Ctrl+keypad Enter confirms")
            << 4 << int(Qt::Key_Enter) << (ctrl | pad) << ok;
        QTest::newRow("code page Ctrl+Shift+Enter does not")
            << 4 << int(Qt::Key_Return) << (ctrl | shift) << pass;
        QTest::newRow("code page Shift+Enter does not") << 4 << int(Qt::Key_Return) << shift << pass;
        QTest::newRow("Esc on the waiting page cancels") << 3 << int(Qt::Key_Escape) << 0 << cancel;
        QTest::newRow("Esc on the code page cancels") << 4 << int(Qt::Key_Escape) << 0 << cancel;
        QTest::newRow("F1") << 7 << int(Qt::Key_F1) << 0 << int(DialogKey::Help);
        QTest::newRow("letters go on") << 8 << int(Qt::Key_A) << 0 << pass;
    }
    void keys()
    {
        QFETCH(int, page);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, verdict);
        QCOMPARE(int(dialogKey(page, key, Qt::KeyboardModifiers(modifiers))), verdict);
    }

    void frontOnce_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("changed");
        QTest::newRow("new goes first") << QStringList{"b", "c"} << "a" << QStringList{"a", "b", "c"} << true;
        QTest::newRow("present stays where it is")
            << QStringList{"b", "c"} << "c" << QStringList{"b", "c"} << false;
        QTest::newRow("empty is never added") << QStringList{"b"} << "" << QStringList{"b"} << false;
        QTest::newRow("case counts") << QStringList{"abc"} << "ABC" << QStringList{"ABC", "abc"} << true;
        QTest::newRow("into nothing") << QStringList{} << "<p>x</p>" << QStringList{"<p>x</p>"} << true;
    }
    void frontOnce()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(bool, changed);
        QCOMPARE(addToFrontOnce(items, text), changed);
        QCOMPARE(items, expected);
    }

    void plainCaptions_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("plain");
        QTest::newRow("none") << "Tesztelés"
                              << "Tesztelés";
        QTest::newRow("mnemonic") << "&Tesztelés"
                                  << "Tesztelés";
        QTest::newRow("literal ampersand") << "A && B"
                                           << "A & B";
        QTest::newRow("trailing") << "X&"
                                  << "X";
    }
    void plainCaptions()
    {
        QFETCH(QString, caption);
        QFETCH(QString, plain);
        QCOMPARE(plainCaption(caption), plain);
    }
};

XET_TEST_MAIN(TstDialogGeometry)
#include "tst_dialoggeometry.moc"
