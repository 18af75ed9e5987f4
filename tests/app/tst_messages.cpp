/*
 * Checks the numbered message table, the "%s" filling and the label trimming of Messages, and the
 * prompts that Reporter builds on top of them. The table checks are data-driven: Qt Test runs each
 * slot ending in _data first, then calls the slot of the same name once per row, where QFETCH
 * reads the columns by name. The Reporter checks pass it a ScriptedPrompter, which supplies the
 * answers and records each prompt for comparison. No state is shared between the slots, so they do
 * not depend on their order.
 */
#include "core/messages.h"
#include "core/reporter.h"
#include "support/scriptedprompter.h"
#include "support/testmain.h"

using namespace xet;

class TstMessages : public QObject
{
    Q_OBJECT
private slots:
    // The rows cover both edges of the table: 0 is the first valid index, while -1 and
    // Messages::Count lie just outside it and must give an empty text.
    void lookups_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("17") << 17 << QStringLiteral("Tag név");
        QTest::newRow("144") << 144
                             << QStringLiteral("Mi történjen a szerveren lévő ugyanilyen nevű állománnyal?");
        QTest::newRow("0") << 0 << QStringLiteral("A művelet nem sikerült!");
        QTest::newRow("below range") << -1 << QString();
        QTest::newRow("past range") << Messages::Count << QString();
    }
    void lookups()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QCOMPARE(Messages::GM(index), text);
    }

    // The blank after the question mark belongs to the message, so trimming the table's texts
    // would break this.
    void message48EndsWithBlank() { QVERIFY(Messages::GM(48).endsWith(QStringLiteral("? "))); }

    void everyMessageIsOneLine()
    {
        // QVERIFY2 leaves the slot at the first failure, so the printed number is that of the
        // first message holding a line break.
        for (int i = 0; i < Messages::Count; ++i) {
            QVERIFY2(!Messages::GM(i).contains(u'\n'), qPrintable(QString::number(i)));
            QVERIFY2(!Messages::GM(i).contains(u'\r'), qPrintable(QString::number(i)));
        }
    }

    // Callers pass exactly this many arguments; a changed template would
    // silently drop or misplace a text.
    void placeholderCounts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        // Pairs of message index and expected number of places. The MsgNo names stand beside plain
        // numbers, so they must convert to int implicitly.
        const int table[][2] = {{1, 2},
                                {7, 1},
                                {13, 1},
                                {22, 1},
                                {23, 0},
                                {39, 1},
                                {40, 3},
                                {44, 2},
                                {49, 1},
                                {51, 0},
                                {95, 1},
                                {98, 5},
                                {100, 2},
                                {122, 4},
                                {129, 6},
                                {135, 5},
                                {138, 2},
                                {142, 1},
                                {144, 0},
                                {145, 0},
                                {146, 1},
                                {147, 3},
                                {148, 1},
                                {149, 1},
                                {150, 1},
                                {151, 2},
                                {152, 2},
                                {153, 1},
                                {154, 1},
                                {155, 1},
                                {156, 1},
                                {157, 2},
                                {158, 1},
                                {159, 7},
                                {160, 9},
                                {161, 0},
                                {162, 1},
                                {MsgNo::TestFileRefused, 1},
                                {MsgNo::SessionNameBar, 0},
                                {MsgNo::HistoryOtherDoc, 2},
                                {MsgNo::ServerCopyChanged, 0},
                                {MsgNo::RecoveryNotWritten, 3},
                                {MsgNo::ServerCopyUnknown, 0},
                                {MsgNo::ReplaceNotUndoable, 1},
                                {MsgNo::TestFileIsPage, 1}};
        // The index doubles as the row's name, so a failure names the message whose template
        // changed.
        for (const auto &row : table)
            QTest::newRow(qPrintable(QString::number(row[0]))) << row[0] << row[1];
    }
    void placeholderCounts()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QCOMPARE(Messages::placeholders(index), count);
    }

    // Filling is one pass from left to right that does not look again at inserted text. With
    // "%s|%s" and the arguments "%s" and "x", restarting from the front after each replacement
    // would give "x|%s" instead of "%s|x".
    void fillInOrder()
    {
        QCOMPARE(Messages::GM(8, {QStringLiteral("ftp.example.hu")}),
                 QStringLiteral("Kapcsolódás (ftp.example.hu)"));
        // a missing argument leaves the place empty, extra ones are ignored
        QCOMPARE(Messages::GM(43, {}), QStringLiteral("Kapcsolat bontása"));
        QCOMPARE(Messages::fill(QStringLiteral("%s-%s"),
                                {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
                 QStringLiteral("a-b"));
        // an argument holding "%s" is not filled again
        QCOMPARE(Messages::fill(QStringLiteral("%s|%s"), {QStringLiteral("%s"), QStringLiteral("x")}),
                 QStringLiteral("%s|x"));
    }

    // At most one closing colon is removed: "Port::" keeps its first one and becomes "Port:".
    void lno_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("colon") << "Port:"
                               << "Port";
        QTest::newRow("none") << "Port"
                              << "Port";
        QTest::newRow("two colons") << "Port::"
                                    << "Port:";
        // An empty label has no last character to test and must come back empty.
        QTest::newRow("empty") << ""
                               << "";
    }
    void lno()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Messages::LNo(in), out);
    }

    void showM()
    {
        test::ScriptedPrompter p;
        // The reporter works on p itself, which is why p.records() shows its prompts; p is
        // declared first so that it outlives r.
        Reporter r(p);
        // A true third argument means there is nothing to report: the call returns true and leaves
        // no record. The next call's prompt is therefore records()[0].
        QCOMPARE(r.ShowM(QStringLiteral("i"), QStringLiteral("x"), true), true);
        QCOMPARE(p.records().size(), 0);
        QCOMPARE(r.ShowM(QStringLiteral("i"), QStringLiteral("info"), false), false);
        // Leaving out the third argument acts like false: the prompt is shown and the result is
        // false.
        QCOMPARE(r.ShowM(QStringLiteral("w"), QStringLiteral("warn")), false);
        QCOMPARE(r.ShowM(QStringLiteral("e"), QStringLiteral("err")), false);
        QCOMPARE(r.ShowM(QStringLiteral(" "), QStringLiteral("blank")), false);
        QCOMPARE(p.records().size(), 4);
        QCOMPARE(p.records()[0].kind, QStringLiteral("info"));
        QCOMPARE(p.records()[0].title, QStringLiteral("Információ"));
        QCOMPARE(p.records()[1].title, QStringLiteral("Figyelem!"));
        QCOMPARE(p.records()[2].title, QStringLiteral("Hiba!"));
        // The blank letter has no kind of its own here and is shown as an error.
        QCOMPARE(p.records()[3].kind, QStringLiteral("error"));
    }

    void conf()
    {
        test::ScriptedPrompter p;
        Reporter r(p);
        // The answer must be set before Conf is called, because Conf asks at once and returns what
        // the prompter answers.
        p.answerConfirm(true);
        QVERIFY(r.Conf(QStringLiteral("Eltávolítás")));
        // Without the second argument the text is put under message 37, joined by CR LF.
        QCOMPARE(p.records().last().text, Messages::GM(37) + "\r\n" + "Eltávolítás");
        QCOMPARE(p.records().last().title, QStringLiteral("Megerősítés"));
        p.answerConfirm(false);
        // With true as second argument the text shown is only what follows the "|", without
        // message 37 in front.
        QVERIFY(!r.Conf(QStringLiteral("Beállítások|Programbeállítások megnyitása"), true));
        QCOMPARE(p.records().last().text, QStringLiteral("Programbeállítások megnyitása"));
        // only the first "|" splits
        p.answerConfirm(true);
        QVERIFY(r.Conf(QStringLiteral("a|b|c"), true));
        QCOMPARE(p.records().last().text, QStringLiteral("b|c"));
        QVERIFY(p.unexpected().isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so moc's output has to be included here, after the
// class.
XET_TEST_MAIN(TstMessages)
#include "tst_messages.moc"
