// Sessions at work in the real windows, against the real dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "app/frmstart.h"
#include "core/messages.h"
#include "dialog/frminput.h"
#include "platform/ftp/ftpclient.h"
#include "platform/ftp/protocolclient.h"
#include "platform/ftp/sftpclient.h"
#include "sessions/connection.h"
#include "sessions/frmftpconnect.h"
#include "sessions/sessionpage.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/sshdserver.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTimer>

using namespace xet;

namespace {

// One run of the program with scripted answers and a recorded shell. The application starts in the
// constructor, so a test creates its TempProgramDir, and any config.ini in it, before the Run.
struct Run
{
    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    // Declared after the prompter and the shell because it takes their addresses: they are built
    // before it and destroyed after it.
    Application app{&prompter, &shell};
    Run() { app.start(); }
    TfrmMain *main() { return app.main(); }
    TfrmInput *input() { return main()->input(); }
    QString panel() { return main()->findChild<QLabel *>("pftpsession")->text(); }
    QLineEdit *field(const char *name) { return main()->sessionPage()->field(QString::fromLatin1(name)); }
    template<typename T>
    T *control(const char *name)
    {
        // Looks the widget up by object name and type. findChild() returns null when either does
        // not match, and the callers use the result unchecked, so both must be exact.
        return input()->findChild<T *>(QString::fromLatin1(name));
    }

    // Opens the session manager and runs `work` while it is shown; `work`
    // ends the dialog itself (OK or Cancel).
    void inManager(const std::function<void()> &work)
    {
        // The zero timer puts `work` off until the handlers of shown() have returned. It then runs
        // inside the event loop of the open dialog, while trigger() below has not yet returned.
        auto c = QObject::connect(input(), &TfrmInput::shown, input(),
                                  [work](int) { QTimer::singleShot(0, work); });
        main()->action("mi_ftp")->trigger();
        // Without this the next inManager() call would also run this call's `work`, with
        // references to locals that may be gone.
        QObject::disconnect(c);
    }

    // Enters a complete new session that points at the dev server but saves nothing; the caller
    // presses a button for that. The protocol box is left alone, so a test that needs another
    // protocol, port or user changes it after this call.
    void fill(const test::DevServer &srv, const QString &name, const QString &password, bool remember)
    {
        field("edtwiz8")->setText(name);
        control<QRadioButton>("chk_wiz5")->setChecked(true);
        field("edtwiz9")->setText("127.0.0.1");
        field("edtwiz10")->setText(srv.user());
        field("edtwiz11")->setText(password);
        control<QCheckBox>("chk_wiz6")->setChecked(remember);
        field("edtwiz12")->setText(QString::number(srv.ftpPort()));
        // The time-out, in seconds.
        field("edtwiz13")->setText("5");
        field("edtwiz20")->setText(srv.httpBase());
        field("edtwiz16")->setText("xet_test.tmp");
        control<QCheckBox>("chkwiz4")->setChecked(true);
    }
    // Presses OK, which stores the entered session, makes it current and closes the dialog, or
    // leaves it open when a field is refused. The tests cancel with "btnwiz2", and "btn_wiz5"
    // saves without closing.
    void ok() { control<QPushButton>("btnwiz1")->click(); }
};

} // namespace

// The tests share one dev server, but each has its own program directory and its own Run, so no
// session or document passes from one test to the next.
class TstSessionManager : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;

private slots:
    // Qt Test calls this once before the first test; if it fails, the tests are not run.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    // Follows a first session from an empty program to a current one: filled in, tried with the
    // test button, then accepted with OK. The panel, the menu action and the disconnect button
    // must all follow the change.
    void createTestAndMakeCurrent()
    {
        test::TempProgramDir dir;
        Run r;
        QCOMPARE(r.panel(), Messages::GM(45));
        QVERIFY(!r.main()->action("mi_historynew")->isEnabled());
        r.inManager([&] {
            QCOMPARE(r.input()->windowTitle(), Messages::GM(36));
            r.fill(m_server, "Fejlesztő", m_server.password(), true);
            r.control<QPushButton>("btn_wiz4")->click(); // Tesztelés
            QCOMPARE(r.input()->activePage(), 2);        // back from the wait page
            r.ok();
        });
        // The one message is the success of the trial connection; OK itself shows nothing.
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].kind, QStringLiteral("info"));
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(41));
        QCOMPARE(r.main()->sessions().currentSession(), QStringLiteral("Fejlesztő"));
        QCOMPARE(r.panel(), "xet @ 127.0.0.1");
        // The tool tip may describe the session but must not give away its password.
        QVERIFY(!r.main()->findChild<QLabel *>("pftpsession")->toolTip().contains(m_server.password()));
        QVERIFY(r.main()->action("mi_historynew")->isEnabled());
        QCOMPARE(r.main()->sessionPage()->disconnectButton()->text(), "Kapcsolat (127.0.0.1) bontása");
        QVERIFY(r.main()->sessionPage()->disconnectButton()->isEnabled());
    }

    // The port changes only when it is the usual one of the protocol being left: 21 becomes 22 for
    // SFTP and 22 becomes 21 for FTPS, while 2121 is taken as the user's own and stays.
    void protocolChoiceFollowsThePort_data()
    {
        QTest::addColumn<QString>("portBefore");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("portAfter");
        QTest::newRow("21 to SFTP") << "21" << int(FtpProtocol::Sftp) << "22";
        QTest::newRow("22 back to FTPS") << "22" << int(FtpProtocol::Ftps) << "21";
        QTest::newRow("own port stays") << "2121" << int(FtpProtocol::Sftp) << "2121";
    }
    void protocolChoiceFollowsThePort()
    {
        QFETCH(QString, portBefore);
        QFETCH(int, protocol);
        QFETCH(QString, portAfter);
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Védett", m_server.password(), true);
            r.field("edtwiz12")->setText(portBefore);
            auto *combo = r.control<QComboBox>("cmb_protocol");
            QCOMPARE(combo->currentIndex(), int(FtpProtocol::Ftp));
            combo->setCurrentIndex(protocol);
            // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
            // user, so the test emits it to set off the port change.
            emit combo->activated(protocol);
            QCOMPARE(r.field("edtwiz12")->text(), portAfter);
            r.control<QPushButton>("btn_wiz5")->click();
            // picking the saved session again shows its protocol
            combo->setCurrentIndex(0);
            r.main()->sessionPage()->list()->setCurrentRow(0);
            // Called directly because setCurrentRow() emits nothing when row 0 is already current;
            // the fields are reloaded either way.
            r.main()->sessionPage()->lstwiz4Change();
            QCOMPARE(combo->currentIndex(), protocol);
            r.control<QPushButton>("btnwiz2")->click();
        });
        // The session was stored by the save button, so the Cancel that ended the dialog does not
        // take it back.
        QCOMPARE(r.main()->sessions().session("Védett").protocol, protocolCell(FtpProtocol(protocol)));
    }

    // Takes an SFTP session through the dialog, first as a trial connection and then as the
    // session's own. Login works with a key held by the agent, so the password question is
    // answered with nothing. The first connection must ask about the unknown host key and record
    // it; the second must not ask again.
    void sftpSessionThroughTheWindow()
    {
        test::TempProgramDir dir;
        test::SshdServer sshd;
        QString error;
        QVERIFY2(sshd.start(&error), qPrintable(error));
        // Set before the program starts, so that the agent can be found when the connection is
        // made.
        qputenv("SSH_AUTH_SOCK", sshd.agentSocket().toLocal8Bit());
        // Creates an empty file, closed again at the end of the statement. It is the single entry
        // that the listing at the end must show.
        QVERIFY(QFile(sshd.root() + "/index.html").open(QIODevice::WriteOnly));
        Run r;
        r.prompter.answerInput(QString()); // no password: the agent's key
        r.prompter.answerConfirm(true);    // the unknown host key is trusted
        r.inManager([&] {
            r.fill(m_server, "Biztonságos", QString(), false);
            r.field("edtwiz10")->setText(sshd.keyUser());
            auto *combo = r.control<QComboBox>("cmb_protocol");
            combo->setCurrentIndex(int(FtpProtocol::Sftp));
            emit combo->activated(int(FtpProtocol::Sftp));
            // Set after the protocol, so that choosing SFTP cannot replace the server's port.
            r.field("edtwiz12")->setText(QString::number(sshd.port()));
            r.control<QPushButton>("btn_wiz4")->click(); // Tesztelés
            r.ok();
        });
        QStringList kinds;
        for (const auto &rec : r.prompter.records())
            kinds << rec.kind;
        // The order matters as much as the number: password, then host key, then the success
        // message. The two scripted answers fit only this order.
        QCOMPARE(kinds, QStringList({"input", "confirm", "info"}));
        QVERIFY2(r.prompter.records()[1].text.contains(sshd.hostKeyFingerprint()),
                 qPrintable(r.prompter.records()[1].text));
        QCOMPARE(r.prompter.records()[2].text, Messages::GM(41));
        // A host on a port other than 22 is written in known_hosts as [host]:port, so the entry
        // holds for this port alone.
        QVERIFY(dir.read("known_hosts").contains(QStringLiteral("[127.0.0.1]:%1").arg(sshd.port()).toUtf8()));
        QCOMPARE(r.main()->sessions().currentSession(), QStringLiteral("Biztonságos"));

        // the session's own client now speaks SFTP; the key is known, only the password is asked
        r.prompter.clear();
        // The password was not to be remembered, so the empty answer given during the trial has to
        // be given again.
        r.prompter.answerInput(QString());
        QVERIFY(r.main()->connection().isFtpConnect(true));
        QCOMPARE(r.prompter.records().size(), 1);
        auto *client = qobject_cast<ProtocolFtpClient *>(&r.main()->ftp());
        QVERIFY(client);
        // The session's client passes its work to a client for the chosen protocol; looking at
        // current() proves that the SFTP one is in use and not just any that connects.
        QVERIFY(qobject_cast<SftpClient *>(client->current()));
        r.main()->ftp().list();
        QCOMPARE(r.main()->ftp().listing().size(), 1);
        QCOMPARE(r.main()->ftp().listing().first().name, QStringLiteral("index.html"));
    }

    // The error box must carry the server's own words next to the program's text, and must not
    // repeat the password that was typed.
    void wrongPasswordShowsTheServersText()
    {
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Rossz", "nem-ez-a-jelszo", true);
            r.control<QPushButton>("btn_wiz4")->click();
            r.control<QPushButton>("btnwiz2")->click();
        });
        QCOMPARE(r.prompter.records().size(), 1);
        const auto &box = r.prompter.records()[0];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QVERIFY(box.text.startsWith(Messages::GM(39, {"\r\n\r\n"})));
        // The box ends with the heading "Ok:", Hungarian for "Cause:", then the program's name for
        // the kind of error, then the server's reply, each on its own line.
        QVERIFY2(box.text.endsWith("\r\n\r\nOk:\r\n" + Messages::errorClass(ErrorClass::LoginRefused)
                                   + "\r\nAuthentication failed."),
                 qPrintable(box.text));
        QVERIFY(!box.text.contains("nem-ez-a-jelszo"));
        QVERIFY(r.main()->sessions().currentSession().isEmpty());
    }

    // Each row names a field to empty and the caption, quotation marks included, that the warning
    // must show for it.
    void requiredFieldsAreCheckedInOrder_data()
    {
        QTest::addColumn<QString>("empty");
        QTest::addColumn<QString>("caption");
        QTest::newRow("name") << "edtwiz8"
                              << "\"Új kapcsolat (név megadása)\"";
        QTest::newRow("host") << "edtwiz9"
                              << "\"Kiszolgáló (pl: ftp.domain.hu)\"";
        QTest::newRow("port") << "edtwiz12"
                              << "\"Port\"";
        QTest::newRow("time-out") << "edtwiz13"
                                  << "\"Próbálkozási idő (másodperc)\"";
    }
    void requiredFieldsAreCheckedInOrder()
    {
        QFETCH(QString, empty);
        QFETCH(QString, caption);
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Hiányos", "x", true);
            // The other fields stay filled, so the single warning can only be about this one.
            r.field(empty.toLatin1())->clear();
            r.control<QPushButton>("btn_wiz5")->click();
            r.control<QPushButton>("btnwiz2")->click();
        });
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(23) + "\r\n" + caption);
        // A refused save must leave no half-filled row behind.
        QVERIFY(r.main()->sessions().sessions().isEmpty());
    }

    // Two runs share one directory. The inner block ends the first before the second starts, so
    // what the second shows can only have come from the saved files.
    void restartRestoresSessionAndDocuments()
    {
        test::TempProgramDir dir;
        {
            Run r;
            r.inManager([&] {
                r.fill(m_server, "Tartós", m_server.password(), true);
                r.ok();
            });
            r.main()->AddFileToList("index.html|1", "1");
            // The text before the bar is the address and the text after it the kind: this entry
            // comes back as "blog/regi.html" with kind "2".
            r.main()->AddFileToList("blog/regi.html|2", "0");
            QVERIFY(r.main()->close());
        }
        // The remembered password must not stand in config.ini as plain text.
        QVERIFY(!dir.read("config.ini").contains(m_server.password().toUtf8()));
        Run again;
        QCOMPARE(again.main()->sessions().currentSession(), QStringLiteral("Tartós"));
        QCOMPARE(again.panel(), "xet @ 127.0.0.1");
        QCOMPARE(again.main()->files().rowCount(), 2);
        QCOMPARE(again.main()->files().address(1), QStringLiteral("blog/regi.html"));
        QCOMPARE(again.main()->files().kind(1), QStringLiteral("2"));
        QVERIFY(!again.app.startWindow()->isVisible());
        // the remembered password came back and connects
        QVERIFY(again.main()->connection().isFtpConnect(true));
        // An empty record means that no password was asked for and no error was shown, so the
        // stored one was enough.
        QVERIFY(again.prompter.records().isEmpty());
    }

    // Open documents belong to their session, so changing to another asks first. The same menu
    // entry is clicked twice: a No leaves everything as it was, a Yes changes the session and
    // empties the document list.
    void switchingWithDocumentsAsks()
    {
        test::TempProgramDir dir;
        Run r;
        // The save button adds each session to the list and OK makes it current, so the loop ends
        // with "Második" current and "Első" first in the menu. No documents are open yet, so
        // nothing is asked here.
        for (const char *name : {"Első", "Második"}) {
            r.inManager([&] {
                r.fill(m_server, QString::fromUtf8(name), m_server.password(), true);
                r.control<QPushButton>("btn_wiz5")->click();
                r.ok();
            });
        }
        QCOMPARE(r.main()->sessions().currentSession(), QStringLiteral("Második"));
        r.main()->AddFileToList("index.html|1");
        r.main()->pUniFeltolt(DropDown::Sessions, QPoint());
        const auto menu = r.main()->lastMenu();
        QCOMPARE(menu.size(), 4); // two sessions, separator, disconnect
        r.prompter.answerConfirm(false);
        r.main()->pUniMenuClick(menu[0]);
        QCOMPARE(r.prompter.records().last().text, Messages::GM(44, {"127.0.0.1", "\r\n\r\n"}));
        // The refusal must keep the old session; the second click below depends on it still being
        // current.
        QCOMPARE(r.main()->sessions().currentSession(), QStringLiteral("Második"));
        r.prompter.answerConfirm(true);
        r.main()->pUniMenuClick(menu[0]);
        QCOMPARE(r.main()->sessions().currentSession(), QStringLiteral("Első"));
        QVERIFY(r.main()->files().isEmpty());
        QVERIFY(r.prompter.unexpected().isEmpty());
    }

    void disconnectCommandLeavesNoSession()
    {
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Bontandó", m_server.password(), true);
            r.ok();
        });
        // A live connection is needed first, otherwise the isConnected() check at the end would
        // prove nothing.
        QVERIFY(r.main()->connection().isFtpConnect(true));
        r.inManager([&] {
            r.main()->sessionPage()->disconnectButton()->click();
            // Cancel only closes the dialog; the disconnection has already taken effect and stays.
            r.control<QPushButton>("btnwiz2")->click();
        });
        QVERIFY(r.main()->sessions().currentSession().isEmpty());
        QCOMPARE(r.panel(), Messages::GM(45));
        QCOMPARE(r.main()->sessionPage()->disconnectButton()->text(), "Kapcsolat bontása");
        QVERIFY(!r.main()->sessionPage()->disconnectButton()->isEnabled());
        QVERIFY(!r.main()->ftp().isConnected());
        QVERIFY(!r.main()->action("mi_historynew")->isEnabled());
    }

    void passwordNotRememberedIsAskedAndForgottenOnFailure()
    {
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Kérdezős", QString(), false);
            r.ok();
        });
        // The session was saved with no password, so the connection has to ask for one, and this
        // wrong answer is what it gets.
        r.prompter.answerInput(QStringLiteral("rossz"));
        QVERIFY(!r.main()->connection().isFtpConnect(true));
        QCOMPARE(r.prompter.records()[0].kind, QStringLiteral("input"));
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(49, {m_server.user()}));
        QCOMPARE(r.prompter.records()[1].kind, QStringLiteral("error"));
        // The refused password is dropped. If it stayed, the next attempt would use it again
        // instead of asking, and the count of two questions below would not be reached.
        QCOMPARE(r.main()->FTPPar(3), QString());
        // the next attempt asks again, and the right password connects
        r.prompter.answerInput(m_server.password());
        QVERIFY(r.main()->connection().isFtpConnect(true));
        QCOMPARE(r.prompter.count("input"), 2);
        QVERIFY(!r.main()->connectWindow()->isVisible());
    }

    // The listener never sends a greeting: the system completes the TCP connection, and the client
    // then waits for a first line that does not come. Only the Cancel button in the connect window
    // can end the wait early.
    void connectWindowCancelEndsAHangingConnect()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Néma", "x", true);
            r.field("edtwiz12")->setText(QString::number(silent.serverPort()));
            // 120 seconds is twice the 60000 ms allowed below, so finishing within that limit
            // shows that the button ended the attempt and not the time-out.
            r.field("edtwiz13")->setText("120");
            r.ok();
        });
        TfrmFTPConnect *w = r.main()->connectWindow();
        bool sawWindow = false;
        QTimer poll;
        // isFtpConnect() does not return while the attempt hangs, so the button is pressed from a
        // timer that fires in the event loop running during the wait. It looks every 10 ms until
        // the window is visible, then clicks once and stops.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (w->isVisible()) {
                sawWindow = true;
                QCOMPARE(w->text(), Messages::GM(8, {"127.0.0.1"}) + " ...");
                w->button()->click();
                poll.stop();
            }
        });
        poll.start(10);
        QElapsedTimer t;
        t.start();
        QVERIFY(!r.main()->connection().isFtpConnect(false));
        // Tells a cancelled attempt from one that failed at once without showing the window.
        QVERIFY(sawWindow);
        QVERIFY(t.elapsed() < 60000);
        QVERIFY(!w->isVisible());
    }

    void deletingASessionLeavesNoneCurrent()
    {
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Törlendő", m_server.password(), true);
            r.ok();
        });
        // Queued before the dialog opens, because the delete button asks its question while `work`
        // is still running.
        r.prompter.answerConfirm(true);
        r.inManager([&] {
            QListWidget *list = r.control<QListWidget>("lstwiz4");
            QCOMPARE(list->count(), 1);
            list->setCurrentRow(0);
            r.control<QPushButton>("btn_wiz6")->click();
            QCOMPARE(list->count(), 0);
            // The fields of the deleted session must be emptied too, or a later save could bring
            // it back.
            QCOMPARE(r.field("edtwiz9")->text(), QString());
            r.control<QPushButton>("btnwiz2")->click();
        });
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(37) + "\r\nA kiválasztott kapcsolat törlése");
        // The deleted session was the current one, so the program is left with none, even though
        // the dialog was cancelled.
        QVERIFY(r.main()->sessions().currentSession().isEmpty());
        QCOMPARE(r.panel(), Messages::GM(45));
    }

    // Reset puts the port back to 21 and the time-out to 10 and clears the host, but keeps the
    // name already typed.
    void resetTakesTheOptionsDefaults()
    {
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Alap", "x", true);
            r.control<QPushButton>("btn_wiz10")->click();
            QCOMPARE(r.field("edtwiz12")->text(), QStringLiteral("21"));
            QCOMPARE(r.field("edtwiz13")->text(), QStringLiteral("10"));
            QCOMPARE(r.field("edtwiz9")->text(), QString());
            QCOMPARE(r.field("edtwiz8")->text(), QStringLiteral("Alap"));
            r.control<QPushButton>("btnwiz2")->click();
        });
    }

    // OK on a new session while another is current: a field that cannot be
    // stored keeps the dialog open, and nothing of the old session changes.
    void incompleteSwitchKeepsTheDialogAndTheOldSession_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty host") << "edtwiz9"
                                    << "" << Messages::GM(23) + "\r\n\"Kiszolgáló (pl: ftp.domain.hu)\"";
        // The bar separates the parts of a document line in config.ini, as in
        // "ÜGYFÉL|index.html|1|1"; one inside the name would shift every part after it.
        QTest::newRow("\"|\" in the name") << "edtwiz8"
                                           << "Ügy|fél" << Messages::GM(MsgNo::SessionNameBar);
        // The test file must be a plain name of its own: that of the settings file is refused, and
        // so is one with a path, as in the next row.
        QTest::newRow("config.ini as test file")
            << "edtwiz16"
            << "config.ini" << Messages::GM(MsgNo::TestFileRefused, {QStringLiteral("config.ini")});
        QTest::newRow("a path as test file")
            << "edtwiz16"
            << "../x.tmp" << Messages::GM(MsgNo::TestFileRefused, {QStringLiteral("../x.tmp")});
    }
    void incompleteSwitchKeepsTheDialogAndTheOldSession()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Első", m_server.password(), true);
            r.ok();
        });
        r.main()->AddFileToList("index.html|1");
        // Connected on purpose, so that the check at the end can show that the refused switch did
        // not cut the old connection.
        QVERIFY(r.main()->connection().isFtpConnect(true));
        bool stayedOpen = false;
        r.inManager([&] {
            r.fill(m_server, "Második", m_server.password(), true);
            r.field(field.toLatin1())->setText(value);
            r.ok();
            // The click is handled before ok() returns, so the dialog would already be hidden here
            // if OK had been accepted. The value is kept because Cancel closes the dialog before
            // the test can check it.
            stayedOpen = r.input()->isVisible();
            r.control<QPushButton>("btnwiz2")->click();
        });
        QVERIFY(stayedOpen);
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].text, message);
        QCOMPARE(r.main()->sessions().currentSession(), QStringLiteral("Első"));
        QVERIFY(r.main()->ftp().isConnected());
        QCOMPARE(r.main()->files().rowCount(), 1);
        // Still one row: the second session was refused before anything of it was stored.
        QCOMPARE(r.main()->sessions().sessions().rowCount(), 1);
        QVERIFY(r.prompter.unexpected().isEmpty());
    }

    // One session whatever the letter case, accented capitals included.
    void renamingByLetterCaseKeepsTheDocuments()
    {
        test::TempProgramDir dir;
        {
            Run r;
            r.inManager([&] {
                r.fill(m_server, "Ügyfél", m_server.password(), true);
                r.ok();
            });
            r.main()->AddFileToList("index.html|1");
            r.main()->AddFileToList("blog/regi.html|2");
            r.inManager([&] {
                // The manager opens with the current session selected, so the new spelling is
                // typed over the fields of the existing one.
                QCOMPARE(r.control<QListWidget>("lstwiz4")->currentItem()->text(), QStringLiteral("Ügyfél"));
                r.field("edtwiz8")->setText("ÜGYFÉL");
                // Even when entered as a new session, a name that differs only in case must update
                // the old row and not add a second.
                r.control<QRadioButton>("chk_wiz5")->setChecked(true);
                r.ok();
            });
            // No question about open documents, unlike a real switch: the program treats this as
            // the same session.
            QVERIFY(r.prompter.records().isEmpty());
            QCOMPARE(r.main()->sessions().currentSession(), QStringLiteral("ÜGYFÉL"));
            QCOMPARE(r.main()->sessions().sessions().rowCount(), 1);
            QCOMPARE(r.main()->sessions().sessions().cell(0, SessionCol::Name), QStringLiteral("ÜGYFÉL"));
            QCOMPARE(r.main()->files().rowCount(), 2);
            QVERIFY(r.main()->close());
        }
        Run again;
        QCOMPARE(again.main()->sessions().currentSession(), QStringLiteral("ÜGYFÉL"));
        QCOMPARE(again.main()->files().rowCount(), 2);
        QCOMPARE(again.main()->files().address(1), QStringLiteral("blog/regi.html"));
        // The comparison is by bytes and so minds the case: the old spelling must be gone from the
        // session and from the lines of its documents.
        QVERIFY(!dir.read("config.ini").contains("Ügyfél"));
    }

    void documentsOfASessionWrittenInOtherCapitalsAreItsOwn()
    {
        test::TempProgramDir dir;
        // The session is stored as "Ügyfél" while its document line begins with "ÜGYFÉL". Matching
        // the two needs a comparison that folds accented letters as well; one for ASCII only would
        // leave the list empty.
        dir.write("config.ini",
                  "[Sessions]\r\nN0=Ügyfél\r\nH0=127.0.0.1\r\nU0=xet\r\nR0=21\r\nT0=5\r\n"
                  "[Files]\r\nF0=ÜGYFÉL|index.html|1|1\r\n[Program]\r\nActualSession=Ügyfél\r\n");
        Run r;
        QCOMPARE(r.main()->sessions().currentSession(), QStringLiteral("Ügyfél"));
        QCOMPARE(r.main()->files().rowCount(), 1);
        QCOMPARE(r.main()->files().address(0), QStringLiteral("index.html"));
    }

    // Opening the page must not carry an earlier selection into the fields
    // or into a later save.
    void openingWithTheCurrentSessionNotListedSelectsNothing()
    {
        test::TempProgramDir dir;
        Run r;
        r.inManager([&] {
            r.fill(m_server, "Első", m_server.password(), true);
            r.control<QPushButton>("btn_wiz5")->click();
            r.ok();
        });
        // This name is in no row, so the page finds nothing to select. "Első", stored a moment
        // ago, is the earlier selection that must not show up again.
        r.main()->sessions().setCurrentSession("Nincs ilyen");
        r.inManager([&] {
            QListWidget *list = r.control<QListWidget>("lstwiz4");
            QVERIFY(list->selectedItems().isEmpty());
            QCOMPARE(r.field("edtwiz9")->text(), QString());
            QCOMPARE(r.field("edtwiz8")->text(), QString());
            r.control<QPushButton>("btnwiz2")->click();
        });
    }

    // With no document to open, a double click must give a single message and do nothing else.
    void documentListDoubleClickOnEmptyList()
    {
        test::TempProgramDir dir;
        Run r;
        r.main()->filesDblClick();
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(12) + "\r\n" + Messages::GM(47));
    }
};

XET_GUI_TEST_MAIN(TstSessionManager)
#include "tst_sessionmanager.moc"
