// The conflict dialog: what each way out answers, and what it remembers.
#include "core/messages.h"
#include "platform/browser/webenginehtmlview.h"
#include "support/devserver.h"
#include "support/guitestenv.h"
#include "support/tooltiptext.h"
#include "upload/frmconflict.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

using namespace xet;

namespace {

// Ways a test can leave the dialog. The first three are clicks on btn_con1, btn_con2 and btn_con3,
// Escape is a key press, and Close calls close() as the window's own close would.
enum class Exit { Keep, Replace, Cancel, Escape, Close };

// Runs `whileOpen` once the modal dialog is up, then answers with `exit`.
// A dialog still open after that is rejected, so a fault cannot hang the test.
ConflictDecision runDialog(TfrmConflict &dlg, Exit exit, const std::function<void()> &whileOpen = {},
                           const QString &server = QStringLiteral("about:blank"),
                           const QString &local = QStringLiteral("/nonexistent.html"))
{
    bool shown = false;
    // Queued before decide() is called, because decide() returns only once the dialog is left. The
    // zero timer fires from the event loop that runs meanwhile, and the references it captures
    // stay valid since this frame is still waiting in decide().
    QTimer::singleShot(0, &dlg, [&] {
        // The QtTest macros below return from this lambda only, not from the test. On such an
        // early return the guard rejects the dialog, so decide() comes back; after a normal exit
        // the dialog is already hidden and the guard does nothing.
        auto finish = qScopeGuard([&] {
            if (dlg.isVisible())
                dlg.done(QDialog::Rejected);
        });
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isVisible(), 10000);
        shown = true;
        // An empty function is allowed: callers that only want the answer leave whileOpen out.
        if (whileOpen)
            whileOpen();
        switch (exit) {
        case Exit::Keep:
            // The buttons are looked up by object name, so renaming one in the dialog breaks this
            // lookup at run time, not at compile time.
            QTest::mouseClick(dlg.findChild<QPushButton *>("btn_con1"), Qt::LeftButton);
            break;
        case Exit::Replace:
            QTest::mouseClick(dlg.findChild<QPushButton *>("btn_con2"), Qt::LeftButton);
            break;
        case Exit::Cancel:
            QTest::mouseClick(dlg.findChild<QPushButton *>("btn_con3"), Qt::LeftButton);
            break;
        case Exit::Escape:
            QTest::keyClick(&dlg, Qt::Key_Escape);
            break;
        case Exit::Close:
            dlg.close();
            break;
        }
        // Checked before the guard runs, so a way out that leaves the dialog open is recorded as a
        // failure and not hidden by the forced reject.
        QVERIFY(!dlg.isVisible());
    });
    const ConflictDecision d = dlg.decide(server, local);
    if (!shown)
        qWarning("the dialog was not shown");
    return d;
}

} // namespace

// Lets QVariant carry Exit, which addColumn<Exit> and QFETCH need. It has to stand outside the
// unnamed namespace and before the first use in the class.
Q_DECLARE_METATYPE(Exit)

class TstFrmConflict : public QObject
{
    Q_OBJECT
private slots:
    void everyWayOut_data()
    {
        QTest::addColumn<Exit>("exit");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<bool>("open");
        // The expected kind travels as an int, so the rows cast it and the test compares two ints.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("backupWanted");
        QTest::addColumn<bool>("openWanted");
        using D = ConflictDecision;
        // Both boxes are ticked here, yet both flags are expected false: the ticks count only
        // together with Replace. The cancel, escape and close rows check the same for leaving
        // without a choice.
        QTest::newRow("keep ignores the boxes")
            << Exit::Keep << true << true << int(D::Keep) << false << false;
        QTest::newRow("replace, both boxes")
            << Exit::Replace << true << true << int(D::Replace) << true << true;
        // This row and the next tick one box each, so swapped or linked flags would show up; with
        // both ticked they would look right.
        QTest::newRow("replace, no backup")
            << Exit::Replace << false << true << int(D::Replace) << false << true;
        QTest::newRow("replace, backup only")
            << Exit::Replace << true << false << int(D::Replace) << true << false;
        QTest::newRow("cancel") << Exit::Cancel << true << true << int(D::Cancel) << false << false;
        QTest::newRow("escape is cancel") << Exit::Escape << true << true << int(D::Cancel) << false << false;
        QTest::newRow("closing is cancel") << Exit::Close << true << true << int(D::Cancel) << false << false;
    }
    void everyWayOut()
    {
        QFETCH(Exit, exit);
        QFETCH(bool, backup);
        QFETCH(bool, open);
        QFETCH(int, kind);
        QFETCH(bool, backupWanted);
        QFETCH(bool, openWanted);
        TfrmConflict dlg(false, nullptr);
        // The boxes are set while the dialog is open, so the decision has to reflect their state
        // at the exit, not at the moment the dialog came up.
        const ConflictDecision d = runDialog(dlg, exit, [&] {
            dlg.findChild<QCheckBox *>("chk_con1")->setChecked(backup);
            dlg.findChild<QCheckBox *>("chk_con2")->setChecked(open);
        });
        QCOMPARE(int(d.kind), kind);
        QCOMPARE(d.backupWanted, backupWanted);
        QCOMPARE(d.openBackupFolder, openWanted);
    }

    // A cancel after a replace must not answer replace again: each use starts as cancel.
    void eachUseStartsAsCancel()
    {
        // One dialog object serves all four uses. Were the kind from the first use kept, the Close
        // that follows would answer Replace, and the Escape after Keep would answer Keep.
        TfrmConflict dlg(true, nullptr);
        QCOMPARE(runDialog(dlg, Exit::Replace).kind, ConflictDecision::Replace);
        QCOMPARE(runDialog(dlg, Exit::Close).kind, ConflictDecision::Cancel);
        QCOMPARE(runDialog(dlg, Exit::Keep).kind, ConflictDecision::Keep);
        QCOMPARE(runDialog(dlg, Exit::Escape).kind, ConflictDecision::Cancel);
    }

    void boxesKeepTheirState_data()
    {
        QTest::addColumn<bool>("backupMode");
        QTest::newRow("backup mode on") << true;
        QTest::newRow("backup mode off") << false;
    }
    void boxesKeepTheirState()
    {
        QFETCH(bool, backupMode);
        // The constructor's flag sets the initial state of chk_con1 only; chk_con2 starts unticked
        // in both rows.
        TfrmConflict dlg(backupMode, nullptr);
        auto *chk1 = dlg.findChild<QCheckBox *>("chk_con1");
        auto *chk2 = dlg.findChild<QCheckBox *>("chk_con2");
        QCOMPARE(chk1->isChecked(), backupMode);
        QVERIFY(!chk2->isChecked());
        ConflictDecision d = runDialog(dlg, Exit::Replace);
        QCOMPARE(d.backupWanted, backupMode);
        QVERIFY(!d.openBackupFolder);
        // the user flips both, then leaves by cancel: the flip stays for the next use
        runDialog(dlg, Exit::Cancel, [&] {
            // Clicks 5 pixels from the left edge at half height, where the box itself is drawn. A
            // QCheckBox reacts only over its indicator and label, so a click in the middle of a
            // wide one could miss.
            QTest::mouseClick(chk1, Qt::LeftButton, {}, QPoint(5, chk1->height() / 2));
            QTest::mouseClick(chk2, Qt::LeftButton, {}, QPoint(5, chk2->height() / 2));
        });
        // With backup mode on, the first Replace wanted a backup and no folder. After both boxes
        // were flipped, this one must answer no backup and open the folder, although the use in
        // between ended in Cancel.
        d = runDialog(dlg, Exit::Replace, [&] {
            QCOMPARE(chk1->isChecked(), !backupMode);
            QVERIFY(chk2->isChecked());
        });
        QCOMPARE(d.backupWanted, !backupMode);
        QVERIFY(d.openBackupFolder);
    }

    // The server's page over HTTP on the left, the local file on the right,
    // each with its address as the hint.
    void showsBothFiles()
    {
        test::DevServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QFile remote(server.root() + "/kep.html");
        QVERIFY(remote.open(QIODevice::WriteOnly));
        remote.write("<html><body>szerver oldali</body></html>");
        remote.close();
        QTemporaryDir dir;
        // The blank and the accented letter make the path one that needs escaping as a URL, so the
        // right pane must cope with more than plain ASCII names.
        const QString localPath = dir.filePath("helyi fájl.html");
        QFile local(localPath);
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("<html><body>helyi valtozat</body></html>");
        local.close();

        TfrmConflict dlg(true, nullptr);
        // Must name the file written under the server's root above, as the left pane fetches it
        // over HTTP.
        const QString address = server.httpBase() + "kep.html";
        const ConflictDecision d = runDialog(
            dlg, Exit::Keep,
            [&] {
                // Pages load asynchronously, so the text is polled for up to 20 seconds. The
                // dialog has to stay open meanwhile, which is why these checks run inside the
                // callback.
                QTRY_VERIFY_WITH_TIMEOUT(dlg.wbl()->pageText().contains("szerver oldali"), 20000);
                QTRY_VERIFY_WITH_TIMEOUT(dlg.wbr()->pageText().contains("helyi valtozat"), 20000);
                QCOMPARE(test::toolTipShown(dlg.wbl()->widget()->toolTip()), address);
                QCOMPARE(test::toolTipShown(dlg.wbr()->widget()->toolTip()), localPath);
                // the left pane starts at half the window
                auto *sp = dlg.findChild<QSplitter *>("sp");
                // Half the window less half the handle, in whole pixels, with 2 pixels of
                // tolerance. A width of 1000 and a handle of 6 give 500 - 3 = 497, so a left pane
                // of 495 to 499 passes.
                QVERIFY(qAbs(sp->sizes().at(0) - (dlg.width() / 2 - sp->handleWidth() / 2)) <= 2);
            },
            address, localPath);
        QCOMPARE(d.kind, ConflictDecision::Keep);
    }

    void textsAndHelp()
    {
        TfrmConflict dlg(true, nullptr);
        QStringList topics;
        // Records the requested topics instead of opening any help. The list is a local captured
        // by reference, so the hook must not be called after this test returns.
        dlg.showHelp = [&](const QString &t) { topics << t; };
        QCOMPARE(dlg.objectName(), QStringLiteral("frmConflict"));
        QCOMPARE(dlg.windowTitle(), Messages::GM(35));
        QCOMPARE(dlg.findChild<QLabel *>("plinfo")->text(), Messages::GM(33));
        QCOMPARE(dlg.findChild<QLabel *>("prinfo")->text(), Messages::GM(34));
        // The label is put together from two messages: the text, two blanks, then the help hint in
        // brackets with F1 filled in.
        QCOMPARE(dlg.findChild<QLabel *>("lblcon1")->text(),
                 Messages::GM(144) + "  (" + Messages::GM(21, {"F1"}) + ")");
        QCOMPARE(dlg.findChild<QPushButton *>("btn_con1")->text(), QStringLiteral("Meghagyom"));
        QCOMPARE(dlg.findChild<QPushButton *>("btn_con2")->text(), QStringLiteral("Lecserélem"));
        QCOMPARE(dlg.findChild<QPushButton *>("btn_con3")->text(), QStringLiteral("Mégse"));
        // The left view must sit inside lp and the right one inside pr, so that each page appears
        // under its own caption side.
        QVERIFY(dlg.findChild<QWidget *>("lp")->isAncestorOf(dlg.findChild<QWidget *>("wbl")));
        QVERIFY(dlg.findChild<QWidget *>("pr")->isAncestorOf(dlg.findChild<QWidget *>("wbr")));
        // F1 while the dialog waits asks for the topic and leaves the dialog open
        const ConflictDecision d = runDialog(dlg, Exit::Cancel, [&] {
            dlg.activateWindow();
            // Qt matches shortcuts against the active window, so without this wait the F1 below
            // could go unnoticed.
            QVERIFY(QTest::qWaitForWindowActive(&dlg));
            // The key goes to a button, not to the dialog, so help has to work while a child
            // widget receives the input.
            QTest::keyClick(dlg.findChild<QPushButton *>("btn_con2"), Qt::Key_F1);
            QCOMPARE(topics, QStringList{"conflict.html"});
            QVERIFY(dlg.isVisible());
        });
        QCOMPARE(d.kind, ConflictDecision::Cancel);
        dlg.showHelp = nullptr;
        dlg.findChild<QAction *>("mihelp")->trigger(); // no hook: nothing happens
    }
};

XET_GUI_TEST_MAIN(TstFrmConflict)
#include "tst_frmconflict.moc"
