/*
 * Checks shell logic by calling it directly, without opening a window. The log tests follow one
 * path: load() takes in the file's lines, Lg() appends and save() writes back, with a Reporter
 * over a ScriptedPrompter recording what the user would be told. Status area, start window
 * position and language code are functions of their arguments, so they run from data tables. Tests
 * that touch files make their own temporary program folder and share no state.
 */
#include <unistd.h>
// Rules of the application shell that need no window.
#include "core/operationlog.h"
#include "app/placement.h"
#include "core/programdir.h"
#include "core/reporter.h"
#include "app/statusstate.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>

using namespace xet;

class TstShellLogic : public QObject
{
    Q_OBJECT
private slots:
    // One-digit parts stay one digit, so five past nine reads 9:5, while two-digit parts appear in
    // full.
    void timeStampHasNoLeadingZeros()
    {
        QCOMPARE(OperationLog::timeStamp(QDateTime(QDate(2009, 3, 7), QTime(9, 5))),
                 QStringLiteral("[2009.3.7. 9:5]"));
        QCOMPARE(OperationLog::timeStamp(QDateTime(QDate(2026, 12, 31), QTime(23, 59))),
                 QStringLiteral("[2026.12.31. 23:59]"));
    }

    // The time is passed in so that the stamp is predictable. With the flag on, the first Lg()
    // puts an empty line and the stamp before its text and the second adds only its text; with the
    // flag off there is no stamp at all.
    void appendsWithAndWithoutSaveLog()
    {
        const QDateTime t(QDate(2009, 3, 7), QTime(9, 5));
        OperationLog on;
        on.Lg(QStringLiteral("első"), true, t);
        on.Lg(QStringLiteral("második"), true, t);
        QCOMPARE(on.lines(), QStringList({"", "[2009.3.7. 9:5]", "első", "második"}));

        OperationLog off;
        off.Lg(QStringLiteral("első"), false, t);
        off.Lg(QStringLiteral("második"), false, t);
        QCOMPARE(off.lines(), QStringList({"első", "második"}));
    }

    // Loaded lines do not count as this session's stamp: the first Lg() after load() still adds an
    // empty line and a stamp. The saved bytes are UTF-8 with CRLF after each line, including the
    // last.
    void loadedLogGetsOneStampAndIsWrittenBack()
    {
        test::TempProgramDir dir;
        dir.write(QStringLiteral("xet.log"), "r\xc3\xa9gi sor\r\nm\xc3\xa1sodik\r\n");
        OperationLog log;
        log.load(dir.file(QStringLiteral("xet.log")), true);
        QCOMPARE(log.lines(), QStringList({"régi sor", "második"}));
        // Loading must not mark the log as modified, otherwise an untouched log would be rewritten
        // at every save.
        QVERIFY(!log.modified());
        log.Lg(QStringLiteral("új"), true, QDateTime(QDate(2020, 1, 2), QTime(3, 4)));
        test::ScriptedPrompter p;
        Reporter r(p);
        QVERIFY(log.save(dir.file(QStringLiteral("xet.log")), true, r));
        QCOMPARE(dir.read(QStringLiteral("xet.log")),
                 QByteArray("r\xc3\xa9gi sor\r\nm\xc3\xa1sodik\r\n\r\n[2020.1.2. 3:4]\r\n\xc3\xbaj\r\n"));
    }

    void windows1250LogLoads()
    {
        test::TempProgramDir dir;
        // These bytes are not valid UTF-8, so the loader has to fall back to Windows-1250. The
        // letters ű (0xFB) and ő (0xF5) tell it apart from Latin-1, where the same bytes are û and
        // õ.
        dir.write(QStringLiteral("xet.log"), "\xe1rv\xedzt\xfbr\xf5 t\xfck\xf6rf\xfar\xf3g\xe9p\r\n");
        OperationLog log;
        log.load(dir.file(QStringLiteral("xet.log")), true);
        QCOMPARE(log.lines(), QStringList({"árvíztűrő tükörfúrógép"}));
    }

    // The file is written only when the option is on and something was appended. Skipping the
    // write is not a failure: save() returns true and shows nothing in all three rows.
    void saveRules_data()
    {
        QTest::addColumn<bool>("saveLog");
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("written");
        QTest::newRow("loaded, untouched") << true << false << false;
        QTest::newRow("appended") << true << true << true;
        QTest::newRow("option off") << false << true << false;
    }
    void saveRules()
    {
        QFETCH(bool, saveLog);
        QFETCH(bool, append);
        QFETCH(bool, written);
        test::TempProgramDir dir;
        const QByteArray original("megvolt\r\n");
        dir.write(QStringLiteral("xet.log"), original);
        OperationLog log;
        log.load(dir.file(QStringLiteral("xet.log")), saveLog);
        if (append)
            log.Lg(QStringLiteral("sor"), saveLog);
        test::ScriptedPrompter p;
        Reporter r(p);
        QVERIFY(log.save(dir.file(QStringLiteral("xet.log")), saveLog, r));
        // Whether a write took place is judged by the content: the appended line makes it differ
        // from the original.
        QCOMPARE(dir.read(QStringLiteral("xet.log")) != original, written);
        QVERIFY(p.records().isEmpty());
    }

    void failedSaveShowsMessage95AndKeepsOldFile()
    {
        // Permission bits do not stop root, so the save would succeed and the test would fail for
        // the wrong reason.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        test::TempProgramDir dir;
        dir.write(QStringLiteral("xet.log"), "régi\r\n");
        // Only the folder loses its write permission, not xet.log itself. The expected failure
        // therefore depends on save() having to create or replace an entry in the folder instead
        // of overwriting the old file in place.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        OperationLog log;
        log.Lg(QStringLiteral("új"), true);
        test::ScriptedPrompter p;
        Reporter r(p);
        QVERIFY(!log.save(dir.file(QStringLiteral("xet.log")), true, r));
        // Write permission comes back before the remaining checks, because the temporary folder
        // cannot be emptied without it.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(p.count(QStringLiteral("error")), 1);
        QVERIFY(p.records().first().text.startsWith(
            QStringLiteral("A következő állomány mentése nem sikerült:\r\n")));
        QCOMPARE(dir.read(QStringLiteral("xet.log")), QByteArray("régi\r\n"));
    }

    void failedSaveIntoMissingFolder()
    {
        // works as root too: the target's folder does not exist
        test::TempProgramDir dir;
        OperationLog log;
        log.Lg(QStringLiteral("új"), true);
        test::ScriptedPrompter p;
        Reporter r(p);
        // The folder "nincs" is never created here, and save() is expected to report the failure,
        // with the full path, and not to create the folder itself.
        const QString path = dir.file(QStringLiteral("nincs/xet.log"));
        QVERIFY(!log.save(path, true, r));
        QCOMPARE(p.records().size(), 1);
        QVERIFY(p.records().first().text.contains(path));
    }

    // The two strings alone select the mode. Detail without text is a message, text without detail
    // is progress, and text with real detail is an alert. A detail of one space is not the same as
    // an empty one: "Kész" with " " is plain and right aligned, while with "" it would be
    // progress.
    void statusArea_data()
    {
        using M = StatusAreaState::Mode;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("gauge");
        QTest::addColumn<bool>("right");
        QTest::newRow("both empty") << ""
                                    << "" << int(M::Hidden) << "" << false << false;
        QTest::newRow("plain message") << ""
                                       << "Kész" << int(M::Message) << "Kész" << false << false;
        QTest::newRow("progress") << "Feltöltés"
                                  << "" << int(M::Progress) << "" << true << true;
        QTest::newRow("right aligned") << "Kész"
                                       << " " << int(M::Plain) << "Kész" << false << true;
        QTest::newRow("alert") << "Hiba"
                               << "részletek" << int(M::Alert) << "Hiba" << false << false;
    }
    void statusArea()
    {
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(bool, gauge);
        QFETCH(bool, right);
        const StatusAreaState s = statusAreaFor(text, detail);
        // The mode is compared as an int because the table column carries it that way, which
        // spares registering the enum with Qt's meta types.
        QCOMPARE(int(s.mode), mode);
        QCOMPARE(s.caption, caption);
        QCOMPARE(s.gaugeVisible, gauge);
        QCOMPARE(s.alignRight, right);
        QCOMPARE(s.alert, mode == int(StatusAreaState::Mode::Alert));
        if (s.alert)
            QCOMPARE(s.hint, detail);
        // In progress mode the info text is the text plus one space, so "Feltöltés" becomes
        // "Feltöltés ".
        if (mode == int(StatusAreaState::Mode::Progress))
            QCOMPARE(s.infoText, text + " ");
    }

    // The top is mainTop minus ownHeight: 400 - 224 = 176. A result of 249 - 250 = -1 is kept as
    // it is, but 100 - 250 = -150 is replaced by 1 so that the window stays reachable.
    void startWindowPlacement_data()
    {
        QTest::addColumn<int>("mainTop");
        QTest::addColumn<int>("ownHeight");
        QTest::addColumn<int>("top");
        QTest::newRow("far above the screen") << 100 << 250 << 1;
        QTest::newRow("just -1") << 249 << 250 << -1;
        QTest::newRow("room above") << 400 << 224 << 176;
    }
    void startWindowPlacement()
    {
        QFETCH(int, mainTop);
        QFETCH(int, ownHeight);
        QFETCH(int, top);
        const QPoint p = startWindowPosition(200, mainTop, 651, 286, ownHeight);
        QCOMPARE(p.y(), top);
        // The window is centred over the main one: left edge 200 plus half of 651 (325, rounded
        // down) minus half of 286 (143) gives 382.
        QCOMPARE(p.x(), 200 + 325 - 143);
    }

    // Only the exact lower-case "magyar" becomes "hu"; any other name, even "Magyar", is returned
    // unchanged.
    void languageCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("magyar") << "magyar"
                                << "hu";
        QTest::newRow("case differs") << "Magyar"
                                      << "Magyar";
        QTest::newRow("other") << "English"
                               << "English";
    }
    void languageCode()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QCOMPARE(languageCodeFor(name), code);
    }

    void programDirectoryFollowsHome()
    {
        test::TempProgramDir dir;
        // While the temporary program folder exists, programDirectory() has to answer with its
        // path, so the deletion below stays inside it.
        QCOMPARE(programDirectory(), dir.path());
        dir.write(QStringLiteral("update.sh"), "#!/bin/sh\n");
        dir.write(QStringLiteral(".update-a1b2c3/xet.zip"), "half an archive");
        // This folder's name also begins with "update" but lacks the leading dot and the dash, so
        // a looser match in the cleanup would delete it and fail the test.
        dir.write(QStringLiteral("updates/keep.txt"), "not ours to remove");
        deleteLeftoverUpdateScript(programDirectory());
        QVERIFY(!dir.exists(QStringLiteral("update.sh")));
        QVERIFY(!dir.exists(QStringLiteral(".update-a1b2c3")));
        QVERIFY(dir.exists(QStringLiteral("updates/keep.txt")));
        deleteLeftoverUpdateScript(programDirectory()); // missing: nothing happens
    }
};

XET_TEST_MAIN(TstShellLogic)
#include "tst_shell_logic.moc"
