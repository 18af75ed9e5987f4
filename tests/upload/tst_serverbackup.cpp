// Copies of the server's file before an overwrite, against the real dev server.
#include "core/messages.h"
#include "core/reporter.h"
#include "platform/ftp/ftperror.h"
#include "platform/ftp/qtftpclient.h"
#include "support/devserver.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"
#include "upload/serverbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace xet;

namespace {

// Marker for "no such file on the server". serve() compares it by value, so a row can use any
// content except these exact bytes.
const QByteArray Missing = QByteArrayLiteral("<missing>");

// Client, reporter and backup wired together over a temporary program directory. Member order
// matters: reporter holds on to prompter, and backup is built from ftp, reporter and a lambda that
// writes to log, so these must be declared first. The lambda captures this, so a copied fixture
// would still log into the original.
struct Fixture
{
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    Reporter reporter{prompter};
    QtFtpClient ftp;
    QStringList log;
    ServerBackup backup{ftp, reporter, [this](const QString &line) { log << line; }};
    const test::DevServer &server;

    // Only sets the connection data. Connecting is a separate step, so a test can put folders and
    // files on the server before the session starts.
    explicit Fixture(const test::DevServer &srv) : server(srv)
    {
        ftp.setHost(QStringLiteral("127.0.0.1"));
        ftp.setPort(srv.ftpPort());
        ftp.setUsername(srv.user());
        ftp.setPassword(srv.password());
        ftp.setPassive(true);
        ftp.setReadTimeout(10000);
    }

    // Turns an FtpError into false, so the caller's QVERIFY reports a failed login or folder
    // change as an ordinary test failure, with the reason in the warning above it.
    bool connect(const QString &folder = QString())
    {
        try {
            ftp.connectToServer();
            if (!folder.isEmpty())
                ftp.changeDir(folder);
            return true;
        } catch (const FtpError &e) {
            qWarning("connect: %s", qPrintable(e.text()));
            return false;
        }
    }

    // The default session name is the one that becomes sajat_oldal, which is why the expected
    // paths in the tests below start with backup/sajat_oldal/.
    BackupPlace place(const QString &documentAddress,
                      const QString &session = QStringLiteral("Saját oldal")) const
    {
        return {dir.path(), QStringLiteral("backup"), session, documentAddress};
    }

    // Puts `content` on the server (or removes the file for Missing).
    void serve(const QString &serverPath, const QByteArray &content) const
    {
        // Works on the server's directory on disk, not through ftp, so it can run before or after
        // connect() and leaves the session's folder and transfer type alone.
        const QString path = server.root() + u'/' + serverPath;
        // For Missing this is the whole job. It removes files only; a folder of that name stays.
        QFile::remove(path);
        if (content == Missing)
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // QVERIFY returns from serve() only, not from the test that called it; the failure is
        // still recorded. The file is closed when f goes out of scope, so the content is on disk
        // before the next FTP command.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Every file below the program directory's backup tree, relative to it.
    QMap<QString, QByteArray> tree() const
    {
        // A QMap keeps its keys sorted, so expected file lists must be in key order too:
        // "index.html" comes before "index_1.html" because '.' sorts before '_'.
        QMap<QString, QByteArray> out;
        // The walk starts at the program directory itself, so a file written beside the backup
        // folder shows up as well. Keys are paths with this prefix cut off, such as
        // backup/sajat_oldal/index.html.
        const QString root = dir.path();
        QStringList pending{root};
        while (!pending.isEmpty()) {
            const QDir d(pending.takeFirst());
            // Hidden entries are included so that a leftover dot file would be noticed. Without
            // NoDotAndDotDot the walk would queue "." and ".." again and again and not end.
            for (const QFileInfo &fi :
                 d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                // Folders are only queued, not recorded, so an empty folder leaves no trace in the
                // result.
                if (fi.isDir()) {
                    pending << fi.absoluteFilePath();
                    continue;
                }
                QFile f(fi.absoluteFilePath());
                if (f.open(QIODevice::ReadOnly))
                    out.insert(fi.absoluteFilePath().mid(root.size()), f.readAll());
            }
        }
        return out;
    }
};

// Joins the names into one string, so a failed QCOMPARE prints both complete lists instead of just
// the first difference.
QString fileList(const QMap<QString, QByteArray> &t)
{
    return t.keys().join(u',');
}

} // namespace

// Qt Test runs each test slot once per row of the matching _data slot. The server is shared by all
// of them and keeps its files from one row to the next, while the program directory is new with
// each Fixture; a test must therefore set up or remove the server files it depends on.
class TstServerBackup : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;

private slots:
    // Runs once before the tests. If the server does not start, the failed check makes Qt Test
    // skip the rest instead of letting each test fail on its own connection.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void folderOfDocument_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("folder"); // below the program directory; "" = refused
        QTest::newRow("root document") << "Saját oldal"
                                       << "index.html"
                                       << "backup/sajat_oldal/";
        // The last part of the address is the page and is dropped; each part before it becomes a
        // folder.
        QTest::newRow("each level a folder") << "Saját oldal"
                                             << "news/2008/index.html"
                                             << "backup/sajat_oldal/news/2008/";
        QTest::newRow("leading slash") << "x"
                                       << "/news/index.html"
                                       << "backup/x/news/";
        // The empty level between the two slashes is skipped, not refused.
        QTest::newRow("doubled slash") << "x"
                                       << "a//b/i.html"
                                       << "backup/x/a/b/";
        // Accents are dropped and letters lowered, while the comma and the space each become an
        // underscore, hence the two in uj__nev.
        QTest::newRow("renamed session, new tree") << "Új, Név"
                                                   << "a.html"
                                                   << "backup/uj__nev/";
        QTest::newRow("climbing level") << "x"
                                        << "../../etc/index.html"
                                        << "";
        // The first ".." only undoes "a", but the second would leave the session's folder.
        QTest::newRow("climbing inside") << "x"
                                         << "a/../../b/index.html"
                                         << "";
        // Refused although "." would not lead anywhere else: dot levels are rejected as such, not
        // resolved.
        QTest::newRow("dot level") << "x"
                                   << "a/./index.html"
                                   << "";
        // Split at slashes alone this is one level called a\..\b, yet on Windows it would climb.
        QTest::newRow("backslash level") << "x"
                                         << "a\\..\\b/index.html"
                                         << "";
        QTest::newRow("climbing session") << ".."
                                          << "index.html"
                                          << "";
        QTest::newRow("empty session") << ""
                                       << "index.html"
                                       << "";
    }
    void folderOfDocument()
    {
        QFETCH(QString, session);
        QFETCH(QString, address);
        QFETCH(QString, folder);
        // The folder is worked out from the strings alone, so /prg/ need not exist.
        const BackupPlace p{QStringLiteral("/prg/"), QStringLiteral("backup"), session, address};
        // An empty result is how backupFolder reports a refused address or session.
        QCOMPARE(backupFolder(p), folder.isEmpty() ? QString() : QStringLiteral("/prg/") + folder);
    }

    void versionNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // Number 0 is the plain name; numbering starts to show from 1.
        QTest::newRow("first") << "index.html" << 0 << "index.html";
        QTest::newRow("second") << "index.html" << 1 << "index_1.html";
        QTest::newRow("tenth") << "index.html" << 10 << "index_10.html";
        QTest::newRow("no extension") << "README" << 1 << "README_1";
        // The number goes before the last dot, so only .gz counts as the extension.
        QTest::newRow("last dot only") << "archive.tar.gz" << 1 << "archive.tar_1.gz";
    }
    void versionNames()
    {
        QFETCH(QString, name);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(backupVersionName(name, n), expected);
    }

    // One backUp per entry of `server` (the server's content at that moment);
    // afterwards the tree holds exactly `files` with `contents`.
    void versionsFollowContent_data()
    {
        // Each entry of "server" is one upload. "files" must be in sorted order and "contents"
        // runs parallel to it.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("ascii");
        QTest::addColumn<QByteArrayList>("server");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArrayList>("contents");
        const QByteArray a = "<p>Egy</p>\r\n";
        const QByteArray b = "<p>Kettő</p>\r\n";
        const QString dirName = QStringLiteral("backup/sajat_oldal/");
        QTest::newRow("first upload: nothing on the server")
            << "index.html" << false << QByteArrayList{Missing} << QStringList{} << QByteArrayList{};
        QTest::newRow("three unchanged, one version")
            << "index.html" << false << QByteArrayList{a, a, a} << QStringList{dirName + "index.html"}
            << QByteArrayList{a};
        // Numbers count versions, not uploads: the second and third calls write nothing, so b
        // becomes index_1.html and not index_3.html.
        QTest::newRow("changed on the server, next number")
            << "index.html" << false << QByteArrayList{a, a, a, b}
            << QStringList{dirName + "index.html", dirName + "index_1.html"} << QByteArrayList{a, b};
        // Only the newest version is compared. The third content equals index.html but differs
        // from index_1.html, so it is stored again as index_2.html.
        QTest::newRow("changed back is a new version")
            << "index.html" << false << QByteArrayList{a, b, a}
            << QStringList{dirName + "index.html", dirName + "index_1.html", dirName + "index_2.html"}
            << QByteArrayList{a, b, a};
        // The page stored first stays as it was; the differently cased one is not kept anywhere.
        QTest::newRow("case of A-Z only, no version")
            << "index.html" << false << QByteArrayList{"<P>Hello World</P>\r\n", "<p>HELLO world</p>\r\n"}
            << QStringList{dirName + "index.html"} << QByteArrayList{"<P>Hello World</P>\r\n"};
        // The bytes are UTF-8 for á and Á. Case is folded for A-Z only, so this pair counts as a
        // change.
        QTest::newRow("case of accented letters counts")
            << "index.html" << false << QByteArrayList{"\xc3\xa1rv\xc3\xadz\r\n", "\xc3\x81rv\xc3\xadz\r\n"}
            << QStringList{dirName + "index.html", dirName + "index_1.html"}
            << QByteArrayList{"\xc3\xa1rv\xc3\xadz\r\n", "\xc3\x81rv\xc3\xadz\r\n"};
        // Guards against a comparison that treats a missing last line end as a difference and adds
        // a version at each upload.
        QTest::newRow("no final line end, unchanged")
            << "index.html" << false << QByteArrayList{"a\r\nb", "a\r\nb", "a\r\nb"}
            << QStringList{dirName + "index.html"} << QByteArrayList{"a\r\nb"};
        // LF and CRLF compare as equal, but the stored copy keeps the line ends it arrived with.
        QTest::newRow("line ends only differ")
            << "index.html" << false << QByteArrayList{"a\nb\n", "a\r\nb\r\n"}
            << QStringList{dirName + "index.html"} << QByteArrayList{"a\nb\n"};
        QTest::newRow("a blank line added counts")
            << "index.html" << false << QByteArrayList{"a\r\nb\r\n", "a\r\n\r\nb\r\n"}
            << QStringList{dirName + "index.html", dirName + "index_1.html"}
            << QByteArrayList{"a\r\nb\r\n", "a\r\n\r\nb\r\n"};
        QTest::newRow("no extension")
            << "README" << false << QByteArrayList{a, b}
            << QStringList{dirName + "README", dirName + "README_1"} << QByteArrayList{a, b};
        QTest::newRow("two extensions")
            << "archive.tar.gz" << false << QByteArrayList{a, b}
            << QStringList{dirName + "archive.tar.gz", dirName + "archive.tar_1.gz"} << QByteArrayList{a, b};
        // The explicit length is needed because the data contains zero bytes, at which a plain
        // conversion from the literal would stop. The mixed \r\n and lone \n would reveal any line
        // end conversion.
        const QByteArray png("\x89PNG\r\n\x1a\n\0\0\n\rIHDR\n", 18);
        QTest::newRow("picture, session in text type: byte-exact, once")
            << "kep.png" << true << QByteArrayList{png, png} << QStringList{dirName + "kep.png"}
            << QByteArrayList{png};
        // The session's text type must not change the stored line ends, and the second content
        // differs in case only, so one version remains.
        QTest::newRow("page, text type: server's bytes")
            << "index.html" << true << QByteArrayList{"a\nb\n", "A\nB\n"}
            << QStringList{dirName + "index.html"} << QByteArrayList{"a\nb\n"};
    }
    void versionsFollowContent()
    {
        QFETCH(QString, target);
        QFETCH(bool, ascii);
        QFETCH(QByteArrayList, server);
        QFETCH(QStringList, files);
        QFETCH(QByteArrayList, contents);
        Fixture f(m_server);
        QVERIFY(f.connect());
        // Set after connecting and checked again at the end: backUp may switch the type for its
        // own download but has to leave the session as it found it.
        if (ascii)
            f.ftp.setTransferType(ftASCII);
        QStringList written;
        for (const QByteArray &content : server) {
            f.serve(target, content);
            // Snapshots around the call show what this one upload added, which the final state
            // alone could not tell.
            const QMap<QString, QByteArray> before = f.tree();
            QVERIFY(f.backup.backUp(f.place(target), target));
            const QMap<QString, QByteArray> after = f.tree();
            // lastVersionPath names exactly the file this call added
            QString fresh;
            // When nothing was added, fresh stays empty and lastVersionPath must be empty too, not
            // still name the version from an earlier call.
            for (const QString &k : after.keys())
                if (!before.contains(k))
                    fresh = k;
            QCOMPARE(f.backup.lastVersionPath(), fresh.isEmpty() ? QString() : f.dir.path() + fresh);
            // Message 139 with the full path is expected once per new version. An unchanged upload
            // adds no entry, so the log comparison below also proves its silence.
            if (!fresh.isEmpty())
                written << Messages::GM(139, {f.dir.path() + fresh});
            // no version is ever rewritten
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                QCOMPARE(after.value(it.key()), it.value());
        }
        const QMap<QString, QByteArray> t = f.tree();
        QCOMPARE(fileList(t), files.join(u','));
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(t.value(files.at(i)), contents.at(i));
        QCOMPARE(f.log, written);
        QCOMPARE(f.ftp.transferType(), ascii ? ftASCII : ftBinary);
        // A backup that succeeds, or has nothing to copy, must not ask the user anything.
        QVERIFY(f.prompter.records().isEmpty());
        QVERIFY(f.prompter.unexpected().isEmpty());
    }

    // Versions already in the folder (some deleted by hand): numbers are never reused.
    void numbersNeverReused_data()
    {
        QTest::addColumn<QStringList>("existing"); // name=content
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("expected"); // the new version's name; "" = none
        // The next number is the highest one present plus one: 3 gives 4, and the free 1 and 2
        // stay unused.
        QTest::newRow("gap below the newest")
            << QStringList{"index.html=a", "index_3.html=c"} << QByteArray("d") << "index_4.html";
        // "C" equals the newest "c" apart from case, so nothing is written; compared with "a" it
        // would have been a change.
        QTest::newRow("compared with the newest, not the first")
            << QStringList{"index.html=a", "index_3.html=c"} << QByteArray("C") << "";
        QTest::newRow("equal to an older version is still new")
            << QStringList{"index.html=a", "index_1.html=b"} << QByteArray("a") << "index_2.html";
        // The plain name is free again but is not reused, since it would make the newest copy look
        // like the oldest.
        QTest::newRow("oldest deleted") << QStringList{"index_2.html=b"} << QByteArray("c") << "index_3.html";
        // A leading zero, a non-number, another extension and another base name are all ignored.
        // Were index_5.htm or myindex_7.html counted, the result would be index_6.html or
        // index_8.html instead of index_1.html.
        QTest::newRow("look-alikes are not versions")
            << QStringList{"index.html=a", "index_01.html=x", "index_x.html=y", "index_5.htm=z",
                           "myindex_7.html=w"}
            << QByteArray("b") << "index_1.html";
    }
    void numbersNeverReused()
    {
        QFETCH(QStringList, existing);
        QFETCH(QByteArray, server);
        QFETCH(QString, expected);
        Fixture f(m_server);
        QVERIFY(f.connect());
        const QString folder = backupFolder(f.place("index.html"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString &e : existing) {
            // Splits at the first '=' only: the name is before it and all the rest is content.
            QFile file(folder + e.section(u'=', 0, 0));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(e.section(u'=', 1).toUtf8());
        }
        f.serve("index.html", server);
        QVERIFY(f.backup.backUp(f.place("index.html"), "index.html"));
        QCOMPARE(f.backup.lastVersionPath(), expected.isEmpty() ? QString() : folder + expected);
        if (!expected.isEmpty())
            QCOMPARE(f.dir.read(folder.mid(f.dir.path().size()) + expected), server);
        // The count shows that the existing files are still there and that no helper file stayed
        // behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), existing.size() + (expected.isEmpty() ? 0 : 1));
    }

    // The session stands in /news/2008 and the target is a bare name, so the levels below the
    // backup folder can only come from the document address. The root page has other content, so a
    // copy taken from the wrong server folder would be noticed.
    void serverFolderGivesLevels()
    {
        Fixture f(m_server);
        f.serve("news/2008/index.html", "old");
        f.serve("index.html", "root");
        QVERIFY(f.connect("/news/2008"));
        QVERIFY(f.backup.backUp(f.place("news/2008/index.html"), "index.html"));
        QCOMPARE(fileList(f.tree()), QStringLiteral("backup/sajat_oldal/news/2008/index.html"));
        QCOMPARE(f.dir.read("backup/sajat_oldal/news/2008/index.html"), QByteArray("old"));
    }

    // The server's file cannot be read (a folder of that name): message 140 in
    // the log, message 138 asks, the answer decides; nothing half-written.
    void downloadErrorAsks_data()
    {
        QTest::addColumn<bool>("earlierVersion"); // the comparison download fails
        QTest::addColumn<bool>("yes");
        QTest::newRow("first version, yes") << false << true;
        QTest::newRow("first version, no") << false << false;
        QTest::newRow("comparison, yes") << true << true;
        QTest::newRow("comparison, no") << true << false;
    }
    void downloadErrorAsks()
    {
        QFETCH(bool, earlierVersion);
        QFETCH(bool, yes);
        Fixture f(m_server);
        // Clears away a plain file of this name, which would keep mkpath from creating the folder.
        f.serve("lap.html", Missing);
        QVERIFY(QDir().mkpath(m_server.root() + "/lap.html"));
        const QString folder = backupFolder(f.place("lap.html"));
        // With an earlier version in place the server's file is fetched to be compared with it;
        // without one it is fetched as the first copy. Both ways must end in the same question.
        if (earlierVersion) {
            QVERIFY(QDir().mkpath(folder));
            f.dir.write(folder.mid(f.dir.path().size()) + "lap.html", "v0");
        }
        const QMap<QString, QByteArray> before = f.tree();
        QVERIFY(f.connect());
        f.prompter.answerConfirm(yes);
        const bool goOn = f.backup.backUp(f.place("lap.html"), "lap.html");
        // Done before the checks, because a failing QCOMPARE leaves the function at once and the
        // folder would stay on the shared server.
        QDir(m_server.root() + "/lap.html").removeRecursively();
        QCOMPARE(goOn, yes);
        // Comparing whole trees covers both a partial download left behind and damage to the
        // earlier v0 copy.
        QCOMPARE(f.tree(), before);
        QVERIFY(f.backup.lastVersionPath().isEmpty());
        QCOMPARE(f.log.size(), 1);
        // With no arguments message 140 gives just its fixed beginning. What follows it in the log
        // is the error text, which is cut out below and must appear unchanged in the question.
        const QString prefix = Messages::GM(140, {});
        QVERIFY2(f.log.first().startsWith(prefix) && f.log.first().size() > prefix.size(),
                 qPrintable(f.log.first()));
        const QString error = f.log.first().mid(prefix.size());
        QCOMPARE(f.prompter.records().size(), 1);
        QCOMPARE(f.prompter.records().first().kind, QStringLiteral("confirm"));
        QCOMPARE(f.prompter.records().first().text,
                 Messages::GM(138, {CRLF + folder + CRLF + Messages::GM(88) + CRLF + error, CRLF + CRLF}));
        QVERIFY(f.prompter.unexpected().isEmpty());
    }

    // A name that would leave the backup tree is never used as a path.
    void unsafeNamesAsk_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("target");
        // As a file name ".." would mean the parent folder, so a target is checked as well as the
        // address.
        QTest::newRow("target climbs") << "index.html"
                                       << "..";
        QTest::newRow("target with a folder") << "index.html"
                                              << "../../evil.html";
        QTest::newRow("target with a backslash") << "index.html"
                                                 << "a\\b.html";
        QTest::newRow("address climbs") << "../../../evil/index.html"
                                        << "index.html";
    }
    void unsafeNamesAsk()
    {
        QFETCH(QString, address);
        QFETCH(QString, target);
        Fixture f(m_server);
        f.serve("index.html", "content");
        QVERIFY(f.connect());
        // Both answers run on one fixture, so records and log are emptied first; otherwise the
        // second pass would find two entries where one is expected.
        for (bool yes : {true, false}) {
            f.prompter.clear();
            f.log.clear();
            f.prompter.answerConfirm(yes);
            QCOMPARE(f.backup.backUp(f.place(address), target), yes);
            // From backup/sajat_oldal/ the target ../../evil.html would land in the program
            // directory itself, which tree() also covers.
            QVERIFY(f.tree().isEmpty());
            QCOMPARE(f.log.size(), 1);
            QVERIFY(f.log.first().contains(Messages::GM(70)));
            QCOMPARE(f.prompter.records().size(), 1);
            // Compares only the text before the first placeholder, so the check does not depend on
            // the details filled in.
            QVERIFY(f.prompter.records().first().text.startsWith(Messages::GM(138).section("%s", 0, 0)));
            QVERIFY(f.prompter.unexpected().isEmpty());
        }
        QVERIFY(!QFileInfo::exists(f.dir.path() + "evil"));
        QVERIFY(!QFileInfo::exists(f.dir.path() + "../evil.html"));
    }

    // A file where the backup folder should be: no copy can be made, so the
    // user is told and decides; a page not on the server needs no question.
    void folderNotCreatableAsks_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<bool>("answer");
        QTest::newRow("on the server, go on") << true << true;
        QTest::newRow("on the server, stop") << true << false;
        QTest::newRow("not on the server") << false << false;
    }
    void folderNotCreatableAsks()
    {
        QFETCH(bool, onServer);
        QFETCH(bool, answer);
        Fixture f(m_server);
        if (onServer)
            f.serve("index.html", "content");
        else
            QFile::remove(m_server.root() + "/index.html");
        // A plain file named backup blocks the creation of any folder below that path.
        f.dir.write("backup", "a file, not a folder");
        QVERIFY(f.connect());
        // An answer is prepared only where a question is expected.
        if (onServer)
            f.prompter.answerConfirm(answer);
        // A page that is not on the server has nothing to lose, so the upload goes on without
        // asking; otherwise the user's answer is the result.
        QCOMPARE(f.backup.backUp(f.place("index.html"), "index.html"), !onServer || answer);
        QVERIFY(f.backup.lastVersionPath().isEmpty());
        QCOMPARE(f.prompter.records().size(), onServer ? 1 : 0);
        if (onServer) {
            QVERIFY(f.prompter.records().first().text.contains(Messages::GM(14)));
            QVERIFY(f.prompter.records().first().text.startsWith(Messages::GM(138).section("%s", 0, 0)));
        }
        QVERIFY(f.prompter.unexpected().isEmpty());
        // The blocking file must survive: backUp may not delete or replace it to make room for its
        // folder.
        QCOMPARE(f.dir.read("backup"), QByteArray("a file, not a folder"));
    }

    // The recording shell only notes the request, so the test sees the exact path passed on
    // without opening a window.
    void openingTheFolder()
    {
        test::RecordingShell shell;
        const BackupPlace p{"/prg/", "backup", "Saját oldal", "news/index.html"};
        QVERIFY(openBackupFolder(shell, p));
        QCOMPARE(shell.calls, QStringList{"folder /prg/backup/sajat_oldal/news/"});
        // Emptied so that the last check speaks for the refused address alone: it must return
        // false before the shell is called.
        shell.calls.clear();
        QVERIFY(!openBackupFolder(shell, {"/prg/", "backup", "x", "../index.html"}));
        QVERIFY(shell.calls.isEmpty());
    }
};

// The class has Q_OBJECT but lives in a .cpp file, so its generated moc code has to be included
// here, after the class is complete.
XET_TEST_MAIN(TstServerBackup)
#include "tst_serverbackup.moc"
