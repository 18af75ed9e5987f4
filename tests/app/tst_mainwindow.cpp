// The main window and the start-up sequence, offscreen.
#include "app/application.h"
#include "app/frmmain.h"
#include "app/mainactions.h"
#include "app/frmstart.h"
#include "app/frmcontact.h"
#include "app/helpwindow.h"
#include "dialog/frminput.h"
#include "core/messages.h"
#include "core/operationlog.h"
#include "dialog/frminput.h"
#include "update/frmdownload.h"
#include <QCheckBox>
#include "settings/optiontable.h"
#include "history/frmbrowsers.h"
#include "upload/frmconflict.h"
#include "app/statusbar.h"
#include "app/statuspanel.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "support/tooltiptext.h"

#include <QAction>
#include <QScopeGuard>
#include <QFile>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <QToolTip>
#include <QScrollBar>
#include "sessions/sessionpage.h"
#include "sessions/sessionstore.h"
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QClipboard>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusTipEvent>

using namespace xet;

namespace {

// Counts events of one type that reach a widget or anything inside it.
class EventCounter : public QObject
{
public:
    // The filter sits on the application object, so it sees events for widgets made later as well.
    // The counter owns neither the root nor the integer it counts into; both must outlive it.
    EventCounter(QWidget *root, QEvent::Type type, int *count) : m_root(root), m_type(type), m_count(count)
    {
        qApp->installEventFilter(this);
    }
    // Counting ends with the counter's scope, so a test can bracket exactly the clicks or paints
    // it wants to measure.
    ~EventCounter() override { qApp->removeEventFilter(this); }

protected:
    // The widget test comes before the cast, because the application filter also sees plain
    // objects and native windows. isAncestorOf stops at window borders, so a dialog owned by the
    // root is not counted as part of it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type && watched->isWidgetType()
            && (watched == m_root || m_root->isAncestorOf(static_cast<QWidget *>(watched))))
            ++*m_count;
        // False lets the event travel on to its receiver; the counter watches and must not swallow
        // the click or paint it counts.
        return false;
    }

private:
    QWidget *m_root;
    QEvent::Type m_type;
    // Points at the test's own variable, which therefore shows the running total at once, even
    // inside another callback.
    int *m_count;
};

} // namespace

// Qt Test runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Each test gets its own temporary program directory, so settings
// saved by one never reach the next. The directory, prompter and shell are declared before the
// window or application that uses them, and so are destroyed after it.
class TstMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void firstRunCreatesEveryWindowInOrderAndGreets()
    {
        // Nothing is written into the directory, and the absence of config.ini is what makes this
        // a first run with a greeting. The tests that want a later run write even a nearly empty
        // config.ini.
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        // the other windows come on their first use
        QCOMPARE(app.creationOrder(), QStringList({"frmMain", "frmStart"}));
        TfrmMain *m = app.main();
        QVERIFY(m->isVisible());
        // The start window's expected place is worked out from this rectangle. The main window's
        // middle is at 200 + 650 / 2 = 525, so the left edge should be at 525 - 143 = 382 and the
        // top at 300 - 224 = 76.
        QCOMPARE(m->geometry(), QRect(200, 300, 650, 450));
        QCOMPARE(m->findChild<QWidget *>("pgBal")->width(), 150);
        QCOMPARE(m->windowTitle(), QStringLiteral("Xetrovan - [ - ]"));
        QVERIFY(app.startWindow()->isVisible());
        QCOMPARE(app.startWindow()->windowTitle(), QStringLiteral("Üdvözöllek a programban!"));
        // above the main window, centred on it
        QCOMPARE(app.startWindow()->pos(), QPoint(200 + 325 - 143, 300 - 224));
        QVERIFY(p.records().isEmpty());
    }

    // Goes through the accessors of the main window and the application one after another, then
    // checks from creationOrder() that each call made its window once, at that moment, and showed
    // none of them.
    void windowsNotShownAtStartAreMadeOnFirstUse()
    {
        test::TempProgramDir dir;
        // A config.ini that exists makes this a later run, so the start window is not made either
        // and the list below begins with frmMain alone.
        dir.write("config.ini", "[Backup]\r\nBackUpMode=0\r\n");
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        TfrmMain *m = app.main();
        QCOMPARE(app.creationOrder(), QStringList({"frmMain"}));
        // These look among the existing children instead of calling the accessors, since an
        // accessor would make the window whose absence is being checked.
        QVERIFY(!m->findChild<TfrmConflict *>());
        QVERIFY(!m->findChild<TfrmInput *>());
        TfrmInput *input = m->input();
        QVERIFY(input && input->showHelp);
        // These two are made on demand too, but they add no entry of their own to creationOrder():
        // in the expected list frmConflict follows straight after frmInput.
        QVERIFY(m->sessionPage() && m->wizards());
        TfrmConflict *conflict = m->conflict();
        QVERIFY(conflict);
        QVERIFY(conflict->showHelp);
        TfrmContact *about = m->contact();
        QCOMPARE(about->findChild<QLabel *>("p1")->text(), "Xetrovan v" + m->versionText());
        QCOMPARE(about->findChild<QLineEdit *>("edt_lng")->text(), app.languageCode());
        TfrmBrowsers *browsers = m->browsers();
        QVERIFY(browsers->showHelp);
        QVERIFY(m->connectWindow());
        QVERIFY(m->downloadWindow());
        QVERIFY(app.startWindow());
        // each once, in the order of first use, owned by the main window, none shown
        QCOMPARE(m->input(), input);
        QCOMPARE(m->conflict(), conflict);
        QCOMPARE(m->browsers(), browsers);
        QCOMPARE(app.creationOrder(),
                 QStringList({"frmMain", "frmInput", "frmConflict", "frmContact", "frmBrowsers",
                              "frmFTPConnect", "frmDownload", "frmStart"}));
        // The first name is skipped because it is frmMain itself, which cannot be its own parent.
        for (const QString &name : app.creationOrder().mid(1)) {
            QWidget *w = app.window(name);
            QVERIFY2(w && w->parent() == m, qPrintable(name));
            QVERIFY2(!w->isVisible(), qPrintable(name));
        }
        QVERIFY(p.records().isEmpty());
    }

    // A window made on its first use shows what one made at start would
    // show: what the program told it since (the session page's disconnect
    // button), and the start's option where only that was ever read.
    void aWindowMadeLaterShowsWhatChangedBefore_data()
    {
        // Each backup setting is paired with both moments of creation. The expected results depend
        // on backUpMode alone, so the two rows of a pair must end up the same.
        QTest::addColumn<int>("backUpMode");
        QTest::addColumn<bool>("madeAtStart");
        QTest::newRow("backup off, made at start") << 0 << true;
        QTest::newRow("backup off, made on first use") << 0 << false;
        QTest::newRow("backup on, made at start") << 1 << true;
        QTest::newRow("backup on, made on first use") << 1 << false;
    }

    void aWindowMadeLaterShowsWhatChangedBefore()
    {
        QFETCH(int, backUpMode);
        QFETCH(bool, madeAtStart);
        test::TempProgramDir dir;
        dir.write("config.ini",
                  QStringLiteral("[Sessions]\r\nN0=Egy\r\nH0=127.0.0.2\r\nU0=xet\r\nR0=21\r\nT0=5\r\n"
                                 "N1=Kettő\r\nH1=127.0.0.3\r\nU1=xet\r\nR1=21\r\nT1=5\r\n"
                                 "[Program]\r\nActualSession=Egy\r\n[Backup]\r\nBackUpMode=%1\r\n")
                      .arg(backUpMode)
                      .toUtf8());
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        TfrmMain *m = app.main();
        // In these rows the windows exist before the changes below and have to follow them; in the
        // others they are first made by the checks at the end and have to catch up.
        if (madeAtStart) {
            QVERIFY(m->conflict());
            QVERIFY(m->sessionPage());
        }
        // The option is flipped after the start, for example from 0 to 1. The box must still show
        // the start's value, here unchecked, so a window that read the current option on creation
        // would fail.
        m->options().OBI(Opt::BackUpMode, 1 - backUpMode);
        QVERIFY(m->ChangeFTPConnect(QStringLiteral("Kettő")));

        // the backup box starts from the option as it was at the start, then
        // is left to the user
        QCOMPARE(m->conflict()->findChild<QCheckBox *>("chk_con1")->isChecked(), backUpMode != 0);
        QPushButton *disconnect = m->sessionPage()->disconnectButton();
        QCOMPARE(disconnect->text(), Messages::GM(43, {QStringLiteral(" (127.0.0.3)")}));
        QVERIFY(disconnect->isEnabled());
        QVERIFY(p.records().isEmpty());
    }

    void laterRunShowsNoStartWindow()
    {
        test::TempProgramDir dir;
        // An empty section is enough: the file's presence marks a later run, not its contents.
        dir.write("config.ini", "[Program]\r\n");
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        // On a later run the start window does not exist yet, so this call makes it. Asking for it
        // must not show it.
        QVERIFY(!app.startWindow()->isVisible());
    }

    void updateCheckAtStartWaitsForTheFirstPaint_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("checks");
        // No Update section is written here, so the row tests the default; the other row has to
        // switch the check off explicitly.
        QTest::newRow("on by default") << QByteArray("[Program]\r\n") << true;
        QTest::newRow("switched off") << QByteArray("[Update]\r\nCheckAtStart=0\r\n") << false;
    }

    void updateCheckAtStartWaitsForTheFirstPaint()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, checks);
        // nothing may leave this machine: the program's site is a closed loopback port
        qputenv("XETROVAN_SITE", "http://127.0.0.1:9/");
        test::TempProgramDir dir;
        dir.write("config.ini", config);
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        // With false the main window is left hidden, which gives the test time to attach its paint
        // counter and log listener before calling show() itself.
        app.start(false);
        TfrmMain *m = app.main();
        int paints = 0;
        EventCounter counter(m, QEvent::Paint, &paints);
        // Minus one means no request has been logged. Zero would mean a request made before the
        // first paint, so the two cases must stay apart; the check further down asks for more than
        // zero.
        int paintsBeforeCheck = -1;
        // The request is recognised by the site's address in the log. Only the first such line is
        // noted, because a later line about the failed connection would come after more paints and
        // hide a request made too early.
        connect(&m->log(), &OperationLog::appended, m, [&](const QString &line) {
            if (line.contains("127.0.0.1:9") && paintsBeforeCheck < 0)
                paintsBeforeCheck = paints;
        });
        m->show();
        // the check's request is made once the window is on the screen, never before
        QCOMPARE(paintsBeforeCheck, -1);
        // The paint arrives through the event loop, which show() alone need not have run. The
        // macro keeps processing events until the count rises or its time runs out.
        QTRY_VERIFY(paints > 0);
        if (checks) {
            QTRY_VERIFY(paintsBeforeCheck > 0);
        } else {
            // the events that follow the first paint have run: no check among them
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCOMPARE(paintsBeforeCheck, -1);
        }
    }

    void splashGoesWhenTheMainWindowShows()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        // The main window stays hidden, so the splash is still up and can be found. A full start
        // would show the main window and there might be nothing left to look at.
        app.start(false);
        QWidget *splash = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmSplash" && w->isVisible())
                splash = w;
        QVERIFY(splash);
        // The guarded pointer turns null when the widget is destroyed, so the test asks for the
        // splash to be deleted and not merely hidden. The wait below leaves room for a deletion
        // that happens in the event loop.
        QPointer<QWidget> guard(splash);
        app.main()->show();
        QTRY_VERIFY(guard.isNull());
    }

    void startButtonsShowTheirMessage()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        TfrmStart *s = app.startWindow();
        // The expected text runs across a line break, so the breaks inside the message must arrive
        // as real newlines.
        QVERIFY(s->text().startsWith(QStringLiteral("Élő Internet kapcsolat megléte ajánlott!\n\nAz egyes")));
        auto *b2 = s->findChild<QPushButton *>("btn_start2");
        QEvent enter(QEvent::Enter);
        // The enter event is sent straight to the button, so the text must change on hovering
        // alone, with no click and no dependence on where the real pointer is.
        QApplication::sendEvent(b2, &enter);
        QVERIFY(s->text().startsWith(QStringLiteral("A program dokumentációjának megismerése után")));
        QVERIFY(s->text().contains(QStringLiteral("(vagyis beállítani aktívként).\nEzt követően")));
    }

    // Each row names an action, its caption and its shortcut. An empty shortcut, as for
    // mi_options, is an expectation as well: the action must have none.
    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("open") << "mi_historynew"
                              << "Megnyitás"
                              << "Ctrl+O";
        QTest::newRow("files") << "mi_fileedit"
                               << "Fájl kezelése"
                               << "Shift+Ctrl+O";
        QTest::newRow("ftp") << "mi_ftp"
                             << "Ftp kezelő"
                             << "Ctrl+N";
        QTest::newRow("edit mode") << "mi_editpage"
                                   << "Szerkesztő mód ki/be"
                                   << "Ctrl+E";
        QTest::newRow("source") << "mi_viewcode"
                                << "Forrás ki/be"
                                << "Ctrl+U";
        QTest::newRow("redo") << "mi_edit9"
                              << "Mégis"
                              << "Shift+Ctrl+Z";
        QTest::newRow("find") << "mi_edit10"
                              << "Keresés"
                              << "Ctrl+F";
        QTest::newRow("modify") << "mi_modify"
                                << "Módosítás"
                                << "Ctrl+Return";
        QTest::newRow("save") << "mi_save"
                              << "Mentés (Feltöltés)"
                              << "Ctrl+S";
        QTest::newRow("picture") << "mi_insert1"
                                 << "Kép"
                                 << "F5";
        QTest::newRow("previous") << "mi_searchprev"
                                  << "Előző"
                                  << "Ctrl+F3";
        QTest::newRow("test view") << "mi_test"
                                   << "Tesztnézet"
                                   << "F9";
        QTest::newRow("history") << "mi_history"
                                 << "Előző állapotok"
                                 << "Ctrl+H";
        QTest::newRow("options") << "mi_options"
                                 << "Beállítások"
                                 << "";
        QTest::newRow("help") << "mi_help"
                              << "Súgó"
                              << "F1";
    }
    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        // The main window is built without Application, so the actions have to be complete after
        // its constructor, before any start-up step or show().
        TfrmMain m(dir.path(), p, sh);
        QAction *a = m.action(name);
        QVERIFY(a);
        QCOMPARE(a->objectName(), name);
        QCOMPARE(a->text(), caption);
        // Key sequences are compared instead of strings, so the order in which the modifiers are
        // written does not matter: Shift+Ctrl+O equals Ctrl+Shift+O.
        QCOMPARE(a->shortcut(), QKeySequence(shortcut));
    }

    void openIsDisabledAndSourceToggleHiddenAtStart()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        QVERIFY(!m.action("mi_historynew")->isEnabled());
        QVERIFY(!m.action("mi_viewcode")->isVisible());
        QCOMPARE(m.action("mi_options")->statusTip(), QStringLiteral("Programbeállítások megnyitása"));
        QCOMPARE(m.action("mi_options")->toolTip(), QStringLiteral("Beállítások"));
    }

    // The second argument of ShowStatus2 picks the mode. An empty string shows the text with the
    // gauge, a single space shows it without, and any longer detail used here turns the area into
    // an alert whose click shows that detail. The steps run on one window, so each also proves
    // that the previous mode was cleared.
    void statusAreaModes()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        // A child of a hidden window never counts as visible, so the window must be shown or the
        // checks on the area would mean nothing.
        m.show();
        StatusPanel *area = m.statusArea();
        QVERIFY(!area->isVisible());

        m.ShowStatus2("Feltöltés...", "");
        QVERIFY(area->isVisible());
        // The text is shown with a space added at its end, and the comparison includes it.
        QCOMPARE(area->infoText(), QStringLiteral("Feltöltés... "));
        QVERIFY(area->gauge()->isVisible());

        m.ShowStatus2("Kész", " ");
        QVERIFY(!area->gauge()->isVisible());
        QVERIFY(!area->isAlert());
        QTest::mouseClick(area, Qt::LeftButton);
        QVERIFY(area->isVisible()); // no click action
        QVERIFY(p.records().isEmpty());

        m.ShowStatus2("A művelet nem sikerült!", "Ok: 550 nincs ilyen fájl");
        QVERIFY(area->isAlert());
        QCOMPARE(area->cursor().shape(), Qt::PointingHandCursor);
        // One click does both things: it hides the area and hands the detail, not the short text,
        // to the prompter as an information message.
        QTest::mouseClick(area, Qt::LeftButton);
        QVERIFY(!area->isVisible());
        QCOMPARE(p.records().size(), 1);
        QCOMPARE(p.records()[0].kind, QStringLiteral("info"));
        QCOMPARE(p.records()[0].text, QStringLiteral("Ok: 550 nincs ilyen fájl"));

        // a later progress text loses the alert look and the click
        m.ShowStatus2("Kapcsolódás", "");
        QVERIFY(!area->isAlert());
        QCOMPARE(area->cursor().shape(), Qt::ArrowCursor);
        // With both arguments empty there is nothing to show, and the area disappears.
        m.ShowStatus2("", "");
        QVERIFY(!area->isVisible());
    }

    void hintsGoToTheStatusBar()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        // A hint may hold a short and a long part with a bar between them; the status bar takes
        // the long part. For this hint, panel 1 shows only what follows the bar.
        m.OnHint("Beállítások|Programbeállítások megnyitása");
        QCOMPARE(m.statusBarPanels()->panelText(1), QStringLiteral("Programbeállítások megnyitása"));
        m.statusBarPanels()->setSingleTextMode(true);
        // Without a bar the whole hint is used. In single text mode it goes to the single label,
        // and panel 1 keeps its earlier text for when the panels come back.
        m.OnHint("Egyrészes");
        QCOMPARE(m.statusBarPanels()->singleText(), QStringLiteral("Egyrészes"));
        QCOMPARE(m.statusBarPanels()->panelText(1), QStringLiteral("Programbeállítások megnyitása"));
        // a control's status tip reaches the same display
        // an element's HTML or a server's text is shown as text, never rendered
        for (const char *name : {"Status_panel0", "Status_panel1", "Status_single", "ploadcaption",
                                 "ploadinfo", "pftpsession", "pinfo"})
            QCOMPARE(m.findChild<QLabel *>(name)->textFormat(), Qt::PlainText);
        // Single text mode is still on, so the tip sent to the window must replace the single text
        // and not the panel's.
        QStatusTipEvent tip("Hosszú rész");
        QApplication::sendEvent(&m, &tip);
        QCOMPARE(m.statusBarPanels()->singleText(), QStringLiteral("Hosszú rész"));
    }

    void logPanelAppearsWithItsFirstLine()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        m.show();
        auto *mftp = m.findChild<QPlainTextEdit *>("mftp");
        QVERIFY(!mftp->isVisible());
        QCOMPARE(mftp->statusTip(), QStringLiteral("Program műveleti naplója"));
        m.Lg("index.html feltöltése sikeres.");
        QVERIFY(mftp->isVisible());
        QCOMPARE(mftp->toPlainText(), QStringLiteral("index.html feltöltése sikeres."));
        // the user's own edits count as changes of the log
        mftp->appendPlainText("kézzel írt sor");
        // Text flows both ways: Lg() fills the widget, and a line added in the widget must reach
        // the log's own list and panel 1 of the status bar.
        QCOMPARE(m.log().lines().last(), QStringLiteral("kézzel írt sor"));
        QCOMPARE(m.statusBarPanels()->panelText(1), QStringLiteral("kézzel írt sor"));
    }

    // A server's reply in the log and a listed file's name reach tool tips,
    // which Qt would render as markup: they read as the text itself.
    void serverTextInToolTipsIsText_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        // The samples mix tags with a ready-made entity. Rendered as markup, the tags would vanish
        // and &amp; would read as a bare &, so either loss shows up in the comparison.
        QTest::newRow("log line") << "mftp"
                                  << "550 <b>nincs</b> <img src=\"x\"> &amp;";
        QTest::newRow("file name") << "files"
                                   << "<b>lap</b>&amp;.html";
        QTest::newRow("status alert") << "status"
                                      << "553 <font color=red>Tilos</font> <img src=\"x\">";
    }
    void serverTextInToolTipsIsText()
    {
        QFETCH(QString, where);
        QFETCH(QString, text);
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        m.show();
        // The status area is reached through its accessor; the other two values are the object
        // names of the widgets themselves.
        QWidget *w = where == u"status" ? m.statusArea() : m.findChild<QWidget *>(where);
        QVERIFY(w);
        if (where == u"status") {
            m.ShowStatus2(QStringLiteral("Hiba"), text);
            QVERIFY(m.statusArea()->isAlert());
        } else if (where == u"mftp") {
            m.Lg(text);
            auto *mftp = static_cast<QPlainTextEdit *>(w);
            // Going to the start first makes the move to the end a real cursor change, even if the
            // cursor already stood at the end after the line was logged.
            mftp->moveCursor(QTextCursor::Start);
            mftp->moveCursor(QTextCursor::End);
        } else {
            m.AddFileToList(text + "|0");
            // The entry just added is taken to be the last row, hence rowCount() - 1.
            m.files().select(m.files().rowCount() - 1);
        }
        const QString tip = w->toolTip();
        // Some markup or escaping must be left in the raw tip. This catches an empty tip, and one
        // made harmless by stripping the text instead of showing it.
        QVERIFY(tip.contains(u'<') || tip.contains(u'&'));
        QVERIFY2(test::toolTipShown(tip).contains(text), qPrintable(test::toolTipShown(tip)));
    }

    void logHeightSurvivesTheRun_data()
    {
        QTest::addColumn<bool>("logAppears");
        QTest::addColumn<int>("dragBy"); // the user moves the splitter above the log
        QTest::addColumn<int>("stored");
        QTest::newRow("log never shown") << false << 0 << 140;
        QTest::newRow("log shown") << true << 0 << 140;
        // The log lies below the handle, so a drag of -30 moves the handle up and makes the log
        // taller: 140 + 30 = 170.
        QTest::newRow("log made taller") << true << -30 << 170;
    }
    void logHeightSurvivesTheRun()
    {
        QFETCH(bool, logAppears);
        QFETCH(int, dragBy);
        QFETCH(int, stored);
        test::TempProgramDir dir;
        dir.write("config.ini", "[Program]\r\nLogHeight=140\r\nSaveLog=0\r\n");
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        {
            // The window lives in an inner scope, so it has been closed and destroyed before
            // config.ini is read back.
            TfrmMain m(dir.path(), p, sh);
            m.show();
            // Heights mean little until the window has been laid out on the screen, and both the
            // 140 check and the drag rely on real ones.
            QVERIFY(QTest::qWaitForWindowExposed(&m));
            auto *mftp = m.findChild<QPlainTextEdit *>("mftp");
            if (logAppears) {
                m.Lg("első sor");
                // the panel opens at its stored height, not one line high
                QTRY_COMPARE(mftp->height(), 140);
            }
            if (dragBy) {
                auto *sp3 = m.findChild<QSplitter *>("sp3");
                // Qt's handle 0 is a hidden one before the first widget; handle 1 is the one
                // between the first and the second, which the user can drag.
                QSplitterHandle *handle = sp3->handle(1);
                // The layout may still be settling after the log appeared. The drag waits until
                // the handle stands exactly where the first widget ends, or the 30 pixels would be
                // measured from a passing position.
                QTRY_COMPARE(handle->geometry().top(), sp3->sizes().at(0));
                const QPointF from = handle->rect().center();
                const QPointF to = from + QPointF(0, dragBy);
                // The mouse events go directly to the handle, with the global position mapped from
                // wherever the handle stands at the time of sending.
                auto send = [handle](QEvent::Type type, QPointF at, Qt::MouseButton button,
                                     Qt::MouseButtons buttons) {
                    QMouseEvent e(type, at, handle->mapToGlobal(at), button, buttons, {});
                    QApplication::sendEvent(handle, &e);
                };
                send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
                // A move has no button that caused it, but it must report the left one as held, or
                // the handle would not treat it as dragging.
                send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
                send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
                QCOMPARE(mftp->height(), stored);
            }
            // Closing writes the settings. In the row where the log was never shown, the stored
            // 140 must survive, so the height of a hidden panel must not be saved over it.
            QVERIFY(m.close());
        }
        QVERIFY2(dir.read("config.ini").contains("LogHeight=" + QByteArray::number(stored)),
                 dir.read("config.ini").constData());
    }

    void editingKeysActInTheTextFieldThatHasFocus_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("find bar") << "findbar";
        QTest::newRow("log") << "mftp";
    }
    void editingKeysActInTheTextFieldThatHasFocus()
    {
        QFETCH(QString, field);
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        QWidget *target = nullptr;
        if (field == "mftp") {
            // The log panel stays hidden until its first line, and a hidden widget cannot take the
            // focus.
            m.Lg("naplósor");
            target = m.findChild<QPlainTextEdit *>("mftp");
        } else {
            // The page that holds the find bar has to be the current one, since a field on a
            // hidden page cannot be focused.
            m.findChild<QStackedWidget *>("pg")->setCurrentIndex(1);
            QWidget *bar = m.findChild<QWidget *>("findbar");
            QVERIFY(bar);
            bar->show();
            auto *edit = bar->findChild<QLineEdit *>();
            QVERIFY(edit);
            edit->setText("naplósor");
            target = edit;
        }
        // The spies watch the page's own editing actions. The keys below must work in the focused
        // field without triggering any of these.
        QList<QSignalSpy *> spies;
        for (const char *a : {"mi_edit5", "mi_edit6", "mi_edit7", "mi_edit8"})
            spies << new QSignalSpy(m.action(a), &QAction::triggered);
        m.activateWindow();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        // The clipboard starts with a different word, so a copy that did nothing would be noticed
        // in the comparison after Ctrl+C.
        QApplication::clipboard()->setText("vágólap");
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("naplósor"));
        // After Ctrl+A the whole text is selected and a paste would replace it. End drops the
        // selection and puts the cursor behind the text, so the result is naplósor followed by the
        // pasted words.
        QTest::keyClick(target, Qt::Key_End);
        QApplication::clipboard()->setText(" és több");
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        const QString now = field == "mftp" ? static_cast<QPlainTextEdit *>(target)->toPlainText()
                                            : static_cast<QLineEdit *>(target)->text();
        QCOMPARE(now, QStringLiteral("naplósor és több"));
        for (QSignalSpy *spy : spies)
            QCOMPARE(spy->count(), 0); // the page's commands stayed out of it
        qDeleteAll(spies);
    }

    void sessionDropDownOpensOnlyWithEntries_data()
    {
        QTest::addColumn<bool>("withSession");
        QTest::newRow("no session") << false;
        QTest::newRow("one session") << true;
    }
    void sessionDropDownOpensOnlyWithEntries()
    {
        QFETCH(bool, withSession);
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        if (withSession) {
            SessionRecord s;
            s.name = "Próba";
            s.host = "127.0.0.1";
            m.sessions().addSession(s);
        }
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        auto *tbMain = m.findChild<QToolBar *>("tbMain");
        // The tool bar makes a button for each action it holds; the real button is needed here
        // because the test clicks on a certain part of it.
        auto *button = qobject_cast<QToolButton *>(tbMain->widgetForAction(m.action("mi_ftp")));
        QVERIFY(button);
        QStringList shown;
        bool popped = false;
        // a menu runs its own loop; look at it from inside, then close it
        QTimer::singleShot(0, [&] {
            // The look at the popup is queued before the click, since the click may not return
            // until the menu has closed. If no popup is active the callback does nothing and
            // popped stays false.
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                popped = true;
                for (QAction *a : menu->actions())
                    shown << a->text();
                menu->close();
            }
        });
        // Three pixels from the right edge is the drop-down part of the button; a click in the
        // middle would run the command itself.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 3, button->height() / 2));
        // Without a menu no inner loop has run, and the queued callback may still be waiting. It
        // has to run now, while the local variables it refers to exist.
        QCoreApplication::processEvents();
        QCOMPARE(popped, withSession);
        if (withSession)
            QVERIFY2(shown.join('|').contains("Próba"), qPrintable(shown.join('|')));
    }

    void draggingTheCodeEditorsScrollBarNamesTheTopLine()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        // The accessor makes the editor on its first use, so it is called before the stack is
        // turned to the editor's page.
        auto *ed = &m.codeViewEditor();
        m.findChild<QStackedWidget *>("pg")->setCurrentIndex(2);
        QStringList lines;
        for (int i = 1; i <= 400; ++i)
            lines << QString("<p>%1</p>").arg(i);
        ed->setText(lines.join('\n'));
        QScrollBar *bar = ed->verticalScrollBar();
        // The scroll range is only known after layout. It has to go beyond 100, or position 99
        // could not be reached.
        QTRY_VERIFY(bar->maximum() > 100);
        // Qt reports a slider as moved by the user only while it is held down, so this line is
        // what makes the next one count as dragging.
        bar->setSliderDown(true);
        bar->setSliderPosition(99);
        const QString hint = Messages::GM(104, {QString::number(ed->firstVisibleLine() + 1)});
        QCOMPARE(ed->firstVisibleLine(), 99);
        QCOMPARE(ed->property("scrollHint").toString(), hint);
        QCOMPARE(QToolTip::text(), hint);
        bar->setSliderDown(false);
    }

    void theSourcePaneIsColoured()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        // The pane does not exist until sourcePaneEditor() is called, so its colouring has to be
        // set up at that moment and not by the window's constructor.
        QVERIFY(!m.findChild<QsciScintilla *>("SynCode"));
        auto *pane = &m.sourcePaneEditor();
        QVERIFY(pane->lexer());
        pane->setText("<p class=\"a\">szöveg</p>");
        // Scintilla styles text lazily, when it is painted, and this window is never shown. The
        // range from 0 to -1 makes it style the whole document now.
        pane->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        // a tag and its text are painted in different styles
        const long tagStyle = pane->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 1L);
        const long textStyle = pane->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 14L);
        QVERIFY(tagStyle != textStyle);
    }

    void everyToolbarActionHasAnIcon_data()
    {
        QTest::addColumn<bool>("themeHasOne");
        QTest::newRow("no icon theme: our own drawings") << false;
        QTest::newRow("the desktop's theme first") << true;
    }
    void everyToolbarActionHasAnIcon()
    {
        QFETCH(bool, themeHasOne);
        QTemporaryDir themes;
        // Theme name and search paths belong to the whole process. They are kept here so that the
        // tests that follow get the old ones back.
        const QStringList oldPaths = QIcon::themeSearchPaths();
        const QString oldTheme = QIcon::themeName();
        if (themeHasOne) {
            // a theme with one icon, painted plain red
            QDir(themes.path()).mkpath("proba/16x16/actions");
            QFile index(themes.path() + "/proba/index.theme");
            QVERIFY(index.open(QIODevice::WriteOnly));
            // A theme needs an index that lists its directories before Qt will look into them.
            // This one declares a single directory of fixed size 16, matching the picture saved
            // below.
            index.write("[Icon Theme]\nName=proba\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\n"
                        "Type=Fixed\n");
            index.close();
            QImage red(16, 16, QImage::Format_ARGB32);
            red.fill(Qt::red);
            QVERIFY(red.save(themes.path() + "/proba/16x16/actions/document-open.png"));
            // The theme is set before the main window is built, because the actions may fetch
            // their icons in its constructor.
            QIcon::setThemeSearchPaths({themes.path()});
            QIcon::setThemeName("proba");
        } else {
            QIcon::setThemeSearchPaths({themes.path()});
            // The named theme does not exist and the search path is an empty directory, so nothing
            // can come from the desktop and each icon must be the program's own.
            QIcon::setThemeName("nincs-ilyen");
        }
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        // A failed QVERIFY returns from the function at once; the guard restores the theme on that
        // path too.
        auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(oldPaths);
            QIcon::setThemeName(oldTheme);
        });
        int checked = 0;
        // Both editors are made on their first use. Asking for them first means the loop checks
        // the tool bars with the editors in place.
        m.codeViewEditor();
        m.sourcePaneEditor();
        for (const char *bar : {"tbMain", "tbHelp", "tbFiles", "tbEdit", "tbSynEdit", "tbSynCode"}) {
            auto *tb = m.findChild<QToolBar *>(bar);
            QVERIFY2(tb, bar);
            for (QAction *a : tb->actions()) {
                if (a->isSeparator())
                    continue;
                ++checked;
                const QIcon icon = a->icon();
                QVERIFY2(!icon.isNull(), qPrintable(a->objectName()));
                // sharp at the screen's scale: a 2x screen gets twice the pixels
                const QPixmap px = icon.pixmap(QSize(16, 16), 2.0);
                QVERIFY2(!px.isNull(), qPrintable(a->objectName()));
                // At a ratio of 2 a pixmap of 32 by 32 pixels has a size of 16 by 16, so this
                // holds only if the pixmap carries the right ratio.
                QCOMPARE(px.deviceIndependentSize().toSize(), QSize(16, 16));
                // (the theme's loader also serves "document-open-recent" with "document-open")
                if (!themeHasOne || !MainActions::iconName(a->objectName()).startsWith("document-open"))
                    QVERIFY2(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8) != QColor(Qt::red),
                             qPrintable(a->objectName()));
            }
        }
        // Guards against the loop passing because the tool bars were empty or held only
        // separators.
        QVERIFY(checked > 20);
        // The theme's picture is red all over, so one pixel in the middle tells it from the
        // program's drawing. It must be red in the row with a theme and must not be in the other.
        const QImage open = m.action("mi_historynew")->icon().pixmap(QSize(16, 16)).toImage();
        QCOMPARE(open.pixelColor(8, 8) == QColor(Qt::red), themeHasOne);
        // the top bar names its commands beside their icons
        QCOMPARE(m.findChild<QToolBar *>("tbMain")->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }

    void openWithoutASessionAsks()
    {
        // Ctrl+O while the open command is disabled: the session question
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        QVERIFY(!m.action("mi_historynew")->isEnabled());
        // The prompter answers from what was queued beforehand, so the No has to be in place
        // before the key is pressed.
        p.answerConfirm(false);
        // A disabled action does not react to its shortcut, so the question proves that the window
        // handles Ctrl+O by another way in this state.
        QTest::keyClick(&m, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(p.records().size(), 1);
        QCOMPARE(p.records()[0].kind, QStringLiteral("confirm"));
        QCOMPARE(p.records()[0].text, Messages::GM(38, {"\r\n\r\n"}));
    }

    void closeDuringTransferAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps running") << false;
        QTest::newRow("yes aborts and closes") << true;
    }
    void closeDuringTransferAsks()
    {
        QFETCH(bool, yes);
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        bool aborted = false;
        // The hook takes the place of a real transfer and only records that it was called;
        // setFtpBusy() below then makes the window believe one is running.
        m.abortTransfer = [&] { aborted = true; };
        m.show();
        m.setFtpBusy(true);
        p.answerConfirm(yes);
        // Yes: the window goes once the aborted transfer has unwound, not inside it
        QVERIFY(!m.close());
        // close() is refused in both rows, so the hook and the window's later state are what tell
        // the answers apart. The transfer may be aborted only after a Yes.
        QCOMPARE(aborted, yes);
        if (yes)
            QTRY_VERIFY(!m.isVisible());
        // The directory began empty, so config.ini appears only if the window went through its
        // real closing, which saves the settings. After a No nothing may be written.
        QCOMPARE(dir.exists("config.ini"), yes);
        QCOMPARE(m.isVisible(), !yes);
        // After a Yes the window closes a second time by itself, and that must not bring the
        // question up again: one record in both rows.
        QCOMPARE(p.records().size(), 1);
        QCOMPARE(p.records()[0].text,
                 QStringLiteral(
                     "FTP művelet folyamatban van.\r\nMegszakítod a folyamatot és bezárod a programot?"));
    }

    void closeWithNothingPendingAsksNothing()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        m.show();
        // A size that differs from the default 650 by 450, so that finding 700 and 500 later
        // cannot come from the defaults.
        m.setGeometry(210, 320, 700, 500);
        QVERIFY(m.close());
        QVERIFY(p.records().isEmpty());
        const QByteArray ini = dir.read("config.ini");
        QVERIFY(ini.contains("Width=700\r\n"));
        QVERIFY(ini.contains("Height=500\r\n"));
        // the next run comes back where this one ended
        TfrmMain again(dir.path(), p, sh);
        // The first window still exists here, so these values come from what close() wrote and not
        // from anything its destructor might do.
        QCOMPARE(again.geometry().size(), QSize(700, 500));
    }

    void helpOpensOrOffersTheDownload()
    {
        // nothing may leave this machine: the program's site is a closed loopback port
        qputenv("XETROVAN_SITE", "http://127.0.0.1:9/");
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        TfrmMain *m = app.main();
        p.answerConfirm(false);
        m->action("mi_help")->trigger();
        // There is no help file in the directory yet, so the first request asks one question,
        // about fetching Xetrovan.html.
        QCOMPARE(p.records().size(), 1);
        QCOMPARE(p.records()[0].text, Messages::GM(73, {"Xetrovan.html", "\r\n\r\n"}));
        QVERIFY(m->helpWindow()->isVisible()); // No: the viewer is asked all the same
        // The viewer is closed so that finding it visible after the next request proves that the
        // request opened it again.
        m->helpWindow()->close();
        // With the file in place the second request opens it directly, and the number of records
        // stays at 1.
        dir.write("Xetrovan.html", "<h1 id=\"ftp\">FTP</h1>");
        m->action("mi_help")->trigger();
        QCOMPARE(p.records().size(), 1);
        QVERIFY(m->helpWindow()->isVisible());
        // A topic is given as a page name but shown as a place in the single help file: ftp.html
        // becomes the fragment #ftp of Xetrovan.html.
        m->showHelpTopic("ftp.html");
        QVERIFY(m->helpWindow()->shownAddress().endsWith("Xetrovan.html#ftp"));
        qputenv("XETROVAN_SITE", "http://127.0.0.1:9/");
    }

    void helpFromAModalDialogTakesClicks()
    {
        test::TempProgramDir dir;
        dir.write("Xetrovan.html", "<h1 id=\"ftp\">FTP</h1>");
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        TfrmMain *m = app.main();
        TfrmInput *input = m->input();
        HelpWindow *help = m->helpWindow();
        // Minus one means the inner callback never ran, zero that the click was blocked by the
        // dialog, and one that it arrived.
        int clicksOnHelp = -1;
        bool helpShown = false;
        auto c = connect(input, &TfrmInput::shown, input, [&](int) {
            // The dialog announces itself before its modal loop is running. The zero timer moves
            // the rest into that loop, where F1 and the click meet the same conditions as a
            // user's.
            QTimer::singleShot(0, input, [&] {
                QTest::keyClick(input, Qt::Key_F1); // F1 in the session manager
                helpShown = help->isVisible();
                // a click on the help window reaches it while the dialog is open
                int presses = 0;
                EventCounter counter(help, QEvent::MouseButtonPress, &presses);
                // The click goes to the native window, not to the widget, so it passes through
                // Qt's check for windows blocked by a modal dialog. Sent to the widget directly it
                // would arrive in any case and prove nothing.
                QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
                clicksOnHelp = presses;
                // Ends the dialog from inside. Without it the trigger() call below would not
                // return.
                input->reject();
            });
        });
        // Opens the session manager and blocks until the callback has rejected it, so the values
        // checked below are filled in when this line is done.
        m->action("mi_ftp")->trigger();
        // The callback refers to local variables, so it is taken off as soon as the dialog has run
        // once.
        disconnect(c);
        QVERIFY(helpShown);
        QVERIFY(help->shownAddress().endsWith("#ftp"));
        QCOMPARE(clicksOnHelp, 1);
        // and it stays open, still taking clicks, once the dialog is gone
        QVERIFY(help->isVisible());
        // A fresh counter is needed because the first one ended with the callback, so the single
        // press expected here belongs to this click alone.
        int presses = 0;
        EventCounter counter(help, QEvent::MouseButtonPress, &presses);
        QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(presses, 1);
    }

    void startWindowsFirstButtonDownloadsWithoutAsking()
    {
        qputenv("XETROVAN_SITE", "http://127.0.0.1:9/");
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        p.answerConfirm(false); // the second, ordinary help request asks; the first did not
        app.startWindow()->findChild<QPushButton *>("btn_start1")->click();
        // the download failed (nothing serves it); then help was asked for as usual, which asks
        QVERIFY(app.main()->downloadWindow()->logText().contains(Messages::GM(108)));
        // Exactly one question, and no queued answer left over: the download started by the button
        // asked nothing, and the one answer was used up by the ordinary help request.
        QCOMPARE(p.count("confirm"), 1);
        QCOMPARE(p.pendingAnswers(), 0);
        qputenv("XETROVAN_SITE", "http://127.0.0.1:9/");
    }

    void aboutWindowTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ny");
        QTest::newRow("hu") << "hu"
                            << "ny=hu";
        // Any language other than hu is meant to give the English link; the row uses a full
        // language name to show that no code is needed.
        QTest::newRow("other") << "English"
                               << "ny=en";
    }
    void aboutWindowTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, ny);
        test::TempProgramDir dir;
        test::RecordingShell sh;
        // The window is built alone, with a null parent and a made-up version, so the texts must
        // come from the arguments and not from a main window.
        TfrmContact about(sh, "1.0.0.1", dir.path(), language, nullptr);
        QVERIFY(about.webLink().endsWith("?" + ny + "&p=xet"));
        QCOMPARE(about.windowTitle(), QStringLiteral("Névjegy"));
        QCOMPARE(about.findChild<QLabel *>("p1")->text(), QStringLiteral("Xetrovan v1.0.0.1"));
        const QString shown = about.findChild<QLineEdit *>("edt_path")->text();
        // The directory's path ends with a slash but the field shows it without one. Adding the
        // slash back must give exactly the same path, so nothing else may be cut off.
        QVERIFY(!shown.endsWith('/'));
        QCOMPARE(shown + '/', dir.path());
        QCOMPARE(about.findChild<QLineEdit *>("edt_lng")->text(), language);
    }

    void needToSaveCanRefuseClosing()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        // The hook stands for the question about unsaved work. When it returns false the close is
        // refused and the window stays visible.
        m.needToSave = [] { return false; };
        m.show();
        QVERIFY(!m.close());
        QVERIFY(m.isVisible());
    }

    // The code view is made after the configuration was read: it takes the
    // saved wrapping and line numbers all the same.
    void aLaterCodeViewTakesTheSavedWrapAndMargin_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("margin");
        QTest::newRow("neither") << false << false;
        QTest::newRow("wrap only") << true << false;
        QTest::newRow("margin only") << false << true;
        QTest::newRow("both") << true << true;
    }
    void aLaterCodeViewTakesTheSavedWrapAndMargin()
    {
        QFETCH(bool, wrap);
        QFETCH(bool, margin);
        test::TempProgramDir dir;
        // The flags are written as 0 or 1, the form the configuration file uses, and the four rows
        // cover their combinations so that one setting cannot pass for the other.
        dir.write("config.ini", QStringLiteral("[CodeEdit]\r\nWordWrap=%1\r\nLeftMargin=%2\r\n")
                                    .arg(int(wrap))
                                    .arg(int(margin))
                                    .toLatin1());
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        // Proves that the editor is not there yet although the configuration has already been
        // read; the next line makes it.
        QVERIFY(!m.findChild<QsciScintilla *>("synedit"));
        QsciScintilla &ed = m.codeViewEditor();
        QCOMPARE(ed.wrapMode() != QsciScintilla::WrapNone, wrap);
        // Margin 0 holds the line numbers. Switched off, it must have no width as well as no
        // numbers, or an empty strip would remain.
        QCOMPARE(ed.marginWidth(0) > 0, margin);
        QCOMPARE(ed.marginLineNumbers(0), margin);
    }

    // The code view's and the source pane's commands, run before either
    // editor was ever made, do no harm: nothing changes, the window still
    // closes without asking.
    void editorCommandsBeforeTheEditorsExist_data()
    {
        QTest::addColumn<QString>("name");
        // these first ask for a session, and are told no
        QTest::addColumn<bool>("asksForSession");
        // The action's name serves as the row's name too, so a failure tells at once which command
        // caused it.
        for (const char *a : {"mi_edit5", "mi_edit6", "mi_edit7", "mi_edit8", "mi_edit9", "mi_edit15",
                              "mi_edit16", "mi_searchnext", "mi_searchprev", "mishowhighs", "mi_viewcode"})
            QTest::newRow(a) << QString::fromLatin1(a) << false;
        for (const char *a : {"mi_save1", "mi_editcode", "mi_editwysiwyg"})
            QTest::newRow(a) << QString::fromLatin1(a) << true;
    }
    void editorCommandsBeforeTheEditorsExist()
    {
        QFETCH(QString, name);
        QFETCH(bool, asksForSession);
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        TfrmMain m(dir.path(), p, sh);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        if (asksForSession)
            p.answerConfirm(false);
        m.action(name)->trigger();
        QCoreApplication::processEvents();
        // One of the commands may leave this popup menu open, and an open popup would get in the
        // way of the steps that follow.
        if (auto *menu = m.findChild<QMenu *>("pUni"))
            menu->hide();
        QCOMPARE(m.findChild<QStackedWidget *>("pg")->currentIndex(), 0);
        // The search for the editor comes first because the accessor would create it. If the
        // command did not make one, there is nothing to have been modified.
        QVERIFY(!m.findChild<QsciScintilla *>("SynCode") || !m.sourcePaneEditor().isModified());
        QVERIFY(!m.findChild<QsciScintilla *>("synedit") || !m.codeViewEditor().isModified());
        // The count is taken before closing, so questions asked by the command itself are left out
        // and only one asked by close() would change it.
        const int asked = p.records().size();
        QVERIFY(m.close());
        QCOMPARE(p.records().size(), asked);
        QVERIFY(p.unexpected().isEmpty());
    }

    // The wizards' codes drop down from the editing toolbar, once each, and
    // come back exactly as they were inserted.
    void insertedCodesDropDown()
    {
        test::TempProgramDir dir;
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        TfrmMain *m = app.main();
        auto *a = m->findChild<QAction *>("mi_edit16");
        QVERIFY(a);
        QCOMPARE(a->toolTip(), QStringLiteral("Eddig beszúrt kódok listája"));
        auto *tb = m->findChild<QToolBar *>("tbEdit");
        QVERIFY(tb && tb->actions().contains(a));
        auto *button = qobject_cast<QToolButton *>(tb->widgetForAction(a));
        QVERIFY(button);
        QVERIFY(!a->isEnabled());
        QVERIFY(!button->menu()); // no arrow while there is nothing
        TfrmInput *input = m->input();
        // codeConfirmed is called below like a function, so the test first makes sure that
        // something has been assigned to it.
        QVERIFY(input && input->codeConfirmed);
        const QString link = QStringLiteral("<a href=\"x?a=1&b=2\">L</a>");
        input->codeConfirmed(link);
        input->codeConfirmed(QStringLiteral("<b>x</b>"));
        // The link is confirmed a second time and must still be listed only once, after the other
        // code.
        input->codeConfirmed(link);
        QVERIFY(a->isEnabled());
        QVERIFY(button->menu());
        // The menu is not opened on screen; sending the signal lets it fill its list just as it
        // would before being shown.
        emit button->menu()->aboutToShow();
        QStringList captions;
        for (QAction *item : button->menu()->actions())
            captions << item->text();
        // A single & in a menu caption marks a shortcut letter and would not be shown, so the
        // caption must have it doubled.
        QCOMPARE(captions, QStringList({"<b>x</b>", "<a href=\"x?a=1&&b=2\">L</a>"}));
        // No session: offered for the clipboard, "&" and all.
        p.answerConfirm(true);
        button->menu()->actions().last()->trigger();
        QVERIFY(p.unexpected().isEmpty());
        // The clipboard must hold the code as it was inserted, with a single &. Taking the text
        // from the menu's caption would give the doubled one.
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
    }
};

// The class and its Q_OBJECT macro are in a source file and not in a header, so the moc output has
// to be included here, after the class.
XET_GUI_TEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
