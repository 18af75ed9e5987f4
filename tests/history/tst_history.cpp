// The backup history and test view windows with the real WebEngine and dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "history/frmbrowsers.h"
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

class TstHistory : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;

    struct Run
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        Application app{&prompter, &shell};
        Run(const test::DevServer &srv)
        {
            app.start();
            const SessionRecord s = test::devSession(srv);
            m()->sessions().addSession(s);
            m()->options().OBS(Opt::LastAutoLoad, "0");
            m()->ChangeFTPConnect("Dev");
        }
        TfrmMain *m() { return app.main(); }
        QsciScintilla *ed() { return m()->findChild<QsciScintilla *>("synedit"); }
        void saveWith(const QString &line)
        {
            ed()->append(line);
            m()->action("mi_save")->trigger();
        }
    };

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QFile f(m_server.root() + "/lap.html");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<p>eredeti</p>\r\n");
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
        QCOMPARE(w->states().size(), 2);
        QVERIFY(w->states()[0].path.endsWith("backup/dev/lap_1.html"));
        QVERIFY(w->states()[1].path.endsWith("backup/dev/lap.html"));
        QCOMPARE(w->stateList()->currentIndex(), 0);
        QVERIFY(w->windowTitle().startsWith(
            QStringLiteral("A weblap különböző mentett állapotainak megtekintése/visszaállítása (")));
        QTRY_COMPARE(w->backupBrowser().locationAddress(),
                     QUrl::fromLocalFile(w->states()[0].path).toString());

        const QString before = r.ed()->text();
        w->stateList()->setCurrentIndex(1); // the oldest
        w->mi_restoreExecute();
        QVERIFY(!w->isVisible());
        QCOMPARE(r.ed()->text(), QStringLiteral("<p>eredeti</p>\r\n"));
        r.ed()->undo();
        QCOMPARE(r.ed()->text(), before);
        QVERIFY(r.prompter.records().isEmpty());
    }

    void noBackupSaysSo()
    {
        Run r(m_server);
        r.m()->AddFileToList("lap.html|2");
        r.m()->filesDblClick();
        r.m()->action("mi_history")->trigger();
        QVERIFY(!r.m()->browsers()->isVisible());
        QCOMPARE(r.prompter.records().size(), 1);
        QVERIFY(r.prompter.records()[0].text.startsWith(Messages::GM(143, {"\r\n"})));
        QVERIFY(r.prompter.records()[0].text.endsWith("backup/dev/lap.html"));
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
        QVERIFY(!w->historyShown());
        QVERIFY(loaded.wait(30000));
        QCOMPARE(w->testBrowser().locationAddress(), m_server.httpBase() + "lap.html");
        QCOMPARE(w->addressLine()->itemText(0), m_server.httpBase() + "lap.html");
        QTRY_VERIFY(w->testBrowser().pageText().contains("eredeti")
                    || w->testBrowser().pageText().contains("egy"));
        w->close();
    }
};

XET_GUI_TEST_MAIN(TstHistory)
#include "tst_history.moc"
