// The clients made for a session's protocol, and the host-key prompts the
// user sees for SFTP (through the Prompter, with the program's known_hosts).
#include "core/messages.h"
#include "platform/ftp/ftperror.h"
#include "platform/ftp/qtftpclient.h"
#include "platform/ftp/sftpclient.h"
#include "sessions/clientfactory.h"
#include "support/devserver.h"
#include "support/scriptedprompter.h"
#include "support/sshdserver.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"

#include <QFile>
#include <QSslCertificate>

using namespace xet;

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
        QTest::newRow("SFTP") << int(FtpProtocol::Sftp) << true << int(FtpTlsMode::None);
    }
    void clientsPerProtocol()
    {
        QFETCH(int, protocol);
        QFETCH(bool, sftp);
        QFETCH(int, tls);
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        std::unique_ptr<FtpClient> c = makeFtpClient(FtpProtocol(protocol), dir.path(), prompter);
        QCOMPARE(qobject_cast<SftpClient *>(c.get()) != nullptr, sftp);
        QCOMPARE(qobject_cast<QtFtpClient *>(c.get()) != nullptr, !sftp);
        QCOMPARE(int(c->tlsMode()), tls);
        if (auto *s = qobject_cast<SftpClient *>(c.get()))
            QCOMPARE(s->knownHostsPath(), dir.file(QStringLiteral("known_hosts")));

        // the switching client makes the same at connect, and a plain client gets the TLS mode
        QtFtpClient plain;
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
        std::unique_ptr<ProtocolFtpClient> c = makeSessionClient(dir.path(), prompter);
        setClientProtocol(*c, FtpProtocol(protocol));
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(server.ftpPort());
        c->setUsername(server.user());
        c->setPassword(server.password());
        c->setPassive(true);
        c->setReadTimeout(10000);
        c->setCaCertificates(QSslCertificate::fromPath(server.certPath()));
        QString failure;
        try {
            c->connectToServer();
            c->putData("titkos", QStringLiteral("a.html"));
        } catch (const FtpError &e) {
            failure = e.text();
        }
        QVERIFY2(failure.isEmpty() == connected, qPrintable(failure));
        QCOMPARE(c->isConnected(), connected);
        QCOMPARE(int(c->current()->tlsMode()),
                 protocol == int(FtpProtocol::Ftps) ? int(FtpTlsMode::Explicit) : int(FtpTlsMode::None));
        if (connected)
            QCOMPARE(c->get(QStringLiteral("a.html")), QByteArray("titkos"));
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
        if (remembered) {
            const QString other = test::SshdServer::otherKeyLine(dir.path(), &otherFingerprint);
            known = QStringLiteral("[127.0.0.1]:%1 %2\n").arg(sshd.port()).arg(other).toUtf8();
            dir.write(QStringLiteral("known_hosts"), known);
        }
        test::ScriptedPrompter prompter;
        if (!remembered)
            prompter.answerConfirm(yes);
        std::unique_ptr<ProtocolFtpClient> c = makeSessionClient(dir.path(), prompter);
        setClientProtocol(*c, FtpProtocol::Sftp);
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(sshd.port());
        c->setUsername(sshd.keyUser());
        try {
            c->connectToServer();
        } catch (const FtpError &) {
        }
        QCOMPARE(c->isConnected(), connected);
        QCOMPARE(prompter.records().size(), 1);
        const auto &box = prompter.records().first();
        QCOMPARE(box.kind, kind);
        QCOMPARE(box.title, Messages::GM(137));
        QVERIFY2(box.text.contains(sshd.hostKeyFingerprint()), qPrintable(box.text));
        QVERIFY2(box.text.contains(QString::number(sshd.port())), qPrintable(box.text));
        if (remembered) {
            QVERIFY2(box.text.startsWith(QStringLiteral("FIGYELEM!")), qPrintable(box.text));
            QVERIFY2(box.text.contains(dir.file(QStringLiteral("known_hosts"))), qPrintable(box.text));
            QVERIFY(!otherFingerprint.isEmpty());
            QVERIFY2(box.text.contains(otherFingerprint), qPrintable(box.text));
            QCOMPARE(dir.read(QStringLiteral("known_hosts")), known);
        } else {
            QCOMPARE(dir.exists(QStringLiteral("known_hosts")), yes);
        }
    }
};

XET_TEST_MAIN(TstClientFactory)
#include "tst_clientfactory.moc"
