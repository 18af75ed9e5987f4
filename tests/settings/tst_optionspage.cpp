// The options page in the real dialog.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "dialog/frminput.h"
#include "settings/optionspage.h"
#include "settings/optiontable.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

using namespace xet;

namespace {
// A running application with its own program directory, a scripted prompter and a recording shell.
// The order of the members matters: app comes last, so it is built after the objects it is given
// and destroyed before them.
struct Run
{
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    Application app{&prompter, &shell};
    Run() { app.start(); }
    TfrmMain *m() { return app.main(); }
    TfrmInput *dlg() { return m()->input(); }
    // findChild returns null when the object name or the type does not match, and callers use the
    // result unchecked, so T must be the control's class or a base of it.
    template<typename T>
    T *c(const char *name)
    {
        return dlg()->findChild<T *>(QString::fromLatin1(name));
    }
    // The work is queued from the shown signal with a zero timer, so it runs from the event loop
    // after the signal's handlers are done. It must end by closing the dialog, since callers
    // inspect the results as soon as this returns. Disconnecting keeps a later showing from
    // running work whose captured references are gone.
    void inOptions(const std::function<void()> &work)
    {
        auto conn
            = QObject::connect(dlg(), &TfrmInput::shown, dlg(), [work](int) { QTimer::singleShot(0, work); });
        m()->action("mi_options")->trigger();
        QObject::disconnect(conn);
    }
    void ok() { c<QPushButton>("btnwiz1")->click(); }
    void cancel() { c<QPushButton>("btnwiz2")->click(); }
    // Puts the controls back to their defaults and leaves the dialog open. Stored options change
    // only through ok().
    void third() { c<QPushButton>("btnwiz9")->click(); }
};
} // namespace

class TstOptionsPage : public QObject
{
    Q_OBJECT
private slots:
    void backupModeChoosesTheRadio_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("radio");
        QTest::newRow("0") << "0"
                           << "chk_opt11";
        QTest::newRow("1") << "1"
                           << "chk_opt12";
    }
    void backupModeChoosesTheRadio()
    {
        QFETCH(QString, mode);
        QFETCH(QString, radio);
        Run r;
        // Stored before the dialog opens, because the page takes its state from the options at
        // that point.
        r.m()->options().OBS(Opt::BackUpMode, mode);
        r.inOptions([&] {
            QCOMPARE(r.dlg()->windowTitle(), QStringLiteral("Beállítások|Programbeállítások megnyitása"));
            // 500 x 415 asked for; wider when an option's caption needs it in this font
            QCOMPARE(r.dlg()->height(), 415);
            QVERIFY(r.dlg()->width() >= 500);
            QVERIFY(r.dlg()->width() < 700);
            QVERIFY(r.c<QRadioButton>(radio.toLatin1())->isChecked());
            QVERIFY(r.c<QPushButton>("btnwiz9")->isVisible());
            QCOMPARE(r.c<QPushButton>("btnwiz9")->text(), Messages::GM(99));
            r.cancel();
        });
    }

    // Both stored values differ from their defaults, so the button visibly changes the controls
    // (port 2121 becomes 21), while cancelling leaves the table as it was.
    void defaultsThenCancelChangeNothing()
    {
        Run r;
        r.m()->options().OBS(Opt::AutoEdit, "0");
        r.m()->options().OBS(Opt::FTPPort, "2121");
        r.inOptions([&] {
            QVERIFY(!r.c<QCheckBox>("chk_opt1")->isChecked());
            QCOMPARE(r.c<QLineEdit>("edt_opt2num")->text(), QStringLiteral("2121"));
            r.third();
            QVERIFY(r.c<QCheckBox>("chk_opt1")->isChecked());
            QCOMPARE(r.c<QLineEdit>("edt_opt2num")->text(), QStringLiteral("21"));
            r.cancel();
        });
        QCOMPARE(r.m()->options().OKS(Opt::AutoEdit), QStringLiteral("0"));
        QCOMPARE(r.m()->options().OKS(Opt::FTPPort), QStringLiteral("2121"));
    }

    void backupPageDefaults()
    {
        Run r;
        r.m()->options().OBS(Opt::BackUpMode, "0");
        // Differs from the default backup, so the loop below can tell that the fields were really
        // reset.
        r.m()->options().OBS(Opt::BackUpDir, "masik");
        r.inOptions([&] {
            r.c<QListWidget>("lstopt1")->setCurrentRow(4);
            QCOMPARE(r.c<QStackedWidget>("pgopt")->currentWidget()->objectName(),
                     QStringLiteral("optbackup"));
            r.third();
            QVERIFY(r.c<QRadioButton>("chk_opt12")->isChecked());
            for (const char *e : {"edt_opt4", "edt_opt6", "edt_opt7"})
                QCOMPARE(r.c<QLineEdit>(e)->text(), QStringLiteral("backup"));
            // The closing backslash is dropped on saving, so the option ends up as C:\bak.
            r.c<QLineEdit>("edt_opt6")->setText("C:\\bak\\");
            r.ok();
        });
        QCOMPARE(r.m()->options().OKS(Opt::BackUpMode), QStringLiteral("1"));
        QCOMPARE(r.m()->options().OKS(Opt::BackUpLocalDir), QStringLiteral("C:\\bak"));
    }

    void invalidNumberKeepsTheDialogOpen()
    {
        Run r;
        // Recorded inside the lambda but checked after the dialog has closed: a failing QVERIFY in
        // there would return before the second ok().
        bool stayedOpen = false;
        r.inOptions([&] {
            // An empty port is refused with one prompt and the dialog stays. The second ok() with
            // 2100 passes silently, so the record count remains 1.
            r.c<QLineEdit>("edt_opt2num")->clear();
            r.ok();
            stayedOpen = r.dlg()->isVisible();
            r.c<QLineEdit>("edt_opt2num")->setText("2100");
            r.ok();
        });
        QVERIFY(stayedOpen);
        QCOMPARE(r.prompter.records().size(), 1);
        // The message is filled with the field's caption and the rejected text, which is empty
        // here.
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(100, {"Alapértelmezett FTP port", ""}));
        QCOMPARE(r.m()->options().OKI(Opt::FTPPort), 2100);
    }

    void categoryShowsItsPageAndTitle()
    {
        Run r;
        r.inOptions([&] {
            r.c<QListWidget>("lstopt1")->setCurrentRow(3);
            QCOMPARE(r.c<QStackedWidget>("pgopt")->currentWidget()->objectName(),
                     QStringLiteral("optupdate"));
            // The blank at the end is part of the expected title.
            QCOMPARE(r.c<QLabel>("popt")->text(), QStringLiteral("Frissítés "));
            r.cancel();
        });
    }

    // Checks the stored option and the live editor, which must switch without a restart. Any mode
    // other than WrapNone is accepted.
    void wordWrapTakesEffectAtOnce()
    {
        Run r;
        QCOMPARE(r.m()->codeViewEditor().wrapMode(), QsciScintilla::WrapNone);
        r.inOptions([&] {
            r.c<QCheckBox>("chk_opt7")->setChecked(true);
            r.ok();
        });
        QCOMPARE(r.m()->options().OKS(Opt::WordWrap), QStringLiteral("1"));
        QVERIFY(r.m()->codeViewEditor().wrapMode() != QsciScintilla::WrapNone);
    }
};

XET_GUI_TEST_MAIN(TstOptionsPage)
#include "tst_optionspage.moc"
