// The remote browser's rules that need no window.
#include "core/messages.h"
#include "editing/addressmap.h"
#include "remote/remoterules.h"
#include "support/testmain.h"

#include <QTest>
#include <QTimeZone>

using namespace xet;
using namespace xet::RemoteRules;

// Checks the rules that turn server names, paths and list lines into the texts the remote browser
// shows or stores. Most slots come in pairs: the one ending in _data fills a table, and Qt Test
// runs its namesake once for each row, with QFETCH reading the columns by name. The functions
// under test take plain values and give back a result, or change a list passed to them, so the
// slots share no state and do not depend on their order. Texts of the message table are compared
// through Messages::GM, which keeps their wording out of the checks.
class TstRemoteRules : public QObject
{
    Q_OBJECT
private slots:
    void chosenLinesRoundTrip_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("entry");
        QTest::newRow("with kind") << "index.html"
                                   << "1"
                                   << "index.html [1]"
                                   << "index.html|1";
        QTest::newRow("code kind") << "css/main.css"
                                   << "2"
                                   << "css/main.css [2]"
                                   << "css/main.css|2";
        // An empty kind drops the brackets from the line and the "|" from the entry, so neither
        // form ends in an empty marker.
        QTest::newRow("no kind") << "site/index.html"
                                 << ""
                                 << "site/index.html"
                                 << "site/index.html";
        // a line the user picked that happens to hold a bracket loses it, as the list rebuild says
        QTest::newRow("bracket in name") << "a]b.html"
                                         << ""
                                         << "a]b.html"
                                         << "ab.html";
    }
    void chosenLinesRoundTrip()
    {
        QFETCH(QString, address);
        QFETCH(QString, kind);
        QFETCH(QString, line);
        QFETCH(QString, entry);
        QCOMPARE(chosenEntry(address, kind), line);
        // Fed with the expected line instead of the result above, so each function is held to the
        // table by itself.
        QCOMPARE(listEntry(line), entry);
    }

    void documentAddressOfServerFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("address");
        // The root "www" comes off the front of "/www/site", and the "site" that is left is joined
        // with the name.
        QTest::newRow("below the root") << "/www/site"
                                        << "index.html"
                                        << "www"
                                        << "site/index.html";
        QTest::newRow("in the root") << "/www"
                                     << "index.html"
                                     << "www"
                                     << "index.html";
        // A slash before the stored root makes no difference: "/www" and "www" both leave "site".
        QTest::newRow("root stored with slash") << "/www/site"
                                                << "a.css"
                                                << "/www"
                                                << "site/a.css";
        QTest::newRow("no root, top folder") << "/"
                                             << "index.html"
                                             << ""
                                             << "index.html";
        QTest::newRow("no root, sub folder") << "/blog"
                                             << "x.html"
                                             << ""
                                             << "blog/x.html";
        // The root has to match a whole folder name. Comparing only the first letters would take
        // "pub" off "/public" and give "lic/x.html".
        QTest::newRow("root is only a name prefix") << "/public"
                                                    << "x.html"
                                                    << "pub"
                                                    << "/public/x.html";
        // Outside the root the full server path is kept. Its leading slash tells it apart from an
        // address counted from the root.
        QTest::newRow("outside the root") << "/other"
                                          << "x.html"
                                          << "www"
                                          << "/other/x.html";
    }
    void documentAddressOfServerFile()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(QString, address);
        QCOMPARE(AddressMap::documentAddressOfServerFile(folder, name, root), address);
    }

    void localDownloadNames_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("local"); // "-" for refused
        QTest::newRow("plain") << "index.html"
                               << "index.html";
        QTest::newRow("hidden file") << ".htaccess"
                                     << ".htaccess";
        QTest::newRow("accents kept") << "árvíztűrő.txt"
                                      << "árvíztűrő.txt";
        // Each ".." and each backslash becomes one underscore: two of both make the four before
        // "evil.txt".
        QTest::newRow("backslash climb") << "..\\..\\evil.txt"
                                         << "____evil.txt";
        QTest::newRow("slash climb") << "../../etc/passwd"
                                     << "____etc_passwd";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "_etc_passwd";
        QTest::newRow("dot dot alone") << ".."
                                       << "_";
        // A whole run of dots gives one underscore. Replacing just the first pair would leave "_."
        // here.
        QTest::newRow("three dots") << "..."
                                    << "_";
        QTest::newRow("dots inside") << "my..file.html"
                                     << "my_file.html";
        QTest::newRow("newline") << "a\nb.txt"
                                 << "a_b.txt";
        // The hex escape ends at "[", which is no hex digit. Only the control character is
        // replaced; the printable "[2J" after it stays.
        QTest::newRow("escape") << QString("a\x1b[2Jb") << "a_[2Jb";
        // 0x7f lies above the printable ASCII range, so a test for codes below the space would
        // miss it.
        QTest::newRow("delete char") << QString("a\x7f") << "a_";
        QTest::newRow("empty") << ""
                               << "-";
        // A single dot is refused like the empty name, while ".." above is turned into a usable
        // "_".
        QTest::newRow("single dot") << "."
                                    << "-";
    }
    void localDownloadNames()
    {
        QFETCH(QString, server);
        QFETCH(QString, local);
        const std::optional<QString> got = localDownloadName(server);
        // The column holds a plain QString and cannot carry "no value", so "-" stands for it. A
        // row can therefore not expect a file really named "-".
        if (local == u"-") {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QCOMPARE(*got, local);
        // These three hold for every accepted name whatever the table says, so a new row with a
        // wrong expected text is still caught if it lets a separator or a ".." through.
        QVERIFY(!got->contains(u'/'));
        QVERIFY(!got->contains(u'\\'));
        QVERIFY(!got->contains(QStringLiteral("..")));
    }

    void columns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QString>("nameText");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("dateText");
        // A fixed UTC time, expected back with the same hour. If dateText converted to local time,
        // the result would depend on the time zone of the machine. The one-digit month, day, hour
        // and minute show the padding with zeros.
        const QDateTime when(QDate(2024, 3, 5), QTime(7, 8), Qt::UTC);
        // A folder shows a fixed word in place of its size, so the 4096 must not turn up anywhere.
        QTest::newRow("folder") << int(FtpItemKind::Folder) << "img" << qint64(4096) << when << "<img>"
                                << "<Könyvtár>"
                                << "2024.03.05 07:08";
        QTest::newRow("file") << int(FtpItemKind::File) << "index.html" << qint64(1234) << when
                              << "index.html"
                              << "1234"
                              << "2024.03.05 07:08";
        // A default QDateTime is invalid and has to give an empty text. The link keeps its size
        // and gets no angle brackets.
        QTest::newRow("link, no date")
            << int(FtpItemKind::Link) << "latest" << qint64(7) << QDateTime() << "latest"
            << "7"
            << "";
    }
    void columns()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QDateTime, modified);
        FtpListItem item;
        item.kind = FtpItemKind(kind);
        item.name = name;
        item.size = size;
        item.modified = modified;
        // QTEST looks up the expected value in the named column of the current row, so these three
        // columns need no QFETCH.
        QTEST(nameText(item), "nameText");
        QTEST(sizeText(item), "sizeText");
        QTEST(dateText(item), "dateText");
    }

    void moveLine_data()
    {
        QTest::addColumn<int>("from");
        // The target index counts in the list as it is before the dragged line is taken out; -1
        // means below the last line.
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("moved");
        QTest::newRow("last to first") << 2 << 0 << "c,a,b" << true;
        // Taking "a" out moves "c" from index 2 to 1, so the line has to go in at 1. Inserting at
        // 2 would give "b,c,a".
        QTest::newRow("first before last") << 0 << 2 << "b,a,c" << true;
        QTest::newRow("first below the end") << 0 << -1 << "b,c,a" << true;
        QTest::newRow("onto itself") << 1 << 1 << "a,b,c" << false;
        // "a" already stands right before index 1, so this counts as no move: the list stays as it
        // is and the result is false.
        QTest::newRow("before its follower") << 0 << 1 << "a,b,c" << false;
        QTest::newRow("last below the end") << 2 << -1 << "a,b,c" << false;
        QTest::newRow("no line dragged") << -1 << 0 << "a,b,c" << false;
    }
    void moveLine()
    {
        QFETCH(int, from);
        QFETCH(int, before);
        QFETCH(QString, after);
        QFETCH(bool, moved);
        QStringList lines{"a", "b", "c"};
        // The qualified name is needed: inside this class the slot moveLine hides the function
        // that the using directive brings in.
        QCOMPARE(RemoteRules::moveLine(lines, from, before), moved);
        QCOMPARE(lines.join(u','), after);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("folder");
        QTest::newRow("root and sub folder") << "www"
                                             << "site/index.html"
                                             << "/www/site";
        QTest::newRow("root only") << "www"
                                   << "index.html"
                                   << "/www";
        // Slashes at both ends of the root are dropped before joining, so none is doubled in the
        // result.
        QTest::newRow("root with slashes") << "/www/"
                                           << "a/b/c.html"
                                           << "/www/a/b";
        // With nothing to join, the result is "/" and not an empty text. The other rows end
        // without a slash.
        QTest::newRow("no root") << ""
                                 << "index.html"
                                 << "/";
        QTest::newRow("no root, sub folder") << ""
                                             << "blog/x.html"
                                             << "/blog";
    }
    void paths()
    {
        QFETCH(QString, root);
        QFETCH(QString, document);
        QFETCH(QString, folder);
        QCOMPARE(positioningFolder(root, document), folder);
    }

    void splitAndJoin_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // The folder part keeps its closing slash, so splitting does not give back "/www/site" but
        // "/www/site/". The last row shows that joinPath takes such a folder without doubling the
        // slash.
        QTest::addColumn<QString>("folderPart");
        QTest::newRow("top folder") << "/"
                                    << "a.txt"
                                    << "/a.txt"
                                    << "/";
        QTest::newRow("sub folder") << "/www/site"
                                    << "a.txt"
                                    << "/www/site/a.txt"
                                    << "/www/site/";
        QTest::newRow("folder with slash") << "/www/"
                                           << "a.txt"
                                           << "/www/a.txt"
                                           << "/www/";
    }
    void splitAndJoin()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, folderPart);
        QCOMPARE(joinPath(folder, name), path);
        const RemoteSplit parts = splitRemote(path);
        QCOMPARE(parts.folder, folderPart);
        QCOMPARE(parts.name, name);
    }

    void uploadLogEntryIndentsEveryLine()
    {
        const QString entry = uploadLogEntry("12:30", "ftp.example.hu", "/www", {"a.html > x", "b.html > y"});
        // Every item gets its own line break and one space in front, and nothing follows the last
        // one. The heading's argument starts with a space too.
        QCOMPARE(entry,
                 Messages::GM(78, {" [12:30, ftp.example.hu > /www]"}) + "\r\n a.html > x\r\n b.html > y");
    }

    void deleteErrorNamesTheFolderRule_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder") << true;
        QTest::newRow("file") << false;
    }
    void deleteErrorNamesTheFolderRule()
    {
        QFETCH(bool, folder);
        const QString text = deleteErrorText("550 Directory not empty.", folder);
        QVERIFY(text.startsWith(Messages::GM(0) + "\r\n\r\n"));
        QVERIFY(text.endsWith(Messages::GM(88) + "\r\n550 Directory not empty."));
        // Compared with the flag, so the check works both ways: message 87 must be there for a
        // folder and must be missing for a file.
        QCOMPARE(text.contains(Messages::GM(87)), folder);
    }
};

XET_TEST_MAIN(TstRemoteRules)
#include "tst_remoterules.moc"
