// The backup history and test view windows with the real WebEngine and dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "editing/pageeditor.h"
#include "history/frmbrowsers.h"
#include "sessions/connection.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"
#include "support/devserver.h"
#include "support/devsession.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <Qsci/qsciscintilla.h>

using namespace xet;

// One dev server serves the whole run, while each test builds its own Run with a fresh program
// folder. Files on the server therefore outlive a test, but backups do not.
class TstHistory : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;

    // A started program connected to the dev server, with recorded prompts in place of message
    // boxes. The members are destroyed in reverse order, so the application goes before the
    // prompter, the shell and the folder it uses.
    struct Run
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        Application app{&prompter, &shell};
        Run(const test::DevServer &srv)
        {
            // The main window's sessions and options are used right after this, and the session
            // has to be added before it can be connected to by its name.
            app.start();
            const SessionRecord s = test::devSession(srv);
            m()->sessions().addSession(s);
            m()->options().OBS(Opt::LastAutoLoad, "0");
            m()->ChangeFTPConnect("Dev");
        }
        TfrmMain *m() { return app.main(); }
        QsciScintilla *ed() { return &m()->codeViewEditor(); }
        // Changes the document in the code editor and saves it through the menu action. A save
        // leaves a backup of what was there before it, so the first save keeps the original and
        // the second keeps the text with the first line added.
        void saveWith(const QString &line)
        {
            ed()->append(line);
            m()->action("mi_save")->trigger();
        }
    };

private slots:
    // lap.html is written once for the whole run and tests save into it, so a later test finds the
    // lines added by earlier ones. The first test below expects the original text and has to stay
    // ahead of the others that save.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QFile f(m_server.root() + "/lap.html");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<p>eredeti</p>\r\n");
    }
    // masik.html is written again before each test, because its exact bytes are compared after a
    // save.
    void init()
    {
        QFile f(m_server.root() + "/masik.html");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<p>masik</p>\r\n");
    }

    void statesAreListedNewestFirstAndRestoredAsOneUndoStep()
    {
        Run r(m_server);
        r.m()->AddFileToList("lap.html|2");
        r.m()->filesDblClick();
        r.saveWith("<p>egy</p>");
        r.saveWith("<p>kettő</p>");
        TfrmBrowsers *w = r.m()->browsers();
        r.m()->action("mi_history")->trigger();
        QVERIFY(w->isVisible());
        QVERIFY(w->historyShown());
        // Two saves, two states: lap.html holds the text before the first save, lap_1.html the
        // text before the second. The higher number is the newer one and stands first.
        QCOMPARE(w->states().size(), 2);
        QVERIFY(w->states()[0].path.endsWith("backup/dev/lap_1.html"));
        QVERIFY(w->states()[1].path.endsWith("backup/dev/lap.html"));
        QCOMPARE(w->stateList()->currentIndex(), 0);
        QVERIFY(w->windowTitle().startsWith(
            QStringLiteral("A weblap különböző mentett állapotainak megtekintése/visszaállítása (")));
        // The window opens before its browser has finished loading, so the address is polled.
        QTRY_COMPARE(w->backupBrowser().locationAddress(),
                     QUrl::fromLocalFile(w->states()[0].path).toString());

        const QString before = r.ed()->text();
        w->stateList()->setCurrentIndex(1); // the oldest
        w->mi_restoreExecute();
        QVERIFY(!w->isVisible());
        QCOMPARE(r.ed()->text(), QStringLiteral("<p>eredeti</p>\r\n"));
        // A single undo has to bring back the whole text. If the restore cleared and inserted in
        // two steps, the editor would be empty here.
        r.ed()->undo();
        QCOMPARE(r.ed()->text(), before);
        QVERIFY(r.prompter.records().isEmpty());
    }

    void noBackupSaysSo()
    {
        // The program folder is new and nothing has been saved, so there is no backup/dev folder
        // at all. The window stays closed and the message ends with the path that was looked for.
        Run r(m_server);
        r.m()->AddFileToList("lap.html|2");
        r.m()->filesDblClick();
        r.m()->action("mi_history")->trigger();
        QVERIFY(!r.m()->browsers()->isVisible());
        QCOMPARE(r.prompter.records().size(), 1);
        QVERIFY(r.prompter.records()[0].text.startsWith(Messages::GM(143, {"\r\n"})));
        QVERIFY(r.prompter.records()[0].text.endsWith("backup/dev/lap.html"));
    }

    // The states of lap.html never reach masik.html: the window goes when
    // another document is opened, and a restore for another one is refused.
    void restoreGoesOnlyToItsOwnDocument()
    {
        Run r(m_server);
        r.m()->AddFileToList("lap.html|2");
        r.m()->filesDblClick();
        r.saveWith("<p>egy</p>");
        TfrmBrowsers *w = r.m()->browsers();
        r.m()->action("mi_history")->trigger();
        QVERIFY(w->isVisible());
        r.m()->AddFileToList("masik.html|2");
        r.m()->filesDblClick();
        QCOMPARE(r.m()->currentDocument(), QStringLiteral("masik.html"));
        QVERIFY(!w->isVisible());

        // the window left open by a way that does not close it
        r.m()->AddFileToList("lap.html|2");
        r.m()->filesDblClick();
        r.m()->action("mi_history")->trigger();
        QVERIFY(w->isVisible());
        // Opening through the page editor skips the file list, and the history window stays open
        // with the states of lap.html while masik.html is the current document.
        r.m()->pageEditor().OpenPage("masik.html", "2");
        QCOMPARE(r.m()->currentDocument(), QStringLiteral("masik.html"));
        const QString before = r.ed()->text();
        w->mi_restoreExecute();
        QCOMPARE(r.ed()->text(), before);
        // One record in all: neither opening the documents nor the window closing earlier has
        // asked anything.
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(
            r.prompter.records()[0].text,
            Messages::GM(MsgNo::HistoryOtherDoc, {QStringLiteral("lap.html"), QStringLiteral("masik.html")}));
        // Saving after the refusal shows that nothing of the other document's state waits in the
        // editor: the file on the server keeps its bytes.
        r.m()->action("mi_save")->trigger();
        QFile f(m_server.root() + "/masik.html");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("<p>masik</p>\r\n"));
    }

    // The session is left while the window is open, so its states would belong to a session that
    // is no longer connected.
    void leavingTheSessionClosesTheHistory()
    {
        Run r(m_server);
        r.m()->AddFileToList("lap.html|2");
        r.m()->filesDblClick();
        r.saveWith("<p>egy</p>");
        r.m()->action("mi_history")->trigger();
        QVERIFY(r.m()->browsers()->isVisible());
        r.m()->connection().disconnect(DisconnectSender::Menu);
        QVERIFY(!r.m()->browsers()->isVisible());
    }

    void withoutADocumentThereIsNoHistory()
    {
        Run r(m_server);
        // a backup folder from earlier work is there
        QDir().mkpath(r.dir.file("backup/dev"));
        // With a state on disk, the answer can only come from the lack of an open document. The
        // message is therefore number 12 and not the 143 of a document without backups.
        QFile f(r.dir.file("backup/dev/lap.html"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<p>regi</p>\r\n");
        f.close();
        r.m()->action("mi_history")->trigger();
        QVERIFY(!r.m()->browsers()->isVisible());
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(12));
    }

    // A state is a whole page: its head goes to the head, not into the body.
    void visualRestoreMakesTheWholeStateThePage()
    {
        // Page and state differ in title, style colour, body text and the lang attribute, so each
        // part found after the restore tells which of the two it came from.
        Run r(m_server);
        QFile page(m_server.root() + "/stilus.html");
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        page.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Uj</title><style>p { color: "
                   "red; }</style></head>"
                   "<body><p>uj</p></body></html>\n");
        // Closing writes the buffered bytes out before the server reads them, and lets the same
        // object be opened again for reading after the save.
        page.close();
        QDir().mkpath(r.dir.file("backup/dev"));
        QFile state(r.dir.file("backup/dev/stilus.html"));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write("<!DOCTYPE html>\n<html lang=\"hu\"><head><meta charset=\"utf-8\"><title>Régi</title>"
                    "<style>p { color: blue; }</style></head><body><p>régi</p></body></html>\n");
        state.close();

        // The spy is connected before the page is opened, so a load that ends early is not missed.
        // The "|1" after the name opens the visual editor, where the other tests use "|2" for the
        // code editor.
        QSignalSpy loaded(&r.m()->wb(), &HtmlView::downloadComplete);
        r.m()->AddFileToList("stilus.html|1");
        r.m()->filesDblClick();
        QVERIFY(loaded.wait(30000));
        r.m()->action("mi_history")->trigger();
        TfrmBrowsers *w = r.m()->browsers();
        QVERIFY(w->isVisible());
        w->mi_restoreExecute();
        QVERIFY(!w->isVisible());
        QVERIFY(r.prompter.records().isEmpty());

        WebEngineHtmlView &wb = r.m()->wb();
        const QString body = wb.bodyInnerHtml().trimmed();
        // Only the paragraph may be here; a title or style in the body would mean that the whole
        // file was put into it as body content.
        QCOMPARE(body, QStringLiteral("<p>régi</p>"));
        const QString source = wb.pageSource();
        QVERIFY2(source.contains("<title>Régi</title><style>p { color: blue; }</style></head>"),
                 qPrintable(source));
        QVERIFY(source.startsWith("<!DOCTYPE html>"));
        QVERIFY(source.contains("<html lang=\"hu\">"));
        // The content comes from a local file, but the address has to stay that of the page on the
        // server.
        QCOMPARE(wb.locationAddress(), m_server.httpBase() + "stilus.html");
        // a change that a save check does not drop
        QVERIFY(r.m()->pageEditor().visualModified());
        r.m()->action("mi_save")->trigger();
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray saved = page.readAll();
        QVERIFY2(saved.contains("<title>Régi</title>"), saved.constData());
        QVERIFY(!saved.contains("<body><title>"));
    }

    void testViewShowsTheCodeDocument()
    {
        Run r(m_server);
        r.m()->AddFileToList("lap.html|2");
        r.m()->filesDblClick();
        TfrmBrowsers *w = r.m()->browsers();
        QSignalSpy loaded(&w->testBrowser(), &HtmlView::documentComplete);
        r.m()->action("mi_test")->trigger();
        QVERIFY(w->isVisible());
        // The test view and the history share one window; this tells which of the two it shows.
        QVERIFY(!w->historyShown());
        QVERIFY(loaded.wait(30000));
        QCOMPARE(w->testBrowser().locationAddress(), m_server.httpBase() + "lap.html");
        QCOMPARE(w->addressLine()->itemText(0), m_server.httpBase() + "lap.html");
        // The file's content depends on which tests ran before, so either the original word or an
        // added one will do.
        QTRY_VERIFY(w->testBrowser().pageText().contains("eredeti")
                    || w->testBrowser().pageText().contains("egy"));
        w->close();
    }
};

XET_GUI_TEST_MAIN(TstHistory)
#include "tst_history.moc"
