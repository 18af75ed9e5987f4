/*
 * Exercises the string rules that turn a document address into a web address or into server
 * folders, and a server file back into a document address, and also the check that the page now
 * loaded is the one opened for editing. Each test is a table of rows passed to static AddressMap
 * functions, so no state is carried from row to row. The editing check runs in both its forms: one
 * returns the warning as text, the other passes it to a Reporter whose ScriptedPrompter records
 * what was shown. Both must agree on the verdict and the wording.
 */
#include "core/reporter.h"
#include "editing/addressmap.h"
#include "support/scriptedprompter.h"
#include "support/testmain.h"

using namespace xet;

class TstAddressMap : public QObject
{
    Q_OBJECT
private slots:
    void webAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("expected");
        QTest::newRow("base with slash") << "http://ex.hu/"
                                         << "news/2008/index.html"
                                         << "http://ex.hu/news/2008/index.html";
        QTest::newRow("base stored without slash") << "http://ex.hu/site"
                                                   << "index.html"
                                                   << "http://ex.hu/site/index.html";
        QTest::newRow("no double slash") << "http://ex.hu/site/"
                                         << "a.html"
                                         << "http://ex.hu/site/a.html";
        // An empty base gets no slash, otherwise a.html would turn into /a.html, which is a
        // different address.
        QTest::newRow("empty base") << ""
                                    << "a.html"
                                    << "a.html";
    }
    void webAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, document);
        QFETCH(QString, expected);
        QCOMPARE(AddressMap::webAddress(base, document), expected);
    }

    // The cut is at the last slash, which goes to neither part: news/2008/index.html gives
    // news/2008 and index.html. With no slash the folder is empty, and with a slash at the end the
    // file name is.
    void split_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::newRow("nested") << "news/2008/index.html"
                                << "news/2008"
                                << "index.html";
        QTest::newRow("root") << "index.html"
                              << ""
                              << "index.html";
        QTest::newRow("folder only") << "news/"
                                     << "news"
                                     << "";
    }
    void split()
    {
        QFETCH(QString, document);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        const AddressMap::DocumentParts parts = AddressMap::split(document);
        QCOMPARE(parts.folder, folder);
        QCOMPARE(parts.fileName, file);
    }

    // The two directions expect different shapes. A download has two folders, first "/" and then
    // the target with a slash at its end; an upload has one folder without that slash, or none at
    // all.
    void serverLocations_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("download");
        QTest::addColumn<QStringList>("upload");
        QTest::addColumn<QString>("file");
        QTest::newRow("nested") << "/public_html"
                                << "news/2008/index.html" << QStringList{"/", "/public_html/news/2008/"}
                                << QStringList{"/public_html/news/2008"} << "index.html";
        QTest::newRow("root document") << "/public_html"
                                       << "index.html" << QStringList{"/", "/public_html/"}
                                       << QStringList{"/public_html"} << "index.html";
        QTest::newRow("one folder") << "/public_html"
                                    << "news/a.html" << QStringList{"/", "/public_html/news/"}
                                    << QStringList{"/public_html/news"} << "a.html";
        // Relative root: downloading starts from "/", uploading from where
        // the client stands.
        QTest::newRow("relative root")
            << "www"
            << "news/a.html" << QStringList{"/", "www/news/"} << QStringList{"www/news"} << "a.html";
        // With neither root nor folder, the download still gets its two entries, both "/", while
        // the upload list is empty and not a list holding an empty string.
        QTest::newRow("empty root, root document")
            << ""
            << "index.html" << QStringList{"/", "/"} << QStringList{} << "index.html";
        // An empty root counts as the top of the server, so the upload folder becomes /news with a
        // leading slash, unlike the relative www/news above.
        QTest::newRow("empty root, folder")
            << ""
            << "news/a.html" << QStringList{"/", "/news/"} << QStringList{"/news"} << "a.html";
    }
    void serverLocations()
    {
        QFETCH(QString, root);
        QFETCH(QString, document);
        QFETCH(QStringList, download);
        QFETCH(QStringList, upload);
        QFETCH(QString, file);
        // Both directions are computed from the same root and document. Only the folders may
        // differ; the file name must come out the same.
        const auto down = AddressMap::downloadLocation(root, document);
        QCOMPARE(down.folders, download);
        QCOMPARE(down.fileName, file);
        const auto up = AddressMap::uploadLocation(root, document);
        QCOMPARE(up.folders, upload);
        QCOMPARE(up.fileName, file);
    }

    // Goes the opposite way to the server locations: the root is taken off the front of the
    // current folder and the file name is added to what is left. /public_html/news without
    // /public_html leaves news, so a.html becomes news/a.html. A folder not below the root keeps
    // its whole path, and the leading slash then tells such an address from one relative to the
    // root.
    void documentOfServerFile_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("expected");
        QTest::newRow("below root") << "/public_html/news"
                                    << "a.html"
                                    << "/public_html"
                                    << "news/a.html";
        QTest::newRow("in root") << "/public_html"
                                 << "a.html"
                                 << "/public_html"
                                 << "a.html";
        // The root is compared as if it began with a slash and did not end with one, so
        // public_html, /public_html and /public_html/ all give news/a.html.
        QTest::newRow("root without leading slash") << "/public_html/news"
                                                    << "a.html"
                                                    << "public_html"
                                                    << "news/a.html";
        QTest::newRow("root with trailing slash") << "/public_html/news"
                                                  << "a.html"
                                                  << "/public_html/"
                                                  << "news/a.html";
        // An empty root stands for "/": the leading slash is removed, and the result is a.html and
        // not /a.html.
        QTest::newRow("empty root at top") << "/"
                                           << "a.html"
                                           << ""
                                           << "a.html";
        QTest::newRow("empty root in folder") << "/news"
                                              << "a.html"
                                              << ""
                                              << "news/a.html";
        // Folder names that differ only in case are different folders here, so this one is treated
        // as outside the root and keeps its full path.
        QTest::newRow("case matters") << "/Public_html/news"
                                      << "a.html"
                                      << "/public_html"
                                      << "/Public_html/news/a.html";
        // A folder that merely starts like the root is not below it.
        QTest::newRow("root is a name prefix") << "/public"
                                               << "x.html"
                                               << "/pub"
                                               << "/public/x.html";
        QTest::newRow("outside root") << "/other"
                                      << "x.html"
                                      << "/public_html"
                                      << "/other/x.html";
    }
    void documentOfServerFile()
    {
        QFETCH(QString, current);
        QFETCH(QString, file);
        QFETCH(QString, root);
        QFETCH(QString, expected);
        QCOMPARE(AddressMap::documentAddressOfServerFile(current, file, root), expected);
    }

    // An empty name means the page itself is to be edited, and then location and opened must be
    // identical strings. A non-empty name means a file the page refers to, and that passes
    // whatever page is loaded.
    void editingCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("passes");
        QTest::newRow("same page") << ""
                                   << "http://ex.hu/a.html"
                                   << "http://ex.hu/a.html" << true;
        QTest::newRow("followed a link") << ""
                                         << "http://ex.hu/b.html"
                                         << "http://ex.hu/a.html" << false;
        QTest::newRow("case differs") << ""
                                      << "http://ex.hu/A.html"
                                      << "http://ex.hu/a.html" << false;
        // Even a query string added to the same address fails, because the whole strings are
        // compared and no part of the address is set aside.
        QTest::newRow("redirected") << ""
                                    << "http://ex.hu/a.html?x=1"
                                    << "http://ex.hu/a.html" << false;
        QTest::newRow("referenced file, other page") << "kep.png"
                                                     << "http://ex.hu/b.html"
                                                     << "http://ex.hu/a.html" << true;
        QTest::newRow("referenced file, no page") << "kep.png"
                                                  << ""
                                                  << "http://ex.hu/a.html" << true;
    }
    void editingCheck()
    {
        QFETCH(QString, name);
        QFETCH(QString, location);
        QFETCH(QString, opened);
        QFETCH(bool, passes);

        // Starts out empty, so for a passing row the check below shows that nothing was written to
        // it.
        QString warning;
        QCOMPARE(AddressMap::ActFileisReal(name, location, opened, &warning), passes);
        if (passes) {
            QVERIFY(warning.isEmpty());
        } else {
            // The loaded address comes first and the opened one second. Both go in through one arg
            // call, which fills the places in a single pass; with chained calls, a percent
            // sequence in the first address could be taken for a place to fill.
            QCOMPARE(warning,
                     QStringLiteral("Az aktuálisan betöltött dokumentum (%1) nem egyenlő azzal, amit "
                                    "eredetileg szerkesztésre nyitottál (%2)!\r\n\r\nAz aktuális "
                                    "dokumentum szerkesztéséhez először vedd fel a Munkakörnyezet "
                                    "fájllistájába (Ctrl+O), majd nyitsd meg szerkesztésre.")
                         .arg(location, opened));
        }

        // Turning the report off may silence the message but must not change the verdict, so each
        // row is run both ways.
        for (bool report : {true, false}) {
            // Made anew for each run, so the counts below start from zero and a message from the
            // first run cannot be counted in the second.
            test::ScriptedPrompter prompter;
            Reporter reporter(prompter);
            QCOMPARE(AddressMap::ActFileisReal(name, report, location, opened, reporter), passes);
            const bool shown = report && !passes;
            QCOMPARE(prompter.count(QStringLiteral("warning")), shown ? 1 : 0);
            // Counting warnings alone would miss a prompt of another kind; the total shows that
            // the warning was the only one, or that there was none.
            QCOMPARE(prompter.records().size(), shown ? 1 : 0);
            if (shown)
                QCOMPARE(prompter.records().first().text, warning);
            QVERIFY(prompter.unexpected().isEmpty());
        }
    }
};

XET_TEST_MAIN(TstAddressMap)
#include "tst_addressmap.moc"
