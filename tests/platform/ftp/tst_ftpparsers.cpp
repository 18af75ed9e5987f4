// Reply and listing parsers on real-world server output.
#include "platform/ftp/ftplisting.h"
#include "platform/ftp/ftpreply.h"
#include "support/testmain.h"

using namespace xet;

// Feeds raw control-channel bytes to FtpReplyParser and single listing lines to FtpListing, and
// compares what comes out with expected values. Three of the tests are table-driven: a slot ending
// in _data fills rows, and Qt Test runs the slot of the same base name once per row, reading the
// columns with QFETCH. The listing tests share one fixed "current" time, so dates without a year
// resolve the same way on any day the tests run. The metatype declaration lets the entry kind
// travel through a test data column.
Q_DECLARE_METATYPE(FtpItemKind)

namespace {

// Listing lines such as "Dec 25 10:00" carry no year, so the parser is given this moment to choose
// one. Moving it changes the expected years in the rows that show a time instead of a year.
const QDateTime Now(QDate(2026, 12, 20), QTime(21, 0), Qt::UTC);

// The time defaults to midnight, which is what the rows expect for listings that give only a date.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

// Qt Test calls the private slots as tests, except the _data ones, which it pairs by name.
// Renaming a test without its _data slot leaves its QFETCH calls without data.
class TstFtpParsers : public QObject
{
    Q_OBJECT
private slots:
    void replies_data()
    {
        // Each chunk stands for one read from the socket. The codes and texts hold one element per
        // complete reply, not per chunk.
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("single") << QList<QByteArray>{"220 Ready.\r\n"} << QList<int>{220}
                                << QStringList{"Ready."};
        // The cuts fall inside the code, inside the text and between CR and LF, so the parser has
        // to keep partial input from one feed to the next.
        QTest::newRow("split across reads")
            << QList<QByteArray>{"22", "0 Rea", "dy.\r", "\n"} << QList<int>{220} << QStringList{"Ready."};
        QTest::newRow("two in one read") << QList<QByteArray>{"150 Opening.\r\n226 Done.\r\n"}
                                         << QList<int>{150, 226} << QStringList{"Opening.", "Done."};
        // Only the code followed by a blank at the very start of a line ends the reply. The second
        // line starts with a blank and the third has a dash, so both belong to the text, which is
        // joined with single blanks.
        QTest::newRow("multi-line with inner code lines")
            << QList<
                   QByteArray>{"230-Welcome\r\n 230 is not the end\r\n230-still going\r\n230 Logged in.\r\n"}
            << QList<int>{230} << QStringList{"Welcome 230 is not the end still going Logged in."};
        // An inner line keeps its "200" as text because it is indented, and the reply's code stays
        // 211.
        QTest::newRow("multi-line, other code inside")
            << QList<QByteArray>{"211-Features:\r\n 200 fake\r\n UTF8\r\n211 End\r\n"} << QList<int>{211}
            << QStringList{"Features: 200 fake UTF8 End"};
        QTest::newRow("bare LF line ends") << QList<QByteArray>{"250 OK\n257 \"/x\"\n"}
                                           << QList<int>{250, 257} << QStringList{"OK", "\"/x\""};
        // A bare code with no separator still counts as a reply. The expected list holds one empty
        // string, which differs from the empty list of the next row.
        QTest::newRow("code only") << QList<QByteArray>{"200\r\n"} << QList<int>{200} << QStringList{""};
        // The last "220" has no line end yet, so it must not close the reply. Nothing is
        // delivered, and this is not a failure either.
        QTest::newRow("incomplete waits")
            << QList<QByteArray>{"220-Hello\r\n220"} << QList<int>{} << QStringList{};
        QTest::newRow("UTF-8 text") << QList<QByteArray>{"550 \xc3\xa1rv\xc3\xadz: no\r\n"} << QList<int>{550}
                                    << QStringList{QStringLiteral("árvíz: no")};
        // The byte e1 followed by 'r' is not valid UTF-8, so the text is expected to be read as
        // Latin-1 instead.
        QTest::newRow("Latin-1 text") << QList<QByteArray>{"550 \xe1rv\xedz\r\n"} << QList<int>{550}
                                      << QStringList{QStringLiteral("árvíz")};
    }
    void replies()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, texts);
        FtpReplyParser p;
        // All chunks go in before any reply is taken out, so the parser must queue replies: 150
        // and 226 from one read both wait here.
        for (const QByteArray &c : chunks)
            p.feed(c);
        QVERIFY(!p.failed());
        QList<int> gotCodes;
        QStringList gotTexts;
        while (p.hasReply()) {
            const FtpReply r = p.next();
            gotCodes << r.code;
            gotTexts << r.text();
        }
        // Comparing whole lists also catches missing, extra or reordered replies.
        QCOMPARE(gotCodes, codes);
        QCOMPARE(gotTexts, texts);
    }

    void badReplies_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("no code") << QByteArray("hello\r\n");
        QTest::newRow("code out of range") << QByteArray("999 x\r\n");
        QTest::newRow("wrong separator") << QByteArray("220x\r\n");
        // There is no line end in this input, so the parser has to give up on length alone rather
        // than buffer until one arrives.
        QTest::newRow("endless line") << QByteArray(FtpReplyParser::MaxLineLength + 10, 'a');
        // The opening line is never matched by a closing "220 " line, and the loop adds more than
        // MaxLines lines, so the limit on lines has to stop it.
        QByteArray many = "220-start\r\n";
        for (int i = 0; i < FtpReplyParser::MaxLines + 1; ++i)
            many += " line\r\n";
        QTest::newRow("endless reply") << many;
    }
    void badReplies()
    {
        QFETCH(QByteArray, input);
        FtpReplyParser p;
        p.feed(input);
        QVERIFY(p.failed());
        QVERIFY(!p.error().isEmpty());
        // A well-formed reply is used on purpose: if the failure were forgotten, this one would
        // show up in hasReply.
        p.feed("220 late\r\n"); // stays failed: the stream cannot be trusted any more
        QVERIFY(!p.hasReply());
    }

    void listingLines_data()
    {
        // When isItem is false the test stops before the other columns, so the values in such rows
        // are only placeholders.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isItem");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<FtpItemKind>("kind");
        QTest::addColumn<QString>("target");
        using K = FtpItemKind;

        // Unix ls -l in its usual dialects
        QTest::newRow("gnu file with time")
            << "-rw-r--r--    1 1000     1000         4711 Dec 19 08:05 index.html" << true << "index.html"
            << qint64(4711) << utc(2026, 12, 19, 8, 5) << K::File << "";
        // 25 December 2026 lies after the fixed time of 20 December, so the year goes back to
        // 2025.
        QTest::newRow("time in the future is last year")
            << "-rw-r--r--    1 ftp      ftp            10 Dec 25 10:00 x.txt" << true << "x.txt"
            << qint64(10) << utc(2025, 12, 25, 10, 0) << K::File << "";
        QTest::newRow("folder with year")
            << "drwxr-xr-x   5 web      web          4096 Mar  3  2019 images" << true << "images"
            << qint64(4096) << utc(2019, 3, 3) << K::Folder << "";
        QTest::newRow("names with blanks")
            << "-rw-r--r--   1 owner    group          12 Jan  2  2024 my  page (1).html" << true
            << "my  page (1).html" << qint64(12) << utc(2024, 1, 2) << K::File << "";
        // Two blanks follow the year: the first separates, the second belongs to the name.
        QTest::newRow("leading blank in name kept after one separator")
            << "-rw-r--r--   1 o g 1 Jan  2  2024  x" << true << " x" << qint64(1) << utc(2024, 1, 2)
            << K::File << "";
        // The name column holds "www -> public_html"; it is split at the arrow into name and
        // target.
        QTest::newRow("symlink")
            << "lrwxrwxrwx   1 root     root            7 Oct 10 12:30 www -> public_html" << true << "www"
            << qint64(7) << utc(2026, 10, 10, 12, 30) << K::Link << "public_html";
        QTest::newRow("symlink with blanks")
            << "lrwxrwxrwx 1 u g 9 Oct 10  2020 my link -> my target" << true << "my link" << qint64(9)
            << utc(2020, 10, 10) << K::Link << "my target";
        // With one column fewer, 123456 sits where the group usually is. Columns therefore can't
        // be found by counting from the left alone.
        QTest::newRow("no group column (some embedded servers)")
            << "-rw-r--r--   1 ftp     123456 Nov 30  2025 nogroup.bin" << true << "nogroup.bin"
            << qint64(123456) << utc(2025, 11, 30) << K::File << "";
        // Devices show major and minor numbers in place of a size, here as two fields and in the
        // next row as one, "8,1". Both give size 0.
        QTest::newRow("character device") << "crw-rw-rw-   1 root     root       1,   3 Jun  1  2020 null"
                                          << true << "null" << qint64(0) << utc(2020, 6, 1) << K::File << "";
        QTest::newRow("block device tight") << "brw-rw----   1 root disk 8,1 Jun  1  2020 sda1" << true
                                            << "sda1" << qint64(0) << utc(2020, 6, 1) << K::File << "";
        QTest::newRow("ACL marker") << "drwxrwxr-x+  3 a b 4096 Feb 10  2021 shared" << true << "shared"
                                    << qint64(4096) << utc(2021, 2, 10) << K::Folder << "";
        // The size is 5 * 1024^3, beyond the 32-bit maximum of 4294967295, so a narrower integer
        // on the way would cut it.
        QTest::newRow("size above 4 GB")
            << "-rw-r--r-- 1 a b 5368709120 Apr  1  2022 disk.img" << true << "disk.img"
            << qint64(5368709120LL) << utc(2022, 4, 1) << K::File << "";
        QTest::newRow("long-iso dates") << "-rw-r--r-- 1 a b 99 2023-07-14 09:26 iso.txt" << true << "iso.txt"
                                        << qint64(99) << utc(2023, 7, 14, 9, 26) << K::File << "";
        QTest::newRow("day before month") << "-rw-r--r-- 1 a b 5 14 Jul 2023 eu.txt" << true << "eu.txt"
                                          << qint64(5) << utc(2023, 7, 14) << K::File << "";
        QTest::newRow("sticky bit, numeric owner")
            << "drwxrwxrwt  12 0 0 240 Dec  1 00:00 tmp" << true << "tmp" << qint64(240) << utc(2026, 12, 1)
            << K::Folder << "";
        // The first date ends the fixed columns; the later "Feb 2 2021" must stay the name and not
        // replace the 2020 date.
        QTest::newRow("name that looks like a date")
            << "-rw-r--r-- 1 a b 3 Jan  1  2020 Feb 2 2021" << true << "Feb 2 2021" << qint64(3)
            << utc(2020, 1, 1) << K::File << "";
        // Neither 2026 nor 2025 has a 29 February, so the expected year is 2024, the nearest
        // earlier one in which the date exists.
        QTest::newRow("leap day without year, last year was leap")
            << "-rw-r--r-- 1 a b 1 Feb 29 10:00 leap" << true << "leap" << qint64(1)
            << utc(2024, 2, 29, 10, 0) << K::File << "";
        // Here 12 is the owner, 34 the group and 56 the size, which is the number directly before
        // the month.
        QTest::newRow("owner name with digits like a day")
            << "-rw-r--r-- 1 12 34 56 Aug  7  2021 f" << true << "f" << qint64(56) << utc(2021, 8, 7)
            << K::File << "";

        // DOS / IIS
        QTest::newRow("iis folder") << "12-20-26  09:15PM       <DIR>          Old Pages" << true
                                    << "Old Pages" << qint64(0) << utc(2026, 12, 20, 21, 15) << K::Folder
                                    << "";
        // Two-digit years fall in both centuries: 99 means 1999, while 26 in the row above means
        // 2026. 12:01AM is one minute past midnight, so hour 12 becomes 0.
        QTest::newRow("iis file am") << "01-05-99  12:01AM                 1234 start.htm" << true
                                     << "start.htm" << qint64(1234) << utc(1999, 1, 5, 0, 1) << K::File << "";
        // 12 PM stays 12; adding twelve hours, as for 09:15PM to 21:15, would be wrong here.
        QTest::newRow("iis noon") << "07-04-21  12:30PM                    1 noon.txt" << true << "noon.txt"
                                  << qint64(1) << utc(2021, 7, 4, 12, 30) << K::File << "";
        QTest::newRow("iis four-digit year, 24 h")
            << "07-04-2021  18:30                 77 late.txt" << true << "late.txt" << qint64(77)
            << utc(2021, 7, 4, 18, 30) << K::File << "";

        // MLSD facts
        QTest::newRow("mlsd file") << "type=file;size=42;modify=20201220211500;perm=r; a b.txt" << true
                                   << "a b.txt" << qint64(42) << utc(2020, 12, 20, 21, 15) << K::File << "";
        // Fact names match in any letter case, and the fraction ".123" is dropped from the time.
        QTest::newRow("mlsd dir upper case") << "Type=dir;Modify=20191231235959.123; docs" << true << "docs"
                                             << qint64(0) << utc(2019, 12, 31, 23, 59, 59) << K::Folder << "";
        // The first "; " ends the facts. Everything after it is the name, including later
        // semicolons and trailing blanks, so the line must not be trimmed.
        QTest::newRow("mlsd name with '; ', '=' and blanks")
            << "type=file;size=7; a; b=c;  " << true << "a; b=c;  " << qint64(7) << QDateTime() << K::File
            << "";
        // Of the three blanks after the last semicolon one is the separator, and two remain in the
        // name.
        QTest::newRow("mlsd name with leading blanks")
            << "type=file;size=1;   lead" << true << "  lead" << qint64(1) << QDateTime() << K::File << "";
        QTest::newRow("mlsd without a type fact")
            << "size=3;modify=20200102030405; untyped.html" << true << "untyped.html" << qint64(3)
            << utc(2020, 1, 2, 3, 4, 5) << K::File << "";
        QTest::newRow("mlsd fact without '='") << "type=file;UNIX.odd;size=9; odd.txt" << true << "odd.txt"
                                               << qint64(9) << QDateTime() << K::File << "";
        QTest::newRow("mlsd facts twice, the last counts")
            << "type=file;size=1;type=dir;size=2; twice" << true << "twice" << qint64(2) << QDateTime()
            << K::Folder << "";
        QTest::newRow("mlsd negative and huge sizes")
            << "type=file;size=-5;sizd=99999999999999999999; big" << true << "big" << qint64(0) << QDateTime()
            << K::File << "";
        // An impossible time costs an MLSD entry only its date: the item stays, with an invalid
        // QDateTime.
        QTest::newRow("mlsd hour 25") << "type=file;modify=20201220256000; late" << true << "late"
                                      << qint64(0) << QDateTime() << K::File << "";
        QTest::newRow("mlsd month 13") << "type=file;modify=20201320100000; m13" << true << "m13" << qint64(0)
                                       << QDateTime() << K::File << "";
        // The kind comes from the "slink" in the type value; the path after the colon is not
        // reported as the target.
        QTest::newRow("mlsd link") << "type=OS.unix=slink:/x;size=1; ln" << true << "ln" << qint64(1)
                                   << QDateTime() << K::Link << "";
        // Rejected by its name, even though the type is a plain "dir" and not "pdir".
        QTest::newRow("mlsd '..' as a folder")
            << "type=dir; .." << false << "" << qint64(0) << QDateTime() << K::File << "";
        QTest::newRow("mlsd '.' as a folder") << "type=dir;modify=20201220211500; ." << false << ""
                                              << qint64(0) << QDateTime() << K::File << "";
        // A name holding a path could point outside the listed folder, so the entry is refused as
        // a whole.
        QTest::newRow("mlsd a path for a name")
            << "type=file;size=1; ../up.html" << false << "" << qint64(0) << QDateTime() << K::File << "";
        QTest::newRow("mlsd parent dir with a path")
            << "type=pdir; /www" << false << "" << qint64(0) << QDateTime() << K::File << "";
        QTest::newRow("mlsd current dir skipped") << "type=cdir;modify=20201220211500; ." << false << ""
                                                  << qint64(0) << QDateTime() << K::File << "";

        // Not entries
        QTest::newRow("total") << "total 1234" << false << "" << qint64(0) << QDateTime() << K::File << "";
        QTest::newRow("blank") << "   " << false << "" << qint64(0) << QDateTime() << K::File << "";
        QTest::newRow("garbage") << "hello world this is not a listing" << false << "" << qint64(0)
                                 << QDateTime() << K::File << "";
        // In a Unix line a date that doesn't exist rejects the entry, unlike in MLSD, where only
        // the date is lost.
        QTest::newRow("bad date") << "-rw-r--r-- 1 a b 1 Feb 31  2020 x" << false << "" << qint64(0)
                                  << QDateTime() << K::File << "";
        QTest::newRow("size not a number") << "-rw-r--r-- 1 a b big Jan  1  2020 x" << false << ""
                                           << qint64(0) << QDateTime() << K::File << "";
        QTest::newRow("no name") << "-rw-r--r-- 1 a b 1 Jan  1  2020" << false << "" << qint64(0)
                                 << QDateTime() << K::File << "";
        // Hour 13 doesn't go with a PM suffix, though 18:30 without one is accepted above.
        QTest::newRow("iis bad hour")
            << "07-04-21  13:30PM  1 x" << false << "" << qint64(0) << QDateTime() << K::File << "";
    }
    void listingLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, isItem);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QDateTime, modified);
        QFETCH(FtpItemKind, kind);
        QFETCH(QString, target);
        const auto item = FtpListing::parseLine(line, Now);
        // An MLSD answer's line reads the same by the quick path, whatever its form.
        QVERIFY(FtpListing::parseMlsdLine(line, Now) == item);
        // A mismatch returns from the test here, so the item is dereferenced below only when it
        // holds a value.
        QCOMPARE(item.has_value(), isItem);
        if (!isItem)
            return;
        QCOMPARE(item->name, name);
        QCOMPARE(item->size, size);
        // Rows without a usable time expect a default QDateTime, which equals another invalid one.
        QCOMPARE(item->modified, modified);
        QCOMPARE(item->kind, kind);
        QCOMPARE(item->linkTarget, target);
    }

    // Zeta stands before alpha to show that nothing is sorted. The unknown line in the middle is
    // skipped without ending the parse, and the carriage return after "mid" must not reach the
    // name.
    void listingKeepsServerOrderAndDropsTotal()
    {
        const QStringList lines{
            "total 12",
            "-rw-r--r-- 1 a b 1 Jan  1  2020 zeta",
            "drwxr-xr-x 2 a b 4096 Jan  1  2020 alpha",
            "??? unknown ???",
            "-rw-r--r-- 1 a b 2 Jan  1  2020 mid\r",
        };
        const QList<FtpListItem> items = FtpListing::parse(lines, Now);
        // The count is checked first because a failure returns, which keeps the index accesses
        // below in range.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].name, QStringLiteral("zeta"));
        QCOMPARE(items[1].name, QStringLiteral("alpha"));
        QCOMPARE(items[2].name, QStringLiteral("mid"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
XET_TEST_MAIN(TstFtpParsers)
#include "tst_ftpparsers.moc"
