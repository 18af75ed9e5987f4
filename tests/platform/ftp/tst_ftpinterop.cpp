// The client against FTP servers nobody here wrote (Debian's vsftpd and
// proftpd), plain and with explicit TLS, passive and active. They close
// data connections their own way: vsftpd, for one, sends its 226 after a
// TLS download only once the client has closed the data connection.
#include "core/servertrust.h"
#include "platform/ftp/ftperror.h"
#include "platform/ftp/qtftpclient.h"
#include "platform/textcodec.h"
#include "support/interopserver.h"
#include "support/scriptedprompter.h"
#include "support/filebytes.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace xet;
using xet::test::InteropServer;
using xet::test::randomBytes;
using xet::test::readAll;
using xet::test::ScriptedPrompter;
using xet::test::sha;

// Lets this enum travel as a value in the Qt Test tables below: addColumn declares columns of it
// and QFETCH reads them back by type.
Q_DECLARE_METATYPE(InteropServer::Kind)

namespace {

// Creates or truncates the file. False means that it could not be opened or that fewer bytes were
// taken than given. The QFile closes when the function returns, so callers can read the path right
// after.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Turns an FtpError into a test failure that carries the server's log. It expects a Fixture named
// f in scope, and QFAIL returns from the enclosing function, so it belongs directly in a test
// body. The statement may itself hold a QCOMPARE, whose failure also leaves the test at once.
#define FTP_TRY(stmt) \
    do { \
        try { \
            stmt; \
        } catch (const FtpError &e) { \
            QFAIL(qPrintable(QStringLiteral("FtpError: ") + e.text() + QStringLiteral("\nserver log:\n") \
                             + f.server.logText())); \
        } \
    } while (0)

// Passes only if stmt throws an FtpError with a non-empty text and a reply of the same class. Only
// the hundreds digit counts: with 550 expected, 553 also passes (both give 5) while 450 fails. The
// initial -1 marks that nothing was thrown.
#define EXPECT_FTP_ERROR(stmt, code) \
    do { \
        int got = -1; \
        try { \
            stmt; \
        } catch (const FtpError &e) { \
            got = e.replyCode(); \
            QVERIFY2(!e.text().isEmpty(), "empty error text"); \
        } \
        QVERIFY2(got != -1, "no FtpError"); \
        QCOMPARE(got / 100, code / 100); \
    } while (0)

// A running server and a configured client that trusts its certificate.
struct Fixture
{
    // A constructor cannot skip a test, so a failed start is only recorded in why; START must look
    // at it before the client is used. The port is read after start(), and nothing connects here,
    // which leaves tests free to change settings first.
    explicit Fixture(InteropServer::Options o) : server(o)
    {
        why = server.start();
        client.setHost(QStringLiteral("127.0.0.1"));
        client.setPort(server.port());
        client.setUsername(server.user());
        client.setPassword(server.password());
        client.setReadTimeout(20000);
        if (o.tls) {
            client.setTlsMode(FtpTlsMode::Explicit);
            // The server's own certificate serves as the root, so TLS rows connect without an
            // identity question. certificateDecision empties this list again to bring the question
            // up.
            client.setCaCertificates(QSslCertificate::fromPath(server.certPath()));
        }
    }
    // Path on this machine of something in the served folder, so tests can prepare files and check
    // results on disk without going through the client. The name may contain slashes.
    QString local(const QString &name) const { return server.root() + u'/' + name; }

    // Declared before the client so that it is destroyed after it: the client goes away while its
    // server object still exists.
    InteropServer server;
    QtFtpClient client;
    QString why; // empty: running
};

// The row's server, started (or the test skipped), and its client in the row's mode.
#define ROW_FIXTURE(f) \
    QFETCH(InteropServer::Kind, kind); \
    QFETCH(bool, tls); \
    QFETCH(bool, passive); \
    Fixture f(options(kind, tls)); \
    START(f); \
    f.client.setPassive(passive)

// A macro and not a function because QSKIP has to return from the test itself. ROW_FIXTURE uses it
// before this definition, which works since macros are expanded only where they are used.
#define START(fixture) \
    do { \
        if (!(fixture).why.isEmpty()) \
            QSKIP(qPrintable((fixture).why)); \
    } while (0)

// Fills the three columns that ROW_FIXTURE fetches by name. With modes there are 2 servers x 2 TLS
// settings x 2 modes = 8 rows; without them the 4 passive rows remain.
void addServers(bool withModes)
{
    QTest::addColumn<InteropServer::Kind>("kind");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("passive");
    for (const auto kind : {InteropServer::Kind::Vsftpd, InteropServer::Kind::Proftpd})
        for (const bool tls : {false, true})
            for (const bool passive : {true, false}) {
                // Drops the active rows, yet the passive column stays and holds true, because
                // ROW_FIXTURE fetches it in either case.
                if (!withModes && !passive)
                    continue;
                // Builds the row name from the server's name plus suffixes, for example " tls
                // active". The mode is left out when it is the same for all rows.
                const QString name
                    = InteropServer::name(kind) + (tls ? QStringLiteral(" tls") : QString())
                      + (withModes ? (passive ? QStringLiteral(" passive") : QStringLiteral(" active"))
                                   : QString());
                // The values must follow the order of the addColumn calls above: kind, tls,
                // passive.
                QTest::newRow(qPrintable(name)) << kind << tls << passive;
            }
}

// Fields not set here keep their defaults. legacyNames fills its own Options because it also has
// to turn utf8 off.
InteropServer::Options options(InteropServer::Kind kind, bool tls)
{
    InteropServer::Options o;
    o.kind = kind;
    o.tls = tls;
    return o;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. Every test builds
// its own Fixture, so a row starts with a new server and client and cannot depend on another row.
class TstFtpInterop : public QObject
{
    Q_OBJECT
private slots:
    void everyOperation_data() { addServers(true); }
    // Takes one session through the operations in turn, checking most effects on the server's disk
    // instead of trusting the client's own view. The steps build on each other: later ones use the
    // folder, file and target left by earlier ones.
    void everyOperation()
    {
        ROW_FIXTURE(f);
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());
        QVERIFY(c.isConnected());

        const QString folder = QStringLiteral("Új mappa é");
        const QString name = QStringLiteral("árvíztűrő tükörfúrógép.html");
        // 13 bytes but 11 characters, since the two accented letters take two bytes each. The size
        // check on the listing below therefore needs the byte count.
        const QByteArray body = "<p>\xc3\xa9 \xc5\x91</p>\n";
        FTP_TRY(c.makeDir(folder));
        QVERIFY(QFileInfo(f.local(folder)).isDir());
        FTP_TRY(c.changeDir(folder));
        QString pwd;
        FTP_TRY(pwd = c.currentDir());
        // Only the end is compared, as the part before it depends on where the server places the
        // login folder.
        QVERIFY2(pwd.endsWith(u'/' + folder), qPrintable(pwd));
        FTP_TRY(c.putData(body, name));
        QCOMPARE(readAll(f.local(folder + u'/' + name)), body);

        QStringList lines;
        // A full listing also fills listing(), which the next checks read. Exactly one entry is
        // expected, so the folder's own "." and ".." must not show up there.
        FTP_TRY(lines = c.list());
        QCOMPARE(c.listing().size(), 1);
        QCOMPARE(c.listing().first().name, name);
        QCOMPARE(c.listing().first().size, qint64(body.size()));
        QCOMPARE(c.listing().first().kind, FtpItemKind::File);
        // With false as the second argument the lines end in the bare name. The check allows
        // something in front of it, such as a path.
        FTP_TRY(lines = c.list(QString(), false));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(name), qPrintable(lines.first()));

        // The two forms of get are both tried: this one returns the bytes, the one below writes
        // them to a local file.
        FTP_TRY(QCOMPARE(c.get(name), body));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("copy.html"));
        FTP_TRY(c.get(name, target, false));
        QCOMPARE(readAll(target), body);

        // Rename onto an existing file: the server replaces it.
        FTP_TRY(c.putData("second", QStringLiteral("masik fajl.txt")));
        FTP_TRY(c.rename(QStringLiteral("masik fajl.txt"), name));
        QCOMPARE(readAll(f.local(folder + u'/' + name)), QByteArray("second"));
        // The old name must be gone as well, otherwise a copy would pass for a rename.
        QVERIFY(!QFileInfo::exists(f.local(folder + QStringLiteral("/masik fajl.txt"))));

        // Missing files: the server's refusal, and the client stays in step.
        EXPECT_FTP_ERROR(c.get(QStringLiteral("nincs ilyen.txt")), 550);
        // The target still holds the earlier copy. The server's file has since become "second", so
        // finding body there afterwards shows that the refused download did not touch the local
        // file.
        EXPECT_FTP_ERROR(c.get(QStringLiteral("nincs ilyen.txt"), target, true), 550);
        QCOMPARE(readAll(target), body);
        EXPECT_FTP_ERROR(c.deleteFile(QStringLiteral("nincs ilyen.txt")), 550);
        EXPECT_FTP_ERROR(c.rename(QStringLiteral("nincs ilyen.txt"), QStringLiteral("b")), 550);
        // The refused change must leave the current folder as it was, because the deleteFile below
        // uses a name relative to it.
        EXPECT_FTP_ERROR(c.changeDir(QStringLiteral("nincs mappa")), 550);

        // The order matters: the file goes first and the client steps out, so that removeDir meets
        // an empty folder that is not the current one.
        FTP_TRY(c.deleteFile(name));
        FTP_TRY(c.changeDir(QStringLiteral("..")));
        // An empty folder has to give an empty list and not an error, even if it is named from
        // outside.
        FTP_TRY(lines = c.list(folder, false)); // with a specifier
        QVERIFY(lines.isEmpty());
        FTP_TRY(c.removeDir(folder));
        QVERIFY(!QFileInfo::exists(f.local(folder)));
        FTP_TRY(c.quit());
        QVERIFY(!c.isConnected());
        // The same object connects again after quit() with the settings it already has. The
        // listing then proves that data connections work in the new session too.
        FTP_TRY(c.connectToServer());
        FTP_TRY(c.list());
    }

    void bigRoundTrip_data() { addServers(true); }
    // Sends 50 MiB (52,428,800 bytes) up and down again. Digests are compared instead of the data,
    // so a mismatch does not put megabytes into the failure message.
    void bigRoundTrip()
    {
        ROW_FIXTURE(f);
        const QByteArray data = randomBytes(50 * 1024 * 1024, 0x1e7);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("big.bin"));
        QVERIFY(writeFile(src, data));
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());
        // Created after the connection is made, so it counts the transfers alone: one workEnd for
        // the upload and one for the download make the 2 expected below.
        QSignalSpy end(&c, &FtpClient::workEnd);
        FTP_TRY(c.put(src, QStringLiteral("nagy fájl.bin")));
        QCOMPARE(sha(readAll(f.local(QStringLiteral("nagy fájl.bin")))), sha(data));
        const QString back = dir.filePath(QStringLiteral("back.bin"));
        FTP_TRY(c.get(QStringLiteral("nagy fájl.bin"), back, false));
        QCOMPARE(sha(readAll(back)), sha(data));
        QCOMPARE(end.size(), 2);
    }

    // Upload after upload on fresh connections, as saves go: each arrives
    // whole, none ends in a reset the server reports as a failed read.
    void repeatedUploads_data() { addServers(false); }
    // The same client object connects, uploads 4 MiB and quits 20 times, writing over the same
    // remote file. The file is read from disk after each quit.
    void repeatedUploads()
    {
        ROW_FIXTURE(f);
        const QByteArray data = randomBytes(4 * 1024 * 1024, 0x5a7e);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("page.bin"));
        QVERIFY(writeFile(src, data));
        for (int i = 0; i < 20; ++i) {
            QtFtpClient &c = f.client;
            FTP_TRY(c.connectToServer());
            FTP_TRY(c.put(src, QStringLiteral("page.bin")));
            c.quit();
            // The failure message counts from 1, so i = 0 is reported as upload 1.
            QVERIFY2(sha(readAll(f.local(QStringLiteral("page.bin")))) == sha(data),
                     qPrintable(QStringLiteral("upload %1").arg(i + 1)));
        }
    }

    // A download handed on in pieces asks SIZE while the data connection
    // is made: every server answers it in turn (or refuses it), the bytes
    // come whole and the next commands get their own replies.
    void downloadInPieces_data()
    {
        // A table of its own, since addServers has no ascii column: 2 x 2 x 2 x 2 = 16 rows. The
        // first three names must stay as they are for ROW_FIXTURE.
        QTest::addColumn<InteropServer::Kind>("kind");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("ascii");
        for (const auto kind : {InteropServer::Kind::Vsftpd, InteropServer::Kind::Proftpd})
            for (const bool tls : {false, true})
                for (const bool passive : {true, false})
                    for (const bool ascii : {false, true})
                        QTest::addRow("%s%s %s%s", qPrintable(InteropServer::name(kind)), tls ? " tls" : "",
                                      passive ? "passive" : "active", ascii ? " ascii" : "")
                            << kind << tls << passive << ascii;
    }
    void downloadInPieces()
    {
        ROW_FIXTURE(f);
        QFETCH(bool, ascii);
        // One line is 24 bytes, so the page has 960,000. In text mode each of its 40,000 line ends
        // gains a CR, which makes 1,000,000 bytes on arrival.
        const QByteArray page = QByteArray("<p>\xc3\xa9 \xc5\x91 egy kett\xc5\x91</p>\n").repeated(40000);
        QVERIFY(writeFile(f.local(QStringLiteral("lap ő.html")), page));
        QVERIFY(writeFile(f.local(QStringLiteral("kicsi.html")), "<p>x</p>\n"));
        QtFtpClient &c = f.client;
        c.setTransferType(ascii ? ftASCII : ftBinary);
        FTP_TRY(c.connectToServer());
        QString home;
        // Kept as a yardstick: if replies slipped by one command, a later currentDir() would get
        // some other command's answer and not this path.
        FTP_TRY(home = c.currentDir());
        // The inner QByteArray(page) makes a copy, because replace() changes the object it is
        // called on and page is const.
        const QByteArray expected = ascii ? QByteArray(page).replace("\n", "\r\n") : page;
        // The second round runs on the same connection, so it starts from whatever state the first
        // download, the small one and the refusal left behind.
        for (int round = 0; round < 2; ++round) {
            // A new spy for every round, read before the small download starts, so exactly one
            // workBegin must have come from the big one.
            QSignalSpy begin(&c, &FtpClient::workBegin);
            QByteArray got;
            FTP_TRY(c.getChunks(QStringLiteral("lap ő.html"), [&](QByteArrayView piece) { got += piece; }));
            QVERIFY(got == expected);
            QCOMPARE(begin.size(), 1);
            // a total is only ever the file's size, announced or asked
            const qint64 total = begin.at(0).at(0).toLongLong();
            // 0 stands for no known total. Otherwise it has to be 960,000, the size on disk, or in
            // text mode possibly 1,000,000, the size as sent.
            QVERIFY2(total == 0 || total == page.size() || total == expected.size(),
                     qPrintable(QString::number(total)));
            // the reply after the download belongs to the next command
            QByteArray small;
            FTP_TRY(c.getChunks(QStringLiteral("kicsi.html"), [&](QByteArrayView piece) { small += piece; }));
            QCOMPARE(small, ascii ? QByteArray("<p>x</p>\r\n") : QByteArray("<p>x</p>\n"));
            // The refusal has to come from this command, after two good downloads. The
            // currentDir() that follows shows that no reply is left over.
            EXPECT_FTP_ERROR(c.getChunks(QStringLiteral("nincs ilyen.html"), [](QByteArrayView) {}), 550);
            QString pwd;
            FTP_TRY(pwd = c.currentDir());
            QCOMPARE(pwd, home);
        }
    }

    void largeListing_data() { addServers(true); }
    void largeListing()
    {
        ROW_FIXTURE(f);
        const int count = 2000;
        // The number is padded to four digits, so i = 7 gives "lap 0007 ő.html". Sizes run from 0
        // to 49 bytes, which lets the listing's size be checked by name.
        for (int i = 0; i < count; ++i)
            QVERIFY(writeFile(f.local(QStringLiteral("lap %1 ő.html").arg(i, 4, 10, QLatin1Char('0'))),
                              QByteArray(i % 50, 'x')));
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());
        FTP_TRY(c.list());
        // Keyed by name, so entries that were lost or cut to the same name leave fewer than 2000
        // keys.
        QHash<QString, FtpListItem> byName;
        for (const FtpListItem &i : c.listing())
            byName.insert(i.name, i);
        QCOMPARE(byName.size(), count);
        // 1234 % 50 is 34, so this one file proves that sizes stay with their own names.
        QCOMPARE(byName.value(QStringLiteral("lap 1234 ő.html")).size, qint64(1234 % 50));
        QStringList names;
        FTP_TRY(names = c.list(QString(), false));
        QCOMPARE(names.size(), count);
    }

    // Names that look like parts of a listing line: each is listed as
    // itself and opened, renamed and deleted by that name.
    void namesLikeListingSyntax_data()
    {
        // Two servers with seven names each give 14 rows. MLSD lines are facts ended by
        // semicolons, a space, then the name, so "; " and "type=dir;" can be mistaken for facts.
        // Runs of spaces and a date resemble the columns of a LIST line.
        QTest::addColumn<InteropServer::Kind>("kind");
        QTest::addColumn<QString>("name");
        for (const auto kind : {InteropServer::Kind::Vsftpd, InteropServer::Kind::Proftpd})
            for (const char *name : {"a; b.html", "size=5;type=dir; x.html", "  lead.html", "trail.html  ",
                                     "semi;colon=.html", "Jan  1  2020 x.html", ".hidden.html"})
                QTest::newRow(qPrintable(InteropServer::name(kind) + u' ' + QString::fromUtf8(name)))
                    << kind << QString::fromUtf8(name);
    }
    void namesLikeListingSyntax()
    {
        QFETCH(InteropServer::Kind, kind);
        QFETCH(QString, name);
        // Plain only, and no ROW_FIXTURE, because this table has no tls or passive column.
        Fixture f(options(kind, false));
        START(f);
        QVERIFY(writeFile(f.local(name), "body"));
        QVERIFY(writeFile(f.local(QStringLiteral("other.html")), "o"));
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());
        FTP_TRY(c.list());
        QStringList names;
        for (const FtpListItem &i : c.listing())
            names << i.name;
        // vsftpd's LIST leaves dot files out; proftpd's MLSD shows them
        const bool hidden = kind == InteropServer::Kind::Vsftpd && name.startsWith(u'.');
        // Both lists are sorted before the comparison, so the order in which a server lists its
        // files does not matter.
        names.sort();
        QStringList expected{QStringLiteral("other.html")};
        if (!hidden)
            expected << name;
        expected.sort();
        QCOMPARE(names, expected);
        // This runs for the hidden name too: a file missing from the listing can still be fetched,
        // renamed and deleted by name.
        FTP_TRY(QCOMPARE(c.get(name), QByteArray("body")));
        // The suffix moves trailing spaces into the middle, as in "trail.html  .new", while the
        // source name still ends in them.
        FTP_TRY(c.rename(name, name + QStringLiteral(".new")));
        QVERIFY(QFileInfo::exists(f.local(name + QStringLiteral(".new"))));
        FTP_TRY(c.deleteFile(name + QStringLiteral(".new")));
        QVERIFY(!QFileInfo::exists(f.local(name + QStringLiteral(".new"))));
    }

    // Text mode: the server turns CR LF into LF on upload and back on
    // download, so a download is longer than the size the server announces.
    void asciiMode_data() { addServers(true); }
    void asciiMode()
    {
        ROW_FIXTURE(f);
        QtFtpClient &c = f.client;
        // Set before connecting here, whereas the switch to binary near the end is made on the
        // open session; both have to take effect.
        c.setTransferType(ftASCII);
        FTP_TRY(c.connectToServer());
        const QByteArray page = "<html>\n<p>egy</p>\n<p>kettő</p>\n</html>\n";
        FTP_TRY(c.putData(page, QStringLiteral("szoveg.html")));
        QCOMPARE(readAll(f.local(QStringLiteral("szoveg.html"))), page);
        QByteArray got;
        FTP_TRY(got = c.get(QStringLiteral("szoveg.html")));
        // The page has four line ends, so the download must be exactly four bytes longer than the
        // file on disk.
        QCOMPARE(got, QByteArray(page).replace("\n", "\r\n"));
        QTemporaryDir dir;
        FTP_TRY(c.get(QStringLiteral("szoveg.html"), dir.filePath(QStringLiteral("s.html")), false));
        // Writing to a local file must keep the CR LF just as the in-memory form does.
        QCOMPARE(readAll(dir.filePath(QStringLiteral("s.html"))), got);
        c.setTransferType(ftBinary);
        // After the switch the bytes come as stored, which also shows that the upload left LF on
        // the disk.
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("szoveg.html")), page));
    }

    void wrongPassword_data() { addServers(false); }
    void wrongPassword()
    {
        ROW_FIXTURE(f);
        QtFtpClient &c = f.client;
        // Replaces the right password that the Fixture set. The right one is put back below to
        // show that the same client object recovers from the refusal.
        c.setPassword(QStringLiteral("rossz-jelszo"));
        // Stays 0 if the login is accepted, so the comparison with 530 below also fails when
        // nothing is thrown.
        int code = 0;
        try {
            c.connectToServer();
        } catch (const FtpError &e) {
            code = e.replyCode();
            // Error texts are shown to people, so the password must not appear in them.
            QVERIFY(!e.text().contains(QStringLiteral("rossz-jelszo")));
        }
        QCOMPARE(code, 530);
        QVERIFY(!c.isConnected());
        c.setPassword(f.server.password());
        FTP_TRY(c.connectToServer());
        FTP_TRY(c.list());
    }

    // The test certificate is self-signed: without it among the client's
    // roots, the user decides, and the decision is kept per host and port.
    void certificateDecision_data()
    {
        QTest::addColumn<InteropServer::Kind>("kind");
        QTest::addColumn<QString>("stored"); // fingerprint in the trust file before; "" none, "other"
        QTest::addColumn<bool>("userSaysYes");
        QTest::addColumn<bool>("connects");
        for (const auto kind : {InteropServer::Kind::Vsftpd, InteropServer::Kind::Proftpd}) {
            const QString n = InteropServer::name(kind);
            QTest::newRow(qPrintable(n + QStringLiteral(" unknown, trusted"))) << kind << "" << true << true;
            QTest::newRow(qPrintable(n + QStringLiteral(" unknown, refused")))
                << kind << "" << false << false;
            QTest::newRow(qPrintable(n + QStringLiteral(" changed, refused")))
                << kind << "other" << false << false;
            QTest::newRow(qPrintable(n + QStringLiteral(" changed, replaced")))
                << kind << "other" << true << true;
        }
    }
    void certificateDecision()
    {
        QFETCH(InteropServer::Kind, kind);
        QFETCH(QString, stored);
        QFETCH(bool, userSaysYes);
        QFETCH(bool, connects);
        Fixture f(options(kind, true));
        START(f);
        QTemporaryDir programDir;
        // Works on a file in a temporary folder. The checker below has its own view of that file,
        // so reading through this object later tests what was really stored.
        ServerTrust trust(ServerTrust::pathIn(programDir.path()));
        // Formats the SHA-256 digest as upper-case hex pairs joined by colons, the form in which
        // the prompt and the trust file are expected to give it.
        const QString realPrint = QString::fromLatin1(QSslCertificate::fromPath(f.server.certPath())
                                                          .value(0)
                                                          .digest(QCryptographicHash::Sha256)
                                                          .toHex(':')
                                                          .toUpper());
        // Plants an earlier decision for the same host and port. Three pairs can never equal a
        // real SHA-256 print, which has 32, so the certificate counts as changed.
        if (!stored.isEmpty()) {
            ServerIdentity old{QStringLiteral("tls"),
                               QStringLiteral("127.0.0.1"),
                               f.server.port(),
                               QStringLiteral("00:11:22"),
                               {},
                               {}};
            QVERIFY(trust.remember(old));
        }
        ScriptedPrompter prompter;
        // One answer is queued. The pendingAnswers() check below proves that it was used, so the
        // question was really asked.
        prompter.answerConfirm(userSaysYes);
        QtFtpClient &c = f.client;
        // Undoes the root set by the Fixture. With it in place the certificate would verify and
        // the check for unknown identities would have nothing to decide.
        c.setCaCertificates({});
        c.setPassive(true);
        // As the window does: a checker that owns its own view of the file.
        c.setIdentityCheck(ServerTrust::checker(trust.filePath(), prompter));
        bool connected = false;
        try {
            c.connectToServer();
            connected = true;
        } catch (const FtpError &e) {
            // A refused certificate must surface as a TLS error; a failed login or a broken
            // network would not pass for the user's refusal.
            QVERIFY2(e.text().startsWith(QStringLiteral("TLS: ")), qPrintable(e.text()));
        }
        QCOMPARE(connected, connects);
        QCOMPARE(prompter.pendingAnswers(), 0);
        QVERIFY2(prompter.hasText(realPrint), qPrintable(prompter.texts().join(u'\n')));
        QVERIFY(prompter.hasText(QStringLiteral("Xetrovan interop test"))); // the subject
        // A changed certificate is a warning box before any question.
        QCOMPARE(prompter.count(QStringLiteral("warning")), stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty())
            QVERIFY(prompter.hasText(QStringLiteral("00:11:22")));
        const auto kept
            = trust.remembered(QStringLiteral("tls"), QStringLiteral("127.0.0.1"), f.server.port());
        // Yes stores the real print, also over an old one. No changes nothing: the file still has
        // no entry, or still the planted 00:11:22. An absent entry is compared as an empty string.
        QCOMPARE(kept.value_or(QString()),
                 userSaysYes ? realPrint : (stored.isEmpty() ? QString() : QStringLiteral("00:11:22")));
        // The refused rows have no session, so they end here.
        if (!connects)
            return;
        // Data connections show the same certificate and are accepted.
        FTP_TRY(c.putData("tls", QStringLiteral("t.txt")));
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("t.txt")), QByteArray("tls")));
        FTP_TRY(c.list());
        // Next time: no question.
        prompter.clear();
        c.quit();
        FTP_TRY(c.connectToServer());
        // The records were cleared before the reconnect, so anything found here would come from
        // the second connection.
        QVERIFY(prompter.records().isEmpty());
    }

    // A server without UTF8 lists names as its own bytes; they must go back as those bytes.
    void legacyNames_data()
    {
        // The columns stand in another order than elsewhere and there is no tls one, so the test
        // fetches them itself. Proftpd gets only a passive row.
        QTest::addColumn<bool>("passive");
        QTest::addColumn<InteropServer::Kind>("kind");
        QTest::newRow("passive") << true << InteropServer::Kind::Vsftpd;
        QTest::newRow("active") << false << InteropServer::Kind::Vsftpd;
        // listed by MLSD: the names come as facts lines
        QTest::newRow("proftpd passive") << true << InteropServer::Kind::Proftpd;
    }
    void legacyNames()
    {
        QFETCH(bool, passive);
        QFETCH(InteropServer::Kind, kind);
        InteropServer::Options o;
        o.kind = kind;
        o.utf8 = false;
        Fixture f(o);
        START(f);
        // Each accented letter is a single byte here, and the sequence is not valid UTF-8. The
        // client must therefore show readable text yet send these very bytes back.
        const QByteArray raw = "\xe1rv\xedz t\xfbr\xf5.html"; // "árvíz tűrő.html" in Windows-1250
        const QByteArray rawFolder = "r\xe9gi";               // "régi"
        // Made with the bytes themselves: a QString path would re-encode them.
        const QByteArray folderPath = QFile::encodeName(f.server.root()) + '/' + rawFolder;
        const QByteArray filePath = folderPath + '/' + raw;
        QCOMPARE(::mkdir(folderPath.constData(), 0755), 0);
        FILE *file = std::fopen(filePath.constData(), "wb");
        QVERIFY(file);
        std::fputs("legacy", file);
        std::fclose(file);
        f.server.hand(folderPath); // the server renames inside it
        // Qt cannot name these for removal.
        auto cleanUp = qScopeGuard([&] {
            ::unlink(filePath.constData());
            ::rmdir(folderPath.constData());
        });
        auto exists = [&] { return ::access(filePath.constData(), F_OK) == 0; };
        // Opened through fopen with the raw path, since QFile would encode a name again. A missing
        // file gives a marker text, so it cannot be confused with an empty one.
        auto contents = [&] {
            QFile in;
            FILE *fp = std::fopen(filePath.constData(), "rb");
            if (!fp)
                return QByteArray("<missing>");
            // AutoCloseHandle passes ownership of fp to the QFile, which closes it on return;
            // without the flag the handle would stay open.
            in.open(fp, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
            return in.readAll();
        };
        QtFtpClient &c = f.client;
        c.setPassive(passive);
        FTP_TRY(c.connectToServer());
        if (kind == InteropServer::Kind::Vsftpd)
            QVERIFY(!c.features().contains(QStringLiteral("UTF8")));
        FTP_TRY(c.list());
        QCOMPARE(c.listing().size(), 1);
        // The name is taken from the listing and used as such from here on, the way a user picks
        // an entry.
        const QString folder = c.listing().first().name;
        QCOMPARE(folder, QStringLiteral("régi"));
        FTP_TRY(c.changeDir(folder));
        FTP_TRY(c.list());
        QCOMPARE(c.listing().size(), 1);
        const QString name = c.listing().first().name;
        QCOMPARE(name, QStringLiteral("árvíz tűrő.html"));
        FTP_TRY(QCOMPARE(c.get(name), QByteArray("legacy")));
        FTP_TRY(c.changeDir(QStringLiteral("..")));
        // The client is back in the parent folder, so both parts of this path have to be turned
        // into the old bytes.
        FTP_TRY(QCOMPARE(c.get(folder + u'/' + name), QByteArray("legacy"))); // a path of such names
        FTP_TRY(c.changeDir(folder));
        FTP_TRY(c.rename(name, QStringLiteral("uj.html")));
        // The first rename uses the old name as source, this one as target. contents() opens the
        // raw path later, so the name must have come back byte for byte.
        FTP_TRY(c.rename(QStringLiteral("uj.html"), name));
        {
            // Another client of the same server that never listed the
            // folder, as the remote browser lists with one and acts with another.
            QtFtpClient other;
            // Connection settings are copied but nothing learned from c's listings is, so this
            // client has to find the right bytes for the folder and the file by itself.
            other.setHost(c.host());
            other.setPort(c.port());
            other.setUsername(c.username());
            other.setPassword(c.password());
            other.setPassive(passive);
            FTP_TRY(other.connectToServer());
            FTP_TRY(other.changeDir(folder));
            FTP_TRY(QCOMPARE(other.get(name), QByteArray("legacy")));
        }
        QCOMPARE(contents(), QByteArray("legacy"));
        // Once the file is gone, the scope guard's unlink finds nothing to do and its rmdir
        // removes the emptied folder.
        FTP_TRY(c.deleteFile(name));
        QVERIFY(!exists());
    }

    void abortTlsDownload_data() { addServers(false); }
    // Runs with TLS and without. The abort comes from inside the progress signal, while get() is
    // still on the stack, and get() must then end by throwing.
    void abortTlsDownload()
    {
        ROW_FIXTURE(f);
        // 64 MiB, so that the transfer is still far from its end when the first progress signal
        // triggers the abort.
        QVERIFY(writeFile(f.local(QStringLiteral("big.bin")), randomBytes(64 * 1024 * 1024)));
        QVERIFY(writeFile(f.local(QStringLiteral("small.txt")), "small"));
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());
        bool asked = false;
        connect(&c, &FtpClient::work, this, [&](qint64 done) {
            // The flag keeps abort() to a single call, even if more progress is reported before
            // get() gives up.
            if (done > 0 && !asked) {
                asked = true;
                c.abort();
            }
        });
        bool thrown = false;
        try {
            c.get(QStringLiteral("big.bin"));
        } catch (const FtpError &) {
            thrown = true;
        }
        QVERIFY(thrown);
        // Removes the handler before the small download, which must run undisturbed. The session
        // itself has to have survived the abort.
        c.disconnect(this);
        QVERIFY(c.isConnected());
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("small.txt")), QByteArray("small")));
    }

    // An aborted upload ends its data connection as TLS ends (queued records,
    // close_notify): the session goes on, the server logs no broken session.
    void abortUpload_data() { addServers(true); }
    void abortUpload()
    {
        ROW_FIXTURE(f);
        QTemporaryDir here;
        const QString source = here.filePath(QStringLiteral("big.bin"));
        QVERIFY(writeFile(source, randomBytes(16 * 1024 * 1024)));
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());
        bool asked = false;
        connect(&c, &FtpClient::work, this, [&](qint64 done) {
            // Waits for more than 1 MiB of the 16, so the abort strikes with the upload well under
            // way and not during its start.
            if (done > 1024 * 1024 && !asked) {
                asked = true;
                c.abort();
            }
        });
        // "none" survives only if put() returns normally. The check below rejects that as well as
        // an error without a text.
        QString error = QStringLiteral("none");
        try {
            c.put(source, QStringLiteral("up.bin"));
        } catch (const FtpError &e) {
            error = e.text();
        }
        // The handler refers to a local flag that is destroyed before the client in f, so the
        // connection is cut once the transfer is over.
        c.disconnect(this);
        QVERIFY(asked);
        QVERIFY2(error != u"none" && !error.isEmpty(), qPrintable(error));
        QVERIFY2(c.isConnected(), qPrintable(error + u'\n' + f.server.logText()));
        // A full upload and download on the same session show that the aborted one left no stray
        // reply behind.
        FTP_TRY(c.putData("small", QStringLiteral("small.txt")));
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("small.txt")), QByteArray("small")));
        // Both logs are searched, without regard to case, since a broken TLS end may be noted in
        // either of them.
        const QString log = f.server.logText() + f.server.tlsLogText();
        for (const char *broken : {"panic", "OOPS", "unable to accept TLS", "unexpected eof"})
            QVERIFY2(!log.contains(QLatin1String(broken), Qt::CaseInsensitive), qPrintable(log));
    }

    // An upload under a temporary name that fails half way (aborted) or
    // cannot take its name (a folder holds it) is deleted again: nothing is
    // left under the temporary name, and the file of the real name is as it was.
    void failedRenamedUploadLeavesNoPart_data()
    {
        // Four rows, all plain and passive. Those two columns are still needed because ROW_FIXTURE
        // fetches them.
        QTest::addColumn<InteropServer::Kind>("kind");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("abort"); // else the rename meets a folder
        for (const auto kind : {InteropServer::Kind::Vsftpd, InteropServer::Kind::Proftpd}) {
            const QString n = InteropServer::name(kind);
            QTest::newRow(qPrintable(n + QStringLiteral(" aborted"))) << kind << false << true << true;
            QTest::newRow(qPrintable(n + QStringLiteral(" onto a folder"))) << kind << false << true << false;
        }
    }
    void failedRenamedUploadLeavesNoPart()
    {
        QFETCH(bool, abort);
        ROW_FIXTURE(f);
        QTemporaryDir here;
        const QString source = here.filePath(QStringLiteral("page.html"));
        QVERIFY(writeFile(source, randomBytes(16 * 1024 * 1024)));
        if (abort) {
            QVERIFY(writeFile(f.local(QStringLiteral("index.html")), "earlier"));
        } else {
            // The folder holds a file, so it cannot simply be removed to make room, and the file's
            // content shows afterwards that the folder was left alone.
            QVERIFY(QDir().mkpath(f.local(QStringLiteral("index.html"))));
            QVERIFY(writeFile(f.local(QStringLiteral("index.html/inside.txt")), "kept"));
        }
        QtFtpClient &c = f.client;
        FTP_TRY(c.connectToServer());
        bool struck = false;
        connect(&c, &FtpClient::work, this, [&](qint64 done) {
            // In the folder rows this handler does nothing: the upload runs to its end, and the
            // failure comes only at the rename.
            if (abort && !struck && done > 1024 * 1024) {
                struck = true;
                c.abort();
            }
        });
        QString error = QStringLiteral("none");
        try {
            c.putRenamed(source, QStringLiteral("xet_test.tmp"), QStringLiteral("index.html"));
        } catch (const FtpError &e) {
            error = e.text();
        }
        c.disconnect(this);
        // Makes sure that each row failed for its own reason: by the abort in the aborted rows,
        // and without one in the folder rows.
        QCOMPARE(struck, abort);
        QVERIFY2(error != u"none" && !error.isEmpty(), qPrintable(error));
        QVERIFY2(c.isConnected(), qPrintable(error + u'\n' + f.server.logText()));
        QVERIFY2(!QFileInfo::exists(f.local(QStringLiteral("xet_test.tmp"))), qPrintable(f.server.logText()));
        // No set-aside file with ".old" added to the temporary name may stay behind either.
        QVERIFY(!QFileInfo::exists(f.local(QStringLiteral("xet_test.tmp.old"))));
        if (abort)
            QCOMPARE(readAll(f.local(QStringLiteral("index.html"))), QByteArray("earlier"));
        else
            QCOMPARE(readAll(f.local(QStringLiteral("index.html/inside.txt"))), QByteArray("kept"));
    }
};

// The moc file has to be included after the class, because a Q_OBJECT class defined in a source
// file needs its generated code in the same place.
XET_TEST_MAIN(TstFtpInterop)
#include "tst_ftpinterop.moc"
