/*
 * Feeds short template texts to TagTemplates and checks what comes out: a row of buttons, a list
 * of macros and the definition lines with the macros filled in. Most tests hand read() a string
 * list, the last two go through readFile() with a real file. The buttons are flattened to strings
 * by captions(), so one comparison covers their order, captions, hints and separators. Each test
 * builds its own TagTemplates, so nothing carries over between them.
 */
#include "support/tempprogramdir.h"
#include "support/testmain.h"
#include "templates/tagtemplates.h"

using namespace xet;

namespace {
// Six entries, since the two adjacent literals of the picture line join into one. Four of them
// become buttons; the "#" line and the macro do not.
const QStringList kExample = {
    "# pictures, links, cells",
    "%ALIGN% = [left (balra),right (jobbra),middle]",
    "<img|src||alt||width||align|>|||Picture|Source;browse_img_src|Alternative "
    "text|Width|Alignment;%ALIGN%|???Inserts a picture.|The picture is uploaded too.",
    "<>",
    "<a|href||target|>|show__text|</a>|||Link|Target;browse_href|Window;[_blank,_self]|Text|",
    "<td|nowrap||bgcolor|>|||Cell|No wrapping;[X]|Background;browse_color|",
};

// A separator turns into "-", whatever caption or hint it holds; a button without both turns into
// "=".
QStringList captions(const TagTemplates &t)
{
    QStringList out;
    for (const TagButton &b : t.buttons())
        out << (b.separator ? QStringLiteral("-") : b.caption + u'=' + b.hint);
    return out;
}
} // namespace

class TstTagTemplates : public QObject
{
    Q_OBJECT
private slots:
    void workedExample()
    {
        TagTemplates t;
        t.read(kExample);
        QCOMPARE(captions(t), QStringList({"IMG=Picture", "-", "A=Link", "TD=Cell"}));
        QCOMPARE(t.macros().size(), 1);
        QCOMPARE(t.macros()[0].first, QStringLiteral("%ALIGN%"));
        QVERIFY(t.lookup("img").contains("Alignment;[left (balra),right (jobbra),middle]|???"));
        QVERIFY(!t.lookup("img").endsWith("||")); // "???" lines get no closing bar
        QVERIFY(t.lookup("a").startsWith("<a|href|"));
        QCOMPARE(t.lookup("b"), QString());
    }

    void lines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("buttons");
        // Only a "#" in the very first column makes a comment, so this line yields the caption
        // "#X".
        QTest::newRow("hash after blanks is a tag line") << QStringList{"  #x|||T|"} << QStringList{"#X=T"};
        QTest::newRow("blank line gets a button") << QStringList{"   "} << QStringList{"="};
        QTest::newRow("bold") << QStringList{"<b>|show__text|</b>|||Bold|Text"} << QStringList{"B=Bold"};
        QTest::newRow("upper-case tag")
            << QStringList{"<IMG|src|>|||Kép|Forrás;browse_img_"} << QStringList{"IMG=Kép"};
        QTest::newRow("title then description")
            << QStringList{"<br>|||Sortörés|???Leírás"} << QStringList{"BR=Sortörés"};
        QTest::newRow("description right after title")
            << QStringList{"<br>|||Sortörés???Leírás"} << QStringList{"BR="};
        QTest::newRow("percent line without equals")
            << QStringList{"%NOPE", "<p>|||P|"} << QStringList{"P=P"};
        QTest::newRow("separator with blanks") << QStringList{"  <>  "} << QStringList{"-"};
    }
    void lines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, buttons);
        TagTemplates t;
        t.read(lines);
        QCOMPARE(captions(t), buttons);
    }

    void macroNamesAndOrder()
    {
        TagTemplates t;
        t.read({"%ALIGN = [a,b]", "<p|align|>|||P|Igazítás;%ALIGN%|x;%align%|y;%ALIGN"});
        const QString line = t.definitions().first();
        QVERIFY(line.contains("Igazítás;[a,b]|"));
        QVERIFY(line.contains("x;%align%|")); // case matters
        QVERIFY(line.contains("y;%ALIGN|"));  // without the closing "%" it is no use of the macro

        // the first macro's value may use a later one; not the other way round
        TagTemplates u;
        // The expectation fits one pass in order of definition: %A% gives <%B%>, then %B% gives b.
        // %C% has had its turn when %D% brings in [%C%], so that stays.
        u.read({"%A% = <%B%>", "%B% = b", "%C% = c", "%D% = [%C%]", "<x|y|>|||X|%A%;%D%"});
        QVERIFY(u.definitions().first().contains("<b>;[%C%]"));
    }

    void twoLinesForOneTagOpenTheFirst()
    {
        TagTemplates t;
        t.read({"<b>|show__text|</b>|||Első|x", "<b>|show__text|</b>|||Második|y"});
        QCOMPARE(t.buttons().size(), 2);
        QVERIFY(t.lookup("b").contains("Első"));
    }

    void fileInEitherEncodingAndMissingFile()
    {
        test::TempProgramDir dir;
        // The accented letters are single bytes (\xe9, \xf6), which is not valid UTF-8, so reading
        // must fall back to a one-byte encoding.
        dir.write("a.cfg", "# x\r\n<b>|show__text|</b>|||F\xe9lk\xf6v\xe9r|Sz\xf6veg\r\n");
        TagTemplates t;
        t.readFile(dir.file("a.cfg"));
        QCOMPARE(captions(t), QStringList({"B=Félkövér"}));
        // The same object is used again: a missing file must empty it, not leave the earlier
        // button.
        t.readFile(dir.file("nincs.cfg"));
        QVERIFY(t.buttons().isEmpty());
        QVERIFY(t.definitions().isEmpty());
    }

    void shippedTemplateReads()
    {
        TagTemplates t;
        t.readFile(QStringLiteral(XET_SOURCE_DIR "/tools/demo/htmltags_hu.cfg"));
        QVERIFY(t.buttons().size() > 10);
        QVERIFY(!t.lookup("img").isEmpty());
        QVERIFY(!t.lookup("a").isEmpty());
        for (const QString &line : t.definitions())
            QVERIFY2(!line.contains("%ALIGN%") && !line.contains("%TARGET%"), qPrintable(line));
    }
};

XET_TEST_MAIN(TstTagTemplates)
#include "tst_tagtemplates.moc"
