// The connection lifecycle against the real dev server.
#include "core/messages.h"
#include "core/reporter.h"
#include "documents/documentlist.h"
#include "platform/ftp/qtftpclient.h"
#include "sessions/connection.h"
#include "sessions/passwordvault.h"
#include "sessions/sessionstore.h"
#include "settings/inidocument.h"
#include "settings/optiontable.h"
#include "support/devserver.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

using namespace xet;

namespace {

// Everything one connection workflow needs, fresh for each test.
struct Fixture
{
    // The order of the members matters, because they are built from top to bottom and later ones
    // take earlier ones: reporter needs prompter, store needs reporter and vault, and conn needs
    // store, options, files, ftp and reporter. Destruction runs the other way, so conn goes before
    // what it uses.
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    Reporter reporter{prompter};
    // The lambda is called on the spot and gives the vault its list of key stores. That list holds
    // only a file in the temporary directory, so the tests stay away from the key store of the
    // system.
    PasswordVault vault{[this] {
        std::vector<std::unique_ptr<KeyStore>> stores;
        // unique_ptr cannot be copied out of a braced list, so the vector is filled by push_back.
        stores.push_back(std::make_unique<FileKeyStore>(dir.file("keys/key")));
        return stores;
    }()};
    SessionStore store{dir.file("config.ini"), reporter, vault};
    OptionTable options;
    DocumentList files;
    // The session's own client, whose state the tests inspect. Clients from conn.newClient are
    // separate objects.
    QtFtpClient ftp;
    SessionConnection conn{store, options, files, ftp, reporter};
    QString panelCaption, panelHint, buttonCaption;
    // Starts as true, so the false expected after a disconnect must have come through the hook.
    bool buttonEnabled = true;
    // Counters and not flags, so a window shown or closed twice is noticed.
    int connectWindowShown = 0;
    int connectWindowClosed = 0;

    Fixture()
    {
        // No settings file is loaded, so each row gets its default from the definition. A
        // definition without a default has a null pointer there, and its row is set to an empty
        // text.
        for (int r = 0; r < Opt::Count; ++r)
            options.setRowFromDefinition(r, OptionTable::definition(r).defaultValue
                                                ? QString::fromUtf16(OptionTable::definition(r).defaultValue)
                                                : QString());
        // The hooks capture this, so a Fixture must stay where it was built; the tests keep it as
        // a local variable.
        conn.hooks.sessionPanel = [this](const QString &c, const QString &h) {
            panelCaption = c;
            panelHint = h;
        };
        conn.hooks.disconnectButton = [this](const QString &c, bool e) {
            buttonCaption = c;
            buttonEnabled = e;
        };
        conn.hooks.showConnectWindow = [this](const QString &) { ++connectWindowShown; };
        conn.hooks.closeConnectWindow = [this] { ++connectWindowClosed; };
        conn.newClient = [] { return std::make_unique<QtFtpClient>(); };
    }

    // The fields are texts, as in the settings file: the time-out "5" means five seconds, and a
    // flag is "1" or empty. The password is passed separately from the server, so a test can store
    // a wrong one or none.
    void addSession(const QString &name, const test::DevServer &srv, const QString &password, bool remember)
    {
        SessionRecord s;
        s.name = name;
        s.host = "127.0.0.1";
        s.user = srv.user();
        s.password = password;
        s.port = QString::number(srv.ftpPort());
        s.timeOut = "5";
        s.transferMode = "auto";
        s.testFile = "xet_test.tmp";
        s.rememberPassword = remember ? "1" : "";
        s.webBase = srv.httpBase();
        s.passive = "1";
        store.addSession(s);
    }
};

} // namespace

// Tests of SessionConnection with a real FTP server behind it. The server is shared by the tests,
// while sessions, settings and prompts come from a new Fixture in each. ChangeFTPConnect selects a
// session without connecting, and isFtpConnect then connects when a connection is needed.
class TstConnection : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;

private slots:
    // Qt Test calls this once before the first test. If the server does not start, the failure
    // here keeps the other tests from running.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void applyingSetsPanelListAndClient_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("timeOut");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("wantPort");
        QTest::addColumn<int>("wantTimeout");
        QTest::addColumn<bool>("ascii");
        // A port that is no number falls back to 21, the standard FTP port, while the valid
        // time-out "5" becomes 5000 ms.
        QTest::newRow("letters in port") << "abc"
                                         << "5"
                                         << "AUTO" << 21 << 5000 << false;
        // A blank after the number makes the time-out invalid, so the default of 10000 ms applies.
        // A blank before it, as in the next row, is accepted and " 7" gives 7000.
        QTest::newRow("trailing blank in time-out") << "2121"
                                                    << "5 "
                                                    << "binary" << 2121 << 10000 << false;
        QTest::newRow("leading blank in time-out") << "2121"
                                                   << " 7"
                                                   << "ASCII" << 2121 << 7000 << true;
        // A dollar sign marks a hexadecimal number: 5 * 16 + 0 = 80. An empty time-out gives the
        // default of 10000 ms, and the transfer mode is recognised in lower case as well as in
        // capitals.
        QTest::newRow("hex port") << "$50"
                                  << ""
                                  << "ascii" << 80 << 10000 << true;
    }
    void applyingSetsPanelListAndClient()
    {
        QFETCH(QString, port);
        QFETCH(QString, timeOut);
        QFETCH(QString, mode);
        QFETCH(int, wantPort);
        QFETCH(int, wantTimeout);
        QFETCH(bool, ascii);
        Fixture f;
        SessionRecord s;
        s.name = "Teszt";
        s.host = "ftp.example.hu";
        s.user = "kati";
        s.password = "titok123";
        s.port = port;
        s.timeOut = timeOut;
        s.transferMode = mode;
        s.testFile = "xet.tmp";
        s.passive = "1";
        f.store.addSession(s);
        // The session is spelled in lower case here but "Teszt" above, and the document must still
        // be listed, so names are matched without regard to case.
        f.store.addDocument("teszt", "index.html", "1", "0", false);
        f.store.addDocument("Teszt", "regi.html", "2", "1", false);
        // Row 1 is regi.html, the second document added. Marked as deleted it must stay out of the
        // list, as must the document of the other session, so one of the three remains.
        f.store.documents().setCell(1, DocCol::Deleted, "t");
        f.store.addDocument("Más", "mas.html", "1", "0", false);
        f.store.setCurrentSession("Teszt");
        f.conn.SetActualFTPConnect();
        QCOMPARE(f.panelCaption, QStringLiteral("kati @ ftp.example.hu"));
        // The hint repeats the texts as they were entered, not the values in use: the row with
        // "$50" shows Port=$50 although the client gets 80.
        QCOMPARE(f.panelHint, "Host=ftp.example.hu, User=kati, Port=" + port + ", TimeOut=" + timeOut
                                  + ", Transfer=" + mode + ", TmpFile=xet.tmp");
        QVERIFY(!f.panelHint.contains("titok123"));
        QCOMPARE(f.buttonCaption, QStringLiteral("Kapcsolat (ftp.example.hu) bontása"));
        QVERIFY(f.buttonEnabled);
        QCOMPARE(f.files.rowCount(), 1);
        QCOMPARE(f.files.address(0), QStringLiteral("index.html"));
        QCOMPARE(f.files.kind(0), QStringLiteral("1"));
        QCOMPARE(f.ftp.port(), wantPort);
        QCOMPARE(f.ftp.readTimeout(), wantTimeout);
        // Compared as a yes or no, since for the automatic and binary modes it matters only that
        // the transfer is not ASCII.
        QCOMPARE(f.ftp.transferType() == ftASCII, ascii);
        QVERIFY(f.ftp.passive());
        // Unusable values are replaced by the defaults without a message.
        QVERIFY(f.prompter.records().isEmpty());
    }

    void sessionWithoutUserShowsMessage45()
    {
        Fixture f;
        SessionRecord s;
        s.name = "Üres";
        s.host = "ftp.example.hu";
        f.store.addSession(s);
        f.store.setCurrentSession("Üres");
        // Set to true first, so the false below proves that the hook was called.
        bool openEnabled = true;
        f.conn.hooks.openActionsEnabled = [&](bool e) { openEnabled = e; };
        f.conn.SetActualFTPConnect();
        QCOMPARE(f.panelCaption, Messages::GM(45));
        QCOMPARE(f.panelHint, Messages::GM(45));
        QVERIFY(!openEnabled);
    }

    // Follows one connection from selection to closing. The remembered password is used without a
    // question, so the prompter must stay empty throughout.
    void connectsWithRememberedPassword()
    {
        Fixture f;
        f.addSession("Dev", m_server, m_server.password(), true);
        QVERIFY(f.conn.ChangeFTPConnect("Dev"));
        QVERIFY(!f.ftp.isConnected()); // lazily
        QVERIFY(f.conn.isFtpConnect(true));
        QVERIFY(f.ftp.isConnected());
        // The window counters show that one connect opens the window once and closes it again.
        QCOMPARE(f.connectWindowShown, 1);
        QCOMPARE(f.connectWindowClosed, 1);
        // a live connection is probed, not reconnected
        QVERIFY(f.conn.isFtpConnect(true));
        QCOMPARE(f.connectWindowShown, 1);
        QVERIFY(f.conn.isFtpConnect2(f.ftp, true));
        QVERIFY(f.prompter.records().isEmpty());
        f.conn.CloseFTP(f.ftp);
        QVERIFY(!f.ftp.isConnected());
    }

    void wrongPasswordIsReportedAndForgottenUnlessRemembered_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("not remembered") << false;
        QTest::newRow("remembered") << true;
    }
    // The login fails in both rows; they differ in what happens to the stored password afterwards.
    void wrongPasswordIsReportedAndForgottenUnlessRemembered()
    {
        QFETCH(bool, remember);
        Fixture f;
        f.addSession("Dev", m_server, "rossz-jelszo", remember);
        QVERIFY(f.conn.ChangeFTPConnect("Dev"));
        QVERIFY(!f.conn.isFtpConnect(true));
        // The connect window must close on failure too, or it would stay open behind the error
        // box.
        QCOMPARE(f.connectWindowClosed, 1);
        QCOMPARE(f.prompter.count("error"), 1);
        const QString box = f.prompter.records()[0].text;
        QVERIFY(box.startsWith(Messages::GM(0) + "\r\n\r\nOk:\r\n"));
        // the kind of failure in Hungarian, then the server's own reply as it came
        QVERIFY2(box.contains("Ok:\r\n" + Messages::errorClass(ErrorClass::LoginRefused)
                              + "\r\nAuthentication failed."),
                 qPrintable(box));
        QVERIFY(box.contains(Messages::GM(42)));
        // Message texts carry placeholders, and a remaining "%s" would mean that one was not
        // filled in.
        QVERIFY(!box.contains("%s"));
        QVERIFY(!box.contains("rossz-jelszo"));
        // A password that is not remembered is cleared after the refusal, so the next connect can
        // ask for a new one. A remembered one stays, even though it was wrong.
        QCOMPARE(f.store.FTPPar(SessionCol::Password), remember ? QString("rossz-jelszo") : QString());
    }

    void typedPasswordServesThisConnectionOnly()
    {
        Fixture f;
        f.addSession("Dev", m_server, QString(), false);
        QVERIFY(f.conn.ChangeFTPConnect("Dev"));
        // The session has no password, so the connect must ask, and the answer has to be queued
        // beforehand because the prompt is answered within the call.
        f.prompter.answerInput(m_server.password());
        QVERIFY(f.conn.isFtpConnect(true));
        QCOMPARE(f.prompter.count("input"), 1);
        QCOMPARE(f.prompter.records()[0].title, Messages::GM(50));
        QCOMPARE(f.prompter.records()[0].text, Messages::GM(49, {m_server.user()}));
        // The typed password is used for the login but does not get into the session.
        QCOMPARE(f.store.FTPPar(SessionCol::Password), QString());
        QVERIFY(f.prompter.unexpected().isEmpty());
    }

    void cancelledPromptConnectsNothing()
    {
        Fixture f;
        f.addSession("Dev", m_server, QString(), false);
        QVERIFY(f.conn.ChangeFTPConnect("Dev"));
        // nullopt stands for a cancelled prompt. An empty text would be an answer, as
        // emptyTestPasswordIsAskedFor shows.
        f.prompter.answerInput(std::nullopt);
        QVERIFY(!f.conn.isFtpConnect(true));
        // The connect window is already open when the password is asked for, so a cancel has to
        // close it.
        QCOMPARE(f.connectWindowShown, 1);
        QCOMPARE(f.connectWindowClosed, 1);
        // The user stopped the connect on purpose, so there is nothing to report.
        QCOMPARE(f.prompter.count("error"), 0);
    }

    void cancelEndsAConnectToASilentListener()
    {
        // The system completes the TCP connection to a listening socket, but no FTP greeting
        // follows, so the client is left waiting for the server's first reply.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Fixture f;
        SessionRecord s;
        s.name = "Néma";
        s.host = "127.0.0.1";
        s.user = "x";
        s.password = "y";
        s.rememberPassword = "1";
        s.port = QString::number(silent.serverPort());
        // Long enough that an end within 30 seconds can only come from the cancel.
        s.timeOut = "60";
        f.store.addSession(s);
        QVERIFY(f.conn.ChangeFTPConnect("Néma"));
        // the connect window's button, pressed while the connect waits
        f.conn.hooks.showConnectWindow
            = [&](const QString &) { QTimer::singleShot(0, &f.ftp, [&] { f.ftp.disconnectFromServer(); }); };
        QElapsedTimer t;
        t.start();
        // The zero timer set in the hook can fire only while events are processed, so this call
        // has to keep the event loop running as it waits. Otherwise the button would have no
        // effect until the time-out.
        QVERIFY(!f.conn.isFtpConnect(false));
        QVERIFY(t.elapsed() < 30000); // far below the 60 s time-out
        // Only the closing is checked, because the hook set above replaced the one that counts how
        // often the window is shown.
        QCOMPARE(f.connectWindowClosed, 1);
    }

    void switchingAsksWhenDocumentsAreListed()
    {
        Fixture f;
        f.addSession("Egyik", m_server, m_server.password(), true);
        f.addSession("Másik", m_server, m_server.password(), true);
        f.store.addDocument("Egyik", "index.html", "1", "0", true);
        QVERIFY(f.conn.ChangeFTPConnect("Egyik"));
        QCOMPARE(f.files.rowCount(), 1);
        // Choosing the current session again returns false without a question; no answer is queued
        // for it.
        QVERIFY(!f.conn.ChangeFTPConnect("Egyik")); // already current
        f.prompter.answerConfirm(false);
        QVERIFY(!f.conn.ChangeFTPConnect("Másik"));
        QCOMPARE(f.store.currentSession(), QStringLiteral("Egyik"));
        // The question names the host, which is the same for both sessions, so the text does not
        // tell them apart.
        QCOMPARE(f.prompter.records().last().text, Messages::GM(44, {"127.0.0.1", "\r\n\r\n"}));
        f.prompter.answerConfirm(true);
        QVERIFY(f.conn.ChangeFTPConnect("Másik"));
        QCOMPARE(f.store.currentSession(), QStringLiteral("Másik"));
        QVERIFY(f.files.isEmpty());
        // the old session's document was written on the way
        QVERIFY(f.dir.read("config.ini").contains("F0=|Egyik|index.html|1|0"));
    }

    void stoppedSaveCheckKeepsTheOldSession()
    {
        Fixture f;
        f.addSession("Egyik", m_server, m_server.password(), true);
        f.addSession("Másik", m_server, m_server.password(), true);
        QVERIFY(f.conn.ChangeFTPConnect("Egyik"));
        // false means that the user stopped at the question about unsaved work, and the switch
        // must then be given up with the old session still current.
        f.conn.hooks.checkNeedSave = [] { return false; };
        QVERIFY(!f.conn.ChangeFTPConnect("Másik")); // empty list: no question
        QCOMPARE(f.store.currentSession(), QStringLiteral("Egyik"));
        QVERIFY(f.prompter.records().isEmpty());
    }

    void disconnectLeavesNoSession()
    {
        Fixture f;
        f.addSession("Dev", m_server, "nem-megjegyzett", false);
        f.store.addDocument("Dev", "index.html", "1", "0", false);
        QVERIFY(f.conn.ChangeFTPConnect("Dev"));
        // The login with the wrong password fails and clears it. It is set again on the next line,
        // so that the disconnect has something to forget.
        QVERIFY(!f.conn.isFtpConnect(false));
        f.store.FTPPar(SessionCol::Password, true, "ujra");
        QVERIFY(f.conn.disconnect(DisconnectSender::Button));
        QCOMPARE(f.store.currentSession(), QString());
        QCOMPARE(f.panelCaption, Messages::GM(45));
        // Without a session the caption has no host in it.
        QCOMPARE(f.buttonCaption, QStringLiteral("Kapcsolat bontása"));
        QVERIFY(!f.buttonEnabled);
        QVERIFY(f.files.isEmpty());
        QVERIFY(!f.ftp.isConnected());
        QCOMPARE(f.store.session("Dev").password, QString()); // not remembered: forgotten
        // the button writes documents only
        const QByteArray ini = f.dir.read("config.ini");
        QVERIFY(ini.contains("[Files]"));
        // Neither the first password nor the one set later may appear in the file.
        QVERIFY(!ini.contains("nem-megjegyzett"));
        QVERIFY(!ini.contains("ujra"));
    }

    void sessionCheckAsksForTheManager()
    {
        Fixture f;
        int opened = 0;
        f.conn.hooks.openSessionManager = [&] { ++opened; };
        f.prompter.answerConfirm(true);
        // The result is false even though the user agreed to open the manager, because at this
        // moment there is still no session.
        QVERIFY(!f.conn.SessionSelected(true, true, true));
        QCOMPARE(opened, 1);
        QCOMPARE(f.prompter.records()[0].text, Messages::GM(38, {"\r\n\r\n"}));
        // With false as the first argument the check stays silent: the number of boxes does not
        // grow, and no answer is queued.
        QVERIFY(!f.conn.SessionSelected(false, true, true));
        QCOMPARE(f.prompter.records().size(), 1);
    }

    void connectionTest_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("box");
        QTest::newRow("no host") << ""
                                 << "xet"
                                 << "x" << false
                                 << "A következő adat megadása kötelező: Kiszolgáló (pl: ftp.domain.hu)";
        QTest::newRow("no user") << "127.0.0.1"
                                 << ""
                                 << "x" << false << "A következő adat megadása kötelező: Felhasználónév";
        // The server's own reply follows this text, so the boxes are compared by their beginning.
        QTest::newRow("wrong password")
            << "127.0.0.1"
            << "xet"
            << "rossz" << false
            << "A kapcsolódás sikertelen.\r\n\r\nA következő probléma lépett fel:\r\n\r\nOk:\r\n";
        QTest::newRow("good") << "127.0.0.1"
                              << "xet"
                              << "" << true << "";
    }
    void connectionTest()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QFETCH(QString, box);
        Fixture f;
        SessionFields fields;
        fields.host = host;
        fields.user = user;
        // The data table is filled without the server's password, so the "good" row leaves the
        // field empty and the real one is put in here. The user "xet" must be the one the dev
        // server knows.
        fields.password = password == "" ? m_server.password() : password;
        fields.port = QString::number(m_server.ftpPort());
        fields.timeOut = "5";
        QCOMPARE(f.conn.connectionTest(fields), ok);
        // A successful test shows no box; the return value is the sole sign of it.
        if (box.isEmpty()) {
            QVERIFY(f.prompter.records().isEmpty());
        } else {
            QCOMPARE(f.prompter.records().size(), 1);
            QVERIFY2(f.prompter.records()[0].text.startsWith(box), qPrintable(f.prompter.records()[0].text));
        }
        QVERIFY(!f.ftp.isConnected()); // the session's client is untouched
    }

    void emptyTestPasswordIsAskedFor()
    {
        Fixture f;
        SessionFields fields;
        fields.host = "127.0.0.1";
        fields.user = "xet";
        fields.port = QString::number(m_server.ftpPort());
        // Confirming the prompt with nothing typed counts as a missing field and is reported as
        // such, unlike a cancel.
        f.prompter.answerInput(QString());
        QVERIFY(!f.conn.connectionTest(fields));
        QCOMPARE(f.prompter.records().last().text,
                 QStringLiteral("A következő adat megadása kötelező: Jelszó"));
        f.prompter.answerInput(std::nullopt);
        // Drops the boxes of the first attempt, so the count at the end covers the cancelled one
        // alone.
        f.prompter.clear();
        f.prompter.answerInput(std::nullopt);
        QVERIFY(!f.conn.connectionTest(fields));
        QCOMPARE(f.prompter.count("error"), 0);
    }

    void progressDrivesGaugeAndBusyFlag()
    {
        Fixture f;
        QList<int> seen;
        f.conn.hooks.progress = [&](int p) { seen << p; };
        // A size of 0 means that the total is not known yet; setExpectedBytes can supply it later,
        // while the work is already running.
        f.conn.ftpWorkBegin(0);
        QVERIFY(f.conn.ftpBusy());
        f.conn.ftpWork(50); // no expected size: the gauge stays
        f.conn.setExpectedBytes(200);
        f.conn.ftpWork(1); // 0.5 -> 0 (halves to even)
        f.conn.ftpWork(3); // 1.5 -> 2
        f.conn.ftpWork(200);
        f.conn.ftpWorkEnd();
        QVERIFY(!f.conn.ftpBusy());
        // The gauge starts at 0, then 1, 3 and 200 of 200 bytes give 0, 2 and 100 percent. The
        // call made before the size was known and the end of the work add no value.
        QCOMPARE(seen, QList<int>({0, 0, 2, 100}));
    }
};

XET_TEST_MAIN(TstConnection)
#include "tst_connection.moc"
