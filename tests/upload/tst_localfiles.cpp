/*
 * Tests cleaning file names, writing text to disk and removing registered temporary files. The
 * disk tests each build their own temporary folder, and a Reporter on a scripted prompter turns
 * messages for the user into records. Success therefore means the right bytes or files and no
 * record, while failure means exactly one error record with the expected text. Slots ending in
 * _data supply the rows for the slot of the same name, and QtTest runs that slot once per row.
 */
#include "upload/filenames.h"
#include "upload/localfile.h"
#include "upload/tempregister.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "platform/textcodec.h"
#include "settings/filesizelimit.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace xet;

class TstLocalFiles : public QObject
{
    Q_OBJECT
private slots:
    void fileNameValidate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Blank and comma each become an underscore and are not merged: "Kép Fájl, 2008" has one
        // blank, then a comma and a blank, which gives "kep_fajl__2008".
        QTest::newRow("comma and blank give two underscores")
            << QStringLiteral("Kép Fájl, 2008.JPG") << "kep_fajl__2008.jpg";
        // The colon and the backslashes are dropped without a substitute, so the parts of the path
        // run together.
        QTest::newRow("drive and backslashes vanish") << "C:\\Dok\\a.b"
                                                      << "cdoka.b";
        // The result can be empty even for a name that was not, so a caller cannot count on
        // getting a usable name back.
        QTest::newRow("only removed characters") << "<>/\\|*?:\"'\n\r\t\b"
                                                 << "";
        // Lower-casing reaches the ASCII extension but not Ä, which stays a capital. Only the
        // Hungarian accented letters are replaced.
        QTest::newRow("other languages' letters stay")
            << QStringLiteral("ßäčÄ.TXT") << QStringLiteral("ßäčÄ.txt");
        // Nine small letters followed by the same nine capitals: both halves give "eauououoi", so
        // the capitals lose their accent and their case.
        QTest::newRow("every Hungarian accent")
            << QStringLiteral("éáűőúöüóíÉÁŰŐÚÖÜÓÍ") << "eauououoieauououoi";
        QTest::newRow("dots and dashes stay") << "..a-b..html"
                                              << "..a-b..html";
        // Because slashes vanish, different server paths can end in the same name: "/a/b.html" and
        // "/ab.html" would both give "ab.html".
        QTest::newRow("path of a server") << "/www/dir/index.html"
                                          << "wwwdirindex.html";
        QTest::newRow("shell characters that are kept") << "a;b&c$d.html"
                                                        << "a;b&c$d.html";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fileNameValidate()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(FileNameValidate(name), expected);
    }

    void save2File_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty line kept") << "a\n\nb" << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("final break added") << "a" << QByteArray("a\r\n");
        QTest::newRow("final break not doubled") << "a\r\n" << QByteArray("a\r\n");
        // The exception to the final break: empty text stays at zero bytes, while a text of one
        // break gives one CR LF.
        QTest::newRow("empty text, empty file") << "" << QByteArray();
        QTest::newRow("only a break") << "\n" << QByteArray("\r\n");
        // Three kinds of break in one text: the lone CR counts as one, CR LF as one, but LF
        // followed by CR as two, hence the empty line between c and d.
        QTest::newRow("lone CR and mixed") << "a\rb\r\nc\n\rd" << QByteArray("a\r\nb\r\nc\r\n\r\nd\r\n");
        // The first CR stands alone and the second pairs with the LF, so this is two breaks, not
        // one or three.
        QTest::newRow("CR CR LF") << "a\r\r\nb" << QByteArray("a\r\n\r\nb\r\n");
        // 0x81 and 0x98 have no character in Windows-1250. They still have to come back as the
        // same bytes, or opening and saving a page would alter it.
        QTest::newRow("code page bytes pass through")
            << TextCodec::decode1250("\xE1\x81\x98\xFF") << QByteArray("\xE1\x81\x98\xFF\r\n");
    }
    void save2File()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        Reporter reporter(prompter);
        // The old content is longer than any row's result, so a write that did not truncate the
        // file would leave a tail behind and fail the comparison.
        dir.write(QStringLiteral("out.html"), "old content that is longer than the new");
        QVERIFY(Save2File(text, dir.file(QStringLiteral("out.html")), reporter));
        QCOMPARE(dir.read(QStringLiteral("out.html")), bytes);
        QVERIFY(prompter.records().isEmpty());
    }

    void save2FileInUtf8()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        Reporter reporter(prompter);
        // The encoding is passed explicitly, as 中 does not exist in the Windows-1250 code page.
        // The break rules stay the same: LF becomes CR LF and a final one is added.
        QVERIFY(Save2File(QStringLiteral("ő\n中"), dir.file(QStringLiteral("u.html")), reporter,
                          TextEncoding::Utf8));
        QCOMPARE(dir.read(QStringLiteral("u.html")), QByteArray("\xC5\x91\r\n\xE4\xB8\xAD\r\n"));
    }

    void save2FileFailure_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder missing") << "missing";
        QTest::newRow("path is a folder") << "folder";
        QTest::newRow("disk refuses the bytes") << "full";
    }
    void save2FileFailure()
    {
        QFETCH(QString, how);
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        Reporter reporter(prompter);
        QString path = dir.file(QStringLiteral("page.html"));
        const QByteArray old("keep me\r\n");
        // In the first two rows this file is a bystander; in the last it is the target itself, so
        // the final comparison shows that a refused write leaves the old content whole.
        dir.write(QStringLiteral("page.html"), old);
        bool ok;
        if (how == QLatin1String("missing")) {
            path = dir.file(QStringLiteral("no/such/page.html"));
            ok = Save2File(QStringLiteral("x"), path, reporter);
        } else if (how == QLatin1String("folder")) {
            path = dir.file(QStringLiteral("sub"));
            QVERIFY(QDir().mkpath(path));
            ok = Save2File(QStringLiteral("x"), path, reporter);
            QVERIFY(QFileInfo(path).isDir());
        } else {
            test::FileSizeLimit limit(1024);
            // Without a limit in force the write would succeed and the row would test nothing
            // about a refusing disk.
            QVERIFY(limit.active());
            // 5000 characters are well over the limit of 1024 bytes, so the write cannot complete.
            ok = Save2File(QString(5000, u'y'), path, reporter);
        }
        QVERIFY(!ok);
        QCOMPARE(prompter.records().size(), 1);
        QCOMPARE(prompter.records().first().kind, QStringLiteral("error"));
        // The message must name the path that was asked for, on a line of its own.
        QCOMPARE(prompter.records().first().text, Messages::GM(95, {CRLF + path + CRLF + CRLF}));
        QCOMPARE(dir.read(QStringLiteral("page.html")), old);
    }

    void tempRegister()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        Reporter reporter(prompter);
        TempRegister reg(dir.path(), reporter);
        dir.write(QStringLiteral("kep.jpg"), "x");
        dir.write(QStringLiteral("gone.png"), "x");
        // This file lies inside the folder on purpose: if "../outside.txt" were cut down to its
        // bare name and registered, the clean-up would delete it.
        dir.write(QStringLiteral("outside.txt"), "x");
        reg.Tmp(QStringLiteral("kep.jpg"), false);
        reg.Tmp(QStringLiteral("kep.jpg"), false);
        reg.Tmp(QStringLiteral("gone.png"), false);
        reg.Tmp(QStringLiteral("../outside.txt"), false);
        reg.Tmp(QStringLiteral(".."), false);
        // Five calls leave two names, in the order they came: the repeated kep.jpg is not listed
        // again, and the two names that lead out of the folder are not taken.
        QCOMPARE(reg.names(), QStringList({"kep.jpg", "gone.png"}));
        QVERIFY(QFile::remove(dir.file(QStringLiteral("gone.png"))));

        reg.Tmp(QString(), true);
        QVERIFY(!dir.exists(QStringLiteral("kep.jpg")));
        QVERIFY(dir.exists(QStringLiteral("outside.txt")));
        QVERIFY(prompter.records().isEmpty()); // a file already gone is no failure
        QCOMPARE(reg.names().size(), 2);       // the list stays
        // As the list stays, this second round meets two files that are both gone, and must be
        // just as silent.
        reg.Tmp(QString(), true);
        QVERIFY(prompter.records().isEmpty());
    }

    void tempFileThatStaysIsReported()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        Reporter reporter(prompter);
        TempRegister reg(dir.path(), reporter);
        dir.write(QStringLiteral("stuck/inside.txt"), "x"); // a folder cannot be removed as a file
        dir.write(QStringLiteral("a.jpg"), "x");
        // Registered before a.jpg, so the failure comes first and the removal of a.jpg proves that
        // it did not end the round.
        reg.Tmp(QStringLiteral("stuck"), false);
        reg.Tmp(QStringLiteral("a.jpg"), false);
        reg.Tmp(QString(), true);
        QVERIFY(!dir.exists(QStringLiteral("a.jpg"))); // the loop went on
        QCOMPARE(prompter.records().size(), 1);
        QCOMPARE(prompter.records().first().kind, QStringLiteral("error"));
        // The report names the folder, not the entry that could not be removed.
        QCOMPARE(prompter.records().first().text, Messages::GM(22, {CRLF + dir.path() + CRLF}));
    }
};

XET_TEST_MAIN(TstLocalFiles)
#include "tst_localfiles.moc"
