// The FTP client against the real dev server: passive and active, plain and TLS.
#include <algorithm>
#include "platform/ftp/ftperror.h"
#include "platform/ftp/qtftpclient.h"
#include "support/devserver.h"
#include "support/filebytes.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace xet;
using xet::test::DevServer;
using xet::test::randomBytes;
using xet::test::readAll;
using xet::test::sha;

namespace {

// Filled by position as {tls, passive}. Both members are bool, so a swapped order would still
// compile and quietly test the wrong combination.
struct Mode
{
    // Sets both ends: the server is started with TLS, and the client gets explicit TLS with the
    // server's certificate as its CA.
    bool tls;
    bool passive;
};

// Returns void because QVERIFY2 and QCOMPARE leave the function with a bare return. A failed check
// marks the test as failed but ends just this helper, and the calling test runs on. The file is
// closed, with its buffered bytes written, when f goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A fresh server and a configured, not yet connected client.
struct Fixture
{
    // The client is set up after start(), from what the server then reports as its port, user,
    // password and certificate path. The connection itself is left to the test, so a test can
    // still change the settings first, as loginFailures() does.
    explicit Fixture(Mode m, const QStringList &faults = {})
    {
        DevServer::Options o;
        o.tls = m.tls;
        // Names of the server's deliberate deviations, such as "mlsd-refused", handed on
        // unchanged; the listing tests use them to push the client onto its other paths.
        o.faults = faults;
        server = std::make_unique<DevServer>(o);
        QString error;
        started = server->start(&error);
        // A failed start is logged and remembered, and the constructor carries on, so a test has
        // to check started before it uses the client.
        if (!started)
            qWarning("%s", qPrintable(error));
        client.setHost(QStringLiteral("127.0.0.1"));
        client.setPort(server->ftpPort());
        client.setUsername(server->user());
        client.setPassword(server->password());
        client.setPassive(m.passive);
        client.setReadTimeout(20000);
        // Without the server's own certificate as CA the handshake is refused; the "untrusted
        // certificate" row of loginFailures() takes it away again to show this.
        if (m.tls) {
            client.setTlsMode(FtpTlsMode::Explicit);
            client.setCaCertificates(QSslCertificate::fromPath(server->certPath()));
        }
    }
    // The place on disk of a file the server serves. Tests prepare and inspect files here
    // directly, so the client is not checked by its own answers.
    QString local(const QString &name) const { return server->root() + u'/' + name; }

    // Declared before client and therefore destroyed after it, so the client never outlives the
    // server it talks to.
    std::unique_ptr<DevServer> server;
    QtFtpClient client;
    bool started = false;
};

// Shared by the tests that must hold for both ways of opening a data connection, with and without
// TLS: two by two gives four rows. A test using it fetches exactly the bool columns "tls" and
// "passive".
void addModes()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("passive");
    QTest::newRow("plain passive") << false << true;
    QTest::newRow("plain active") << false << false;
    QTest::newRow("tls passive") << true << true;
    QTest::newRow("tls active") << true << false;
}

// Turns an FtpError into a test failure that shows its text; otherwise the exception would leave
// the test function. QFAIL and a QCOMPARE inside stmt return from the calling test, so this works
// in functions returning void. A comma in stmt must stand inside parentheses, or the preprocessor
// splits the argument.
#define FTP_TRY(stmt) \
    do { \
        try { \
            stmt; \
        } catch (const FtpError &e) { \
            QFAIL(qPrintable(QStringLiteral("FtpError: ") + e.text())); \
        } \
    } while (0)

// Passes when stmt throws an FtpError whose text contains textPart in any letter case. The flag is
// needed because a stmt that throws nothing would otherwise slip through. The do block gives each
// use its own thrown, so several can follow one another in a test.
#define EXPECT_FTP_ERROR(stmt, textPart) \
    do { \
        bool thrown = false; \
        try { \
            stmt; \
        } catch (const FtpError &e) { \
            thrown = true; \
            QVERIFY2(e.text().contains(textPart, Qt::CaseInsensitive), qPrintable(e.text())); \
        } \
        QVERIFY2(thrown, "no FtpError"); \
    } while (0)

} // namespace

// Qt Test runs the private slots as tests; a slot named like another with _data added supplies its
// rows and is not a test itself. QFETCH finds a column by name and needs the same type as
// addColumn. Each test starts its own server, so none depends on files left by another.
class TstQtFtpClient : public QObject
{
    Q_OBJECT
private slots:
    void everyOperation_data() { addModes(); }
    // One long session in which the steps build on each other: the folder made first holds the
    // later files, and it must be emptied before it is removed. Results are checked on the
    // server's disk as well as through the client.
    void everyOperation()
    {
        QFETCH(bool, tls);
        QFETCH(bool, passive);
        Fixture f({tls, passive});
        QVERIFY(f.started);
        QtFtpClient &c = f.client;
        QVERIFY(!c.isConnected());
        FTP_TRY(c.connectToServer());
        QVERIFY(c.isConnected());
        QVERIFY(c.features().contains(QStringLiteral("UTF8")));

        // Accents, a blank and double quotes in one name: it must survive being sent as a command
        // argument and being read back from the server's quoted reply.
        const QString folder = QStringLiteral("Új mappa \"x\"");
        const QString name = QStringLiteral("árvíztűrő tükörfúrógép.html");
        // Ten bytes but nine characters, since the accented letter takes two bytes in UTF-8; the
        // size check on the listing below would notice a count of characters.
        const QByteArray body = "<p>\xc3\xa9</p>\n";
        FTP_TRY(QCOMPARE(c.currentDir(), QStringLiteral("/")));
        FTP_TRY(c.makeDir(folder));
        QVERIFY(QFileInfo(f.local(folder)).isDir());
        FTP_TRY(c.changeDir(folder));
        FTP_TRY(QCOMPARE(c.currentDir(), u'/' + folder)); // quotes come back doubled on the wire
        FTP_TRY(c.putData(body, name));
        QCOMPARE(readAll(f.local(folder + u'/' + name)), body);

        QStringList lines;
        // One call gives two results: the raw lines as return value and the parsed entries in
        // listing().
        FTP_TRY(lines = c.list());
        QCOMPARE(lines.size(), 1);
        QCOMPARE(c.listing().size(), 1);
        QCOMPARE(c.listing().first().name, name);
        QCOMPARE(c.listing().first().size, qint64(body.size()));
        QCOMPARE(c.listing().first().kind, FtpItemKind::File);
        QVERIFY(c.listing().first().modified.isValid());
        // With false as second argument the lines are bare names, so the single line must equal
        // the name exactly.
        FTP_TRY(lines = c.list(QString(), false));
        QCOMPARE(lines, QStringList{name});

        FTP_TRY(QCOMPARE(c.get(name), body));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("copy.html"));
        // The target does not exist yet, so the call succeeds without the overwrite flag. The same
        // call is refused below once a file is there.
        FTP_TRY(c.get(name, target, false));
        QCOMPARE(readAll(target), body);
        writeFile(target, "old");
        EXPECT_FTP_ERROR(c.get(name, target, false), "exists");
        // The refusal has to come before the target is touched: the old three bytes must still be
        // there.
        QCOMPARE(readAll(target), QByteArray("old"));
        FTP_TRY(c.get(name, target, true));
        QCOMPARE(readAll(target), body);

        writeFile(dir.filePath(QStringLiteral("up.bin")), "uploaded");
        FTP_TRY(c.put(dir.filePath(QStringLiteral("up.bin")), QStringLiteral("up.bin")));
        FTP_TRY(c.rename(QStringLiteral("up.bin"), QStringLiteral("renamed bin")));
        QCOMPARE(readAll(f.local(folder + QStringLiteral("/renamed bin"))), QByteArray("uploaded"));
        FTP_TRY(c.changeDir(QStringLiteral("/")));
        // The current folder is the root again, so the folder is named in the call. It holds two
        // files by now, the page and "renamed bin".
        FTP_TRY(lines = c.list(folder)); // with a specifier
        QCOMPARE(c.listing().size(), 2);
        FTP_TRY(lines = c.list(folder, false));
        QCOMPARE(lines.size(), 2);
        FTP_TRY(c.changeDir(folder));
        FTP_TRY(c.deleteFile(QStringLiteral("renamed bin")));
        FTP_TRY(c.deleteFile(name));
        // The folder is left before it is removed, and its name is relative to the root, so both
        // steps need the current folder to be the parent.
        FTP_TRY(c.changeDir(QStringLiteral("..")));
        FTP_TRY(c.removeDir(folder));
        QVERIFY(!QFileInfo::exists(f.local(folder)));

        // Refusals carry the server's text and leave the client usable.
        EXPECT_FTP_ERROR(c.changeDir(QStringLiteral("nowhere")), "No such file");
        EXPECT_FTP_ERROR(c.get(QStringLiteral("nowhere.txt")), "No such file");
        EXPECT_FTP_ERROR(c.deleteFile(QStringLiteral("nowhere.txt")), "No such file");
        EXPECT_FTP_ERROR(c.rename(QStringLiteral("nowhere.txt"), QStringLiteral("b")), "No such file");
        // Overwriting is allowed here, so nothing but the failed transfer itself can protect the
        // earlier copy.
        EXPECT_FTP_ERROR(c.get(QStringLiteral("nowhere.txt"), target, true), "No such file");
        QCOMPARE(readAll(target), body); // a failed download keeps the old file
        // Hidden files are listed too, so a temporary file left by the refused download would show
        // up as a third name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("copy.html"), QStringLiteral("up.bin")}));
        // The refused change to "nowhere" must not have moved the client's current folder.
        FTP_TRY(QCOMPARE(c.currentDir(), QStringLiteral("/")));

        FTP_TRY(c.quit());
        QVERIFY(!c.isConnected());
        EXPECT_FTP_ERROR(c.currentDir(), "Not connected");
        // The settings stay with the object, so a second connect needs no new setup.
        FTP_TRY(c.connectToServer()); // reconnects after quit
        QVERIFY(c.isConnected());
        c.disconnectFromServer();
        QVERIFY(!c.isConnected());
    }

    void tlsSessionReusedOnData_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    // Without the fixture, because the server needs an option the fixture does not set. The client
    // must offer the control connection's TLS session on its data connections, or the server turns
    // the transfer down.
    void tlsSessionReusedOnData()
    {
        QFETCH(bool, passive);
        DevServer::Options o;
        o.tls = true;
        o.tlsReuse = true; // the server refuses data connections with a fresh session
        DevServer server(o);
        QVERIFY(server.start());
        QtFtpClient c;
        c.setHost(QStringLiteral("127.0.0.1"));
        c.setPort(server.ftpPort());
        c.setUsername(server.user());
        c.setPassword(server.password());
        c.setPassive(passive);
        c.setTlsMode(FtpTlsMode::Explicit);
        c.setCaCertificates(QSslCertificate::fromPath(server.certPath()));
        QFile page(server.root() + QStringLiteral("/p.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<p>tls</p>");
        // Closed before the client asks for it, so that the buffered bytes are on disk when the
        // server reads the page.
        page.close();
        FTP_TRY(c.connectToServer());
        // Three passes with a download and a listing each, then one upload, make seven transfers.
        // A client that could resume the session just once would fail at the second.
        for (int i = 0; i < 3; ++i) { // every data connection, not only the first
            FTP_TRY(QCOMPARE(c.get(QStringLiteral("p.html")), QByteArray("<p>tls</p>")));
            FTP_TRY(QCOMPARE(c.list().size(), 1));
        }
        FTP_TRY(c.putData("up", QStringLiteral("u.txt")));
    }

    void bigFileRoundTrip_data() { addModes(); }
    // 64 MB, which is 67,108,864 bytes, go up from a file, down to a file and down into memory, so
    // a transfer takes many reads and writes. The digests are compared instead of the contents.
    void bigFileRoundTrip()
    {
        QFETCH(bool, tls);
        QFETCH(bool, passive);
        Fixture f({tls, passive});
        QVERIFY(f.started);
        const QByteArray data = randomBytes(64 * 1024 * 1024);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("big.bin"));
        writeFile(src, data);
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());

        QSignalSpy begin(&c, &FtpClient::workBegin);
        QSignalSpy work(&c, &FtpClient::work);
        QSignalSpy end(&c, &FtpClient::workEnd);
        bool timerRan = false;
        // A zero timer fires when the event loop next runs. Nothing between here and the check
        // runs it except put(), so timerRan shows that put() handles events while it waits.
        QTimer::singleShot(0, this, [&] { timerRan = true; }); // the event loop runs while we wait
        FTP_TRY(c.put(src, QStringLiteral("big.bin")));
        QVERIFY(timerRan);
        QCOMPARE(begin.size(), 1);
        // workBegin carries the total size, work the bytes done so far. The last work value must
        // therefore equal the total.
        QCOMPARE(begin.first().first().toLongLong(), qint64(data.size()));
        QCOMPARE(end.size(), 1);
        // More than one report is asked for, so that a single jump from nothing to finished does
        // not count as progress.
        QVERIFY(work.size() > 1);
        QCOMPARE(work.last().first().toLongLong(), qint64(data.size()));
        QCOMPARE(sha(readAll(f.local(QStringLiteral("big.bin")))), sha(data));

        // Cleared so that the last value below belongs to the download. The end spy is not
        // cleared, which is why it then stands at two.
        work.clear();
        const QString back = dir.filePath(QStringLiteral("back.bin"));
        FTP_TRY(c.get(QStringLiteral("big.bin"), back, false));
        QCOMPARE(end.size(), 2);
        QCOMPARE(work.last().first().toLongLong(), qint64(data.size()));
        QCOMPARE(sha(readAll(back)), sha(data));
        QByteArray inMemory;
        FTP_TRY(inMemory = c.get(QStringLiteral("big.bin")));
        QCOMPARE(sha(inMemory), sha(data));
    }

    // The expected bytes stand beside those on disk. In ASCII mode each LF arrives as CR LF:
    // "a\nb\n" is four bytes on disk and six when received, and "x\n\ny" grows from four to six as
    // well.
    void transferTypes_data()
    {
        QTest::addColumn<bool>("passive");
        // The enum travels as int and is cast back in the test, so it needs no registration as a
        // Qt meta type.
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<QByteArray>("received");
        QByteArray all;
        // Every byte value once, so NUL, CR, LF and the bytes above 127 are all shown to pass
        // unchanged in binary mode.
        for (int i = 0; i < 256; ++i)
            all += char(i);
        QTest::newRow("binary keeps bytes") << true << int(ftBinary) << all << all;
        QTest::newRow("binary keeps LF")
            << false << int(ftBinary) << QByteArray("a\nb\n") << QByteArray("a\nb\n");
        QTest::newRow("ascii gives CR LF")
            << true << int(ftASCII) << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("ascii active")
            << false << int(ftASCII) << QByteArray("x\n\ny") << QByteArray("x\r\n\r\ny");
    }
    void transferTypes()
    {
        QFETCH(bool, passive);
        QFETCH(int, type);
        QFETCH(QByteArray, onDisk);
        QFETCH(QByteArray, received);
        Fixture f({false, passive});
        QVERIFY(f.started);
        writeFile(f.local(QStringLiteral("t.txt")), onDisk);
        FTP_TRY(f.client.connectToServer());
        // Changed while connected: sent to the server at once.
        f.client.setTransferType(TransferType(type));
        // The first download proves that the type set after connecting is in force on the server.
        FTP_TRY(QCOMPARE(f.client.get(QStringLiteral("t.txt")), received));
        // A listing in between (always text) keeps the chosen type for files.
        FTP_TRY(f.client.list());
        // A client that forgot to switch back after the listing would fail here in the binary
        // rows, where the bytes must come unchanged.
        FTP_TRY(QCOMPARE(f.client.get(QStringLiteral("t.txt")), received));
    }

    void largeFolderListing()
    {
        // 20,000 files and one folder make a listing that arrives in many pieces. A line cut at
        // the end of one read has to be joined with the next, or the counts and names below go
        // wrong.
        Fixture f({false, true});
        QVERIFY(f.started);
        const QString folder = f.local(QStringLiteral("many"));
        QVERIFY(QDir().mkpath(folder));
        const int count = 20000;
        for (int i = 0; i < count; ++i) {
            // Padded to five digits, as in "file 00042 é.txt", so order by name is also order by
            // number. The file is closed at the end of each pass, which keeps the number of open
            // files low.
            QFile file(folder + QStringLiteral("/file %1 é.txt").arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The size follows from the number, from 0 to 96 bytes, so the size of one entry can
            // be checked against its name.
            file.write(QByteArray(i % 97, 'x'));
        }
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub folder")));
        FTP_TRY(f.client.connectToServer());
        FTP_TRY(f.client.changeDir(QStringLiteral("many")));
        QStringList lines;
        FTP_TRY(lines = f.client.list());
        QCOMPARE(lines.size(), count + 1);
        const QList<FtpListItem> items = f.client.listing();
        QCOMPARE(items.size(), count + 1);
        // MLSD comes in the folder's own order, in many reads: the whole is by name
        QVERIFY(std::is_sorted(items.cbegin(), items.cend(),
                               [](const FtpListItem &a, const FtpListItem &b) { return a.name < b.name; }));
        // Keyed by name to find duplicates: the list has count + 1 entries, and the hash reaches
        // the same size only if no name came twice.
        QHash<QString, FtpListItem> byName;
        for (const FtpListItem &i : items)
            byName.insert(i.name, i);
        QCOMPARE(byName.size(), count + 1);
        QCOMPARE(byName.value(QStringLiteral("sub folder")).kind, FtpItemKind::Folder);
        const FtpListItem probe = byName.value(QStringLiteral("file 12345 é.txt"));
        QCOMPARE(probe.kind, FtpItemKind::File);
        // 12345 is 127 times 97 plus 26, so this file has 26 bytes.
        QCOMPARE(probe.size, qint64(12345 % 97));
    }

    // A download over an existing file replaces what the name points at and
    // keeps the file's permissions, as writing into it would.
    void downloadReplacesInPlace()
    {
        Fixture f({false, true});
        QVERIFY(f.started);
        writeFile(f.local(QStringLiteral("p.html")), "new");
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.html"));
        const QString link = dir.filePath(QStringLiteral("link.html"));
        writeFile(real, "old");
        // Readable and writable by the owner alone, which is narrower than what a new file gets
        // under a common umask, so a lost permission is noticed.
        QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::link(real, link));
        FTP_TRY(f.client.connectToServer());
        FTP_TRY(f.client.get(QStringLiteral("p.html"), link, true));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(real), QByteArray("new"));
        // The mask leaves out the flags for the current user, which QFile::permissions() reports
        // in addition to owner, group and others and which would spoil the comparison.
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(real) & mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The link and its target are the two entries. Hidden and system entries are counted as
        // well, so a leftover temporary file would make it three.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    }

    // Over MLSD a link shows as what it points to (a folder link can be
    // entered); over LIST as a link with its target.
    void linksAndFactsInListing_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("asLinks");
        QTest::addColumn<bool>("passive");
        QTest::newRow("MLSD offered") << QStringList() << false << true;
        QTest::newRow("no MLST: LIST") << QStringList{QStringLiteral("no-mlst")} << true << true;
        QTest::newRow("MLSD refused: LIST") << QStringList{QStringLiteral("mlsd-refused")} << true << true;
        QTest::newRow("MLSD 550: LIST") << QStringList{QStringLiteral("mlsd-550")} << true << true;
        QTest::newRow("MLSD 150 then 550: LIST")
            << QStringList{QStringLiteral("mlsd-150-550")} << true << true;
        QTest::newRow("MLSD 150 then 550, active: LIST")
            << QStringList{QStringLiteral("mlsd-150-550")} << true << false;
    }

    void linksAndFactsInListing()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, asLinks);
        QFETCH(bool, passive);
        Fixture f({false, passive}, faults);
        QVERIFY(f.started);
        writeFile(f.local(QStringLiteral("target.txt")), "t");
        QVERIFY(QDir().mkdir(f.local(QStringLiteral("sub dir"))));
        // The link text is relative, so it is resolved in the link's own folder, and LIST can show
        // exactly "target.txt" as the target.
        QVERIFY(QFile::link(QStringLiteral("target.txt"), f.local(QStringLiteral("link to it"))));
        QVERIFY(QFile::link(QStringLiteral("sub dir"), f.local(QStringLiteral("link to dir"))));
        FTP_TRY(f.client.connectToServer());
        // Both passes must give the same entries, so what the client remembers about MLSD from the
        // first may not change the second's result.
        for (int pass = 0; pass < 2; ++pass) { // the second after a refused MLSD goes by LIST at once
            FTP_TRY(f.client.list());
            QHash<QString, FtpListItem> seen;
            for (const FtpListItem &i : f.client.listing())
                seen.insert(i.name, i);
            // Checked before the lookups, because operator[] on a missing name would add an empty
            // item instead of failing.
            QCOMPARE(seen.size(), 4);
            QCOMPARE(seen[QStringLiteral("target.txt")].kind, FtpItemKind::File);
            QCOMPARE(seen[QStringLiteral("target.txt")].size, 1);
            QVERIFY(seen[QStringLiteral("target.txt")].modified.isValid());
            QCOMPARE(seen[QStringLiteral("sub dir")].kind, FtpItemKind::Folder);
            if (asLinks) {
                QCOMPARE(seen[QStringLiteral("link to it")].kind, FtpItemKind::Link);
                QCOMPARE(seen[QStringLiteral("link to it")].linkTarget, QStringLiteral("target.txt"));
                QCOMPARE(seen[QStringLiteral("link to dir")].kind, FtpItemKind::Link);
            } else {
                QCOMPARE(seen[QStringLiteral("link to it")].kind, FtpItemKind::File);
                QCOMPARE(seen[QStringLiteral("link to dir")].kind, FtpItemKind::Folder);
            }
        }
    }

    // Entries the client cannot use must cost just themselves, not the whole listing: the two
    // ordinary files have to remain.
    void oddMlsdEntriesKeepTheFolder()
    {
        Fixture f({false, true}, {QStringLiteral("mlsd-odd")});
        QVERIFY(f.started);
        writeFile(f.local(QStringLiteral("index.html")), "12345");
        // In an MLSD line the name begins after the first blank, and the facts before it use
        // semicolons and equals signs. All three characters occur in this name and must stay part
        // of it.
        writeFile(f.local(QStringLiteral("a; b=c.html")), "1");
        FTP_TRY(f.client.connectToServer());
        FTP_TRY(f.client.list());
        QMap<QString, FtpListItem> seen;
        for (const FtpListItem &i : f.client.listing())
            seen.insert(i.name, i);
        // QMap returns its keys sorted, so the order in which the server sent them does not
        // matter.
        QCOMPARE(seen.keys(), (QStringList{QStringLiteral("a; b=c.html"), QStringLiteral("index.html")}));
        QCOMPARE(seen[QStringLiteral("index.html")].kind, FtpItemKind::File);
        QCOMPARE(seen[QStringLiteral("index.html")].size, 5);
        // The file was written a moment ago, so a time in 2020 can only come from the facts in the
        // listing. It is read as UTC, not as local time.
        QCOMPARE(seen[QStringLiteral("index.html")].modified,
                 QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    }

    // Here tls is the server's side and clientTls the client's, so the two can disagree. A null
    // password means the fixture's correct one is kept, and trustCert false takes the CA away.
    void loginFailures_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("trustCert");
        QTest::addColumn<int>("clientTls");
        QTest::addColumn<QString>("textPart");
        QTest::newRow("wrong password")
            << false << "wrong" << false << int(FtpTlsMode::None) << "Authentication failed";
        QTest::newRow("untrusted certificate")
            << true << QString() << false << int(FtpTlsMode::Explicit) << "TLS: ";
        QTest::newRow("plain client, server wants TLS")
            << true << QString() << true << int(FtpTlsMode::None) << "SSL/TLS required";
    }
    // A failed login must leave a plain message and a client that can be used again. The second
    // half mends the settings on the same object and connects.
    void loginFailures()
    {
        QFETCH(bool, tls);
        QFETCH(QString, password);
        QFETCH(bool, trustCert);
        QFETCH(int, clientTls);
        QFETCH(QString, textPart);
        Fixture f({tls, true});
        QVERIFY(f.started);
        QtFtpClient &c = f.client;
        // Replaces the mode the fixture chose, which followed the server's side.
        c.setTlsMode(FtpTlsMode(clientTls));
        if (!trustCert)
            c.setCaCertificates({});
        if (!password.isEmpty())
            c.setPassword(password);
        bool thrown = false;
        // Written out instead of using EXPECT_FTP_ERROR because the text must meet two more rules:
        // it may not contain the account's password, and it must be a single line.
        try {
            c.connectToServer();
        } catch (const FtpError &e) {
            thrown = true;
            QVERIFY2(e.text().contains(textPart, Qt::CaseInsensitive), qPrintable(e.text()));
            QVERIFY(!e.text().contains(f.server->password()));
            QVERIFY(!e.text().contains(u'\n'));
        }
        QVERIFY(thrown);
        QVERIFY(!c.isConnected());

        // The same client connects once the cause is gone.
        c.setPassword(f.server->password());
        // The mode is set in all rows, though it changes something just where the client was plain
        // against a TLS server.
        c.setTlsMode(tls ? FtpTlsMode::Explicit : FtpTlsMode::None);
        if (tls)
            c.setCaCertificates(QSslCertificate::fromPath(f.server->certPath()));
        FTP_TRY(c.connectToServer());
        FTP_TRY(QCOMPARE(c.currentDir(), QStringLiteral("/")));
    }

    void abortInTheMiddle_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("tls");
        QTest::newRow("download passive") << true << false << false;
        QTest::newRow("download active") << false << false << false;
        QTest::newRow("upload passive") << true << true << false;
        QTest::newRow("download tls") << true << false << true;
    }
    // The abort comes from a slot while put() or get() is still running. 128 MB makes sure that
    // most of the file is still to come at that moment.
    void abortInTheMiddle()
    {
        QFETCH(bool, passive);
        QFETCH(bool, upload);
        QFETCH(bool, tls);
        Fixture f({tls, passive});
        QVERIFY(f.started);
        const QByteArray data = randomBytes(128 * 1024 * 1024);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("big.bin"));
        // For an upload the source lies in the local folder, for a download on the server. This
        // decides what the folder check below may find.
        writeFile(upload ? src : f.local(QStringLiteral("big.bin")), data);
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());

        int abortCalls = 0;
        QSignalSpy end(&c, &FtpClient::workEnd);
        connect(&c, &FtpClient::work, this, [&](qint64 done) {
            // done must be above zero, so that the transfer is really under way; the counter keeps
            // later progress signals from aborting again.
            if (done > 0 && abortCalls == 0) {
                ++abortCalls;
                c.abort(); // as a button would, from inside the running call
            }
        });
        const QString target = dir.filePath(QStringLiteral("back.bin"));
        bool thrown = false;
        try {
            if (upload)
                c.put(src, QStringLiteral("up.bin"));
            else
                c.get(QStringLiteral("big.bin"), target, false);
        } catch (const FtpError &e) {
            thrown = true;
            QVERIFY(!e.text().isEmpty());
        }
        QVERIFY(thrown);
        // workEnd has to come exactly once for an aborted transfer too, or a progress window
        // waiting for it would stay open.
        QCOMPARE(end.size(), 1);
        QVERIFY(!QFileInfo::exists(target)); // no half-written file
        // nor a piece of one beside it
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 upload ? QStringList{QStringLiteral("big.bin")} : QStringList{});
        // Takes the abort hook off before the client is used for more transfers.
        c.disconnect(this);

        // Still connected and in step.
        QVERIFY(c.isConnected());
        writeFile(f.local(QStringLiteral("small.txt")), "small");
        // A reply of the aborted transfer left unread would be taken as the answer to the next
        // command. Two commands in a row with correct results show that commands and replies still
        // match.
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("small.txt")), QByteArray("small")));
        FTP_TRY(QCOMPARE(c.currentDir(), QStringLiteral("/")));
    }

    // The client waits inside an event loop, so a slot can call it again before the first call has
    // returned. The second call must be refused without disturbing the first.
    void secondCallWhileBusyIsRefused()
    {
        Fixture f({false, true});
        QVERIFY(f.started);
        writeFile(f.local(QStringLiteral("big.bin")), randomBytes(16 * 1024 * 1024));
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());
        QString refusal;
        bool busySeen = false;
        connect(&c, &FtpClient::work, this, [&] {
            // Tried once, at the first progress signal. An accepted call stores "accepted", which
            // also stops further tries and then fails the check on the text.
            if (!refusal.isEmpty())
                return;
            busySeen = c.isBusy();
            try {
                c.changeDir(QStringLiteral("/"));
                refusal = QStringLiteral("accepted");
            } catch (const FtpError &e) {
                refusal = e.text();
            }
        });
        QByteArray got;
        FTP_TRY(got = c.get(QStringLiteral("big.bin")));
        // The outer download must still deliver all 16,777,216 bytes after the refused call.
        QCOMPARE(got.size(), 16 * 1024 * 1024);
        QVERIFY(busySeen);
        QVERIFY2(refusal.contains(QStringLiteral("still running")), qPrintable(refusal));
        QVERIFY(!c.isBusy());
    }

    void disconnectDuringTransferEndsIt()
    {
        Fixture f({false, true});
        QVERIFY(f.started);
        writeFile(f.local(QStringLiteral("big.bin")), randomBytes(64 * 1024 * 1024));
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());
        // quit() is called from within the running get(), which must end with an error instead of
        // waiting for data that no longer comes.
        connect(&c, &FtpClient::work, this, [&] { c.quit(); });
        EXPECT_FTP_ERROR(c.get(QStringLiteral("big.bin")), "closed");
        // The hook quits at any progress signal and has no guard, so it is removed before the
        // client connects again.
        c.disconnect(this);
        QVERIFY(!c.isConnected());
        FTP_TRY(c.connectToServer());
        QVERIFY(c.isConnected());
    }
};

// The .moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
XET_TEST_MAIN(TstQtFtpClient)
#include "tst_qtftpclient.moc"
