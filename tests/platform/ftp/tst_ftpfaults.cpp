// The client against a scripted server: wire details and faults, each of
// which must end in one clear FtpError and a client that works again.
#include "fakeftpserver.h"
#include "platform/ftp/ftperror.h"
#include "platform/ftp/protocolclient.h"
#include "platform/ftp/qtftpclient.h"
#include "support/devserver.h"
#include "support/ftperrortext.h"
#include "support/testmain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTranslator>

using namespace xet;
using xet::test::errorOf;
using xet::test::FakeFtpServer;

// Test data columns store their cells by meta-type, so the enums used as column types are declared
// here.
Q_DECLARE_METATYPE(FakeFtpServer::Greeting)
Q_DECLARE_METATYPE(FakeFtpServer::Retr)
Q_DECLARE_METATYPE(FakeFtpServer::Pasv)
Q_DECLARE_METATYPE(xet::ErrorClass)
Q_DECLARE_METATYPE(FakeFtpServer::Attack)
Q_DECLARE_METATYPE(FakeFtpServer::Wire)

namespace {

// Points a client at a local test server. It also sets the read time-out, so a test that needs
// another one must call setReadTimeout() after this, not before.
void configure(QtFtpClient &c, quint16 port, bool passive = true)
{
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.setUsername(QStringLiteral("user"));
    // hostileReplyTextsAreShownSafely() searches the shown text for this very password, and its
    // row data spells it out; the two must change together.
    c.setPassword(QStringLiteral("pw-not-shown"));
    c.setPassive(passive);
    c.setReadTimeout(10000);
}

// Turns an FtpError into a test failure that names its text. QFAIL, like a QCOMPARE inside `stmt`,
// returns from the enclosing function, so the macro belongs in the body of a void test and not in
// a lambda, where only the lambda would end. A comma in `stmt` must stand inside parentheses, or
// the preprocessor splits the argument.
#define FTP_TRY(stmt) \
    do { \
        try { \
            stmt; \
        } catch (const FtpError &e) { \
            QFAIL(qPrintable(QStringLiteral("FtpError: ") + e.text())); \
        } \
    } while (0)

// A nine-byte page in `dir`, the local side of a test upload.
QString ninePage(const QTemporaryDir &dir)
{
    // The path is returned even if the file could not be written, which is why the callers check
    // for a size of 9 before they upload it.
    const QString local = dir.filePath(QStringLiteral("page.html"));
    QFile f(local);
    if (f.open(QIODevice::WriteOnly))
        f.write("123456789");
    return local;
}

// The same client object must work against a healthy server afterwards.
bool worksAgain(QtFtpClient &c)
{
    // Port and read time-out of the client are changed for good, so this call comes last in a
    // test. Host, login, passive or active mode and transfer type stay as the test left them.
    // currentDir() tries the control connection and get() a data connection, so a stale reply or a
    // half-closed transfer left by the fault shows up in one of the two.
    FakeFtpServer good;
    c.setPort(good.port());
    c.setReadTimeout(5000);
    try {
        c.connectToServer();
        return c.currentDir() == QStringLiteral("/") && c.get(QStringLiteral("x")) == good.payload;
    } catch (const FtpError &e) {
        qWarning("%s", qPrintable(e.text()));
        return false;
    }
}

// Peak resident memory since the last reset, in MB (Linux).
void resetPeakMemory()
{
    // On Linux, writing 5 here sets the VmHWM mark back to the present resident size. Without the
    // reset, growth that stays below an earlier test's peak would not be seen.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Reads the VmHWM line of the process status, which is in kB: "VmHWM:  204800 kB" loses its
// six-character label, is trimmed and split at the blank, and 204800 / 1024 gives 200. The result
// is -1 when the file or the line is missing; a test that subtracts two such results sees a growth
// of 0.
qint64 peakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

} // namespace

// No state is shared between the tests: each builds its own server and client, so a broken
// connection cannot reach the next test. A slot whose name ends in _data supplies the rows for the
// slot of the same name without it, which runs once for each row.
class TstFtpFaults : public QObject
{
    Q_OBJECT
private slots:
    void connectFaults_data()
    {
        QTest::addColumn<FakeFtpServer::Greeting>("greeting");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("textPart");
        QTest::addColumn<ErrorClass>("kind");
        QTest::newRow("connection refused")
            << FakeFtpServer::Greeting::Normal << true << "refused" << ErrorClass::ConnectionRefused;
        QTest::newRow("accepts, never answers")
            << FakeFtpServer::Greeting::Silent << false << "timed out" << ErrorClass::TimedOut;
        QTest::newRow("closes at once")
            << FakeFtpServer::Greeting::CloseAtOnce << false << "closed" << ErrorClass::ConnectionLost;
        // None stands for words that fit no class. connectFaults() then expects describe() to
        // return the text as it is, with no sentence in front.
        QTest::newRow("not an FTP server")
            << FakeFtpServer::Greeting::Garbage << false << "invalid reply" << ErrorClass::None;
    }
    void connectFaults()
    {
        QFETCH(FakeFtpServer::Greeting, greeting);
        QFETCH(bool, refused);
        QFETCH(QString, textPart);
        QFETCH(ErrorClass, kind);
        FakeFtpServer server;
        server.greeting = greeting;
        quint16 port = server.port();
        if (refused) {
            // Listening on port 0 makes the system pick a free port. The probe closes at the end
            // of this block, which leaves a number that nothing listens on, and a connect to it is
            // refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QtFtpClient c;
        configure(c, port);
        // Short only where the time-out is the expected outcome.
        c.setReadTimeout(greeting == FakeFtpServer::Greeting::Silent ? 300 : 10000);
        // errorOf() runs the call and returns the text of its FtpError, or "<no error>" if none
        // was thrown. A connect that wrongly succeeds therefore fails the next check with a
        // readable message.
        const QString text = errorOf([&] { c.connectToServer(); });
        QVERIFY2(text.contains(textPart, Qt::CaseInsensitive), qPrintable(text));
        QCOMPARE(FtpError::classify(text), kind);
        // what the user reads: the kind's sentence, then the words unchanged
        const QString shown = FtpError::describe(text);
        QCOMPARE(shown, kind == ErrorClass::None ? text : Messages::errorClass(kind) + CRLF + text);
        QVERIFY(!c.isConnected());
        QVERIFY(!c.isBusy());
        QVERIFY(worksAgain(c));
    }

    void refusalIsRecognisedInQtsHungarianWordsToo()
    {
        // with Qt's translation loaded the socket layer speaks Hungarian
        QTranslator hu;
        if (!hu.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QSKIP("qtbase_hu.qm is not installed (qt6-translations-l10n)");
        // The translator has to be in place before the connect, because the socket's error text is
        // put into words when the error occurs.
        QCoreApplication::installTranslator(&hu);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closed = probe.serverPort();
        probe.close();
        QtFtpClient c;
        configure(c, closed);
        QString text;
        ErrorClass kind = ErrorClass::None;
        try {
            c.connectToServer();
        } catch (const FtpError &e) {
            text = e.text();
            // The class is taken from the exception and not worked out from the text, as
            // connectFaults() does with classify(): the text is no longer in English.
            kind = e.errorClass();
        }
        QCoreApplication::removeTranslator(&hu);
        // Shows that the translation was really in use, so the class cannot have come from the
        // English word. An empty text would pass here too, but a connect that did not fail leaves
        // `kind` at None and is caught by the next line.
        QVERIFY2(!text.contains(QStringLiteral("refused")), qPrintable(text));
        QCOMPARE(kind, ErrorClass::ConnectionRefused);
    }

    // The rows pair a reply code with its class: 530 to a login refusal, 421 to an unavailable
    // server, 450 to a temporary failure and 553 to a refusal for good.
    void serverRepliesAreClassedByTheirCode_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ErrorClass>("kind");
        QTest::newRow("login refused")
            << QByteArray("PASS") << QByteArray("530 Nope, try again.") << ErrorClass::LoginRefused;
        QTest::newRow("closing") << QByteArray("PASS") << QByteArray("421 Too many users.")
                                 << ErrorClass::ServerUnavailable;
        // The text borrows the words of a failed connection, which on their own would be classed
        // as ConnectionRefused. A client that went by the words would fail this row.
        QTest::newRow("temporary") << QByteArray("PASS") << QByteArray("450 Connection refused, come back.")
                                   << ErrorClass::ServerTemporary;
        QTest::newRow("refused") << QByteArray("PASS") << QByteArray("553 Host not found in my table.")
                                 << ErrorClass::ServerRefused;
    }
    void serverRepliesAreClassedByTheirCode()
    {
        // the code decides, whatever words the server chose
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, reply);
        QFETCH(ErrorClass, kind);
        FakeFtpServer server;
        // An entry in `replies` takes the place of the fake server's usual answer to that verb;
        // verbs without an entry are answered as before.
        server.replies.insert(verb, reply);
        QtFtpClient c;
        configure(c, server.port());
        QString shown;
        try {
            c.connectToServer();
        } catch (const FtpError &e) {
            QCOMPARE(e.errorClass(), kind);
            shown = e.shown();
        }
        // mid(4) drops the three digits and the blank, so "530 Nope, try again." is expected as
        // "Nope, try again." below the class's sentence. `shown` stays empty if nothing was
        // thrown, and the comparison then fails.
        QCOMPARE(shown, Messages::errorClass(kind) + CRLF + QString::fromLatin1(reply.mid(4)));
    }

    void hostileReplyTextsAreShownSafely_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("startOfShown");
        // The server sends back the password set by configure(), twice. Each occurrence must
        // become eight asterisks, while the user name and the rest of the sentence stay.
        QTest::newRow("password echoed")
            << QByteArray("530 Login incorrect: user/pw-not-shown rejected (pw-not-shown).")
            << "Login incorrect: user/******** rejected (********).";
        // One multi-line reply: "530-" marks a line that is followed by more, and "530 " with a
        // blank marks the last. Each of the 200 lines is 4 + 1000 + 2 = 1006 bytes, about 201 kB
        // in all.
        QByteArray huge;
        for (int i = 0; i < 200; ++i)
            huge += "530-" + QByteArray(1000, 'x') + "\r\n";
        huge += "530 end";
        QTest::newRow("200 kB of reply") << huge << QString(10, u'x');
    }
    void hostileReplyTextsAreShownSafely()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, startOfShown);
        FakeFtpServer server;
        server.replies.insert("PASS", reply);
        QtFtpClient c;
        configure(c, server.port());
        QString text;
        QString shown;
        try {
            c.connectToServer();
        } catch (const FtpError &e) {
            QCOMPARE(e.errorClass(), ErrorClass::LoginRefused);
            text = e.text();
            shown = e.shown();
        }
        // Only the start is compared, because the text of the long row is cut and its end is not
        // the server's.
        QVERIFY2(text.startsWith(startOfShown), qPrintable(text.left(200)));
        QVERIFY(!shown.contains(QStringLiteral("pw-not-shown")));
        // A text that was cut measures one character more than the limit; longErrorTextIsCut()
        // checks that exact length.
        QVERIFY2(text.size() <= FtpError::MaxTextLength + 1, qPrintable(QString::number(text.size())));
        QCOMPARE(shown, Messages::errorClass(ErrorClass::LoginRefused) + CRLF + text);
    }

    void disconnectWhileConnecting()
    {
        FakeFtpServer server;
        server.greeting = FakeFtpServer::Greeting::Silent;
        QtFtpClient c;
        configure(c, server.port());
        // Far longer than the disconnect needs, so a connect that ignored the disconnect would end
        // much later and with "timed out" in place of "closed".
        c.setReadTimeout(20000);
        // As the connect window's Cancel button would, while the connect waits.
        server.onConnection = [&] { c.disconnectFromServer(); };
        const QString text = errorOf([&] { c.connectToServer(); });
        QVERIFY2(text.contains(QStringLiteral("closed")), qPrintable(text));
        QVERIFY(!c.isConnected());
        QVERIFY(worksAgain(c));
    }

    void loginSequence()
    {
        FakeFtpServer server;
        QtFtpClient c;
        configure(c, server.port());
        // Compared by hand and not with FTP_TRY; either way a login that throws ends the test
        // here, before the recorded commands are looked at.
        QVERIFY(errorOf([&] { c.connectToServer(); }) == QStringLiteral("<no error>"));
        QVERIFY(server.received("USER user"));
        QVERIFY(server.received("PASS pw-not-shown"));
        QVERIFY(server.received("FEAT"));
        QVERIFY(server.received("OPTS UTF8 ON")); // offered in FEAT
        // The transfer type is checked only after a download, so the test does not demand that
        // TYPE is already sent during login.
        FTP_TRY(c.get(QStringLiteral("x")));
        QVERIFY(server.received("TYPE I"));
        // Names travel as UTF-8.
        FTP_TRY(c.changeDir(QStringLiteral("Árvíz tűrő")));
        QVERIFY(server.received(QByteArray("CWD ") + QStringLiteral("Árvíz tűrő").toUtf8()));
    }

    void userAloneLogsIn()
    {
        FakeFtpServer server;
        // The server accepts the login on USER alone, so the client must go by that answer and not
        // send PASS as a fixed second step.
        server.userLogsIn = true;
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        QVERIFY(c.isConnected());
        QVERIFY(!server.received("PASS"));
    }

    void currentDirQuoting_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QByteArray("257 \"/www/site\" is current") << "/www/site";
        // Inside the quoted path a quote is written twice, so the client must halve each pair and
        // must not take the first of a pair for the end of the path.
        QTest::newRow("doubled quotes") << QByteArray("257 \"/a \"\"q\"\" b\" is current") << "/a \"q\" b";
        // The two bytes c3 a9 are one letter in UTF-8; decoded as Latin-1 they would come out as
        // two.
        QTest::newRow("utf-8") << QByteArray("257 \"/\xc3\xa9\"") << "/é";
        // Without quotes the path is the first word after the code, and the words behind it are
        // dropped.
        QTest::newRow("no quotes") << QByteArray("257 /bare is current") << "/bare";
    }
    void currentDirQuoting()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, path);
        FakeFtpServer server;
        server.pwdReply = reply;
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        FTP_TRY(QCOMPARE(c.currentDir(), path));
    }

    void passiveAddresses_data()
    {
        QTest::addColumn<FakeFtpServer::Pasv>("pasv");
        QTest::addColumn<bool>("epsv");
        QTest::newRow("EPSV") << FakeFtpServer::Pasv::Loopback << true;
        QTest::newRow("PASV loopback") << FakeFtpServer::Pasv::Loopback << false;
        QTest::newRow("PASV 0.0.0.0 uses the control peer") << FakeFtpServer::Pasv::Unspecified << false;
        QTest::newRow("PASV private address uses the control peer") << FakeFtpServer::Pasv::Private << false;
    }
    void passiveAddresses()
    {
        QFETCH(FakeFtpServer::Pasv, pasv);
        QFETCH(bool, epsv);
        FakeFtpServer server;
        server.pasv = pasv;
        server.epsv = epsv;
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("x")), server.payload));
        FTP_TRY(QCOMPARE(c.list().size(), 1));
        // listing() holds the parsed entries of the list() call just made. value(0) yields an
        // empty entry when there are none, so a parser that finds nothing fails the comparison
        // instead of reading out of range.
        FTP_TRY(QCOMPARE(c.listing().value(0).name, QStringLiteral("file.txt")));
        // EPSV is tried first: PASV may be sent only where the server does not offer EPSV. That is
        // why the Pasv value of the first row has no effect.
        QCOMPARE(server.received("PASV"), !epsv);
    }

    void activeModeCommands_data()
    {
        QTest::addColumn<bool>("eprtRefused");
        QTest::addColumn<QByteArray>("sent");
        // In EPRT the 1 stands for IPv4. The port that follows differs from run to run, so only
        // the start of the command is compared; the same holds for PORT, which ends in two numbers
        // for the port.
        QTest::newRow("EPRT") << false << QByteArray("EPRT |1|127.0.0.1|");
        QTest::newRow("PORT when EPRT is refused") << true << QByteArray("PORT 127,0,0,1,");
    }
    void activeModeCommands()
    {
        QFETCH(bool, eprtRefused);
        QFETCH(QByteArray, sent);
        FakeFtpServer server;
        if (eprtRefused)
            server.replies.insert("EPRT", "500 EPRT not understood");
        QtFtpClient c;
        configure(c, server.port(), false);
        FTP_TRY(c.connectToServer());
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("x")), server.payload));
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("x")), server.payload)); // the refusal is remembered
        QVERIFY(server.received(sent));
        // A client told to use active mode must not fall back to passive mode, not even after its
        // EPRT was refused.
        QVERIFY(!server.received("PASV") && !server.received("EPSV"));
    }

    void uploadWire_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        // A bare LF gains a CR, the CR LF already there must not become CR CR LF, and the two LFs
        // at the end turn into two full line ends.
        QTest::newRow("ascii LF becomes CR LF")
            << true << int(ftASCII) << QByteArray("a\nb\r\nc\n\n") << QByteArray("a\r\nb\r\nc\r\n\r\n");
        QTest::newRow("ascii lone CR stays")
            << false << int(ftASCII) << QByteArray("a\rb") << QByteArray("a\rb");
        // The length 7 is given because the data contains a NUL byte, at which a plain string
        // conversion would stop. NUL and 0xff must pass through unchanged.
        QTest::newRow("binary keeps LF")
            << true << int(ftBinary) << QByteArray("a\nb\r\n\0\xff", 7) << QByteArray("a\nb\r\n\0\xff", 7);
        // 300000 lines of 5 bytes are 1500000 bytes, and each line grows to 6 on the wire, 1800000
        // in all. Sent in blocks, the data meets the block borders at changing places within a
        // line, so an LF that is first or last in a block gets converted as well.
        QByteArray big;
        for (int i = 0; i < 300000; ++i)
            big += "line\n";
        // replace() works in place, so it is applied to a copy; `big` itself is the data to
        // upload.
        QTest::newRow("ascii across chunk borders")
            << true << int(ftASCII) << big << QByteArray(big).replace("\n", "\r\n");
    }
    void uploadWire()
    {
        QFETCH(bool, passive);
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        FakeFtpServer server;
        QtFtpClient c;
        configure(c, server.port(), passive);
        // The data column holds the type as a plain int, as TransferType is not among the types
        // declared for columns above.
        c.setTransferType(TransferType(type));
        FTP_TRY(c.connectToServer());
        FTP_TRY(c.putData(data, QStringLiteral("up.txt")));
        QVERIFY(server.received(type == ftASCII ? "TYPE A" : "TYPE I"));
        // The sizes are compared first, so that a difference is reported as two numbers and not as
        // an excerpt of a megabyte of data.
        QCOMPARE(server.stored.size(), wire.size());
        QCOMPARE(server.stored, wire);
    }

    void transferFaults_data()
    {
        QTest::addColumn<FakeFtpServer::Retr>("retr");
        QTest::addColumn<FakeFtpServer::Pasv>("pasv");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("textPart");
        QTest::newRow("server closes everything midway")
            << FakeFtpServer::Retr::DropAllMidway << FakeFtpServer::Pasv::Loopback << true << "closed";
        QTest::newRow("426 midway") << FakeFtpServer::Retr::Fail426Midway << FakeFtpServer::Pasv::Loopback
                                    << true << "transfer aborted";
        // The server announces more bytes than it sends and still reports the transfer as
        // complete, so only a comparison of the two counts can reveal the loss.
        QTest::newRow("fewer bytes than announced") << FakeFtpServer::Retr::ShortButComplete
                                                    << FakeFtpServer::Pasv::Loopback << true << "ended early";
        // In active mode the client waits for the server to open the data connection. Nothing
        // arrives to end that wait, so this row depends on the read time-out, and transferFaults()
        // shortens it to 300 ms for this row alone.
        QTest::newRow("active: server never connects")
            << FakeFtpServer::Retr::NeverConnect << FakeFtpServer::Pasv::Loopback << false
            << "data connection";
        QTest::newRow("passive: data port refused")
            << FakeFtpServer::Retr::Normal << FakeFtpServer::Pasv::RefusedPort << true << "refused";
    }
    void transferFaults()
    {
        QFETCH(FakeFtpServer::Retr, retr);
        QFETCH(FakeFtpServer::Pasv, pasv);
        QFETCH(bool, passive);
        QFETCH(QString, textPart);
        FakeFtpServer server;
        server.retr = retr;
        server.pasv = pasv;
        QtFtpClient c;
        configure(c, server.port(), passive);
        c.setReadTimeout(retr == FakeFtpServer::Retr::NeverConnect ? 300 : 10000);
        FTP_TRY(c.connectToServer());
        // The spies are created after the connect, so they count the signals of the download only.
        QSignalSpy begin(&c, &FtpClient::workBegin);
        QSignalSpy end(&c, &FtpClient::workEnd);
        const QString text = errorOf([&] { c.get(QStringLiteral("x")); });
        QVERIFY2(text.contains(textPart, Qt::CaseInsensitive), qPrintable(text));
        QCOMPARE(end.size(), begin.size()); // the busy flag never stays set
        QVERIFY(!c.isBusy());
        QVERIFY(worksAgain(c));
    }

    // Replies that arrive a byte a packet, or a transfer's final reply that
    // overtakes its data: every operation still gets its own answer, whole.
    void repliesOutOfShape_data()
    {
        QTest::addColumn<FakeFtpServer::Wire>("wire");
        QTest::addColumn<FakeFtpServer::Retr>("retr");
        QTest::addColumn<QByteArray>("feat"); // the server's FEAT reply; empty: its usual one
        QTest::newRow("each byte a packet")
            << FakeFtpServer::Wire::ByteByByte << FakeFtpServer::Retr::Normal << QByteArray();
        QTest::newRow("226 before the data")
            << FakeFtpServer::Wire::Whole << FakeFtpServer::Retr::ReplyBeforeData << QByteArray();
        QTest::newRow("both") << FakeFtpServer::Wire::ByteByByte << FakeFtpServer::Retr::ReplyBeforeData
                              << QByteArray();
        // The hostile lines surround a real UTF8 entry. The client has to get through the
        // 8000-byte line and the control characters to the closing "211 End", or every later
        // answer would be read one step out of place.
        QTest::newRow("FEAT body of markup, control characters, a long line")
            << FakeFtpServer::Wire::ByteByByte << FakeFtpServer::Retr::Normal
            << ("211-<b>Features</b>\x1b[2J\x07\r\n <script>alert(1)</script>\r\n " + QByteArray(8000, 'f')
                + "\r\n\x01\x02\x7f\r\n UTF8\r\n211 End");
    }
    void repliesOutOfShape()
    {
        QFETCH(FakeFtpServer::Wire, wire);
        QFETCH(FakeFtpServer::Retr, retr);
        QFETCH(QByteArray, feat);
        FakeFtpServer server;
        server.wire = wire;
        server.retr = retr;
        if (!feat.isEmpty())
            server.replies.insert("FEAT", feat);
        // The path ends in a quote, so three quotes stand in a row: a pair for the quote in the
        // name, then the one that closes the path. The expected result is /a "b".
        server.pwdReply = "257 \"/a \"\"b\"\"\" is current";
        // A rename takes two commands, and RNTO may follow only after a 3xx answer to RNFR, so the
        // fake server is given one.
        server.replies.insert("RNFR", "350 Ready for the new name");
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        FTP_TRY(QCOMPARE(c.currentDir(), QStringLiteral("/a \"b\"")));
        FTP_TRY(c.changeDir(QStringLiteral("sub")));
        FTP_TRY(QCOMPARE(c.list(), QStringList{"-rw-r--r-- 1 a b 20 Jan  1  2020 file.txt"}));
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("x")), server.payload));
        // The second download would be the one to suffer if a final reply of the first were still
        // waiting to be read.
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("x")), server.payload));
        FTP_TRY(c.putData("feltoltve", QStringLiteral("up.txt")));
        QCOMPARE(server.stored, QByteArray("feltoltve"));
        FTP_TRY(c.rename(QStringLiteral("up.txt"), QStringLiteral("le.txt")));
        FTP_TRY(c.deleteFile(QStringLiteral("le.txt")));
        // The fake server answers PWD with a fixed text, so the path is the same as before the
        // CWD. What counts is that this answer still reaches the right command after all the
        // transfers.
        FTP_TRY(QCOMPARE(c.currentDir(), QStringLiteral("/a \"b\"")));
        QVERIFY(c.isConnected());
        QVERIFY(!c.isBusy());
    }

    void uploadCutShortIsNoSuccess()
    {
        FakeFtpServer server;
        server.stor = FakeFtpServer::Stor::CutShortButClaimSuccess;
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        // 32 MB is more than the socket buffers are expected to take, so the client is still
        // sending when the server cuts the connection.
        const QByteArray data(32 * 1024 * 1024, 'u');
        const QString text = errorOf([&] { c.putData(data, QStringLiteral("up.bin")); });
        QVERIFY2(text != QStringLiteral("<no error>"), "a cut upload was reported as done");
        QVERIFY2(text.contains(QStringLiteral("before the upload was complete")), qPrintable(text));
        // Makes sure the fault really took place: had the server stored all the data, the checks
        // above would say nothing about a cut upload.
        QVERIFY(server.stored.size() < data.size());
        QVERIFY(worksAgain(c));
    }

    // After a binary upload the server's SIZE is asked: less (or more) than
    // was sent is a failure; a server that cannot tell is believed.
    void storedSizeDecidesTheUpload_data()
    {
        QTest::addColumn<QByteArray>("sizeReply");
        QTest::addColumn<bool>("ascii");
        QTest::addColumn<QString>("error"); // empty: the upload counts
        // The test uploads "feltoltve", which is 9 bytes, so this answer matches and the upload
        // counts.
        QTest::newRow("all of it") << QByteArray("213 9") << false << QString();
        QTest::newRow("half of it") << QByteArray("213 4") << false
                                    << "The server stored 4 of the 9 bytes of the upload.";
        QTest::newRow("more than sent")
            << QByteArray("213 12") << false << "The server stored 12 of the 9 bytes of the upload.";
        QTest::newRow("SIZE refused") << QByteArray("550 Could not get file size.") << false << QString();
        // A 213 reply without a number is treated like a refusal: the size is unknown, and an
        // unknown size is no failure.
        QTest::newRow("SIZE garbage") << QByteArray("213 many") << false << QString();
        // Line ends are converted in text mode, so the stored size may rightly differ from the
        // local one. Had the client asked, the answer 4 would have failed this upload.
        QTest::newRow("text mode: not asked") << QByteArray("213 4") << true << QString();
    }
    void storedSizeDecidesTheUpload()
    {
        QFETCH(QByteArray, sizeReply);
        QFETCH(bool, ascii);
        QFETCH(QString, error);
        FakeFtpServer server;
        server.replies.insert("SIZE", sizeReply);
        QtFtpClient c;
        configure(c, server.port());
        c.setTransferType(ascii ? ftASCII : ftBinary);
        FTP_TRY(c.connectToServer());
        const QString text = errorOf([&] { c.putData("feltoltve", QStringLiteral("up.txt")); });
        QCOMPARE(text, error.isEmpty() ? QStringLiteral("<no error>") : error);
        QCOMPARE(server.received("SIZE"), !ascii);
        // A wrong size fails the upload but not the session; the connection stays open for a retry
        // or a clean-up.
        QVERIFY(c.isConnected());
    }

    void serverClosing421()
    {
        FakeFtpServer server;
        server.replies.insert("CWD", "421 Service not available, closing control connection.");
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        QCOMPARE(errorOf([&] { c.changeDir(QStringLiteral("/")); }),
                 QStringLiteral("Service not available, closing control connection."));
        // With 421 the server announces that it is closing, so the client must count itself as
        // disconnected at once and not when the next command fails.
        QVERIFY(!c.isConnected());
    }

    void idleConnectionClosedByServer()
    {
        FakeFtpServer server;
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        QVERIFY(c.isConnected());
        server.hangUp(); // between two calls
        // Runs the event loop until the client has noticed the closed socket. No command is sent
        // meanwhile, so it must learn of it from the socket alone.
        QTRY_VERIFY_WITH_TIMEOUT(!c.isConnected(), 5000);
        QVERIFY(errorOf([&] { c.currentDir(); }).contains(QStringLiteral("Not connected")));
        QVERIFY(worksAgain(c));
    }

    // A server that never stops sending: each attack ends in one clear
    // error, well before memory grows, and the client works again.
    void hostileServer_data()
    {
        QTest::addColumn<FakeFtpServer::Attack>("attack");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("textPart");
        using A = FakeFtpServer::Attack;
        // The second column names the call that meets the fault: "connect" for a fault in the
        // greeting, "pwd" for one in the replies and "list" for one on the data connection.
        QTest::newRow("unsolicited reply flood") << A::ReplyFlood << "pwd"
                                                 << "replies";
        QTest::newRow("endless listing") << A::EndlessListing << "list"
                                         << "listing is too large";
        QTest::newRow("endless listing line") << A::EndlessListingLine << "list"
                                              << "line that is too long";
        QTest::newRow("endless reply line") << A::EndlessReplyLine << "pwd"
                                            << "too long";
        QTest::newRow("huge reply") << A::HugeReply << "pwd"
                                    << "too long";
        // Bytes that keep dripping in must not put off the end for ever: the read time-out has to
        // end the wait for the greeting as a whole.
        QTest::newRow("trickled greeting") << A::TrickledGreeting << "connect"
                                           << "timed out";
    }
    void hostileServer()
    {
        QFETCH(FakeFtpServer::Attack, attack);
        QFETCH(QString, operation);
        QFETCH(QString, textPart);
        FakeFtpServer server;
        server.attack = attack;
        QtFtpClient c;
        configure(c, server.port());
        c.setReadTimeout(1500);
        // The peak is reset just before the measurement, so `grown` covers this row's connection
        // and calls and not what earlier tests used.
        resetPeakMemory();
        const qint64 before = peakMemoryMb();
        QString text = QStringLiteral("<no error>");
        if (operation == QLatin1String("connect")) {
            text = errorOf([&] { c.connectToServer(); });
        } else {
            FTP_TRY(c.connectToServer());
            // A flood may let the first answer through; it must not go on.
            for (int i = 0; i < 3 && text == QLatin1String("<no error>"); ++i)
                text = errorOf([&] {
                    if (operation == QLatin1String("pwd"))
                        c.currentDir();
                    else
                        c.list();
                });
        }
        QVERIFY2(text.contains(textPart, Qt::CaseInsensitive), qPrintable(text));
        QVERIFY2(text.size() <= FtpError::MaxTextLength + 1, qPrintable(QString::number(text.size())));
        const qint64 grown = peakMemoryMb() - before;
        // The limit is for the whole process, in which the fake server's objects live too, so it
        // leaves room beyond what the client itself may buffer.
        QVERIFY2(grown < 200, qPrintable(QStringLiteral("peak memory grew by %1 MB").arg(grown)));
        QVERIFY(!c.isBusy());
        QVERIFY(worksAgain(c));
    }

    // A file without end: get() into memory stops at its limit with a clear
    // error and bounded memory; the streaming paths are not held to it.
    void endlessFile_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("switching"); // through the session's protocol-switching client
        QTest::newRow("plain") << false << false;
        QTest::newRow("tls") << true << false;
        QTest::newRow("plain, protocol client") << false << true;
    }
    void endlessFile()
    {
        QFETCH(bool, tls);
        QFETCH(bool, switching);
        xet::test::DevServer::Options o;
        o.tls = tls;
        // This fault makes the dev server send a file that has no end, so the download can be
        // finished only by the client.
        o.faults << QStringLiteral("retr-endless");
        xet::test::DevServer server(o);
        QString why;
        QVERIFY2(server.start(&why), qPrintable(why));
        // The factory ignores the protocol it is asked for and builds a QtFtpClient each time;
        // setProtocol() is what tells the plain rows and the tls row apart.
        ProtocolFtpClient c([](FtpProtocol) { return std::make_unique<QtFtpClient>(); });
        c.setProtocol(tls ? FtpProtocol::Ftps : FtpProtocol::Ftp);
        c.setHost(QStringLiteral("127.0.0.1"));
        c.setPort(server.ftpPort());
        c.setUsername(server.user());
        c.setPassword(server.password());
        c.setPassive(true);
        c.setReadTimeout(20000);
        // The certificate the dev server uses is handed over as a trusted root, so the tls row can
        // verify the server.
        c.setCaCertificates(QSslCertificate::fromPath(server.certPath()));
        FTP_TRY(c.connectToServer());
        // current() is read after the connect, when the inner client is in use. Two rows drive
        // that client directly and the third goes through the switching client, so the memory
        // limit is tested in both layers.
        FtpClient &ftp = switching ? static_cast<FtpClient &>(c) : *c.current();
        resetPeakMemory();
        const qint64 before = peakMemoryMb();
        const QString text = errorOf([&] { ftp.get(QStringLiteral("page.html")); });
        QVERIFY2(text.contains(QStringLiteral("too large")), qPrintable(text));
        const qint64 grown = peakMemoryMb() - before;
        // The division gives the in-memory limit in whole MB. Three times that much allows for a
        // buffer that is copied while it grows, and is still far from unbounded.
        QVERIFY2(grown < FtpClient::MaxInMemory / (1024 * 1024) * 3,
                 qPrintable(QStringLiteral("peak memory grew by %1 MB").arg(grown)));
        QVERIFY(!ftp.isBusy());
        // After the stopped download the session must still be in step: this answer has to be that
        // of PWD and not a leftover of the transfer.
        FTP_TRY(QCOMPARE(ftp.currentDir(), QStringLiteral("/")));
        // The code view's stream goes past the limit; the caller ends it.
        qint64 streamed = 0;
        const QString ended = errorOf([&] {
            ftp.getChunks(QStringLiteral("page.html"), [&](QByteArrayView chunk) {
                streamed += chunk.size();
                // The abort comes only one MB past the in-memory limit, so reaching that amount
                // proves that getChunks() did not stop at the limit. It is called from inside the
                // chunk callback, which abort() has to allow.
                if (streamed > FtpClient::MaxInMemory + 1024 * 1024)
                    ftp.abort();
            });
        });
        // Only the amount is checked. `ended` holds the error of the aborted stream and serves as
        // the message if too little arrived.
        QVERIFY2(streamed > FtpClient::MaxInMemory, qPrintable(ended));
        FTP_TRY(QCOMPARE(ftp.currentDir(), QStringLiteral("/")));
    }

    // A server that stops reading an upload: the client, holding the data
    // connection open until the server has every byte, still times out.
    void uploadToAServerThatStopsReading()
    {
        FakeFtpServer server;
        server.stor = FakeFtpServer::Stor::StopsReading;
        QtFtpClient c;
        configure(c, server.port());
        c.setReadTimeout(1500);
        FTP_TRY(c.connectToServer());
        // 64 MB cannot vanish into the socket buffers, so the upload really comes to a stop once
        // the server no longer reads. The time-out then has to end it although the connection is
        // still open.
        const QString text
            = errorOf([&] { c.putData(QByteArray(64 * 1024 * 1024, 'x'), QStringLiteral("p.html")); });
        QVERIFY2(text.contains(QStringLiteral("timed out")), qPrintable(text));
        QVERIFY(!c.isBusy());
        QVERIFY(worksAgain(c));
    }

    // A reply the server sends unasked, right after an answer, is not taken
    // for the next command's answer.
    void staleReplyIsDropped()
    {
        FakeFtpServer server;
        server.attack = FakeFtpServer::Attack::StaleReply;
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        FTP_TRY(c.changeDir(QStringLiteral("sub")));
        // If the extra reply to CWD were still queued, it would be read here in place of the PWD
        // answer and the path would not be "/".
        FTP_TRY(QCOMPARE(c.currentDir(), QStringLiteral("/")));
        FTP_TRY(c.changeDir(QStringLiteral("sub")));
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("x")), server.payload));
    }

    // A refusal of many long lines is shown, but cut to a readable length.
    void longErrorTextIsCut()
    {
        FakeFtpServer server;
        server.attack = FakeFtpServer::Attack::LongErrorText;
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        int code = 0;
        QString text;
        try {
            c.changeDir(QStringLiteral("x"));
        } catch (const FtpError &e) {
            code = e.replyCode();
            text = e.text();
        }
        // The code has to survive the cutting of the text, since callers go by the code and not by
        // the words.
        QCOMPARE(code, 550);
        QVERIFY(text.startsWith(QStringLiteral("No. eeee")));
        // An exact length, not an upper bound: the text has to be filled up to the limit and then
        // extended by one character.
        QCOMPARE(text.size(), FtpError::MaxTextLength + 1);
        // The part of the reply that is not shown must still be read to its end, or its remaining
        // lines would be taken for the answer to this PWD.
        FTP_TRY(QCOMPARE(c.currentDir(), QStringLiteral("/")));
    }

    // Text mode: the server may send more bytes than the size it announced
    // (its line ends change on the way); that is no error.
    void asciiDownloadLongerThanAnnounced()
    {
        FakeFtpServer server;
        server.retr = FakeFtpServer::Retr::ShortButComplete; // announces twice the size
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        // In text mode the announced size is not held against what arrived, here half of it. After
        // the switch to binary below, the very same answer from the server has to fail.
        c.setTransferType(ftASCII);
        FTP_TRY(QCOMPARE(c.get(QStringLiteral("x")), server.payload));
        c.setTransferType(ftBinary);
        QVERIFY(errorOf([&] { c.get(QStringLiteral("x")); }).contains(QStringLiteral("ended early")));
    }

    // A download handed on in pieces asks the size while the data connection
    // is made; the answer is only a hint of the total, whatever it says.
    // A CWD to the folder the last command just went to is not sent again;
    // anything in between, a relative folder, a refusal or a new connection
    // and it is.
    void cwdSentAgainOnlyWhenItCanMatter_data()
    {
        // A step is a folder to change to, except for the words "pwd", "get" and "reconnect",
        // which stand for other calls. `sent` is the number of CWD commands expected over the
        // whole row.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("sent");
        QTest::newRow("the same folder straight away") << QStringList{"/a", "/a", "/a"} << false << 1;
        QTest::newRow("another folder between") << QStringList{"/a", "/b", "/a"} << false << 3;
        QTest::newRow("a PWD between") << QStringList{"/a", "pwd", "/a"} << false << 2;
        QTest::newRow("a download between") << QStringList{"/a", "get", "/a"} << false << 2;
        // A relative name means another folder each time: from /a the second "a" leads to /a/a.
        // Leaving it out would strand the client in the wrong place.
        QTest::newRow("a folder from where the client stands") << QStringList{"a", "a"} << false << 2;
        // A refused CWD moved nobody, so it must not be remembered as the current folder; the
        // second call has to ask, and fail, again.
        QTest::newRow("refused each time") << QStringList{"/a", "/a"} << true << 2;
        // A new session starts in the server's own start folder, so what was remembered from the
        // old one no longer holds.
        QTest::newRow("a new connection between") << QStringList{"/a", "reconnect", "/a"} << false << 2;
    }
    void cwdSentAgainOnlyWhenItCanMatter()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, refused);
        QFETCH(int, sent);
        FakeFtpServer server;
        if (refused)
            server.replies.insert("CWD", "550 No such folder.");
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        for (const QString &step : steps) {
            if (step == u"pwd") {
                FTP_TRY(c.currentDir());
            } else if (step == u"get") {
                FTP_TRY(c.get(QStringLiteral("x")));
            } else if (step == u"reconnect") {
                c.disconnectFromServer();
                FTP_TRY(c.connectToServer());
            } else {
                const QString text = errorOf([&] { c.changeDir(step); });
                // Each step is checked and not just the last, so a CWD left out after a refusal
                // cannot pass as a success.
                QCOMPARE(text == QStringLiteral("<no error>"), !refused);
            }
        }
        const auto cwds = std::count_if(server.commands.begin(), server.commands.end(),
                                        [](const QByteArray &line) { return line.startsWith("CWD "); });
        QCOMPARE(int(cwds), sent);
    }

    void sizeAskedBesideTheDataConnection_data()
    {
        QTest::addColumn<QByteArray>("sizeReply");
        QTest::addColumn<bool>("passive");
        // The total that workBegin is expected to report. 0 means that the size is unknown, and -1
        // marks the row in which the download itself has to fail.
        QTest::addColumn<qint64>("total");
        QTest::newRow("answered") << QByteArray("213 20") << true << qint64(20);
        QTest::newRow("refused") << QByteArray("550 SIZE not allowed in ASCII mode") << true << qint64(0);
        // The number is passed on as it stands and needs more than 32 bits. It is no ground for
        // failing the download, although far fewer bytes follow.
        QTest::newRow("a size that lies") << QByteArray("213 99999999999") << true << qint64(99999999999);
        QTest::newRow("no number") << QByteArray("213 sok") << true << qint64(0);
        // A negative number is treated like no number at all, so a progress display never gets a
        // total below 0.
        QTest::newRow("a negative size") << QByteArray("213 -5") << true << qint64(0);
        QTest::newRow("closes the connection") << QByteArray("421 Bye") << true << qint64(-1);
        QTest::newRow("active: not asked, no round trip of its own")
            << QByteArray("213 20") << false << qint64(0);
    }
    void sizeAskedBesideTheDataConnection()
    {
        QFETCH(QByteArray, sizeReply);
        QFETCH(bool, passive);
        QFETCH(qint64, total);
        FakeFtpServer server;
        server.replies.insert("SIZE", sizeReply);
        QtFtpClient c;
        configure(c, server.port(), passive);
        FTP_TRY(c.connectToServer());
        QSignalSpy begin(&c, &FtpClient::workBegin);
        QByteArray got;
        int pieces = 0;
        const QString text = errorOf([&] {
            c.getChunks(QStringLiteral("x"), [&](QByteArrayView piece) {
                got += piece;
                ++pieces;
            });
        });
        // Counts the commands and does not merely look for one, so a second SIZE for the same
        // download would be noticed.
        const auto asked = std::count_if(server.commands.begin(), server.commands.end(),
                                         [](const QByteArray &line) { return line.startsWith("SIZE "); });
        QCOMPARE(asked, passive ? 1 : 0);
        if (total < 0) {
            // a server that leaves is a failed download, never an empty success
            QVERIFY2(text != QStringLiteral("<no error>"), qPrintable(text));
            QVERIFY(!c.isBusy());
            return;
        }
        QCOMPARE(text, QStringLiteral("<no error>"));
        QCOMPARE(got, server.payload);
        QVERIFY(pieces >= 1);
        // The size answer must not lead to a second workBegin: the signal comes once, with the
        // total as its first argument.
        QCOMPARE(begin.size(), 1);
        QCOMPARE(begin.at(0).at(0).toLongLong(), total);
        QVERIFY(worksAgain(c));
    }

    // An abort while the data connection is still being made (the size
    // answer comes meanwhile) ends the download at once: nothing waits for
    // a connection that was given up.
    void abortWhileTheDataConnectionIsMade()
    {
        // a listener whose queue is full: a connection to it is never made
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set up before the first check, because a failing QCOMPARE returns at once and the two
        // plain descriptors have no owner that would close them.
        const auto closeBoth = qScopeGuard([&] {
            ::close(filler);
            ::close(listener);
        });
        // The port is left at 0, so bind() picks a free one, and getsockname() below reads it back
        // into the same structure.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        QCOMPARE(::listen(listener, 0), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
        // With a backlog of 0 this one connection fills the queue, as nobody calls accept(). On
        // Linux a further connection attempt then gets no answer and stays pending, which is the
        // state the test needs.
        QCOMPARE(::connect(filler, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        const quint16 port = ntohs(addr.sin_port);

        FakeFtpServer server;
        // PASV gives the port as two numbers, the high and the low byte: 50000 becomes 195 and 80,
        // since 195 * 256 + 80 = 50000.
        server.replies.insert("PASV", "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port >> 8)
                                          + ',' + QByteArray::number(port & 0xff) + ")");
        QtFtpClient c;
        configure(c, server.port());
        c.setReadTimeout(3000);
        // SIZE is sent while the data connection is still being made, so its arrival at the server
        // is the moment to abort: getChunks() has started and cannot have got any further.
        server.onCommand = [&](const QByteArray &line) {
            if (line.startsWith("SIZE "))
                c.abort();
        };
        FTP_TRY(c.connectToServer());
        const QString text = errorOf([&] { c.getChunks(QStringLiteral("x"), [](QByteArrayView) {}); });
        // The wording tells the abort apart from a time-out: a client that went on waiting for the
        // data connection would report the latter after three seconds.
        QCOMPARE(text, QStringLiteral("Transfer aborted."));
        QVERIFY(!server.received("RETR"));
        QVERIFY(!c.isBusy());
        server.onCommand = nullptr;
        server.replies.remove("PASV");
        QVERIFY(worksAgain(c));
    }

    void lineBreaksInNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        // Sent as it is, this name would end the CWD line early and the server would read the rest
        // as a DELE command of its own.
        QTest::newRow("CR LF") << QStringLiteral("a\r\nDELE victim");
        QTest::newRow("LF") << QStringLiteral("a\nDELE victim");
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    }
    void lineBreaksInNamesAreRefused()
    {
        QFETCH(QString, name);
        FakeFtpServer server;
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        QVERIFY(errorOf([&] { c.changeDir(name); }).contains(QStringLiteral("line break")));
        QVERIFY(errorOf([&] { c.get(name); }).contains(QStringLiteral("line break")));
        // The first name is valid and the second is not, so both have to be checked before RNFR
        // goes out; otherwise the server would be left in the middle of a rename.
        QVERIFY(
            errorOf([&] { c.rename(QStringLiteral("ok"), name); }).contains(QStringLiteral("line break")));
        QVERIFY(!server.received("DELE"));
        QVERIFY(!server.received("RNFR")); // refused before anything is sent
        // The refusal happens within the client, so the session is untouched and the next command
        // works as usual.
        FTP_TRY(QCOMPARE(c.currentDir(), QStringLiteral("/")));
    }

    // An upload that fails after the server took it on is deleted under its
    // temporary name while the connection stands; whatever that delete meets
    // (a refusal, no answer), the upload's own failure is the one thrown,
    // and the file under its real name is never deleted.
    void failedRenamedUploadClearsItsPart_data()
    {
        QTest::addColumn<QByteArray>("verb"); // answered with `reply` instead of the default
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("deleReply"); // empty: the default yes
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("deleted");   // a DELE of the part was sent
        QTest::addColumn<bool>("connected"); // afterwards
        const QString part = QStringLiteral("xet_test.tmp");
        const QString shortText = QStringLiteral("stored 4 of the 9 bytes");
        // SIZE reports 4 of the 9 bytes, so the upload fails after STOR. The part is then deleted,
        // and the connection stays up.
        QTest::newRow("stored short")
            << QByteArray("SIZE") << QByteArray("213 4") << QByteArray() << part << shortText << true << true;
        QTest::newRow("stored short, DELE refused")
            << QByteArray("SIZE") << QByteArray("213 4") << QByteArray("550 Permission denied.") << part
            << shortText << true << true;
        // "250-" opens a reply of several lines whose last line never comes. The wait for it ends
        // with the read time-out, the connection is closed, and the caller still gets the error
        // about the size.
        QTest::newRow("stored short, DELE never answered")
            << QByteArray("SIZE") << QByteArray("213 4") << QByteArray("250-Deleting, wait") << part
            << shortText << true << false;
        QTest::newRow("rename refused") << QByteArray("RNTO") << QByteArray("550 No renames here.")
                                        << QByteArray() << part << "No renames here." << true << true;
        // The server took nothing on, so there is no part to remove. A DELE could hit a file of
        // that name which this upload did not create.
        QTest::newRow("STOR refused before any byte")
            << QByteArray("STOR") << QByteArray("553 Not allowed.") << QByteArray() << part << "Not allowed."
            << false << true;
        // After 421 the connection is gone and no DELE can be sent. The row expects no particular
        // wording, only that an error is thrown.
        QTest::newRow("server gone after the upload") << QByteArray("SIZE") << QByteArray("421 Closing.")
                                                      << QByteArray() << part << QString() << false << false;
        // The two names differ in case alone, and a server that ignores case would overwrite the
        // page itself. The upload is therefore refused before STOR.
        QTest::newRow("part is the file in other case")
            << QByteArray() << QByteArray() << QByteArray() << QStringLiteral("INDEX.html")
            << "the file itself" << false << true;
    }
    void failedRenamedUploadClearsItsPart()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, deleReply);
        QFETCH(QString, part);
        QFETCH(QString, error);
        QFETCH(bool, deleted);
        QFETCH(bool, connected);
        QTemporaryDir here;
        const QString local = ninePage(here);
        QCOMPARE(QFileInfo(local).size(), 9);
        FakeFtpServer server;
        // Lets the rename get as far as RNTO, which is the command that one of the rows refuses.
        server.replies["RNFR"] = "350 Ready for the new name.";
        if (!verb.isEmpty())
            server.replies[verb] = reply;
        if (!deleReply.isEmpty())
            server.replies["DELE"] = deleReply;
        QtFtpClient c;
        configure(c, server.port());
        c.setReadTimeout(1000); // bounds the wait for a DELE that never ends
        FTP_TRY(c.connectToServer());
        const QString text = errorOf([&] { c.putRenamed(local, part, QStringLiteral("index.html")); });
        QVERIFY2(text != u"<no error>" && text.contains(error), qPrintable(text));
        // Whole command lines are compared here, so a DELE of any other name would not count as
        // the clean-up of the part.
        QCOMPARE(server.commands.contains("DELE " + part.toUtf8()), deleted);
        QVERIFY(!server.commands.contains("DELE index.html"));
        QCOMPARE(server.received("STOR"), part != u"INDEX.html");
        // a DELE that never ends closes the connection: a late answer is never read as another's
        QCOMPARE(c.isConnected(), connected);
    }

    // A server that will not rename onto a file, with a small store behind
    // it, so what each name holds at the end can be checked.
    void renamedUploadNeverLosesThePage_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("lie"); // a command that does its work, then answers 550
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QByteArray>("page"); // what the target holds afterwards
        const QString part = QStringLiteral("xet_test.tmp");
        const QString page = QStringLiteral("index.html");
        // The rename onto index.html is refused because the page exists. The page is then moved to
        // xet_test.tmp.old, the part takes its name, and the old copy is deleted, which leaves
        // index.html alone with the new content.
        QTest::newRow("moved aside and replaced")
            << part << page << QByteArray() << false << QByteArray("NEW");
        QTest::newRow("aside deleted, but the server says no")
            << part << page << QByteArray("DELE xet_test.tmp.old") << true << QByteArray("NEW");
        // The first RNTO index.html gets 553 as the old page is in the way. The second one does
        // move the part but is answered with 550. The client has to report a failure, and its
        // clean-up must not cost the page, which is already the new one.
        QTest::newRow("page renamed, but the server says no")
            << part << page << QByteArray("RNTO index.html") << true << QByteArray("NEW");
        // The aside name is the part's name plus ".old", here "index.old", which is the target
        // itself. Moving the page aside is impossible then, so the call must fail before it
        // uploads anything.
        QTest::newRow("the aside name is the page") << QStringLiteral("index") << QStringLiteral("index.old")
                                                    << QByteArray() << true << QByteArray("OLD");
    }
    void renamedUploadNeverLosesThePage()
    {
        QFETCH(QString, part);
        QFETCH(QString, target);
        QFETCH(QByteArray, lie);
        QFETCH(bool, fails);
        QFETCH(QByteArray, page);
        QTemporaryDir here;
        const QString local = ninePage(here);
        QCOMPARE(QFileInfo(local).size(), 9);
        FakeFtpServer server;
        // Matches the nine bytes of the local page, so the check of the stored size passes and the
        // rename is reached.
        server.replies["SIZE"] = "213 9";
        // The model of the server's folder, from file name to content. It starts with the old page
        // only, and the hook below keeps it in step with the commands.
        QMap<QByteArray, QByteArray> files{{target.toUtf8(), "OLD"}};
        QByteArray from;
        // The hook chooses the reply to the very command it is called with, so it relies on
        // running before the server looks that reply up. It captures local variables by reference,
        // which live as long as the test does.
        server.onCommand = [&](const QByteArray &line) {
            const QByteArray verb = line.left(4).toUpper();
            // Skips the four letters of the verb and the blank: "RNTO index.html" gives
            // "index.html".
            const QByteArray name = line.mid(5);
            if (verb == "STOR") {
                // The upload is entered as "NEW" whatever its bytes are, since the test follows
                // which file is where and not what is in it.
                files[name] = "NEW";
            } else if (verb == "RNFR") {
                from = name;
                server.replies["RNFR"] = files.contains(name) ? "350 Ready." : "550 No such file.";
            } else if (verb == "RNTO") {
                // An existing target is refused before anything else is looked at, and `from` is
                // kept, so neither file changes. This refusal is what forces the client to move
                // the page aside.
                if (files.contains(name)) {
                    server.replies["RNTO"] = "553 File exists.";
                } else if (!files.contains(from)) {
                    server.replies["RNTO"] = "503 RNFR first.";
                } else {
                    // take() removes the old name while its content goes to the new one, so the
                    // file is never in the model twice.
                    files[name] = files.take(from);
                    server.replies["RNTO"] = line == lie ? "550 Rename failed." : "250 Renamed.";
                }
            } else if (verb == "DELE") {
                const bool had = files.remove(name) > 0;
                // The file has been removed by this point even if the command is the one lied
                // about, so the client sees a failure for a deletion that was carried out.
                server.replies["DELE"] = had && line != lie ? "250 Deleted." : "550 Could not delete.";
            }
        };
        QtFtpClient c;
        configure(c, server.port());
        FTP_TRY(c.connectToServer());
        const QString text = errorOf([&] { c.putRenamed(local, part, target); });
        QCOMPARE(text != u"<no error>", fails);
        QCOMPARE(files.value(target.toUtf8()), page);
        // After a success neither the part nor the copy moved aside may be left over. A failed run
        // may leave files behind, so it is judged by the target alone.
        if (!fails)
            QCOMPARE(files.keys(), QList<QByteArray>{target.toUtf8()});
        // STOR has to be sent exactly in the rows that end with the new page; the row that keeps
        // the old one must be refused beforehand.
        QCOMPARE(server.received("STOR"), page == "NEW");
    }
};

XET_TEST_MAIN(TstFtpFaults)
#include "tst_ftpfaults.moc"
