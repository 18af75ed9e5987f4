/*
 * Checks searching and replacing on plain strings, with no browser or window involved. The rows of
 * the two _data slots feed the slots they are named after: each row fills a TextSearchRequest,
 * which goes to findText for one position or to replacementsIn for a list of edits, and the
 * outcome is compared with the row's last column. Two further slots take patterns that fail, one
 * that does not compile and one the engine gives up on, and check the error text handed back. The
 * slots share no state, so their order does not matter.
 */
#include "core/messages.h"
#include "search/textsearch.h"
#include "support/testmain.h"

using namespace xet;

class TstTextSearch : public QObject
{
    Q_OBJECT
private slots:
    // Values follow the order of the columns: "forward" has flags 0, from 1, low 0, high -1 and
    // expects its match at 3. A high of -1 sets no upper limit, and a start of -1 means nothing is
    // found.
    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("flags"); // 1 case, 2 whole word, 4 regex
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("start");
        QTest::newRow("forward") << "ab ab"
                                 << "ab" << false << 0 << 1 << 0 << -1 << 3;
        // Backwards, from limits where a match ends, not where it starts: the "ab" at 3 ends at 5,
        // past 4, so the one at 0 is found. With from 5, as in the next row, the one at 3 fits.
        QTest::newRow("backward ends before from") << "ab ab"
                                                   << "ab" << true << 0 << 4 << 0 << -1 << 0;
        QTest::newRow("backward at end") << "ab ab"
                                         << "ab" << true << 0 << 5 << 0 << -1 << 3;
        QTest::newRow("accents fold") << "Ő és ő"
                                      << "ő" << false << 0 << 1 << 0 << -1 << 5;
        QTest::newRow("case kept") << "ÁRVÍZ árvíz"
                                   << "árvíz" << false << 1 << 0 << 0 << -1 << 6;
        QTest::newRow("whole word skips part") << "almafa alma"
                                               << "alma" << false << 2 << 0 << 0 << -1 << 7;
        QTest::newRow("whole word backwards") << "alma almafa"
                                              << "alma" << true << 2 << 11 << 0 << -1 << 0;
        // A match has to lie wholly inside the range: this "ab" covers 3 to 5 and high is 4.
        QTest::newRow("range end") << "xx ab"
                                   << "ab" << false << 0 << 0 << 0 << 4 << -1;
        QTest::newRow("range start") << "ab xx"
                                     << "ab" << true << 0 << 5 << 1 << -1 << -1;
        QTest::newRow("regex") << "k1 k22"
                               << "k[0-9]{2}" << false << 4 << 0 << 0 << -1 << 3;
        QTest::newRow("regex backwards") << "a1 a2 a3"
                                         << "a[0-9]" << true << 4 << 5 << 0 << -1 << 3;
        // x* matches the empty string at every position of "abc", and findText reports none of
        // these. replacementsIn does take empty matches, as "line starts" below shows.
        QTest::newRow("empty regex match ignored") << "abc"
                                                   << "x*" << false << 4 << 0 << 0 << -1 << -1;
        QTest::newRow("bad regex finds nothing") << "abc"
                                                 << "(" << false << 4 << 0 << 0 << -1 << -1;
        QTest::newRow("caret anchors a line") << "ab\ncd"
                                              << "^c" << false << 4 << 0 << 0 << -1 << 3;
        QTest::newRow("dollar ends a line") << "ab\ncd"
                                            << "b$" << false << 4 << 0 << 0 << -1 << 1;
        // The dollar also holds before \r\n, so the b at 1 counts as the end of its line although
        // \r follows it.
        QTest::newRow("dollar ends a Windows line") << "ab\r\ncd"
                                                    << "b$" << false << 4 << 0 << 0 << -1 << 1;
        // a search only in a selection still reads the line around it
        QTest::newRow("a selection's end is no line end") << "ab cd"
                                                          << "b$" << false << 4 << 0 << 0 << 2 << -1;
        // The limits bind the match, not what the pattern may look at: b covers 1 to 2 and ends at
        // high, while the look-ahead reads the space beyond it.
        QTest::newRow("look-ahead past a selection's end") << "ab cd"
                                                           << "b(?= )" << false << 4 << 0 << 0 << 2 << 1;
        QTest::newRow("a selection's start is no line start") << "ab cd"
                                                              << "^c" << false << 4 << 3 << 3 << -1 << -1;
        QTest::newRow("caret after a Windows line") << "ab\r\ncd"
                                                    << "^c" << false << 4 << 0 << 0 << -1 << 4;
        // Positions are QString indexes in UTF-16 units. The first character takes two of them, so
        // x is at 2, not 1.
        QTest::newRow("after a surrogate pair")
            << QString::fromUtf8("\xf0\x9f\x98\x80x") << "x" << false << 0 << 0 << 0 << -1 << 2;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(bool, backwards);
        QFETCH(int, flags);
        QFETCH(int, from);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, start);
        TextSearchRequest r;
        r.needle = needle;
        r.backwards = backwards;
        // Each bit is tested by itself, so flags 2 gives a whole-word search that ignores case and
        // takes the needle as plain text.
        r.matchCase = flags & 1;
        r.wholeWord = flags & 2;
        r.regex = flags & 4;
        r.from = from;
        r.low = low;
        r.high = high;
        QCOMPARE(int(findText(text, r).start), start);
    }

    void replacements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("flags"); // 1 case, 2 whole word, 4 regex
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain, every one") << "alma Alma almafa"
                                          << "alma" << 0 << "körte"
                                          << "körte körte körtefa";
        // Without the regex flag neither $1 nor \1 has a meaning, and both arrive in the result as
        // typed.
        QTest::newRow("plain takes $1 as text") << "a-b"
                                                << "-" << 0 << "$1\\1"
                                                << "a$1\\1b";
        QTest::newRow("whole words") << "alma almafa"
                                     << "alma" << 2 << "x"
                                     << "x almafa";
        QTest::newRow("groups, both spellings") << "Kiss Anna, Nagy Béla"
                                                << "(\\w+) (\\w+)" << 4 << "\\2 $1"
                                                << "Anna Kiss, Béla Nagy";
        QTest::newRow("whole match and escapes") << "a1 b2"
                                                 << "[0-9]" << 4 << "<$&>$$\\\\"
                                                 << "a<1>$\\ b<2>$\\";
        // The carets match at 0 and 4. Position 10, after the last line break, is a line start too
        // but must get no "> ".
        QTest::newRow("line starts") << "egy\nkettő\n"
                                     << "^" << 4 << "> "
                                     << "> egy\n> kettő\n"; // not the empty end
        QTest::newRow("line ends") << "egy \nkettő  \n"
                                   << " +$" << 4 << ""
                                   << "egy\nkettő\n";
        // pages kept with Windows line ends: the line break stays whole
        QTest::newRow("line ends, Windows lines") << "egy \r\nkettő  \r\n"
                                                  << " +$" << 4 << ""
                                                  << "egy\r\nkettő\r\n";
        QTest::newRow("a line's text, Windows lines") << "egy\r\nkettő\r\n"
                                                      << "^(.+)$" << 4 << "<\\1>"
                                                      << "<egy>\r\n<kettő>\r\n";
        // The pattern has eleven groups, so $11 is k and $10 is j. There is no group 12, so \12
        // falls back to group 1 followed by the digit 2, giving a2.
        QTest::newRow("two-digit group only when it exists")
            << "abcdefghijk"
            << "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)" << 4 << "$11$10-\\12"
            << "kj-a2";
        QTest::newRow("line break in the replacement") << "a;b"
                                                       << ";" << 4 << "\\n"
                                                       << "a\nb";
    }
    void replacements()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(int, flags);
        QFETCH(QString, with);
        QFETCH(QString, result);
        TextSearchRequest r;
        r.needle = needle;
        r.matchCase = flags & 1;
        r.wholeWord = flags & 2;
        r.regex = flags & 4;
        QString out = text;
        const QList<TextReplacement> list = replacementsIn(text, r, with);
        // Offsets refer to the untouched text, so the edits are applied from the last to the
        // first. In "alma Alma almafa" the matches are at 0, 5 and 10, and putting the longer
        // "körte" in at 0 first would shift the other two.
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            out.replace(list[i].start, list[i].length, list[i].text);
        QCOMPARE(out, result);
    }

    void engineGivingUpIsNoReplacement()
    {
        TextSearchRequest r;
        r.needle = QStringLiteral("(a+)+$");
        r.regex = true;
        // The first and last lines would match, but in the middle one the b keeps $ from holding,
        // and the nested plus lets 30 letters be split in so many ways that the engine reaches its
        // limit. The matches already found must then be dropped too: no list is better than a
        // partial one.
        const QString text = "aaa\n" + QString(30, u'a') + "b\naaa\n";
        QString error;
        QCOMPARE(replacementsIn(text, r, "x", &error).size(), 0);
        QCOMPARE(error, Messages::GM(162, {r.needle}));
        // a pattern the engine copes with leaves no error behind
        r.needle = QStringLiteral("a+$");
        // Emptied here so that the check below shows that the successful call wrote nothing.
        error.clear();
        QCOMPARE(replacementsIn(text, r, "x", &error).size(), 2);
        QVERIFY(error.isEmpty());
    }

    void invalidPatternIsNamed()
    {
        TextSearchRequest r;
        r.needle = QStringLiteral("(");
        r.regex = true;
        QString error;
        QVERIFY(!searchPattern(r, &error).isValid());
        // The expected text comes from QRegularExpression itself, so the test does not depend on
        // the wording of the installed Qt.
        QCOMPARE(error, QRegularExpression(QStringLiteral("(")).errorString());
        QVERIFY(!error.isEmpty());
    }
};

// Q_OBJECT stands in a .cpp here, so the moc output has to be included after the class is
// complete.
XET_TEST_MAIN(TstTextSearch)
#include "tst_textsearch.moc"
