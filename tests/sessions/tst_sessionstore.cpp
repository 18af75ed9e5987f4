/*
 * Checks how the session store reads [Sessions] and [Files] of config.ini into its tables and
 * writes them back. A typical case builds a Fixture with its own temporary directory, key file and
 * prompter, fills the store through load() or addSession() and addDocument(), and saves. It then
 * compares the exact lines in the file, or what a second SessionStore reads from it. That second
 * store has to share the vault of the first, or a protected password could not be opened again.
 */
#include "sessions/sessionstore.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "platform/ftp/protocolclient.h"
#include "platform/textcodec.h"
#include "sessions/passwordvault.h"
#include "settings/inidocument.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"

#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace xet;

namespace {

QByteArray crlf(QByteArray s)
{
    return s.replace("\n", "\r\n");
}

// The FileKeyStore at keyPath is the only key source the vault gets. Vaults with different paths
// hold different keys, which passwordOfAnotherKeySurvives relies on.
std::unique_ptr<PasswordVault> fileVault(const QString &keyPath)
{
    std::vector<std::unique_ptr<KeyStore>> s;
    s.push_back(std::make_unique<FileKeyStore>(keyPath));
    return std::make_unique<PasswordVault>(std::move(s));
}

// The lines of one section as they stand in the file.
QStringList sectionLines(const QByteArray &file, const QString &section)
{
    QStringList out;
    bool in = false;
    for (const QString &line : QString::fromUtf8(file).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(u'[')) {
            in = line == u'[' + section + u']';
            continue;
        }
        if (in && !line.isEmpty())
            out << line;
    }
    return out;
}

// The order of the members matters, as they are built from top to bottom and torn down in reverse:
// reporter refers to prompter, vault takes its key path from dir, and store uses dir, reporter and
// vault. Moving store up would hand it objects that do not exist yet.
struct Fixture
{
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    Reporter reporter{prompter};
    std::unique_ptr<PasswordVault> vault = fileVault(dir.file(QStringLiteral("keyring/key")));
    SessionStore store{dir.file(QStringLiteral("config.ini")), reporter, *vault};

    QByteArray file() const { return dir.read(QStringLiteral("config.ini")); }
    // With actual left empty, no session is current. Nothing is cleared here first, so rows added
    // earlier take part in the load, as loadingMergesSessions needs.
    void load(const QByteArray &bytes, const QString &actual = QString())
    {
        dir.write(QStringLiteral("config.ini"), bytes);
        store.LoadSessionFiles(actual);
    }
};

// The password is filled in even when remember is false. That gives the not-remembered cases their
// force: the store holds a password and has to leave it out of the file because of the flag.
SessionRecord teszt(bool remember)
{
    SessionRecord s;
    s.name = QStringLiteral("Teszt");
    s.host = QStringLiteral("ftp.pelda.hu");
    s.user = QStringLiteral("webmester");
    s.password = QStringLiteral("Jelszó 1");
    s.port = QStringLiteral("21");
    s.timeOut = QStringLiteral("15");
    s.transferMode = QStringLiteral("auto");
    s.serverAddress = QStringLiteral("www.pelda.hu");
    s.testFile = QStringLiteral("xet_test.tmp");
    s.rememberPassword = remember ? QStringLiteral("1") : QString();
    s.rootFolder = QStringLiteral("/public_html");
    s.autoOpen = QStringLiteral("0");
    s.webBase = QStringLiteral("http://www.pelda.hu/");
    s.passive = QStringLiteral("0");
    return s;
}

} // namespace

// Qt Test calls the slots by name: one ending in _data supplies rows, and its partner runs once
// for each. The Fixture is built inside the test function, so no row sees the files or tables of
// another.
class TstSessionStore : public QObject
{
    Q_OBJECT
private slots:
    void exampleRoundTrip_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("throughDocumentList");
        QTest::newRow("password remembered, store rows") << true << false;
        QTest::newRow("password not remembered, store rows") << false << false;
        QTest::newRow("password remembered, document list") << true << true;
    }
    void exampleRoundTrip()
    {
        QFETCH(bool, remember);
        QFETCH(bool, throughDocumentList);
        Fixture f;
        f.store.addSession(teszt(remember));
        f.store.setCurrentSession(QStringLiteral("Teszt"));
        if (throughDocumentList) {
            // This row must not reach the file. Once documentList is set, a save takes the current
            // session's documents from the callback and ignores those stored under its name.
            f.store.addDocument(QStringLiteral("Teszt"), QStringLiteral("stale.html"), {}, {}, false);
            f.store.documentList = [] {
                DocumentListState s;
                // The session cell stays empty, because the store puts the current session's name
                // in front when it writes the line. Cells 3 and 4 become the last two fields: 1
                // and 0 here give Teszt|index.html|1|0.
                s.files.setRow(0, {QString(), QStringLiteral("index.html"), QString(), QStringLiteral("1"),
                                   QStringLiteral("0")});
                s.files.setRow(1, {QString(), QStringLiteral("style.css"), QString(), QStringLiteral("2"),
                                   QStringLiteral("2")});
                s.currentDocument = QStringLiteral("style.css");
                s.selectedRow = 1;
                return s;
            };
        } else {
            f.store.addDocument(QStringLiteral("Teszt"), QStringLiteral("index.html"), QStringLiteral("1"),
                                QStringLiteral("0"), false);
            f.store.addDocument(QStringLiteral("Teszt"), QStringLiteral("style.css"), QStringLiteral("2"),
                                QStringLiteral("2"), true);
        }
        QVERIFY(f.store.SaveSessionFiles(false));
        QVERIFY(f.prompter.records().isEmpty());

        QStringList sessions = sectionLines(f.file(), QStringLiteral("Sessions"));
        // The order is part of the check. There is no E0 line because the protocol cell is empty,
        // and O0_1 is empty even in the row whose list has selectedRow 1, since auto-open (O0) is
        // 0.
        QStringList expected = {"N0=Teszt",
                                "H0=ftp.pelda.hu",
                                "U0=webmester",
                                "R0=21",
                                "T0=15",
                                "F0=auto",
                                "S0=www.pelda.hu",
                                "M0=xet_test.tmp",
                                "W0=/public_html",
                                "O0=0",
                                "B0=http://www.pelda.hu/",
                                "A0=0",
                                "O0_1="};
        // The protected text is checked by its prefix and then taken out, so one expected list
        // serves both settings. The size check comes first because at(3) needs a fourth element.
        if (remember) {
            QVERIFY(sessions.size() > 3);
            QVERIFY2(sessions.at(3).startsWith(QLatin1String("P0=XP1:")), qPrintable(sessions.at(3)));
            sessions.removeAt(3);
        }
        QCOMPARE(sessions, expected);
        QCOMPARE(sectionLines(f.file(), QStringLiteral("Files")),
                 QStringList({"F0=Teszt|index.html|1|0", "F1=|Teszt|style.css|2|2"}));
        // the password never reaches the file as itself
        QVERIFY(!f.file().contains("Jelsz"));
        QVERIFY(!f.file().contains(TextCodec::encode1250(QStringLiteral("Jelszó 1"))));
        // The scrambled form counts as the password too, since scrambling is an XOR with a
        // constant and doing it again restores the text.
        QVERIFY(
            !f.file().contains(PasswordVault::scramble(TextCodec::encode1250(QStringLiteral("Jelszó 1")))));

        SessionStore back(f.dir.file(QStringLiteral("config.ini")), f.reporter, *f.vault);
        back.LoadSessionFiles(QStringLiteral("Teszt"));
        SessionRecord want = teszt(remember);
        if (!remember)
            want.password.clear();
        QCOMPARE(back.sessions().rowCount(), 1);
        QCOMPARE(back.sessions().row(0), want.cells());
        QCOMPARE(back.documents().rowCount(), 2);
        // A loaded row holds the session, the path, a 0 set at load, the two trailing fields and
        // the current mark, which is 1 for a line with a leading bar and otherwise empty.
        QCOMPARE(back.documents().row(0), QStringList({"Teszt", "index.html", "0", "1", "0", ""}));
        QCOMPARE(back.documents().row(1), QStringList({"Teszt", "style.css", "0", "2", "2", "1"}));
    }

    // A plain FTP session leaves no E0 line, whether its cell is empty or 0, and so it loads back
    // as an empty cell. Other values come back unchanged, even 9, which is kept in the file but
    // treated as FTP.
    void protocolColumn_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("line"); // the E0 line written, empty for none
        QTest::addColumn<int>("protocol");
        QTest::newRow("FTP: no key, as before") << QString() << QString() << int(FtpProtocol::Ftp);
        QTest::newRow("FTP written as 0 elsewhere")
            << QStringLiteral("0") << QString() << int(FtpProtocol::Ftp);
        QTest::newRow("FTPS") << QStringLiteral("1") << QStringLiteral("E0=1") << int(FtpProtocol::Ftps);
        QTest::newRow("SFTP") << QStringLiteral("2") << QStringLiteral("E0=2") << int(FtpProtocol::Sftp);
        QTest::newRow("unknown value kept, used as FTP")
            << QStringLiteral("9") << QStringLiteral("E0=9") << int(FtpProtocol::Ftp);
    }
    void protocolColumn()
    {
        QFETCH(QString, cell);
        QFETCH(QString, line);
        QFETCH(int, protocol);
        Fixture f;
        SessionRecord s = teszt(false);
        s.protocol = cell;
        f.store.addSession(s);
        QVERIFY(f.store.SaveSessionFiles(false));
        const QStringList sessions = sectionLines(f.file(), QStringLiteral("Sessions"));
        const QStringList e = sessions.filter(QRegularExpression(QStringLiteral("^E0=")));
        QCOMPARE(e, line.isEmpty() ? QStringList() : QStringList{line});
        if (!line.isEmpty()) // after the older keys, so older readers meet what they know first
            QCOMPARE(sessions.indexOf(line), sessions.indexOf(QStringLiteral("A0=0")) + 1);

        SessionStore back(f.dir.file(QStringLiteral("config.ini")), f.reporter, *f.vault);
        back.LoadSessionFiles(QStringLiteral("Teszt"));
        const QString loaded = back.sessions().cell(0, SessionCol::Protocol);
        QCOMPARE(int(protocolFromCell(loaded)), protocol);
        QCOMPARE(loaded, line.isEmpty() ? QString() : cell);
    }

    void windowsFileLoadsAndIsProtectedAtNextSave()
    {
        Fixture f;
        const QString name = QStringLiteral("Árvíztűrő tükörfúrógép");
        const QString password = QStringLiteral("jelszó-ÁÉŐ");
        QByteArray bytes = TextCodec::encode1250(
            QStringLiteral("[Program]\r\nActualSession=%1\r\n[Sessions]\r\nN0=%1\r\nH0=ftp.pelda.hu\r\n"
                           "U0=józsef\r\nP0=@@\r\nR0=\r\nW0=/public_html/fő mappa\r\nB0=http://pelda.hu/ő\r\n"
                           "[Files]\r\nF0=|%1|könyvtár/oldal.html|1|0\r\n")
                .arg(name));
        // The scrambled password is a run of bytes and not text, so it replaces the @@ marker only
        // after the rest has been encoded. Sent through encode1250 with the other lines, it could
        // be changed.
        bytes.replace("@@", PasswordVault::scramble(TextCodec::encode1250(password)));
        // Guards the test itself: if the bytes happened to be valid UTF-8, the load could succeed
        // without ever turning to the old code page.
        QVERIFY(!TextCodec::isValidUtf8(bytes));
        f.load(bytes, name);

        QCOMPARE(f.store.FTPPar(SessionCol::Name), name);
        QCOMPARE(f.store.FTPPar(SessionCol::User), QStringLiteral("józsef"));
        QCOMPARE(f.store.FTPPar(SessionCol::Password), password);
        // The file has no line for this flag. It is derived at load: a session with a P0 line gets
        // 1.
        QCOMPARE(f.store.FTPPar(SessionCol::RememberPassword), QStringLiteral("1"));
        QCOMPARE(f.store.FTPPar(SessionCol::RootFolder), QStringLiteral("/public_html/fő mappa"));
        QCOMPARE(f.store.documents().row(0),
                 QStringList({name, QStringLiteral("könyvtár/oldal.html"), "0", "1", "0", "1"}));

        QVERIFY(f.store.SaveSessionFiles(false));
        const QByteArray saved = f.file();
        QVERIFY(TextCodec::isValidUtf8(saved));
        const IniDocument ini = IniDocument::fromBytes(saved);
        QVERIFY(ini.value("Sessions", "P0").startsWith(QLatin1String("XP1:")));
        QCOMPARE(ini.value("Sessions", "N0"), name);
        QCOMPARE(ini.value("Program", "ActualSession"), name); // not ours: left alone
        QVERIFY(!saved.contains(password.toUtf8()));
        QVERIFY(!saved.contains(PasswordVault::scramble(TextCodec::encode1250(password))));

        SessionStore back(f.dir.file(QStringLiteral("config.ini")), f.reporter, *f.vault);
        back.LoadSessionFiles(name);
        QCOMPARE(back.FTPPar(SessionCol::Password), password);
    }

    // Old files hold the scrambled bytes as they came; some of them the
    // INI layout cannot carry.
    void scrambledValues_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << "abc123"
                               << "abc123";
        QTest::newRow("300 bytes are cut to 255") << QString(300, u'x') << QString(255, u'x');
        // In code page 1250 Ą is 0xA5, ¨ is 0xA8 and Ż is 0xAF. The row names fit a key of 0xA5,
        // which turns them into 0x00, 0x0D and 0x0A. A NUL or lone CR stays inside the value,
        // while the LF in the last row ends the line, so only ab is left of abŻcd.
        QTest::newRow("gives a NUL and a lone CR") << QStringLiteral("aĄb¨c") << QStringLiteral("aĄb¨c");
        QTest::newRow("gives a line feed: the rest is lost") << QStringLiteral("abŻcd") << "ab";
    }
    void scrambledValues()
    {
        QFETCH(QString, password);
        QFETCH(QString, readBack);
        Fixture f;
        const QByteArray raw = TextCodec::encode1250(password);
        QByteArray scrambled;
        // Scrambled here by hand so that all 300 bytes of the long row get into the file and the
        // cut to 255 is left to the load.
        for (char c : raw)
            scrambled += char(uchar(c) ^ PasswordVault::ScrambleKey); // as old files hold it, uncut
        f.load("[Sessions]\r\nN0=A\r\nP0=" + scrambled + "\r\nH0=host\r\n[Files]\r\nF0=A|x.html\r\n", "A");
        QCOMPARE(f.store.FTPPar(SessionCol::Password), readBack);
        QCOMPARE(f.store.FTPPar(SessionCol::Host), QStringLiteral("host"));
        QVERIFY(f.store.SaveSessionFiles(false));
        const IniDocument ini = IniDocument::fromBytes(f.file());
        QVERIFY(ini.value("Sessions", "P0").startsWith(QLatin1String("XP1:")));
        QCOMPARE(ini.value("Sessions", "H0"), QStringLiteral("host"));
        QCOMPARE(ini.value("Files", "F0"), QStringLiteral("A|x.html||"));
    }

    // The number of fields decides the cells. With three, the third goes to cell 4 (the
    // highlighter) and cell 3 stays empty; with four, they fill cells 3 and 4. Later bars do not
    // split: 1|2|x gives 1 and 2|x. A leading bar is removed first and sets the last cell to 1.
    void filesLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("two fields") << "Teszt|index.html"
                                    << QStringList{"Teszt", "index.html", "0", "", "", ""};
        QTest::newRow("three fields: the third is the highlighter")
            << "Teszt|a.html|3" << QStringList{"Teszt", "a.html", "0", "", "3", ""};
        QTest::newRow("four fields") << "Teszt|a.html|1|0"
                                     << QStringList{"Teszt", "a.html", "0", "1", "0", ""};
        QTest::newRow("current marker")
            << "|Teszt|style.css|2|2" << QStringList{"Teszt", "style.css", "0", "2", "2", "1"};
        QTest::newRow("more bars stay in the highlighter")
            << "Teszt|a.html|1|2|x" << QStringList{"Teszt", "a.html", "0", "1", "2|x", ""};
        // A line without a bar still makes a row, with an empty path. Such a row is not written at
        // the next save, see rowsThatAreNotWritten.
        QTest::newRow("no bar") << "Teszt" << QStringList{"Teszt", "", "0", "", "", ""};
    }
    void filesLines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, row);
        Fixture f;
        f.load("[Files]\r\nF0=" + line.toUtf8() + "\r\n");
        QCOMPARE(f.store.documents().rowCount(), 1);
        QCOMPARE(f.store.documents().row(0), row);
    }

    // Keys are read from 0 upwards and reading stops at the first number that is missing or empty:
    // with F0, F1 and F3 it ends at F2, and d.html is never seen. A duplicate name is different:
    // it is skipped, and Other behind it is still read.
    void numberingGapsEndReading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("sessions");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("F gap: F3 is dropped")
            << crlf("[Files]\nF0=A|a.html\nF1=A|b.html\nF3=A|d.html\n") << QStringList()
            << QStringList{"F0=A|a.html||", "F1=A|b.html||"};
        QTest::newRow("empty F ends reading") << crlf("[Files]\nF0=A|a.html\nF1=\nF2=A|c.html\n")
                                              << QStringList() << QStringList{"F0=A|a.html||"};
        QTest::newRow("N gap: N2 is dropped")
            << crlf("[Sessions]\nN0=A\nN2=C\n") << QStringList{"A"} << QStringList();
        QTest::newRow("names differing in case: the second is skipped")
            << crlf("[Sessions]\nN0=Teszt\nH0=first\nN1=TESZT\nH1=second\nN2=Other\n")
            << QStringList{"Teszt", "Other"} << QStringList();
    }
    void numberingGapsEndReading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, sessions);
        QFETCH(QStringList, files);
        Fixture f;
        f.load(file);
        QVERIFY(f.store.SaveSessionFiles(false));
        QStringList names;
        for (const QString &l : sectionLines(f.file(), QStringLiteral("Sessions")))
            if (l.startsWith(u'N'))
                names << l.section(u'=', 1);
        QCOMPARE(names, sessions);
        QCOMPARE(sectionLines(f.file(), QStringLiteral("Files")), files);
        if (sessions.contains(QStringLiteral("Teszt")))
            QCOMPARE(IniDocument::fromBytes(f.file()).value("Sessions", "H0"), QStringLiteral("first"));
    }

    // Three of the five rows are left out: one has no path, one no session, and one has t in its
    // third cell. The rest are numbered without gaps, so row 4 becomes F1; a gap would make the
    // next load stop early.
    void rowsThatAreNotWritten()
    {
        Fixture f;
        Table &docs = f.store.documents();
        docs.setRow(0, {"A", "keep.html", "0", "", "", ""});
        docs.setRow(1, {"A", "", "0", "", "", ""});
        docs.setRow(2, {"", "orphan.html", "0", "", "", ""});
        docs.setRow(3, {"A", "gone.html", "t", "1", "1", ""});
        docs.setRow(4, {"B", "b.html", "0", "", "", ""});
        QVERIFY(f.store.SaveSessionFiles(true));
        QCOMPARE(sectionLines(f.file(), QStringLiteral("Files")),
                 QStringList({"F0=A|keep.html||", "F1=B|b.html||"}));
    }

    // The stored rows of the current session, old.html and old2.html, give way to the list, while
    // the row of B is kept and comes first. The current session was given as a: it matches A
    // without regard to case, and the new lines carry the spelling a.
    void currentSessionsDocumentsComeFromTheList()
    {
        Fixture f;
        f.load(crlf("[Sessions]\nN0=A\nO0=1\nN1=B\nO1=1\n[Files]\nF0=B|b.html|1|0\nF1=|A|old.html|1|0\n"
                    "F2=A|old2.html\n"),
               QStringLiteral("a"));
        f.store.documentList = [] {
            DocumentListState s;
            s.files.setRow(0, {QString(), QStringLiteral("new.html"), QString(), QStringLiteral("2"),
                               QStringLiteral("5")});
            s.files.setRow(1, {QString(), QStringLiteral("cur.html"), QString(), QString(), QString()});
            s.files.setRow(2, {QString(), QString(), QString(), QString(), QString()});
            s.currentDocument = QStringLiteral("cur.html");
            s.selectedRow = 1;
            return s;
        };
        QVERIFY(f.store.SaveSessionFiles(false));
        QCOMPARE(sectionLines(f.file(), QStringLiteral("Files")),
                 QStringList({"F0=B|b.html|1|0", "F1=a|new.html|2|5", "F2=|a|cur.html||"}));
        const IniDocument ini = IniDocument::fromBytes(f.file());
        // the list's selection, for every session, as the current one auto-opens
        QCOMPARE(ini.value("Sessions", "O0_1"), QStringLiteral("1"));
        QCOMPARE(ini.value("Sessions", "O1_1"), QStringLiteral("1"));
    }

    // SaveSessionFiles(true) writes the documents only. The changed host stays in the table, and
    // the [Sessions] bytes remain as they were, down to the unknown key X0.
    void documentsOnlyLeavesSessionsAlone()
    {
        Fixture f;
        const QByteArray sessions = crlf("[Sessions]\nN0=A\nH0=h\nX0=unknown\n");
        f.load(sessions + crlf("[Files]\nF0=A|a.html\n"), QStringLiteral("A"));
        f.store.sessions().setCell(0, SessionCol::Host, QStringLiteral("changed"));
        f.store.addDocument(QStringLiteral("A"), QStringLiteral("b.html"), {}, {}, false);
        QVERIFY(f.store.SaveSessionFiles(true));
        QVERIFY(f.file().startsWith(sessions));
        QCOMPARE(sectionLines(f.file(), QStringLiteral("Files")),
                 QStringList({"F0=A|a.html||", "F1=A|b.html||"}));
    }

    // A session already in the table wins over one of the same name in the file, and case does not
    // count: Mine keeps its host although the file has mine with another. The second load checks
    // that repeating it adds no rows.
    void loadingMergesSessions()
    {
        Fixture f;
        SessionRecord mine = teszt(false);
        mine.name = QStringLiteral("Mine");
        f.store.addSession(mine);
        f.load(crlf("[Sessions]\nN0=mine\nH0=from file\nN1=New\n"));
        f.store.LoadSessionFiles(QString());
        QCOMPARE(f.store.sessions().rowCount(), 2);
        QCOMPARE(f.store.session(QStringLiteral("Mine")).host, mine.host);
        QCOMPARE(f.store.sessions().cell(1, SessionCol::Name), QStringLiteral("New"));
    }

    // A password protected with another key cannot be opened here, so the cell is empty. The flag
    // is still 1, and the save must put the original protected text back; saving the empty cell
    // instead would destroy a password the other key can open.
    void passwordOfAnotherKeySurvives()
    {
        test::TempProgramDir other;
        auto otherVault = fileVault(other.file(QStringLiteral("key")));
        const QString foreign = otherVault->protect(QStringLiteral("secret"));
        QVERIFY(foreign.startsWith(QLatin1String("XP1:")));
        Fixture f;
        f.load(("[Sessions]\r\nN0=A\r\nP0=" + foreign + "\r\n").toUtf8());
        QCOMPARE(f.store.session(QStringLiteral("A")).password, QString());
        QCOMPARE(f.store.session(QStringLiteral("A")).rememberPassword, QStringLiteral("1"));
        QVERIFY(f.store.SaveSessionFiles(false));
        QCOMPARE(IniDocument::fromBytes(f.file()).value("Sessions", "P0"), foreign);
    }

    // The flag has to be exactly 1 for a password to be saved. The value 11 is listed because a
    // check of the first character alone would let it pass.
    void forgottenPasswordIsNeverWritten_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::newRow("flag empty") << "";
        QTest::newRow("flag 0") << "0";
        QTest::newRow("flag 11") << "11";
    }
    void forgottenPasswordIsNeverWritten()
    {
        QFETCH(QString, flag);
        Fixture f;
        SessionRecord s = teszt(false);
        s.rememberPassword = flag;
        f.store.addSession(s);
        QVERIFY(f.store.SaveSessionFiles(false));
        QVERIFY(!IniDocument::fromBytes(f.file()).contains("Sessions", "P0"));
        QVERIFY(!f.file().contains("Jelsz"));
        // and nothing else learnt it
        QVERIFY(f.prompter.records().isEmpty());
    }

    // Without a key the password cannot be protected, so the save leaves P0 out but still succeeds
    // with the rest of the session. No directory can be created under /proc, even by root, which
    // keeps the key file from coming into being.
    void noKeyMeansNoPasswordLine()
    {
        Fixture f;
        auto broken = fileVault(QStringLiteral("/proc/xetrovan-no-such-place/key"));
        SessionStore store(f.dir.file(QStringLiteral("config.ini")), f.reporter, *broken);
        store.addSession(teszt(true));
        QVERIFY(store.SaveSessionFiles(false));
        QVERIFY(!IniDocument::fromBytes(f.file()).contains("Sessions", "P0"));
        QVERIFY(!f.file().contains("Jelsz"));
    }

    void ftpPar_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("found");
        const int web = SessionCol::WebBase;
        QTest::newRow("web base gets a slash") << "Teszt" << web << "http://h/x"
                                               << "http://h/x/" << true;
        QTest::newRow("web base keeps its slash") << "Teszt" << web << "http://h/"
                                                  << "http://h/" << true;
        QTest::newRow("empty web base") << "Teszt" << web << ""
                                        << "" << true;
        QTest::newRow("other column as it is") << "Teszt" << int(SessionCol::RootFolder) << "/www/"
                                               << "/www/" << true;
        QTest::newRow("name without case") << "TESZT" << int(SessionCol::Host) << "h"
                                           << "h" << true;
        QTest::newRow("no current session") << "" << int(SessionCol::Host) << "h"
                                            << "" << false;
        QTest::newRow("unknown current session") << "Nincs" << int(SessionCol::Host) << "h"
                                                 << "" << false;
    }
    void ftpPar()
    {
        QFETCH(QString, current);
        QFETCH(int, column);
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        QFETCH(bool, found);
        Fixture f;
        f.store.addSession(teszt(false));
        f.store.sessions().setCell(0, column, cell);
        f.store.setCurrentSession(current);
        QCOMPARE(f.store.FTPPar(column), expected);

        // The three-argument form stores the value and returns it as a reading call would. For the
        // web base this means w in the cell but w/ as the result: the slash is added on the way
        // out and not stored. Without a matching session nothing is stored and the result is
        // empty.
        const QString written = f.store.FTPPar(column, true, QStringLiteral("w"));
        QCOMPARE(written, found ? (column == SessionCol::WebBase ? QStringLiteral("w/") : QStringLiteral("w"))
                                : QString());
        QCOMPARE(f.store.sessions().cell(0, column), found ? QStringLiteral("w") : cell);
    }

    // A refused save must lose nothing on either side: the file keeps its old bytes, and the table
    // keeps both rows, including the one just added, so the save can be repeated later.
    void readOnlyFileKeepsTablesAndBytes()
    {
        Fixture f;
        const QByteArray old = crlf("[Sessions]\nN0=A\n[Files]\nF0=A|a.html\n");
        f.load(old, QStringLiteral("A"));
        QVERIFY(::chmod(QFile::encodeName(f.dir.file(QStringLiteral("config.ini"))).constData(), 0444) == 0);
        f.store.addDocument(QStringLiteral("A"), QStringLiteral("b.html"), {}, {}, false);
        QVERIFY(!f.store.SaveSessionFiles(true));
        QVERIFY(f.prompter.hasText(Messages::GM(13, {QStringLiteral("config.ini")})));
        QCOMPARE(f.file(), old);
        QCOMPARE(f.store.documents().rowCount(), 2);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it; otherwise
// the Q_OBJECT parts would be undefined at link time.
XET_TEST_MAIN(TstSessionStore)
#include "tst_sessionstore.moc"
