/*
 * Checks how Configuration turns config.ini into options, window geometry and a current session,
 * and how SetOpt writes them back. A typical case puts a file into the Fixture's directory, calls
 * LoadConfig and looks at options() or sessions(); where saving matters, it calls SetOpt and reads
 * the file again. Defaults filled in by the load reach the file at that save. Other cases make the
 * save fail: SetOpt must then return false, show a message and leave the old file byte for byte.
 */
#include "settings/configuration.h"

#include "core/messages.h"
#include "core/operationlog.h"
#include "core/reporter.h"
#include "sessions/passwordvault.h"
#include "settings/filesizelimit.h"
#include "settings/inidocument.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"

#include "platform/textcodec.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

using namespace xet;

namespace {

QByteArray crlf(QByteArray s)
{
    return s.replace("\n", "\r\n");
}

// One program directory with its own key file and the objects the main
// window would hold.
struct Fixture
{
    // Members are built in this order and depend on those above them: reporter refers to prompter,
    // vault reads dir in its initialiser, and config needs dir, reporter, log and vault.
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    Reporter reporter{prompter};
    OperationLog log;
    // The key stores are built in a lambda that runs at once, because a vector of unique_ptr
    // cannot be made from a braced list, which would copy its elements.
    PasswordVault vault{[this] {
        std::vector<std::unique_ptr<KeyStore>> s;
        s.push_back(std::make_unique<FileKeyStore>(dir.file(QStringLiteral("keys/key"))));
        return s;
    }()};
    Configuration config{dir.path(), reporter, log, &vault};

    // Reads the file from disk again on each call, so it shows what was saved and not what is in
    // memory. The text <missing> tells an absent key from one with an empty value.
    QString ini(const QString &section, const QString &key) const
    {
        return IniDocument::fromBytes(dir.read(QStringLiteral("config.ini")))
            .value(section, key, QStringLiteral("<missing>"));
    }
    bool shownMessage13() const { return prompter.hasText(Messages::GM(13, {QStringLiteral("config.ini")})); }
};

} // namespace

class TstConfiguration : public QObject
{
    Q_OBJECT
private slots:
    // A missing config.ini is a normal start and not an error: the table still gets all Opt::Count
    // rows, filled with defaults, and no message is shown.
    void defaultsWithoutFile_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::newRow("ApostrofChar") << int(Opt::ApostrofChar) << "\"";
        QTest::newRow("HtmlTAGFile") << int(Opt::HtmlTAGFile) << "htmltags_hu.cfg";
        QTest::newRow("BackUpDir") << int(Opt::BackUpDir) << "backup";
        QTest::newRow("BackUpLocalDir") << int(Opt::BackUpLocalDir) << "backup";
        QTest::newRow("BackUpRemoteDir") << int(Opt::BackUpRemoteDir) << "backup";
        QTest::newRow("FTPPort") << int(Opt::FTPPort) << "21";
        QTest::newRow("FTPTimeOut") << int(Opt::FTPTimeOut) << "10";
        QTest::newRow("LogHeight") << int(Opt::LogHeight) << "100";
        QTest::newRow("ActualSession") << int(Opt::ActualSession) << "";
    }
    void defaultsWithoutFile()
    {
        QFETCH(int, row);
        QFETCH(QString, value);
        Fixture f;
        f.config.LoadConfig(true);
        QVERIFY(!f.config.configExisted());
        QCOMPARE(f.config.options().rowCount(), int(Opt::Count));
        QCOMPARE(f.config.options().OKS(row), value);
        QVERIFY(f.prompter.records().isEmpty());
    }

    // Some values are corrected as they are read, others only when they are used. BackUpMode 2 or
    // x becomes 1, and directories lose a trailing separator, so a remote / becomes empty. An
    // empty FTPPort stays empty as text, while OKI gives the default 21.
    void normalisedAtLoad_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::newRow("BackUpMode 2 becomes 1")
            << QByteArray("[Backup]\nBackUpMode=2\n") << int(Opt::BackUpMode) << "1";
        QTest::newRow("BackUpMode 0 stays")
            << QByteArray("[Backup]\nBackUpMode=0\n") << int(Opt::BackUpMode) << "0";
        QTest::newRow("BackUpMode text becomes 1")
            << QByteArray("[Backup]\nBackUpMode=x\n") << int(Opt::BackUpMode) << "1";
        QTest::newRow("local dir loses its backslash")
            << QByteArray("[Backup]\nBackUpLocalDir=C:\\bak\\\n") << int(Opt::BackUpLocalDir) << "C:\\bak";
        QTest::newRow("remote dir slash alone")
            << QByteArray("[Backup]\nBackUpRemoteDir=/\n") << int(Opt::BackUpRemoteDir) << "";
        QTest::newRow("empty port stays empty, OKI gives default")
            << QByteArray("[Program]\nFTPPort=\n") << int(Opt::FTPPort) << "";
        QTest::newRow("key of another section is not taken")
            << QByteArray("[Insert]\nFTPPort=99\n") << int(Opt::FTPPort) << "21";
    }
    void normalisedAtLoad()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, row);
        QFETCH(QString, value);
        Fixture f;
        f.dir.write(QStringLiteral("config.ini"), crlf(lines));
        f.config.LoadConfig(true);
        QCOMPARE(f.config.options().OKS(row), value);
        if (row == Opt::FTPPort)
            QCOMPARE(f.config.options().OKI(row), 21);
    }

    // The argument of LoadConfig decides: true takes the geometry from the file and calls
    // applyLogHeight, false reloads the options and does neither.
    void geometryOnlyAtStart()
    {
        Fixture f;
        f.dir.write(QStringLiteral("config.ini"),
                    crlf("[Program]\nLeft=11\nTop=12\nWidth=800\nHeight=600\nLeftWidth=222\n"
                         "LogHeight=77\nCheckAtStart=0\n[CodeEdit]\nWordWrap=1\nLeftMargin=0\n"));
        int logHeight = -1;
        int editorCalls = 0;
        // The start values are the opposite of what the file asks for (WordWrap=1, LeftMargin=0),
        // so a callback that is not called or gets its arguments swapped shows up.
        bool wrap = false, margin = true;
        f.config.applyLogHeight = [&](int h) { logHeight = h; };
        f.config.applyCodeEditor = [&](bool w, bool m) {
            ++editorCalls;
            wrap = w;
            margin = m;
        };
        f.config.LoadConfig(true);
        const WindowGeometry g = f.config.geometry();
        QCOMPARE(g.left, 11);
        QCOMPARE(g.top, 12);
        QCOMPARE(g.width, 800);
        QCOMPARE(g.height, 600);
        QCOMPARE(g.leftWidth, 222);
        QCOMPARE(g.logHeight, 77);
        QCOMPARE(logHeight, 77);
        QCOMPARE(editorCalls, 1);
        QVERIFY(wrap);
        QVERIFY(!margin);

        // a later load (a new config.ini arrived) keeps the window as it is
        f.dir.write(QStringLiteral("config.ini"),
                    crlf("[Program]\nLeft=1\nTop=2\nWidth=3\nHeight=4\nLeftWidth=5\nLogHeight=6\n"));
        logHeight = -1;
        f.config.LoadConfig(false);
        QCOMPARE(f.config.geometry().left, 11);
        QCOMPARE(f.config.geometry().height, 600);
        QCOMPARE(f.config.geometry().leftWidth, 222);
        QCOMPARE(logHeight, -1);
        // The first file had CheckAtStart=0 and the second has no such key. The value is the
        // default 1 again, so a reload does not keep options from the earlier load.
        QCOMPARE(f.config.options().OKS(Opt::CheckAtStart), QStringLiteral("1"));

        // and the geometry still reaches the file at exit
        WindowGeometry moved = f.config.geometry();
        moved.top = 99;
        f.config.setGeometry(moved);
        QVERIFY(f.config.SetOpt());
        QCOMPARE(f.ini("Program", "Top"), QStringLiteral("99"));
        // 222 replaces the LeftWidth=5 that the second file holds: the geometry in memory wins at
        // a save.
        QCOMPARE(f.ini("Program", "LeftWidth"), QStringLiteral("222"));
    }

    // A session is taken up as current only if [Files] has a line for it. The match ignores case:
    // teszt in that line is enough for Teszt, and the spelling from [Program] is kept. Otherwise
    // the option and the store's current session are both empty.
    void actualSessionNeedsARememberedDocument_data()
    {
        QTest::addColumn<QByteArray>("files");
        QTest::addColumn<QString>("expected");
        QTest::newRow("has a document") << QByteArray("[Files]\nF0=teszt|index.html|1|0\n") << "Teszt";
        QTest::newRow("no [Files] line") << QByteArray() << "";
        QTest::newRow("only other sessions' documents")
            << QByteArray("[Files]\nF0=Masik|index.html|1|0\n") << "";
    }
    void actualSessionNeedsARememberedDocument()
    {
        QFETCH(QByteArray, files);
        QFETCH(QString, expected);
        Fixture f;
        f.dir.write(QStringLiteral("config.ini"),
                    crlf("[Program]\nActualSession=Teszt\n[Sessions]\nN0=Teszt\nH0=h\n") + crlf(files));
        f.config.LoadConfig(true);
        QCOMPARE(f.config.options().OKS(Opt::ActualSession), expected);
        QCOMPARE(f.config.sessions().currentSession(), expected);
    }

    void saveThenLoadGivesTheSameOptions()
    {
        Fixture f;
        f.dir.write(QStringLiteral("config.ini"),
                    crlf("; mine\n[Program]\nFTPPort=2121\nUnknownKey=keep me\n[Mine]\nx=1\n"));
        f.config.LoadConfig(true);
        OptionTable &o = f.config.options();
        o.OBS(Opt::ApostrofChar, QStringLiteral("'"));
        o.OBB(Opt::AdvancedMode, true);
        o.OBS(Opt::HtmlTAGFile, QStringLiteral("sajat tagok.cfg"));
        o.OBS(Opt::BackUpLocalDir, QStringLiteral("/home/ő/mentés"));
        QVERIFY(f.config.SetOpt());
        QVERIFY(f.prompter.records().isEmpty());

        Fixture g;
        g.dir.write(QStringLiteral("config.ini"), f.dir.read(QStringLiteral("config.ini")));
        g.config.LoadConfig(true);
        for (int r = 0; r < Opt::Count; ++r)
            QCOMPARE(g.config.options().row(r), o.row(r));
        // what the program does not know is left where it was
        const QByteArray bytes = f.dir.read(QStringLiteral("config.ini"));
        QVERIFY(bytes.startsWith("; mine\r\n[Program]\r\nFTPPort=2121\r\nUnknownKey=keep me\r\n"));
        QVERIFY(bytes.contains("[Mine]\r\nx=1\r\n"));
    }

    // When config.ini cannot be written, SetOpt leaves the log alone as well: SaveLog is 1 and a
    // line has been added, yet no xet.log appears. The user gets one error message for the whole
    // save.
    void readOnlyFileIsLeftAsItIs()
    {
        Fixture f;
        const QByteArray old = crlf("[Program]\nSaveLog=1\nActualSession=x\n");
        f.dir.write(QStringLiteral("config.ini"), old);
        const QByteArray path = QFile::encodeName(f.dir.file(QStringLiteral("config.ini")));
        QVERIFY(::chmod(path.constData(), 0444) == 0);
        f.config.LoadConfig(true);
        f.config.options().OBI(Opt::FTPPort, 2000);
        f.log.Lg(QStringLiteral("something"), true);
        QVERIFY(!f.config.SetOpt());
        QVERIFY(f.shownMessage13());
        QCOMPARE(f.prompter.records().size(), 1);
        QCOMPARE(f.prompter.records().first().kind, QStringLiteral("error"));
        QCOMPARE(f.dir.read(QStringLiteral("config.ini")), old);
        QVERIFY(!f.dir.exists(QStringLiteral("xet.log")));
        // and the sessions' own writes too
        f.prompter.clear();
        QVERIFY(!f.config.sessions().SaveSessionFiles(false));
        QVERIFY(f.shownMessage13());
        QCOMPARE(f.dir.read(QStringLiteral("config.ini")), old);
    }

    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("disk refuses the bytes") << false;
        QTest::newRow("folder made read-only") << true;
    }
    void failedWriteKeepsTheOldFile()
    {
        QFETCH(bool, readOnlyFolder);
        // Root is not held back by folder permissions, so the save would succeed and the row would
        // prove nothing.
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        Fixture f;
        const QByteArray old = crlf("[Program]\nFTPPort=2121\n[Sessions]\nN0=A\nH0=h\n");
        f.dir.write(QStringLiteral("config.ini"), old);
        f.config.LoadConfig(true);
        // 8192 characters exceed the limit of 4096 bytes set below, so the new file cannot be
        // written in full.
        f.config.options().OBS(Opt::HtmlTAGFile, QString(8192, u'x'));
        bool saved;
        if (readOnlyFolder) {
            const QByteArray d = QFile::encodeName(f.dir.path());
            QVERIFY(::chmod(d.constData(), 0555) == 0);
            // The result is kept and checked after the permissions are restored. A failing check
            // returns from the function at once and would leave a folder that cannot be cleaned
            // up.
            saved = f.config.SetOpt();
            ::chmod(d.constData(), 0755);
        } else {
            // The limit holds for the whole process, so it lives in this block only and ends
            // before the checks.
            test::FileSizeLimit limit(4096);
            QVERIFY(limit.active());
            saved = f.config.SetOpt();
        }
        QVERIFY(!saved);
        QVERIFY(f.prompter.hasText(
            Messages::GM(95, {CRLF + f.dir.file(QStringLiteral("config.ini")) + CRLF + CRLF})));
        QCOMPARE(f.dir.read(QStringLiteral("config.ini")), old);
        // No half-written or temporary file may be left beside config.ini; QDir::Hidden is there
        // to find names beginning with a dot too.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), {QStringLiteral("config.ini")});
    }

    void badFilesLoadAndLoseNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QByteArray random(64 * 1024, '\0');
        // A fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator gen(99);
        for (char &c : random)
            c = char(gen.bounded(256));
        QTest::newRow("random bytes") << random;
        QTest::newRow("10 MB line") << QByteArray("[Program]\r\nFTPPort=") + QByteArray(10 << 20, '7')
                                           + "\r\n[Sessions]\r\nN0=A\r\n";
    }
    void badFilesLoadAndLoseNothing()
    {
        QFETCH(QByteArray, file);
        Fixture f;
        f.dir.write(QStringLiteral("config.ini"), file);
        f.config.LoadConfig(true);
        QCOMPARE(f.config.options().OKI(Opt::FTPPort), 21); // too long to be a number
        QCOMPARE(f.config.options().OKS(Opt::BackUpDir), QStringLiteral("backup"));
        QVERIFY(f.config.SetOpt());
        // Characters are compared and not bytes, as the save may change the encoding and with it
        // the byte count. The allowance is two characters per line feed: the 10 MB row has four of
        // them, so its text may shrink by at most 8.
        const QString before = TextCodec::decodeLocal(file);
        const QString after = TextCodec::decodeLocal(f.dir.read(QStringLiteral("config.ini")));
        QVERIFY(after.size() >= before.size() - 2 * before.count(u'\n'));
        QCOMPARE(f.ini("Program", "HtmlTAGFile"), QStringLiteral("htmltags_hu.cfg"));
    }

    // SaveLog works in both directions: only with exactly 1 are the old lines of xet.log read at
    // load and a new line written at SetOpt. The value 2 counts as off.
    void logFollowsSaveLog_data()
    {
        QTest::addColumn<QString>("saveLog");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("on") << "1" << true;
        QTest::newRow("off") << "0" << false;
        QTest::newRow("not exactly one") << "2" << false;
    }
    void logFollowsSaveLog()
    {
        QFETCH(QString, saveLog);
        QFETCH(bool, loaded);
        Fixture f;
        f.dir.write(QStringLiteral("config.ini"), "[Program]\r\nSaveLog=" + saveLog.toLatin1() + "\r\n");
        f.dir.write(QStringLiteral("xet.log"), "first\r\nsecond\r\n");
        f.config.LoadConfig(true);
        QCOMPARE(f.log.lines().contains(QStringLiteral("second")), loaded);
        QVERIFY(!f.log.modified());
        f.log.Lg(QStringLiteral("third"), saveLog == QLatin1String("1"));
        QVERIFY(f.config.SetOpt());
        QCOMPARE(f.dir.read(QStringLiteral("xet.log")).contains("third"), loaded);
    }

    // The remembered index.html is what lets the session become current at the first load, since
    // an ActualSession without documents would be dropped.
    void demoConfigIsReadyToUse()
    {
        Fixture f;
        SessionRecord s;
        s.name = QStringLiteral("Demó");
        s.host = QStringLiteral("127.0.0.1");
        s.user = QStringLiteral("user");
        s.password = QStringLiteral("titok");
        s.rememberPassword = QStringLiteral("1");
        s.port = QStringLiteral("2121");
        s.webBase = QStringLiteral("http://127.0.0.1:8080");
        s.testFile = QStringLiteral("xet_test.tmp");
        QVERIFY(writeSessionConfig(f.dir.path(), s, {QStringLiteral("index.html")}, f.reporter, f.vault));
        QVERIFY(!f.dir.read(QStringLiteral("config.ini")).contains("titok"));

        Fixture g;
        g.dir.write(QStringLiteral("config.ini"), f.dir.read(QStringLiteral("config.ini")));
        // Built with the vault of f, because the password was protected with that key. The vault
        // of g has its own key file and could not open it, so g.config would not do here.
        Configuration config(g.dir.path(), g.reporter, g.log, &f.vault);
        config.LoadConfig(true);
        QCOMPARE(config.sessions().currentSession(), s.name);
        QCOMPARE(config.sessions().FTPPar(SessionCol::Password), QStringLiteral("titok"));
        QCOMPARE(config.sessions().FTPPar(SessionCol::WebBase), QStringLiteral("http://127.0.0.1:8080/"));
    }
};

XET_TEST_MAIN(TstConfiguration)
#include "tst_configuration.moc"
