// Every window and every page of the multi-page dialog at its default size:
// no text field or button smaller than its font needs, nothing outside its window.
#include "app/application.h"
#include "app/frmmain.h"
#include "app/helpwindow.h"
#include "dialog/frminput.h"
#include "sessions/frmftpconnect.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

using namespace xet;

namespace {

// Gives one line for a failure message, such as "btnOk (QPushButton) 60x20 needs 75x24"; a widget
// without an object name shows as "?".
QString describe(const QWidget *w)
{
    return QStringLiteral("%1 (%2) %3x%4 needs %5x%6")
        .arg(w->objectName().isEmpty() ? QStringLiteral("?") : w->objectName(),
             QString::fromLatin1(w->metaObject()->className()))
        .arg(w->width())
        .arg(w->height())
        .arg(w->sizeHint().width())
        .arg(w->sizeHint().height());
}

// What is wrong with the visible controls of `window` as it stands.
QStringList layoutFaults(QWidget *window)
{
    QStringList faults;
    const QRect inside = window->rect();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // isVisibleTo() leaves out controls on pages that are not the current one. Child windows
        // and what lies in them are skipped too, as their coordinates have nothing to do with this
        // window's rectangle.
        if (!w->isVisibleTo(window) || w->isWindow() || w->window() != window)
            continue;
        // a child of a scroll area's viewport may be larger than what shows
        bool scrolled = false;
        // The walk starts at the parent, so a viewport itself is still checked and only what lies
        // inside it is exempt.
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            scrolled = scrolled || p->objectName() == u"qt_scrollarea_viewport";
        if (scrolled)
            continue;
        // A widget's position is relative to its parent, so it is mapped to the window first. In a
        // window 430 wide, a button at x 400 with width 40 ends at 439, beyond the last column
        // 429, and is reported.
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            faults << QStringLiteral("outside the window: ") + describe(w);
        const QSize hint = w->sizeHint();
        // a combo box's or spin box's own editor is sized by its owner
        const bool inner = qobject_cast<QComboBox *>(w->parentWidget())
                           || qobject_cast<QAbstractSpinBox *>(w->parentWidget());
        // Comes after the check against the window's edges, so an inner editor is excused from the
        // size rule only.
        if (inner)
            continue;
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractSpinBox *>(w)) {
            // fields may be narrower than their hint, never lower
            if (w->height() < hint.height())
                faults << QStringLiteral("field too low: ") + describe(w);
        } else if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) {
            // A button's caption is cut off when either side is too small, so both count, unlike
            // for fields. Buttons without text are not measured. One widget can be listed twice,
            // once for its place and once for its size.
            if (w->height() < hint.height() || w->width() < hint.width())
                faults << QStringLiteral("button too small: ") + describe(w);
        }
    }
    return faults;
}

} // namespace

class TstLayout : public QObject
{
    Q_OBJECT
private slots:
    void windowsAtTheirDefaultSize_data()
    {
        QTest::addColumn<QString>("window");
        // Each row's name is also the key the test looks the window up by.
        for (const char *w : {"frmMain", "frmConflict", "frmFTPConnect", "frmBrowsers", "frmDownload",
                              "frmStart", "frmContact", "frmHelp"})
            QTest::newRow(w) << w;
    }
    void windowsAtTheirDefaultSize()
    {
        QFETCH(QString, window);
        test::TempProgramDir dir;
        dir.write("config.ini", "[Program]\r\n");
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        // The prompter and the shell are declared before the application that holds pointers to
        // them, so they are destroyed after it.
        Application app(&p, &sh);
        app.start();
        // The main and the help window are reached through the application's main window, the
        // others by name. The cast gives the branches of the conditional a common type.
        QWidget *w = window == u"frmMain"   ? app.main()
                     : window == u"frmHelp" ? static_cast<QWidget *>(app.main()->helpWindow())
                                            : app.window(window);
        QVERIFY2(w, qPrintable(window));
        // The help and the connection window are opened through their own calls rather than a bare
        // show().
        if (window == u"frmHelp")
            app.main()->showHelpTopic(QString());
        else if (window == u"frmFTPConnect")
            static_cast<TfrmFTPConnect *>(w)->showWith(QStringLiteral("Kapcsolódás (127.0.0.1) ..."));
        else
            w->show();
        // Layouts settle when a window is shown, so sizes measured earlier would not be the ones
        // the user sees.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QStringList faults = layoutFaults(w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void dialogPagesAtTheirDefaultSize_data()
    {
        // the sizes their owners open them with
        QTest::addColumn<int>("page");
        QTest::addColumn<QSize>("size");
        QTest::newRow("session manager") << int(DialogPage::Sessions) << QSize(430, 571);
        QTest::newRow("remote browser") << int(DialogPage::RemoteBrowser) << QSize(440, 500);
        QTest::newRow("options") << int(DialogPage::Options) << QSize(500, 400);
        QTest::newRow("search") << int(DialogPage::Search) << QSize(400, 270);
        QTest::newRow("update") << int(DialogPage::Update) << QSize(300, 295);
    }
    // OpenWiz() blocks until the dialog is closed, so the measuring has to happen from within,
    // through the handler connected before the call.
    void dialogPagesAtTheirDefaultSize()
    {
        QFETCH(int, page);
        QFETCH(QSize, size);
        test::TempProgramDir dir;
        dir.write("config.ini", "[Program]\r\n");
        test::ScriptedPrompter p;
        test::RecordingShell sh;
        Application app(&p, &sh);
        app.start();
        TfrmInput *input = app.main()->input();
        QStringList faults;
        bool shown = false;
        auto c = connect(input, &TfrmInput::shown, input, [&](int) {
            // The zero timer puts the measuring off until control is back in the event loop after
            // the signal; reject() then closes the dialog and lets OpenWiz() return.
            QTimer::singleShot(0, input, [&] {
                shown = true;
                faults = layoutFaults(input);
                input->reject();
            });
        });
        input->OpenWiz(page, size.width(), size.height(), QStringLiteral("Próba"));
        // The handler holds references to `shown` and `faults`, which are destroyed before the
        // application, so it must not stay connected.
        disconnect(c);
        // Without this check a page that never appeared would pass, since its fault list stays
        // empty.
        QVERIFY(shown);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

XET_GUI_TEST_MAIN(TstLayout)
#include "tst_layout.moc"
