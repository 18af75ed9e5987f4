// What the user typed survives a save: keys typed while the upload runs, the
// source pane around a save, commands that need the server during a
// transfer, closing in the middle of one, and the offline copy of a page.
// The real window, WebEngine and the dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "app/statuspanel.h"
#include "core/messages.h"
#include "core/servertrust.h"
#include "editing/pageeditor.h"
#include "editing/recoveryfile.h"
#include "platform/browser/htmlfindbar.h"
#include "platform/browser/webenginehtmlview.h"
#include "platform/ftp/ftpclient.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/devsession.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

using namespace xet;

namespace {

const QByteArray kPage
    = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>Lap</title></head>\r\n"
      "<body><p>Árvíztűrő tükörfúrógép</p></body></html>\r\n";
const QByteArray kOther
    = "<html><head><meta charset=\"utf-8\"></head><body><p>Másik lap</p></body></html>\r\n";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Run
{
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    std::unique_ptr<Application> app;

    explicit Run(const test::DevServer &srv, const QString &remember = "1")
    {
        SessionRecord s = test::devSession(srv, "Dev");
        s.rememberPassword = remember;
        app = std::make_unique<Application>(&prompter, &shell);
        app->start();
        m()->sessions().addSession(s);
        m()->options().OBS(Opt::LastAutoLoad, "0");
        m()->options().OBS(Opt::BackUpMode, "0");
        m()->options().OBS(Opt::AdvancedMode, "1");
        m()->ChangeFTPConnect("Dev");
    }
    TfrmMain *m() { return app->main(); }
    QsciScintilla *synedit() { return &m()->codeViewEditor(); }
    QsciScintilla *pane() { return &m()->sourcePaneEditor(); }
    void select(const QString &entry)
    {
        m()->AddFileToList(entry);
        m()->files().select(m()->files().find(entry.section('|', 0, 0)));
    }
    void openCode(const QString &address)
    {
        select(address + "|2");
        m()->filesDblClick();
        QCOMPARE(m()->currentDocument(), address);
    }
    void openVisual(const QString &address)
    {
        QSignalSpy loaded(&m()->wb(), &HtmlView::downloadComplete);
        select(address + "|1");
        m()->filesDblClick();
        QVERIFY(loaded.wait(30000));
    }
    // The visual page gets an edit the save check sees.
    void editPage(const char *command)
    {
        QVERIFY(m()->wb().execCommand("selectAll"));
        m()->action(command)->trigger();
        QTRY_VERIFY(m()->pageEditor().visualModified());
    }
    // `step` runs once, inside the first transfer that begins from now on.
    void duringNextTransfer(std::function<void()> step)
    {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(&m()->ftp(), &FtpClient::workBegin, m(), [once, step](qint64) {
            QObject::disconnect(*once);
            step();
        });
    }
};

} // namespace

class TstSaveState : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }
    void init()
    {
        QDir(m_server.root() + "/index.html").removeRecursively(); // left by a failed case
        writeFile(m_server.root() + "/index.html", kPage);
        writeFile(m_server.root() + "/masik.html", kOther);
        QFile::remove(m_server.root() + "/xet_test.tmp");
    }

    // Keys typed while the upload runs are not on the server: the document
    // stays modified and the save check still asks.
    void typingDuringTheUploadKeepsTheDocumentModified_data()
    {
        QTest::addColumn<bool>("visual");
        QTest::newRow("code view") << false;
        QTest::newRow("visual view") << true;
    }
    void typingDuringTheUploadKeepsTheDocumentModified()
    {
        QFETCH(bool, visual);
        Run r(m_server);
        if (visual) {
            r.openVisual("index.html");
            r.editPage("mi_edit2"); // italic: saved
            r.duringNextTransfer([&] {
                QVERIFY(r.m()->wb().execCommand("selectAll"));
                r.m()->action("mi_edit1")->trigger(); // bold: typed during the upload
            });
        } else {
            r.openCode("index.html");
            r.synedit()->append("<!-- mentve -->");
            r.duringNextTransfer([&] { QTest::keyClicks(r.synedit(), "gepelt"); });
        }
        r.m()->action("mi_save")->trigger();
        const QByteArray onServer = readFile(m_server.root() + "/index.html");
        QVERIFY2(onServer.contains(visual ? "<i>" : "<!-- mentve -->"), onServer.constData());
        QVERIFY(!onServer.contains(visual ? "<b>" : "gepelt"));
        QCOMPARE(r.m()->log().lines().last(), Messages::GM(6, {"index.html"}));
        if (visual)
            QTRY_VERIFY(r.m()->wb().pageSource().contains("<b>"));
        else
            QVERIFY(r.synedit()->text().contains("gepelt"));
        r.prompter.answerConfirm(false);
        QVERIFY(r.m()->pageEditor().CheckNeedSave());
        QCOMPARE(r.prompter.count("confirm"), 1);
        QCOMPARE(r.prompter.records().last().text, Messages::GM(51));
    }

    // A replacement the browser's undo cannot take back (the page not in
    // editing mode, or more steps than the undo keeps) is still a change:
    // leaving the page asks, and the answer saves it.
    void replacementsBeyondTheUndoAreChanges_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("matches");
        QTest::newRow("outside editing mode") << false << 3;
        QTest::newRow("over the undo depth") << true << 1200;
    }

    void replacementsBeyondTheUndoAreChanges()
    {
        QFETCH(bool, editing);
        QFETCH(int, matches);
        QByteArray words;
        for (int i = 0; i < matches; ++i)
            words += "alma ";
        writeFile(m_server.root() + "/index.html",
                  "<html><head><meta charset=\"utf-8\"></head><body><p>" + words + "</p></body></html>\r\n");
        Run r(m_server);
        r.openVisual("index.html");
        if (!editing)
            r.m()->action("mi_editpage")->trigger();
        QCOMPARE(r.m()->wb().designMode(), editing ? QStringLiteral("On") : QStringLiteral("Off"));
        HtmlFindBar *bar = r.m()->wb().findBar();
        bar->edit()->setText("alma");
        bar->replaceEdit()->setText("korte");
        if (matches > HtmlView::UndoDepth)
            r.prompter.answerConfirm(true); // replace although it cannot be undone
        emit bar->replaceRequested(true);
        QTRY_VERIFY(r.m()->wb().pageSource().contains("korte"));
        QVERIFY(r.m()->pageEditor().visualModified());
        r.prompter.answerConfirm(true);
        QVERIFY(r.m()->pageEditor().CheckNeedSave());
        QCOMPARE(r.prompter.records().last().text, Messages::GM(51));
        const QByteArray onServer = readFile(m_server.root() + "/index.html");
        QCOMPARE(onServer.count("korte"), matches);
        QVERIFY(!onServer.contains("alma"));
    }

    // Ctrl+S in the source pane reloads the page only when the pane's text
    // reached the server; a failed save keeps the pane and its alert.
    void failedSaveFromThePaneKeepsThePaneAndTheAlert()
    {
        Run r(m_server);
        r.openVisual("index.html");
        r.m()->action("mi_viewcode")->trigger();
        QVERIFY(r.pane()->isVisible());
        QString text = r.pane()->text();
        text.replace("Árvíztűrő", "Árvíztűrő forrásból");
        r.pane()->setText(text);
        // the target can be neither replaced nor deleted: the save fails
        QFile::remove(m_server.root() + "/index.html");
        writeFile(m_server.root() + "/index.html/benne.txt", "x");
        r.m()->activateWindow();
        QApplication::setActiveWindow(r.m());
        r.pane()->setFocus();
        QTRY_VERIFY(r.pane()->hasFocus());
        QSignalSpy reload(&r.m()->wb(), &HtmlView::downloadBegin);
        r.m()->action("mi_save")->trigger();
        QVERIFY(r.m()->statusArea()->isAlert());
        QCOMPARE(r.m()->statusArea()->captionText(), Messages::GM(30));
        QVERIFY(r.pane()->text().contains("forrásból"));
        QCOMPARE(reload.count(), 0);
    }

    // Ctrl+S elsewhere refreshes the source pane, but asks before it
    // replaces edits the pane holds.
    void saveElsewhereAsksBeforeReplacingThePanesEdits_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps the pane") << false;
        QTest::newRow("yes refreshes it") << true;
    }
    void saveElsewhereAsksBeforeReplacingThePanesEdits()
    {
        QFETCH(bool, yes);
        Run r(m_server);
        r.openVisual("index.html");
        r.m()->action("mi_viewcode")->trigger();
        r.editPage("mi_edit1");
        r.pane()->setText(r.pane()->text() + "<!-- a forrásban -->");
        QVERIFY(r.pane()->isModified());
        r.m()->wb().widget()->setFocus();
        QVERIFY(!r.pane()->hasFocus());
        r.prompter.answerConfirm(yes);
        r.m()->action("mi_save")->trigger();
        QVERIFY(readFile(m_server.root() + "/index.html").contains("<b>"));
        QCOMPARE(r.prompter.count("confirm"), 1);
        QCOMPARE(r.prompter.records().last().text, Messages::GM(156, {"\r\n"}));
        QCOMPARE(r.pane()->text().contains("<!-- a forrásban -->"), !yes);
        if (yes)
            QVERIFY(r.pane()->text().contains("<b>"));
    }

    // A command that needs the server while a transfer runs is refused with
    // a message; the transfer goes on, the connection stays, no alert says
    // the server is away, and a password that is not remembered stays.
    void commandsDuringATransferAreRefused_data()
    {
        QTest::addColumn<bool>("duringUpload");
        QTest::addColumn<QString>("command");
        QTest::newRow("open during an upload") << true << "open";
        QTest::newRow("save during an upload") << true << "save";
        QTest::newRow("open during a download") << false << "open";
        QTest::newRow("save during a download") << false << "save";
    }
    void commandsDuringATransferAreRefused()
    {
        QFETCH(bool, duringUpload);
        QFETCH(QString, command);
        Run r(m_server, "0");
        const QString password = r.m()->FTPPar(SessionCol::Password);
        QVERIFY(!password.isEmpty());
        r.m()->AddFileToList("masik.html|2");
        auto interfere = [&] {
            if (command == "open") {
                r.m()->files().select(r.m()->files().find("masik.html"));
                r.m()->filesDblClick();
            } else {
                r.m()->action("mi_save")->trigger();
            }
        };
        if (duringUpload) {
            r.openCode("index.html");
            r.synedit()->append("<!-- feltöltés közben -->");
            r.duringNextTransfer(interfere);
            r.m()->action("mi_save")->trigger();
            QVERIFY(readFile(m_server.root() + "/index.html").contains("<!-- feltöltés közben -->"));
            QCOMPARE(r.m()->log().lines().last(), Messages::GM(6, {"index.html"}));
            QVERIFY(!r.synedit()->isModified());
        } else {
            r.duringNextTransfer(interfere);
            r.openCode("index.html");
            QCOMPARE(r.synedit()->text().toUtf8().replace("\r\n", "\n"),
                     QByteArray(kPage).replace("\r\n", "\n"));
        }
        QCOMPARE(r.m()->currentDocument(), "index.html");
        QVERIFY(r.prompter.hasText(Messages::GM(155, {"\r\n"})));
        QVERIFY(!r.prompter.hasText(Messages::GM(141)));
        QVERIFY(!r.m()->statusArea()->isAlert());
        QVERIFY(r.m()->ftp().isConnected());
        QCOMPARE(r.m()->FTPPar(SessionCol::Password), password);
        QCOMPARE(r.prompter.count("confirm"), 0);
        QCOMPARE(r.prompter.count("input"), 0);
    }

    // Yes to "abort and close" during an upload: no save check, no second
    // upload, no offline offer; the window goes once the transfer has
    // unwound, and the unsaved text waits in the recovery file.
    void abortAndCloseEndsAfterTheTransferUnwound()
    {
        Run r(m_server);
        r.openCode("index.html");
        r.synedit()->append("<!-- megszakítva -->");
        r.prompter.answerConfirm(true);
        bool refusedAtOnce = false;
        r.duringNextTransfer([&] { refusedAtOnce = !r.m()->close(); });
        r.m()->action("mi_save")->trigger();
        QVERIFY(refusedAtOnce); // not inside the transfer's own wait
        QTRY_VERIFY(!r.m()->isVisible());
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(7, {"\r\n"}));
        QVERIFY(r.dir.exists("config.ini"));
        QVERIFY(!r.m()->ftp().isConnected());
        QVERIFY(readFile(m_server.root() + "/index.html") == kPage); // the aborted upload changed nothing
        const std::optional<RecoveredEdit> kept = RecoveryFile(r.dir.path()).read();
        QVERIFY(kept);
        QCOMPARE(kept->document, "index.html");
        QVERIFY(kept->text.contains("<!-- megszakítva -->"));
    }

    // Closed while the save waits for a slow server (no transfer yet): the
    // save check asks once, No drops the edit, and the closed connection is
    // no "server unreachable" offer.
    void closingWhileTheSaveWaitsAsksOnlyTheSaveCheck()
    {
        test::DevServer::Options o;
        o.faults = QStringList{"slow-replies"};
        test::DevServer slow(o);
        QString error;
        QVERIFY2(slow.start(&error), qPrintable(error));
        writeFile(slow.root() + "/index.html", kPage);
        Run r(slow);
        r.openCode("index.html");
        r.synedit()->append("<!-- eldobva -->");
        r.prompter.answerConfirm(false);
        QTimer::singleShot(0, r.m(), [&] { r.m()->close(); }); // arrives inside the save's first wait
        r.m()->action("mi_save")->trigger();
        QTRY_VERIFY(!r.m()->isVisible());
        QCOMPARE(r.prompter.texts(), QStringList{Messages::GM(51)});
        QCOMPARE(readFile(slow.root() + "/index.html"), kPage);
        QVERIFY(!QFile::exists(RecoveryFile(r.dir.path()).path()));
        QVERIFY(!r.m()->ftp().isConnected());
    }

    // Closed with unsaved text and Yes to the save check: a save that fails
    // keeps the window, the text and its recovery copy.
    void closeWhoseSaveFailsKeepsTheWindow()
    {
        test::DevServer::Options o;
        o.faults = QStringList{"drop-mid-upload"};
        test::DevServer own(o);
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/index.html", kPage);
        Run r(own);
        r.openCode("index.html");
        r.synedit()->append("<!-- bezáráskor -->");
        const RecoveryFile copy(r.dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(copy.exists(), 60000);
        r.prompter.answerConfirm(true);
        QVERIFY(!r.m()->close());
        QCOMPARE(r.prompter.count("confirm"), 1);
        QVERIFY(r.m()->isVisible());
        QVERIFY(r.synedit()->text().contains("<!-- bezáráskor -->"));
        QVERIFY(r.synedit()->isModified());
        QCOMPARE(readFile(own.root() + "/index.html"), kPage);
        QVERIFY(copy.exists());
        QVERIFY(copy.read()->text.contains("<!-- bezáráskor -->"));
    }

    // The upload goes wrong on the server's side: the save is a failure
    // (the session's time-out of 5 s after the server falls silent), the
    // page on the server is the old one, and the edit stays modified and
    // kept in the recovery file.
    void anUploadTheServerNeverCompletesKeepsTheEdit_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("connection lost half way") << "drop-mid-upload";
        QTest::newRow("all read, no 226") << "stor-no-reply";
        QTest::newRow("150, then nothing") << "stor-stops-reading";
        QTest::newRow("226 before all was read") << "stor-early-226";
        QTest::newRow("226 over half a file") << "stor-short-226";
    }
    void anUploadTheServerNeverCompletesKeepsTheEdit()
    {
        QFETCH(QString, fault);
        test::DevServer::Options o;
        o.faults = QStringList{fault};
        test::DevServer own(o);
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/index.html", kPage);
        Run r(own);
        r.openCode("index.html");
        r.synedit()->append("<!-- félúton -->" + QString(200000, u'x'));
        r.m()->action("mi_save")->trigger();
        QVERIFY(r.m()->statusArea()->isAlert());
        QCOMPARE(r.m()->statusArea()->captionText(), Messages::GM(30));
        QVERIFY(!r.m()->log().lines().contains(Messages::GM(6, {"index.html"})));
        QCOMPARE(readFile(own.root() + "/index.html"), kPage);
        QVERIFY(r.synedit()->isModified());
        const QString copy = RecoveryFile(r.dir.path()).path();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), 60000);
        QVERIFY(RecoveryFile(r.dir.path()).read()->text.contains("<!-- félúton -->"));
        QCOMPARE(r.prompter.count("confirm"), 0);
    }

    // The server's certificate changes while the page is open (the user's
    // trusted one edited away here): the save after a dropped connection
    // connects again, warns loudly, and on a no saves nothing.
    void aChangedCertificateStopsTheSaveAfterADrop()
    {
        test::DevServer::Options o;
        o.tls = true;
        test::DevServer own(o);
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/index.html", kPage);
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        Application app(&prompter, &shell);
        app.start();
        SessionRecord s = test::devSession(own, "Dev");
        s.protocol = QStringLiteral("1");
        app.main()->sessions().addSession(s);
        app.main()->options().OBS(Opt::LastAutoLoad, "0");
        app.main()->options().OBS(Opt::BackUpMode, "0");
        app.main()->ChangeFTPConnect("Dev");
        prompter.answerConfirm(true); // the certificate, first seen
        app.main()->AddFileToList("index.html|2");
        app.main()->files().select(app.main()->files().find("index.html"));
        app.main()->filesDblClick();
        auto *synedit = app.main()->findChild<QsciScintilla *>("synedit");
        QVERIFY(synedit->text().contains("<html>"));
        QCOMPARE(prompter.count("confirm"), 1);
        const QString trustFile = ServerTrust::pathIn(app.programDir());
        ServerTrust trust(trustFile);
        QVERIFY(trust.remembered("tls", "127.0.0.1", own.ftpPort()));
        ServerIdentity other{"tls", "127.0.0.1", own.ftpPort(), "AB:CD:EF", {}, {}};
        QVERIFY(trust.remember(other));

        app.main()->ftp().disconnectFromServer(); // an idle drop
        synedit->append("<!-- új tanúsítvány -->");
        prompter.answerConfirm(false); // the new certificate is not accepted
        prompter.answerConfirm(false); // nor the offer of a local editor, without a connection
        app.main()->action("mi_save")->trigger();
        QCOMPARE(readFile(own.root() + "/index.html"), kPage);
        QVERIFY(!app.main()->log().lines().contains(Messages::GM(6, {"index.html"})));
        QVERIFY(synedit->isModified());
        QCOMPARE(prompter.count("warning"), 1);
        QCOMPARE(prompter.records().size(), 4);
        QCOMPARE(prompter.records()[1].kind, QStringLiteral("warning"));
        QVERIFY(prompter.records()[1].text.startsWith(QStringLiteral("FIGYELEM!")));
        QCOMPARE(prompter.records()[2].text, GM(Msg::TrustReplace));
        QCOMPARE(trust.remembered("tls", "127.0.0.1", own.ftpPort()).value_or(QString()),
                 QStringLiteral("AB:CD:EF"));
    }

    // Text typed into the source pane is unsaved text of the page: another
    // opening asks about it (and Yes saves that text), hiding and showing the
    // pane keeps it, and the recovery copy holds it.
    void sourcePaneEditsAreUnsavedText_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("another opening, No") << "open no";
        QTest::newRow("another opening, Yes") << "open yes";
        QTest::newRow("pane hidden and shown") << "toggle";
        QTest::newRow("recovery copy") << "recovery";
        QTest::newRow("saved from the pane") << "save";
    }
    void sourcePaneEditsAreUnsavedText()
    {
        QFETCH(QString, step);
        Run r(m_server);
        r.openVisual("index.html");
        r.m()->action("mi_viewcode")->trigger();
        QVERIFY(r.pane()->isVisible());
        r.pane()->setText(r.pane()->text().replace("Árvíztűrő", "Árvíztűrő forrásból"));
        QVERIFY(r.pane()->isModified());
        if (step.startsWith("open")) {
            r.prompter.answerConfirm(step == "open yes");
            r.select("masik.html|1");
            r.m()->filesDblClick();
            QCOMPARE(r.prompter.count("confirm"), 1);
            QCOMPARE(readFile(m_server.root() + "/index.html").contains("forrásból"), step == "open yes");
        } else if (step == "toggle") {
            r.m()->action("mi_viewcode")->trigger();
            r.m()->action("mi_viewcode")->trigger();
            QVERIFY(r.pane()->isVisible());
            QVERIFY(r.pane()->text().contains("forrásból"));
            QVERIFY(r.pane()->isModified());
        } else if (step == "save") {
            // saved, the page's refresh has nothing to ask about
            r.m()->activateWindow();
            QApplication::setActiveWindow(r.m());
            r.pane()->setFocus();
            QTRY_VERIFY(r.pane()->hasFocus());
            QSignalSpy loaded(&r.m()->wb(), &HtmlView::downloadComplete);
            r.m()->action("mi_save")->trigger();
            QVERIFY(readFile(m_server.root() + "/index.html").contains("forrásból"));
            QVERIFY(loaded.count() > 0 || loaded.wait(30000));
            QCOMPARE(r.prompter.count("confirm"), 0);
            QVERIFY(!r.pane()->isModified());
            QVERIFY(!QFile::exists(RecoveryFile(r.dir.path()).path()));
        } else {
            const RecoveryFile copy(r.dir.path());
            QTRY_VERIFY_WITH_TIMEOUT(copy.exists(), 60000);
            QVERIFY(copy.read()->text.contains("forrásból"));
        }
    }

    // A download cut half way is no document: nothing of it can be saved
    // over the page.
    void pageCutWhileOpeningIsNeverSaved_data()
    {
        QTest::addColumn<bool>("visual");
        QTest::newRow("code view") << false;
        QTest::newRow("visual view") << true;
    }
    void pageCutWhileOpeningIsNeverSaved()
    {
        QFETCH(bool, visual);
        test::DevServer::Options o;
        o.faults = QStringList{"drop-mid-download"};
        test::DevServer own(o);
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        // larger than one transfer buffer, so the cut falls inside the page
        QByteArray big = kPage;
        for (int i = 0; i < 4000; ++i)
            big.insert(big.indexOf("</body>"), "<p>sor " + QByteArray::number(i) + "</p>\r\n");
        writeFile(own.root() + "/index.html", big);
        Run r(own);
        r.select(visual ? "index.html|1" : "index.html|2");
        r.m()->filesDblClick();
        r.synedit()->append("<!-- x -->");
        r.m()->action("mi_save")->trigger();
        QCOMPARE(readFile(own.root() + "/index.html"), big);
    }

    // The server's copy is read before the save for the lost-update check:
    // only a file surely not there counts as absent. One that cannot be read
    // stops the save, and nothing on the server changes.
    void unreadableServerCopyStopsTheSave_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("saved");
        QTest::newRow("deleted meanwhile") << "delete" << true;
        QTest::newRow("larger than the in-memory limit") << "huge" << false;
        QTest::newRow("a folder of that name (550, listed)") << "folder" << false;
    }
    void unreadableServerCopyStopsTheSave()
    {
        QFETCH(QString, change);
        QFETCH(bool, saved);
        Run r(m_server);
        r.openCode("index.html");
        r.synedit()->append("<!-- mentés -->");
        const QString path = m_server.root() + "/index.html";
        QVERIFY(QFile::remove(path));
        QByteArray huge;
        if (change == "huge") {
            huge = QByteArray(FtpClient::MaxInMemory + 1, 'x');
            writeFile(path, huge);
        } else if (change == "folder") {
            QVERIFY(QDir().mkdir(path));
        }
        r.m()->action("mi_save")->trigger();
        QCOMPARE(r.m()->log().lines().contains(Messages::GM(6, {"index.html"})), saved);
        QCOMPARE(r.synedit()->isModified(), !saved);
        const QStringList lines = r.m()->log().lines();
        const bool stopped = std::any_of(lines.begin(), lines.end(),
                                         [](const QString &l) { return l.startsWith(Messages::GM(170)); });
        QCOMPARE(stopped, !saved);
        if (change == "delete")
            QVERIFY(readFile(path).contains("<!-- mentés -->"));
        else if (change == "huge")
            QVERIFY(readFile(path) == huge);
        else
            QVERIFY(QFileInfo(path).isDir());
        QStringList left = QDir(m_server.root()).entryList(QDir::Files);
        left.removeAll("index.html");
        left.removeAll("masik.html");
        QCOMPARE(left, QStringList());
    }

    // The upload lands under the test file name and is renamed onto the
    // page. A server that refuses the rename keeps its page whole and the
    // edit stays unsaved; one that only refuses to rename over a file gets
    // the new page all the same, with nothing left beside it.
    void refusedRenameKeepsThePage_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("saved");
        QTest::newRow("every rename refused") << "rename-refused" << false;
        QTest::newRow("no rename over a file") << "rename-no-overwrite" << true;
    }
    void refusedRenameKeepsThePage()
    {
        QFETCH(QString, fault);
        QFETCH(bool, saved);
        test::DevServer::Options o;
        o.faults = QStringList{fault};
        test::DevServer own(o);
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/index.html", kPage);
        Run r(own);
        r.openCode("index.html");
        r.synedit()->append("<!-- új sor -->");
        r.m()->action("mi_save")->trigger();
        QCOMPARE(r.m()->log().lines().contains(Messages::GM(6, {"index.html"})), saved);
        QCOMPARE(r.synedit()->isModified(), !saved);
        QCOMPARE(r.m()->statusArea()->isAlert(), !saved);
        const QByteArray onServer = readFile(own.root() + "/index.html");
        if (saved)
            QVERIFY(onServer.contains("<!-- új sor -->"));
        else
            QCOMPARE(onServer, kPage);
        QStringList left = QDir(own.root()).entryList(QDir::Files);
        left.removeAll("index.html");
        if (saved)
            QCOMPARE(left, QStringList());
    }

    // A save that fails once the server has taken the upload on leaves no
    // file under the test file name where the connection still stands: it
    // is in the web folder, readable by anyone. The page keeps its old
    // bytes, the edit stays unsaved and the user hears the first failure.
    void aFailedSaveLeavesNoTestFile_data()
    {
        QTest::addColumn<QString>("fault"); // of the dev server
        QTest::addColumn<bool>("abort");    // by the user, once the test file is there
        QTest::addColumn<QString>("error"); // in the failure's report
        QTest::addColumn<bool>("controlStands");
        QTest::newRow("data cut, 426") << "stor-426-half" << false << "transfer aborted" << true;
        QTest::newRow("storage full, 552") << "stor-552-half" << false << "Exceeded storage" << true;
        QTest::newRow("stored size short") << "stor-short-226" << false << "stored" << true;
        QTest::newRow("aborted") << QString() << true << "abort" << true;
        QTest::newRow("rename refused") << "rename-refused" << false << "Rename refused" << true;
        QTest::newRow("control lost") << "drop-mid-upload" << false << QString() << false;
    }
    void aFailedSaveLeavesNoTestFile()
    {
        QFETCH(QString, fault);
        QFETCH(bool, abort);
        QFETCH(QString, error);
        QFETCH(bool, controlStands);
        test::DevServer::Options o;
        if (!fault.isEmpty())
            o.faults = QStringList{fault};
        test::DevServer own(o);
        QString startError;
        QVERIFY2(own.start(&startError), qPrintable(startError));
        writeFile(own.root() + "/index.html", kPage);
        const QString testFile = own.root() + "/xet_test.tmp";
        Run r(own);
        r.openCode("index.html");
        r.synedit()->append("<!-- piszkozat -->" + QString(2 * 1024 * 1024, u'x'));
        bool aborted = false;
        if (abort)
            QObject::connect(&r.m()->ftp(), &FtpClient::work, r.m(), [&](qint64) {
                if (!aborted && QFile::exists(testFile)) {
                    aborted = true;
                    r.m()->ftp().abort();
                }
            });
        r.m()->action("mi_save")->trigger();
        QCOMPARE(aborted, abort);
        QCOMPARE(readFile(own.root() + "/index.html"), kPage);
        QVERIFY(r.synedit()->isModified());
        QVERIFY(r.m()->statusArea()->isAlert());
        QCOMPARE(r.m()->statusArea()->captionText(), Messages::GM(30));
        const QStringList log = r.m()->log().lines();
        QVERIFY(!log.contains(Messages::GM(6, {"index.html"})));
        const qsizetype failed = log.indexOf(Messages::GM(10));
        QVERIFY(failed >= 0 && failed + 1 < log.size());
        const QString report = log.mid(failed + 1).join(u'\n');
        QVERIFY2(report.contains(error, Qt::CaseInsensitive), qPrintable(report));
        QCOMPARE(log.count(Messages::GM(10)), 1);
        if (controlStands) {
            QVERIFY(r.m()->ftp().isConnected());
            QCOMPARE(QDir(own.root()).entryList(QDir::Files), QStringList{"index.html"});
        }
    }

    // The offline copy names the page it shows and is no modified document:
    // later openings ask nothing.
    void offlineCopyNamesItsPageAndIsNotModified_data()
    {
        QTest::addColumn<bool>("visual");
        QTest::newRow("from the visual view") << true;
        QTest::newRow("from the code view") << false;
    }
    void offlineCopyNamesItsPageAndIsNotModified()
    {
        QFETCH(bool, visual);
        test::DevServer own;
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/index.html", kPage);
        Run r(own);
        if (visual)
            r.openVisual("index.html");
        else
            r.openCode("index.html");
        own.stop();
        r.select("masik.html|2");
        r.m()->filesDblClick();
        QCOMPARE(r.m()->currentDocument(), "a");
        QVERIFY(r.synedit()->text().contains("Árvíztűrő"));
        QCOMPARE(r.m()->windowTitle(), "Xetrovan - [ index.html ]");
        QVERIFY(!r.synedit()->isModified());
        // another opening: the offline copy again, no question
        r.select("harmadik.html|1");
        r.m()->filesDblClick();
        QCOMPARE(r.m()->windowTitle(), "Xetrovan - [ index.html ]");
        QCOMPARE(r.prompter.count("confirm"), 0);
        QVERIFY(r.m()->pageEditor().CheckNeedSave());
    }
};

XET_GUI_TEST_MAIN(TstSaveState)
#include "tst_savestate.moc"
