// The clients made for a session's protocol, and the host-key prompts the
// user sees for SFTP (through the Prompter, with the program's known_hosts).
#include "core/messages.h"
#include "core/servertrust.h"
#include "platform/ftp/ftperror.h"
#include "platform/ftp/qtftpclient.h"
#include "platform/ftp/sftpclient.h"
#include "sessions/clientfactory.h"
#include "support/devserver.h"
#include "support/interopserver.h"
#include "support/scriptedprompter.h"
#include "support/sshdserver.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>

using namespace xet;

namespace {

// A session's client aimed at the dev server, set up as a session sets it.
std::unique_ptr<ProtocolFtpClient> devServerClient(test::TempProgramDir &dir,
                                                   test::ScriptedPrompter &prompter, test::DevServer &server,
                                                   FtpProtocol protocol)
{
    // The client asks the prompter while it connects, so the prompter must outlive it. Callers
    // declare dir and prompter before the client, and locals are destroyed in reverse order, so
    // the client goes first.
    std::unique_ptr<ProtocolFtpClient> c = makeSessionClient(dir.path(), prompter);
    setClientProtocol(*c, protocol);
    c->setHost(QStringLiteral("127.0.0.1"));
    c->setPort(server.ftpPort());
    c->setUsername(server.user());
    c->setPassword(server.password());
    c->setPassive(true);
    // Milliseconds, so a server that stops answering ends the wait after ten seconds instead of
    // hanging the test run.
    c->setReadTimeout(10000);
    return c;
}

// A port that stays while the server behind it changes, as a host that is
// restarted (or replaced) between two connections of one run.
class SwitchingPort : public QObject
{
public:
    // Relays bytes both ways between each accepted connection and the target port. Passive FTP
    // data connections do not pass through here, since the client opens those to the port the
    // server names in its reply. QVERIFY can stand in a constructor because it leaves with a plain
    // return; after a failed listen nothing is wired up and the port is 0.
    explicit SwitchingPort(int target) : m_target(target)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains the queue, since more than one connection can be waiting when the signal is
            // handled; nextPendingConnection gives null once none is left.
            while (QTcpSocket *inner = m_server.nextPendingConnection()) {
                // The outward socket is a child of the accepted one, so deleting inner deletes
                // both ends of the pair.
                auto *outer = new QTcpSocket(inner);
                connect(inner, &QTcpSocket::readyRead, outer,
                        [inner, outer] { outer->write(inner->readAll()); });
                connect(outer, &QTcpSocket::readyRead, inner,
                        [inner, outer] { inner->write(outer->readAll()); });
                // A close on either side is passed to the other, so the client notices when the
                // server hangs up and the server notices when the client does. disconnectFromHost
                // sends what is still buffered before it closes, so the last bytes are not lost.
                connect(outer, &QTcpSocket::disconnected, inner, &QTcpSocket::disconnectFromHost);
                connect(inner, &QTcpSocket::disconnected, outer, &QTcpSocket::disconnectFromHost);
                // deleteLater and not delete, because inner is still emitting the signal at this
                // point.
                connect(inner, &QTcpSocket::disconnected, inner, &QObject::deleteLater);
                // m_target is read here, when a connection is accepted. A later setTarget
                // therefore leaves open pairs on their old server and steers the next connection
                // only.
                outer->connectToHost(QHostAddress::LocalHost, quint16(m_target));
            }
        });
    }
    // listen was given no port number, so the system picks a free one and clients must ask for it
    // here.
    int port() const { return m_server.serverPort(); }
    void setTarget(int port) { m_target = port; }

private:
    QTcpServer m_server;
    int m_target;
};

} // namespace

// Tests of the client factory against real local servers. The tests build their own servers,
// program directory and prompter, so a remembered certificate or host key cannot leak from one row
// to the next. An answer is queued on the prompter before the connect that needs it, and the
// recorded boxes are checked afterwards.
class TstClientFactory : public QObject
{
    Q_OBJECT
private slots:
    void clientsPerProtocol_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("sftp");
        QTest::addColumn<int>("tls");
        QTest::newRow("FTP") << int(FtpProtocol::Ftp) << false << int(FtpTlsMode::None);
        QTest::newRow("FTPS") << int(FtpProtocol::Ftps) << false << int(FtpTlsMode::Explicit);
        // SFTP is encrypted by SSH and not by TLS, so its TLS mode stays None although the session
        // is not a plain one.
        QTest::newRow("SFTP") << int(FtpProtocol::Sftp) << true << int(FtpTlsMode::None);
    }
    // Checks the factory by the dynamic type of what it returns, then checks setClientProtocol on
    // a client that cannot change its type.
    void clientsPerProtocol()
    {
        QFETCH(int, protocol);
        QFETCH(bool, sftp);
        QFETCH(int, tls);
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        std::unique_ptr<FtpClient> c = makeFtpClient(FtpProtocol(protocol), dir.path(), prompter);
        // The two casts are compared separately, so a client that is neither of the two types
        // fails in each row.
        QCOMPARE(qobject_cast<SftpClient *>(c.get()) != nullptr, sftp);
        QCOMPARE(qobject_cast<QtFtpClient *>(c.get()) != nullptr, !sftp);
        QCOMPARE(int(c->tlsMode()), tls);
        // The host keys belong in the program's directory, not in the user's own SSH folder.
        if (auto *s = qobject_cast<SftpClient *>(c.get()))
            QCOMPARE(s->knownHostsPath(), dir.file(QStringLiteral("known_hosts")));

        // the switching client makes the same at connect, and a plain client gets the TLS mode
        QtFtpClient plain;
        // A plain QtFtpClient cannot turn into an SFTP client, so for SFTP the call is expected to
        // leave it without TLS, as for FTP.
        setClientProtocol(plain, FtpProtocol(protocol));
        QCOMPARE(int(plain.tlsMode()),
                 protocol == int(FtpProtocol::Ftps) ? int(FtpTlsMode::Explicit) : int(FtpTlsMode::None));
    }

    void ftpsColumnReachesTls_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("connected");
        QTest::newRow("FTPS session") << int(FtpProtocol::Ftps) << true;
        QTest::newRow("FTP session on a TLS-only server") << int(FtpProtocol::Ftp) << false;
    }
    // The same connect and upload run in both rows, and only the protocol differs. The FTP row
    // must fail here, which shows that the choice of FTPS really reaches the wire.
    void ftpsColumnReachesTls()
    {
        QFETCH(int, protocol);
        QFETCH(bool, connected);
        test::DevServer::Options o;
        o.tls = true;
        test::DevServer server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        std::unique_ptr<ProtocolFtpClient> c = devServerClient(dir, prompter, server, FtpProtocol(protocol));
        // The server's own certificate is given as a trusted root, so the FTPS row raises no
        // question and no answer has to be queued. ftpsCertificateIsTheUsersDecision leaves this
        // call out to get the question.
        c->setCaCertificates(QSslCertificate::fromPath(server.certPath()));
        QString failure;
        try {
            c->connectToServer();
            // The upload sits in the same try as the connect, so a refusal at either step ends up
            // in failure.
            c->putData("titkos", QStringLiteral("a.html"));
        } catch (const FtpError &e) {
            failure = e.text();
        }
        QVERIFY2(failure.isEmpty() == connected, qPrintable(failure));
        QCOMPARE(c->isConnected(), connected);
        // current() is the client that does the work at the moment. Its mode is what counts, since
        // the switching client around it could hold the right protocol without passing it on.
        QCOMPARE(int(c->current()->tlsMode()),
                 protocol == int(FtpProtocol::Ftps) ? int(FtpTlsMode::Explicit) : int(FtpTlsMode::None));
        if (connected)
            QCOMPARE(c->get(QStringLiteral("a.html")), QByteArray("titkos"));
    }

    // The session's client hands a download on as it arrives (the code view
    // fills meanwhile), with its size known from the start.
    void sessionClientHandsADownloadOnInPieces()
    {
        test::DevServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // One line is 14 bytes, because the accented letter takes two, so the file has 14 * 200000
        // = 2800000 bytes. Pieces can be cut inside that letter: a cut after 16384 bytes falls 4
        // bytes into a line, between its two halves. The pieces are therefore joined as bytes and
        // not as text.
        const QByteArray bytes = QByteArray("<p>\xc5\x91 sor</p>\n").repeated(200000);
        QFile file(server.root() + QStringLiteral("/nagy.html"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        std::unique_ptr<ProtocolFtpClient> c = devServerClient(dir, prompter, server, FtpProtocol::Ftp);
        // An ASCII transfer may convert line ends, which would break the comparison of both the
        // bytes and the size.
        c->setTransferType(ftBinary);
        c->connectToServer();
        // The spy is attached after the connect, so it counts the signals of the download alone.
        QSignalSpy begin(c.get(), &FtpClient::workBegin);
        QByteArray got;
        int pieces = 0;
        // The piece is a view that does not own its bytes, so it is appended to got at once and
        // not kept.
        c->getChunks(QStringLiteral("nagy.html"), [&](QByteArrayView piece) {
            got += piece;
            ++pieces;
        });
        QVERIFY(got == bytes);
        QVERIFY2(pieces > 1, "the whole file came in one piece, after the download");
        QCOMPARE(begin.size(), 1);
        // The first argument of workBegin is the expected size, here 2800000, which a progress
        // display needs before the first piece arrives.
        QCOMPARE(begin.at(0).at(0).toLongLong(), bytes.size());
    }

    // A session switched to another protocol while its client is still
    // connected: nothing may go over the old connection any more.
    void protocolSwitchLeavesTheOldConnection_data()
    {
        QTest::addColumn<int>("to");
        QTest::newRow("FTP to FTPS") << int(FtpProtocol::Ftps);
        QTest::newRow("FTP to SFTP") << int(FtpProtocol::Sftp);
    }
    // Uploads once over FTP, switches the protocol, and tries a second upload without connecting
    // again. The file on the server then tells which upload got through.
    void protocolSwitchLeavesTheOldConnection()
    {
        QFETCH(int, to);
        test::DevServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        std::unique_ptr<ProtocolFtpClient> c = devServerClient(dir, prompter, server, FtpProtocol::Ftp);
        c->connectToServer();
        c->putData("elso", QStringLiteral("a.html"));
        // Without a live connection at this point the check after the switch would pass without
        // proving anything.
        QVERIFY(c->isConnected());

        setClientProtocol(*c, FtpProtocol(to));
        QVERIFY(!c->isConnected());
        QString failure;
        try {
            // Nothing has connected since the switch, so this must throw and not fall back to the
            // old session.
            c->putData("masodik", QStringLiteral("a.html"));
        } catch (const FtpError &e) {
            failure = e.text();
        }
        QVERIFY2(!failure.isEmpty(), "the page went over the old plain FTP connection");
        // Read straight from the server's folder, because the client under test is no longer a
        // dependable witness. The first text must still be there, neither replaced nor emptied.
        QFile page(server.root() + QStringLiteral("/a.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QCOMPARE(page.readAll(), QByteArray("elso"));
    }

    // A session's FTPS client shows a certificate the system does not vouch
    // for, and keeps the user's yes in the program directory.
    void ftpsCertificateIsTheUsersDecision_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("trusted") << true;
        QTest::newRow("refused") << false;
    }
    // The certificate is not handed to the client as a trusted root, so the connect has to ask.
    // The queued answer decides both whether the upload goes through and whether anything is
    // remembered.
    void ftpsCertificateIsTheUsersDecision()
    {
        QFETCH(bool, yes);
        test::DevServer::Options o;
        o.tls = true;
        test::DevServer server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        prompter.answerConfirm(yes);
        std::unique_ptr<ProtocolFtpClient> c = devServerClient(dir, prompter, server, FtpProtocol::Ftps);
        QString failure;
        try {
            c->connectToServer();
            c->putData("titkos", QStringLiteral("a.html"));
        } catch (const FtpError &e) {
            failure = e.text();
        }
        QVERIFY2(failure.isEmpty() == yes, qPrintable(failure));
        // One question in both rows: after a yes the upload does not ask again, and after a no the
        // client does not insist.
        QCOMPARE(prompter.count(QStringLiteral("confirm")), 1);
        QCOMPARE(prompter.records().first().title, GM(Msg::TrustTitle));
        // The fingerprint as users see it: the 32 bytes of the SHA-256 digest as upper-case hex
        // pairs with colons between them, 95 characters in all. The text in the box and the stored
        // value must both have exactly this form.
        const QString fingerprint = QString::fromLatin1(QSslCertificate::fromPath(server.certPath())
                                                            .value(0)
                                                            .digest(QCryptographicHash::Sha256)
                                                            .toHex(':')
                                                            .toUpper());
        QVERIFY(prompter.hasText(fingerprint));
        // Built after the decision from the path alone, as at a later start of the program. The
        // entry is looked up by kind, host and port, and after a refusal there must be none.
        ServerTrust trust(ServerTrust::pathIn(dir.path()));
        QCOMPARE(trust.remembered(QStringLiteral("tls"), QStringLiteral("127.0.0.1"), server.ftpPort())
                     .value_or(QString()),
                 yes ? fingerprint : QString());
    }

    // The identity changes between two connections of one run (the server
    // restarted with a new certificate or key, the remembered one edited or
    // deleted): the reconnect a save or the browser makes after a drop
    // warns or asks again, never logs in silently; a refusal holds on a retry.
    void anIdentityChangedDuringTheRunIsNeverAcceptedSilently_data()
    {
        QTest::addColumn<FtpProtocol>("protocol");
        QTest::addColumn<QString>("change");     // restart, edited, deleted
        QTest::addColumn<QString>("kind");       // the first box after the change
        QTest::addColumn<bool>("retryConnects"); // the user says yes to everything on a retry
        QTest::addColumn<bool>("vsftpd");        // FTPS against Debian's vsftpd, not the dev server
        QTest::newRow("ftps: new certificate") << FtpProtocol::Ftps << "restart"
                                               << "warning" << true << false;
        QTest::newRow("ftps vsftpd: new certificate") << FtpProtocol::Ftps << "restart"
                                                      << "warning" << true << true;
        QTest::newRow("ftps: remembered one edited") << FtpProtocol::Ftps << "edited"
                                                     << "warning" << true << false;
        // With the trust file gone the server is merely unknown, so the box is a question and not
        // a warning.
        QTest::newRow("ftps: trust file deleted") << FtpProtocol::Ftps << "deleted"
                                                  << "confirm" << true << false;
        // A changed host key is refused whatever the user answers, so the retry does not connect
        // either. A changed TLS certificate differs here: the FTPS rows also warn, but a yes lets
        // them in.
        QTest::newRow("sftp: new host key") << FtpProtocol::Sftp << "restart"
                                            << "warning" << false << false;
        QTest::newRow("sftp: remembered one edited") << FtpProtocol::Sftp << "edited"
                                                     << "warning" << false << false;
        // Deleting known_hosts is the way back in for SFTP: the key counts as unknown, and a yes
        // on the retry connects.
        QTest::newRow("sftp: known_hosts deleted") << FtpProtocol::Sftp << "deleted"
                                                   << "confirm" << true << false;
    }
    // Runs in three steps: a first connect that the user accepts, a change of identity followed by
    // a reconnect that is refused, and a retry answered with yes. For "sftp: new host key" the
    // boxes are confirm, warning and warning again, and the client ends up disconnected.
    void anIdentityChangedDuringTheRunIsNeverAcceptedSilently()
    {
        QFETCH(FtpProtocol, protocol);
        QFETCH(QString, change);
        QFETCH(QString, kind);
        QFETCH(bool, retryConnects);
        const bool tls = protocol == FtpProtocol::Ftps;
        QFETCH(bool, vsftpd);
        test::DevServer::Options o;
        o.tls = true;
        test::DevServer devA(o), devB(o);
        test::InteropServer::Options io;
        io.tls = true;
        test::InteropServer realA(io), realB(io);
        test::SshdServer sshA, sshB;
        QString error;
        int portA = 0, portB = 0;
        QString user, password;
        if (vsftpd) {
            // The real server may not be available on this machine, and then the row is skipped.
            // Once the first one runs, a second one that does not start is a failure.
            error = realA.start();
            if (!error.isEmpty())
                QSKIP(qPrintable(error));
            QVERIFY2((error = realB.start()).isEmpty(), qPrintable(error));
            portA = realA.port();
            portB = realB.port();
            // The first server's login serves for both. The retry logs in to the second server
            // with it, so the two must accept the same user and password.
            user = realA.user();
            password = realA.password();
        } else if (tls) {
            QVERIFY2(devA.start(&error), qPrintable(error));
            // The second server is needed only when the identity changes by a restart; in the
            // other rows portB is not used.
            if (change == u"restart")
                QVERIFY2(devB.start(&error), qPrintable(error));
            portA = devA.ftpPort();
            portB = devB.ftpPort();
            user = devA.user();
            password = devA.password();
        } else {
            QVERIFY2(sshA.start(&error), qPrintable(error));
            if (change == u"restart")
                QVERIFY2(sshB.start(&error), qPrintable(error));
            // SFTP logs in with a key from this agent, so the password stays empty. The variable
            // holds for the whole process and outlives the test, so each SFTP test sets it again
            // before it connects.
            qputenv("SSH_AUTH_SOCK", sshA.agentSocket().toLocal8Bit());
            portA = sshA.port();
            portB = sshB.port();
            user = sshA.keyUser();
        }
        // Trust is kept by host and port, so the client must see the same port before and after
        // the change. If it went to portB directly, the second server would be a stranger and
        // cause a confirm instead of a warning.
        SwitchingPort port(portA);
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        std::unique_ptr<ProtocolFtpClient> c = makeSessionClient(dir.path(), prompter);
        setClientProtocol(*c, protocol);
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(port.port());
        c->setUsername(user);
        c->setPassword(password);
        c->setPassive(true);
        c->setReadTimeout(10000);
        prompter.answerConfirm(true);
        try {
            c->connectToServer();
            c->list();
        } catch (const FtpError &e) {
            QFAIL(qPrintable(e.text()));
        }
        // Exactly one box for connect and listing together. The index 1 used further down for the
        // first box after the change relies on this.
        QCOMPARE(prompter.records().size(), 1);

        const QString trustFile
            = tls ? ServerTrust::pathIn(dir.path()) : dir.file(QStringLiteral("known_hosts"));
        // The changes below mean something only if the first yes was written to disk.
        QVERIFY(QFile::exists(trustFile));
        if (change == u"restart") {
            port.setTarget(portB);
        } else if (change == u"deleted") {
            QVERIFY(QFile::remove(trustFile));
        } else if (tls) {
            // Overwrites what is remembered for this very host and port with a made-up
            // fingerprint, so the server's unchanged certificate now looks like a new one. The
            // port is the relay's, as that is the one the client knows.
            ServerIdentity other;
            other.kind = QStringLiteral("tls");
            other.host = QStringLiteral("127.0.0.1");
            other.port = port.port();
            other.fingerprint = QStringLiteral("AB:CD:EF");
            QVERIFY(ServerTrust(trustFile).remember(other));
        } else {
            const QString other = test::SshdServer::otherKeyLine(dir.path());
            // OpenSSH writes the host in brackets with the port after it when the port is not 22,
            // and the entry matches only in that form.
            dir.write(QStringLiteral("known_hosts"),
                      QStringLiteral("[127.0.0.1]:%1 %2\n").arg(port.port()).arg(other).toUtf8());
        }
        // Read after the change, so the later comparison shows what the refusal did to the file
        // and not what the test did.
        const QByteArray trustBefore = dir.read(QFileInfo(trustFile).fileName());

        // the connection dropped; the next call connects again, the user says no
        c->disconnectFromServer();
        prompter.answerConfirm(false);
        QString failure;
        try {
            c->connectToServer();
        } catch (const FtpError &e) {
            failure = e.text();
        }
        QVERIFY2(!c->isConnected(), "connected to a changed server without the user's yes");
        QVERIFY(!failure.isEmpty());
        // Guards the access to index 1, which would be out of range if the reconnect had asked
        // nothing.
        QVERIFY(prompter.records().size() > 1);
        const auto &box = prompter.records().at(1);
        QCOMPARE(box.kind, kind);
        if (kind == u"warning")
            QVERIFY2(box.text.startsWith(QStringLiteral("FIGYELEM!")), qPrintable(box.text));
        // A refusal must neither store the new identity nor drop the old one, or the next connect
        // would be judged differently.
        QCOMPARE(dir.read(QFileInfo(trustFile).fileName()), trustBefore);

        // a retry asks again; a yes is the only way in
        const qsizetype boxes = prompter.records().size();
        // Two answers are queued, so a second question in the same connect would also get a yes.
        // Where the client still stays out, the user's answer was not the reason.
        prompter.answerConfirm(true);
        prompter.answerConfirm(true);
        try {
            c->connectToServer();
            c->list();
        } catch (const FtpError &e) {
            failure = e.text();
        }
        QCOMPARE(c->isConnected(), retryConnects);
        // At least one new box must have appeared, and the one at index boxes is the first of the
        // retry. It has the same kind as before, so the refusal changed nothing about how the
        // server is seen.
        QVERIFY(prompter.records().size() > boxes);
        QCOMPARE(prompter.records().at(boxes).kind, kind);
    }

    // known_hosts as users and other programs leave it: a key that is not
    // remembered for this host and port is asked about, a different one is
    // refused, a file that cannot be used is an error; never a silent login.
    void knownHostsStates_data()
    {
        QTest::addColumn<QString>("content");  // %1 port, %2 another key, %3 the server's key
        QTest::addColumn<QString>("expected"); // confirm, known, warning or error
        QTest::newRow("another port holds another key")
            << QStringLiteral("[127.0.0.1]:%4 %2\n") << QStringLiteral("confirm");
        QTest::newRow("port 22 form holds another key")
            << QStringLiteral("127.0.0.1 %2\n") << QStringLiteral("confirm");
        // Lines that are no valid entries count as no entry, so the key is unknown and the user is
        // asked; the file is not treated as unusable.
        QTest::newRow("garbage only")
            << QStringLiteral("\x01\x02 nonsense \xff\n[[[:\n") << QStringLiteral("confirm");
        QTest::newRow("garbage, then another key")
            << QStringLiteral("zz yy\n\n#c\n[127.0.0.1]:%1 %2\n") << QStringLiteral("warning");
        QTest::newRow("the right key under another port only")
            << QStringLiteral("[127.0.0.1]:%4 %3\n") << QStringLiteral("confirm");
        // one matching line is enough, as for OpenSSH's own client
        QTest::newRow("right key beside another key of the same type")
            << QStringLiteral("[127.0.0.1]:%1 %2\n[127.0.0.1]:%1 %3\n") << QStringLiteral("known");
        QTest::newRow("a folder") << QString() << QStringLiteral("error");
    }
    void knownHostsStates()
    {
        QFETCH(QString, content);
        QFETCH(QString, expected);
        test::TempProgramDir dir;
        test::SshdServer sshd;
        QString error;
        QVERIFY2(sshd.start(&error), qPrintable(error));
        qputenv("SSH_AUTH_SOCK", sshd.agentSocket().toLocal8Bit());
        QString otherFingerprint;
        const QString other = test::SshdServer::otherKeyLine(dir.path(), &otherFingerprint);
        // A key line is the key type, the key itself and possibly a comment. The first two fields
        // are what a known_hosts entry needs after the host.
        const QStringList own = sshd.hostKeyLine().trimmed().split(u' ');
        QVERIFY(own.size() >= 2);
        const QString path = dir.file(QStringLiteral("known_hosts"));
        if (content.isEmpty()) {
            // A directory under the file's name exists but cannot be read as a file, which is not
            // the same as a missing file.
            QVERIFY(QDir().mkpath(path));
        } else {
            dir.write(
                QStringLiteral("known_hosts"),
                content.arg(sshd.port()).arg(other, own[0] + u' ' + own[1]).arg(sshd.port() + 1).toUtf8());
        }
        test::ScriptedPrompter prompter;
        // A yes is ready in each row, so where the client must stay out it is not because the user
        // refused.
        prompter.answerConfirm(true);
        std::unique_ptr<ProtocolFtpClient> c = makeSessionClient(dir.path(), prompter);
        setClientProtocol(*c, FtpProtocol::Sftp);
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(sshd.port());
        c->setUsername(sshd.keyUser());
        QString failure;
        try {
            c->connectToServer();
        } catch (const FtpError &e) {
            failure = e.text();
        }
        // Stays empty when no box was shown, which is what the "known" case requires.
        const QString kind = prompter.records().isEmpty() ? QString() : prompter.records().first().kind;
        if (expected == u"confirm") {
            QCOMPARE(kind, expected);
            QVERIFY2(c->isConnected(), qPrintable(failure));
        } else if (expected == u"known") {
            QCOMPARE(kind, QString());
            QVERIFY2(c->isConnected(), qPrintable(failure));
        } else if (expected == u"warning") {
            QCOMPARE(kind, expected);
            QVERIFY(!c->isConnected());
        } else {
            // The message must contain the path, so that the user can tell which file stands in
            // the way.
            QVERIFY(!c->isConnected());
            QVERIFY(!failure.isEmpty());
            QVERIFY2(failure.contains(path), qPrintable(failure));
        }
    }

    void hostKeyPrompts_data()
    {
        QTest::addColumn<bool>("remembered"); // known_hosts holds another key for the server
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("kind");
        QTest::newRow("unknown, trusted") << false << true << true << QStringLiteral("confirm");
        QTest::newRow("unknown, refused") << false << false << false << QStringLiteral("confirm");
        QTest::newRow("changed") << true << true << false << QStringLiteral("warning");
    }
    // Looks at the contents of the single box as well as at the outcome, since the user can decide
    // only on what the box shows.
    void hostKeyPrompts()
    {
        QFETCH(bool, remembered);
        QFETCH(bool, yes);
        QFETCH(bool, connected);
        QFETCH(QString, kind);
        test::TempProgramDir dir;
        test::SshdServer sshd;
        QString error;
        QVERIFY2(sshd.start(&error), qPrintable(error));
        qputenv("SSH_AUTH_SOCK", sshd.agentSocket().toLocal8Bit());
        QByteArray known;
        QString otherFingerprint;
        // The bytes are kept in known to prove at the end that the warning left the file as it
        // was.
        if (remembered) {
            const QString other = test::SshdServer::otherKeyLine(dir.path(), &otherFingerprint);
            known = QStringLiteral("[127.0.0.1]:%1 %2\n").arg(sshd.port()).arg(other).toUtf8();
            dir.write(QStringLiteral("known_hosts"), known);
        }
        test::ScriptedPrompter prompter;
        // A changed key brings a warning that takes no yes, so an answer is queued for the unknown
        // key only.
        if (!remembered)
            prompter.answerConfirm(yes);
        std::unique_ptr<ProtocolFtpClient> c = makeSessionClient(dir.path(), prompter);
        setClientProtocol(*c, FtpProtocol::Sftp);
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(sshd.port());
        c->setUsername(sshd.keyUser());
        // The error text is not of interest here; the connection state and the recorded box tell
        // the outcome.
        try {
            c->connectToServer();
        } catch (const FtpError &) {
        }
        QCOMPARE(c->isConnected(), connected);
        QCOMPARE(prompter.records().size(), 1);
        const auto &box = prompter.records().first();
        QCOMPARE(box.kind, kind);
        QCOMPARE(box.title, Messages::GM(137));
        // The fingerprint lets the user compare the key with what the server's owner says, and the
        // port matters because servers on one host can have different keys.
        QVERIFY2(box.text.contains(sshd.hostKeyFingerprint()), qPrintable(box.text));
        QVERIFY2(box.text.contains(QString::number(sshd.port())), qPrintable(box.text));
        // For a changed key the user needs both fingerprints and the file that holds the old
        // entry, since editing that file is the way to accept the new key.
        if (remembered) {
            QVERIFY2(box.text.startsWith(QStringLiteral("FIGYELEM!")), qPrintable(box.text));
            QVERIFY2(box.text.contains(dir.file(QStringLiteral("known_hosts"))), qPrintable(box.text));
            QVERIFY(!otherFingerprint.isEmpty());
            QVERIFY2(box.text.contains(otherFingerprint), qPrintable(box.text));
            QCOMPARE(dir.read(QStringLiteral("known_hosts")), known);
        } else {
            // A refusal must not even create the file; a yes must.
            QCOMPARE(dir.exists(QStringLiteral("known_hosts")), yes);
        }
    }
};

XET_TEST_MAIN(TstClientFactory)
#include "tst_clientfactory.moc"
