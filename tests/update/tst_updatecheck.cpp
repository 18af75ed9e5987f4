// The web site's update answer, the version rule and the names allowed into
// the program directory and the installer script.
#include "core/messages.h"
#include "support/testmain.h"
#include "update/updatecheck.h"
#include "update/updateinstall.h"

using namespace xet;

// Checks the plain string functions behind an update: splitting the site's answer into fields,
// deciding whether the offered version is later, judging archive and zip entry names, building the
// memo text and quoting for the shell. Most tests come in pairs, where Qt Test calls the _data
// slot first and then runs the slot of the same name once for each row. No state is shared between
// the tests, so the rows can be read and extended independently.
class TstUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void answer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << "0.7.7.0|2024.05.01|123456|xet0770.zip" << true
                               << QStringList{"0.7.7.0", "2024.05.01", "123456", "xet0770.zip"};
        // The split stops after the third bar, so the fourth field keeps any later ones. This
        // parses, and the name "a|b.zip" is refused separately by isSafeArchiveName.
        QTest::newRow("bar in the file field")
            << "0.7.7.0|d|1|a|b.zip" << true << QStringList{"0.7.7.0", "d", "1", "a|b.zip"};
        // The trailing CR LF must not end up in the file field, which becomes part of the
        // archive's address.
        QTest::newRow("line break after the page") << "1.0.0.2|d|5|x.zip\r\n"
                                                   << true << QStringList{"1.0.0.2", "d", "5", "x.zip"};
        // Three bars are enough to parse: the number of fields is checked here, not whether they
        // hold anything.
        QTest::newRow("empty fields") << "|||" << true << QStringList{"", "", "", ""};
        QTest::newRow("three fields") << "0.7.7.0|d|x.zip" << false << QStringList{};
        QTest::newRow("error page") << "<html><body>404 Not Found</body></html>" << false << QStringList{};
        QTest::newRow("empty") << "" << false << QStringList{};
    }
    void answer()
    {
        // Each QFETCH must repeat the name and type given to addColumn, since a mismatch shows up
        // only when the test runs.
        QFETCH(QString, text);
        QFETCH(bool, parsed);
        QFETCH(QStringList, fields);
        const auto a = parseUpdateAnswer(text);
        QCOMPARE(a.has_value(), parsed);
        // A refused answer has no value to dereference. The extra parentheses keep the commas of
        // the braced list from splitting the macro's arguments.
        if (a)
            QCOMPARE((QStringList{a->version, a->date, a->size, a->file}), fields);
    }

    void newer_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("newer");
        QTest::newRow("later patch") << "0.7.6.0"
                                     << "0.7.7.0" << true;
        QTest::newRow("same") << "0.7.7.0"
                              << "0.7.7.0" << false;
        QTest::newRow("older") << "0.7.7.0"
                               << "0.7.6.0" << false;
        // joining the digits would call these the other way round
        QTest::newRow("two-digit part is later") << "0.7.9.0"
                                                 << "0.7.10.0" << true;
        // Joined digits would give 0800 against 07100 and call the offer later. Compared part by
        // part, 8 against 7 in the second place settles it.
        QTest::newRow("no downgrade to fewer digits") << "0.8.0.0"
                                                      << "0.7.10.0" << false;
        QTest::newRow("major beats minor") << "0.10.0.0"
                                           << "1.0.0.0" << true;
        QTest::newRow("last number") << "1.0.0.1"
                                     << "1.0.0.2" << true;
        // Part by part 1.0.1 would win in the third place, yet it is refused because a version
        // must have exactly four numbers.
        QTest::newRow("three numbers") << "1.0.0.1"
                                       << "1.0.1" << false;
        QTest::newRow("five numbers") << "1.0.0.1"
                                      << "1.0.0.1.1" << false;
        QTest::newRow("letters") << "1.0.0.1"
                                 << "1.0.0.2b" << false;
        QTest::newRow("sign") << "1.0.0.1"
                              << "1.0.0.+2" << false;
        QTest::newRow("empty part") << "1.0.0.1"
                                    << "1..0.2" << false;
        // An unreadable running version never leads to an offer, however high the offered one is.
        QTest::newRow("running not a version") << "dev"
                                               << "9.9.9.9" << false;
        // 99999999999 does not fit in 32 bits. The part has to be rejected, not wrapped or cut to
        // some other number.
        QTest::newRow("huge part") << "1.0.0.1"
                                   << "1.0.0.99999999999" << false;
    }
    void newer()
    {
        QFETCH(QString, running);
        QFETCH(QString, offered);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(running, offered), newer);
    }

    void archiveName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("zip") << "xet0770.zip" << true;
        QTest::newRow("dashes and plus") << "xet_1.0-2+b.zip" << true;
        QTest::newRow("path") << "../xet.zip" << false;
        QTest::newRow("sub folder") << "a/xet.zip" << false;
        QTest::newRow("backslash") << "a\\xet.zip" << false;
        QTest::newRow("hidden") << ".xet.zip" << false;
        QTest::newRow("option") << "-rf" << false;
        // The single quote would end a quoted shell word and let the rest run as a command.
        QTest::newRow("quote") << "x'; rm -rf ~; '.zip" << false;
        QTest::newRow("dollar") << "$(id).zip" << false;
        QTest::newRow("space") << "a b.zip" << false;
        QTest::newRow("bar") << "a|b.zip" << false;
        QTest::newRow("empty") << "" << false;
        // the names of program files: never an archive
        QTest::newRow("the executable") << "xetrovan" << false;
        QTest::newRow("the settings") << "config.ini" << false;
        QTest::newRow("the help file") << "Xetrovan.html" << false;
        // The name must end in .zip; containing it is not enough.
        QTest::newRow("zip inside the name") << "xet.zip.sh" << false;
        QTest::newRow("only the ending") << ".zip" << false;
        // There is no literal slash here, but decoding %2F would turn the name into a path to the
        // parent folder.
        QTest::newRow("encoded slash") << "..%2Fx.zip" << false;
        QTest::newRow("upper-case ending") << "XET0770.ZIP" << true;
    }
    void archiveName()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(isSafeArchiveName(name), safe);
    }

    void entryName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("file") << "xetrovan" << true;
        // One trailing slash marks a folder and is accepted, whereas an empty part in the middle,
        // as in "lib//a", is not.
        QTest::newRow("folder") << "lib/" << true;
        QTest::newRow("nested") << "lib/a.so" << true;
        QTest::newRow("parent") << "../x" << false;
        // One step down and two up ends above the starting folder, so checking only the start of
        // the name would miss it.
        QTest::newRow("parent inside") << "lib/../../x" << false;
        QTest::newRow("parent at end") << "lib/.." << false;
        QTest::newRow("dot") << "./x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash parent") << "..\\x" << false;
        QTest::newRow("drive") << "C:x" << false;
        QTest::newRow("double slash") << "lib//a" << false;
        QTest::newRow("control character") << "a\nb" << false;
        QTest::newRow("empty") << "" << false;
    }
    void entryName()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(isSafeEntryName(name), safe);
    }

    void memoEndsWithTheArchiveAddress()
    {
        const auto a = parseUpdateAnswer("0.7.7.0|2024.05.01|123456|xet0770.zip");
        QVERIFY(a);
        const QString memo = updateMemoText(*a, "http://127.0.0.1:1/download/");
        const QStringList lines = memo.split('\n');
        QCOMPARE(lines.first(), QString("===< Új verzió adatai >==="));
        // The base already ends in a slash and the file name follows it directly; the line break
        // after it closes the memo.
        QVERIFY(memo.endsWith(" http://127.0.0.1:1/download/xet0770.zip\n"));
        QVERIFY(memo.contains("Méret: 123456 b\n"));
        QVERIFY(memo.contains("Verziószám: 0.7.7.0\n"));
    }

    void shellQuoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/opt/x/"
                               << "'/opt/x/'";
        // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
        // added and the word reopened: /o'x/ becomes '/o'\''x/'.
        QTest::newRow("quote") << "/o'x/"
                               << "'/o'\\''x/'";
        // Within single quotes the shell neither runs $(b) nor splits at the space, so the text
        // needs no change inside them.
        QTest::newRow("dollar and space") << "/a $(b)/"
                                          << "'/a $(b)/'";
    }
    void shellQuoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(shellQuote(text), quoted);
    }
};

XET_TEST_MAIN(TstUpdateCheck)
#include "tst_updatecheck.moc"
