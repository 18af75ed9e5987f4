// Unsaved text outlives a killed program, and a program closed while it
// waits for the server ends. Real program runs (xetdriver) on a dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "editing/pageeditor.h"
#include "editing/recoveryfile.h"
#include "platform/browser/webenginehtmlview.h"
#include "platform/textcodec.h"
#include "settings/optiontable.h"
#include "sessions/sessionstore.h"
#include "support/conflictanswer.h"
#include "support/devserver.h"
#include "support/devsession.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QSignalSpy>
#include <QWebEngineView>
#include <Qsci/qsciscintilla.h>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace xet;

namespace {

const QByteArray kPage
    = "<html><head><meta charset=\"utf-8\"></head>\r\n<body><p>Eredeti</p></body></html>\r\n";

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

// The next line the driver prints; empty when it printed none in time.
QString nextLine(QProcess &p)
{
    while (!p.canReadLine() && p.state() == QProcess::Running && p.waitForReadyRead(60000)) {
    }
    return QString::fromUtf8(p.readLine()).trimmed();
}

void stopDriver(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
}

QStringList driverArgs(const QString &scenario, const test::DevServer &srv, const QString &document,
                       const QString &last)
{
    return {scenario, QString::number(srv.ftpPort()), srv.password(), srv.httpBase(), document, last};
}

// A program run on the program directory of $XETROVAN_HOME opens `document`
// in the code view, types `text` and is killed once its copy holds it. An
// empty answer: done; else what went wrong.
QString crashAfterTyping(const test::DevServer &srv, const QString &document, const QString &text)
{
    const QString copy = RecoveryFile(qEnvironmentVariable("XETROVAN_HOME") + u'/').path();
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(XET_DRIVER), driverArgs("type", srv, document, text));
    if (!driver.waitForStarted())
        return QStringLiteral("the driver did not start");
    const auto stop = qScopeGuard([&] { stopDriver(driver); });
    if (nextLine(driver) != QStringLiteral("opened ") + document || nextLine(driver) != u"typed")
        return QStringLiteral("the driver did not open and type");
    if (!QTest::qWaitFor([&] { return readFile(copy).contains(text.toUtf8()); }, 60000))
        return QStringLiteral("no copy was written");
    ::kill(driver.processId(), SIGKILL);
    if (!driver.waitForFinished(60000) || driver.exitStatus() != QProcess::CrashExit)
        return QStringLiteral("the driver did not end by the kill");
    return {};
}

} // namespace

class TstRecovery : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;

    // The dev server's session made current and the page opened in the code view.
    void openInCodeView(TfrmMain *m, const QString &name)
    {
        m->sessions().addSession(test::devSession(m_server));
        m->ChangeFTPConnect("Dev");
        m->AddFileToList(name + "|2");
        m->files().select(m->files().find(name));
        m->filesDblClick();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }
    void init() { writeFile(m_server.root() + "/index.html", kPage); }

    // Typed, killed after the quiet time, started again on the same program
    // directory: the text is offered; restored it is an unsaved edit of its
    // document, and saving removes the copy. Declined, the copy goes.
    void killedProgramsTextIsOfferedAtTheNextStart_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored and saved") << true;
        QTest::newRow("declined") << false;
    }
    void killedProgramsTextIsOfferedAtTheNextStart()
    {
        QFETCH(bool, restore);
        test::TempProgramDir dir; // XETROVAN_HOME for the driver too
        const QString copy = RecoveryFile(dir.path()).path();
        const QString crashed = crashAfterTyping(m_server, "index.html", "gepeltem");
        QVERIFY2(crashed.isEmpty(), qPrintable(crashed));

        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        prompter.answerConfirm(restore);
        Application app(&prompter, &shell);
        app.start();
        TfrmMain *m = app.main();
        QCOMPARE(prompter.count("confirm"), 1);
        QCOMPARE(prompter.records()[0].text, Messages::GM(157, {"\r\nDev: index.html", "\r\n\r\n"}));
        auto *synedit = &m->codeViewEditor();
        if (!restore) {
            QVERIFY(!QFile::exists(copy));
            QVERIFY(!synedit->text().contains("gepeltem"));
            return;
        }
        QCOMPARE(m->currentDocument(), "index.html");
        QVERIFY(synedit->text().contains("gepeltem"));
        QVERIFY(synedit->text().contains("Eredeti"));
        QVERIFY(synedit->isModified());
        QVERIFY(QFile::exists(copy)); // until it is saved
        m->action("mi_save")->trigger();
        QVERIFY(readFile(m_server.root() + "/index.html").contains("gepeltem"));
        QVERIFY(!QFile::exists(copy));
        QCOMPARE(prompter.records().size(), 1);
    }

    // The server's page changed between the opening before the crash and
    // the restore: the save after the restore shows both and does what the
    // answer says. Unchanged, nothing is asked. A copy of an older version
    // does not say what the edit began from: the save asks whatever the server has.
    void restoredTextIsNotSavedOverAServerChangeUnasked_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("olderCopy");
        QTest::addColumn<int>("answer"); // the conflict dialog's button: 1 keep, 2 replace, 3 cancel
        QTest::newRow("changed meanwhile, replace") << true << false << 2;
        QTest::newRow("changed meanwhile, keep the server's") << true << false << 1;
        QTest::newRow("changed meanwhile, cancel") << true << false << 3;
        QTest::newRow("unchanged") << false << false << 0;
        QTest::newRow("older copy, unchanged server, cancel") << false << true << 3;
        QTest::newRow("older copy, replace") << false << true << 2;
    }
    void restoredTextIsNotSavedOverAServerChangeUnasked()
    {
        QFETCH(bool, changed);
        QFETCH(bool, olderCopy);
        QFETCH(int, answer);
        test::TempProgramDir dir;
        const RecoveryFile copy(dir.path());
        const QString crashed = crashAfterTyping(m_server, "index.html", "gepeltem");
        QVERIFY2(crashed.isEmpty(), qPrintable(crashed));
        QVERIFY(copy.read()->openedSha256.size() == 32);
        if (olderCopy) {
            // as the previous version wrote it: no word of what it began from
            QString bytes = QString::fromUtf8(readFile(copy.path()));
            bytes.remove(QRegularExpression("Opened-[^\n]*\n"));
            writeFile(copy.path(), bytes.toUtf8());
            QCOMPARE(copy.read()->openedSize, -1);
        }
        const QByteArray theirs = "<html><head><meta charset=\"utf-8\"></head>\r\n"
                                  "<body><p>Valaki más írta</p></body></html>\r\n";
        if (changed)
            writeFile(m_server.root() + "/index.html", theirs);
        const QByteArray before = readFile(m_server.root() + "/index.html");

        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        prompter.answerConfirm(true);
        Application app(&prompter, &shell);
        app.start();
        TfrmMain *m = app.main();
        auto *synedit = &m->codeViewEditor();
        QVERIFY(synedit->text().contains("gepeltem"));
        QVERIFY(synedit->isModified());
        test::ConflictAnswer dialog(m, answer ? answer : 3);
        m->action("mi_save")->trigger();
        QCOMPARE(prompter.records().size(), 1); // the offer, nothing else
        const QByteArray onServer = readFile(m_server.root() + "/index.html");
        if (answer == 0) {
            QCOMPARE(dialog.shown, 0);
            QVERIFY(onServer.contains("gepeltem"));
            QVERIFY(!copy.exists());
            return;
        }
        QCOMPARE(dialog.shown, 1);
        QVERIFY2(dialog.question.startsWith(
                     Messages::GM(olderCopy ? MsgNo::ServerCopyUnknown : MsgNo::ServerCopyChanged)),
                 qPrintable(dialog.question));
        switch (answer) {
        case 2: // ours replaces theirs; the next save has nothing to ask
            QVERIFY(onServer.contains("gepeltem"));
            QVERIFY(!synedit->isModified());
            QVERIFY(!copy.exists());
            synedit->append("<!-- meg -->");
            m->action("mi_save")->trigger();
            QVERIFY(readFile(m_server.root() + "/index.html").contains("<!-- meg -->"));
            QCOMPARE(dialog.shown, 1);
            break;
        case 1: // theirs stays and is what the editor shows
            QCOMPARE(onServer, theirs);
            QVERIFY(synedit->text().contains("Valaki más írta"));
            QVERIFY(!synedit->isModified());
            QVERIFY(!copy.exists());
            break;
        default: // nothing changes: the text and its copy wait, the next save asks again
            QCOMPARE(onServer, before);
            QVERIFY(synedit->isModified());
            QVERIFY(synedit->text().contains("gepeltem"));
            QVERIFY(copy.exists());
            m->action("mi_save")->trigger();
            QCOMPARE(dialog.shown, 2);
            QCOMPARE(readFile(m_server.root() + "/index.html"), before);
            break;
        }
    }

    // A second run on the same program directory while the first still
    // types: the first run's copy is neither offered nor removed nor written
    // over by the second, and is there when the first is killed.
    void aSecondRunLeavesTheFirstRunsCopyAlone()
    {
        test::TempProgramDir dir;
        const RecoveryFile copy(dir.path());
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(QStringLiteral(XET_DRIVER), driverArgs("type", m_server, "index.html", "elsofutas"));
        QVERIFY(driver.waitForStarted());
        const auto stop = qScopeGuard([&] { stopDriver(driver); });
        QCOMPARE(nextLine(driver), "opened index.html");
        QCOMPARE(nextLine(driver), "typed");
        QTRY_VERIFY_WITH_TIMEOUT(copy.exists(), 60000);
        {
            test::ScriptedPrompter prompter;
            test::RecordingShell shell;
            prompter.answerConfirm(false);
            Application app(&prompter, &shell);
            app.start();
            QCOMPARE(prompter.count("confirm"), 0);
            TfrmMain *m = app.main();
            openInCodeView(m, "index.html");
            auto *synedit = &m->codeViewEditor();
            synedit->append("masodikfutas");
            prompter.answerConfirm(false);
            QVERIFY(m->pageEditor().CheckNeedSave()); // No: the second run's text goes
            QVERIFY(copy.exists());
            QVERIFY(copy.read()->text.contains("elsofutas"));
        }
        ::kill(driver.processId(), SIGKILL);
        QVERIFY(driver.waitForFinished(60000));
        QVERIFY(readFile(copy.path()).contains("elsofutas"));
    }

    // A copy that cannot be restored now is never lost: one not written by
    // the program is moved aside unasked; one whose document cannot be
    // opened (server away) is moved aside and named.
    void aCopyThatCannotBeRestoredIsKeptAside()
    {
        test::TempProgramDir dir;
        const RecoveryFile copy(dir.path());
        dir.write("xet_recovery.txt", QByteArray("\x00\x01nem a miénk", 14));
        test::DevServer gone;
        QVERIFY(gone.start());
        auto keptFiles
            = [&] { return QDir(dir.path()).entryList({"xet_recovery_*.txt"}, QDir::Files, QDir::Name); };
        {
            test::ScriptedPrompter prompter;
            test::RecordingShell shell;
            Application app(&prompter, &shell);
            app.start();
            QVERIFY(prompter.records().isEmpty());
            QVERIFY(!copy.exists());
            QCOMPARE(keptFiles().size(), 1);
            app.main()->sessions().addSession(test::devSession(gone));
            app.main()->ChangeFTPConnect("Dev"); // the session is in config.ini from now on
        }
        QVERIFY(copy.write({"Dev", "index.html", "2", "visszaállítandó"}));
        gone.stop(); // the session's server is away now
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        prompter.answerConfirm(true);
        Application app(&prompter, &shell);
        app.start();
        QVERIFY(!copy.exists());
        const QStringList kept = keptFiles();
        QCOMPARE(kept.size(), 2);
        QString named;
        for (const QString &k : kept)
            if (readFile(dir.path() + k).contains("visszaállítandó"))
                named = dir.path() + k;
        QVERIFY(!named.isEmpty());
        QVERIFY(prompter.hasText(Messages::GM(158, {"\r\n" + named})));
        QCOMPARE(app.main()->currentDocument(), QString());
    }

    // A restored copy saved after its one change gives back the file's own
    // bytes with that change: charset, line ends and the missing final line
    // end as the file had them.
    void restoredTextKeepsTheFilesBytes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("latin-2, CR LF, no final line end")
            << QByteArray("<html><head><meta charset=\"iso-8859-2\"></head>\r\n<body><p>\xa9\xf5r</p>"
                          "\r\n</body></html>")
            << QByteArray("<html><head><meta charset=\"iso-8859-2\"></head>\r\n<body><p>\xa9\xf5rX</p>"
                          "\r\n</body></html>");
        QTest::newRow("LF and CR LF mixed")
            << QByteArray("<html>\n<body>\r\n<p>\xc5\x91r</p>\n</body>\r\n</html>\n")
            << QByteArray("<html>\n<body>\r\n<p>\xc5\x91rX</p>\n</body>\r\n</html>\n");
        QTest::newRow("utf-8 with its mark")
            << QByteArray("\xef\xbb\xbf<p>\xc5\x91r</p>\n") << QByteArray("\xef\xbb\xbf<p>\xc5\x91rX</p>\n");
        QTest::newRow("utf-8 with its mark twice")
            << QByteArray("\xef\xbb\xbf\xef\xbb\xbf<p>\xc5\x91r</p>\n")
            << QByteArray("\xef\xbb\xbf\xef\xbb\xbf<p>\xc5\x91rX</p>\n");
    }
    void restoredTextKeepsTheFilesBytes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        writeFile(m_server.root() + "/kodolt.html", file);
        test::TempProgramDir dir;
        QString restoredText;
        {
            // the text as the code view held it, with the change typed
            test::ScriptedPrompter prompter;
            test::RecordingShell shell;
            Application app(&prompter, &shell);
            app.start();
            TfrmMain *m = app.main();
            openInCodeView(m, "kodolt.html");
            auto *synedit = &m->codeViewEditor();
            // its bytes: QsciScintilla's text() drops a U+FEFF at the start
            const int length = int(synedit->SendScintilla(QsciScintilla::SCI_GETLENGTH));
            restoredText = utf8Text(synedit->bytes(0, length).first(length));
            QVERIFY(restoredText.contains("r</p>"));
            restoredText.replace("r</p>", "rX</p>");
        }
        // as the program writes it: with what the edit began from
        RecoveredEdit edit{"Dev", "kodolt.html", "2", restoredText};
        edit.openedSize = file.size();
        edit.openedSha256 = QCryptographicHash::hash(file, QCryptographicHash::Sha256);
        QVERIFY(RecoveryFile(dir.path()).write(edit));
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        prompter.answerConfirm(true);
        Application app(&prompter, &shell);
        app.start();
        TfrmMain *m = app.main();
        QCOMPARE(m->currentDocument(), "kodolt.html");
        QVERIFY(m->codeViewEditor().isModified());
        m->action("mi_save")->trigger();
        QCOMPARE(readFile(m_server.root() + "/kodolt.html"), saved);
        QVERIFY(!RecoveryFile(dir.path()).exists());
    }

    // A recovery "file" that is a folder is no copy: nothing is asked, the
    // start goes on, and the next copy can still be written.
    void aFolderInTheCopysPlaceIsMovedAside()
    {
        test::TempProgramDir dir;
        const RecoveryFile copy(dir.path());
        QVERIFY(QDir().mkpath(copy.path()));
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        Application app(&prompter, &shell);
        app.start();
        QVERIFY(prompter.records().isEmpty());
        QVERIFY(!QFileInfo(copy.path()).isDir());
        QVERIFY(copy.write({"Dev", "index.html", "2", "új"}));
        QCOMPARE(copy.read()->text, "új");
    }

    // A copy that cannot be written (here: a folder took its place, which
    // stops root as well as anyone) is said once, with the system's reason,
    // and editing goes on; after a copy was written again, a new failure is
    // said again.
    void aCopyThatCannotBeWrittenIsToldOnce()
    {
        test::TempProgramDir dir;
        const RecoveryFile copy(dir.path());
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        Application app(&prompter, &shell);
        app.start();
        TfrmMain *m = app.main();
        openInCodeView(m, "index.html");
        auto *synedit = &m->codeViewEditor();
        auto *timer = m->findChild<QTimer *>("recoveryTimer");
        QVERIFY(timer);
        auto block = [&] {
            QFile::remove(copy.path());
            QVERIFY(QDir().mkpath(copy.path() + "/benne"));
        };
        auto warnings = [&] { return prompter.count("warning"); };
        const QString tpl = Messages::GM(MsgNo::RecoveryNotWritten);
        const QString told = tpl.left(tpl.indexOf("%s")) + copy.path() + "\r\n" + Messages::GM(88) + " ";

        block();
        QTest::keyClicks(synedit, "egy");
        QTRY_COMPARE_WITH_TIMEOUT(warnings(), 1, 60000);
        const QString text = prompter.records().last().text;
        // the system's words follow the reason's label
        QVERIFY2(text.startsWith(told) && text.at(told.size()) != u'\r', qPrintable(text));
        QTest::keyClicks(synedit, "ketto");
        QVERIFY(timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 60000);
        QCOMPARE(warnings(), 1);
        QVERIFY(synedit->text().contains("egyketto"));

        QVERIFY(QDir(copy.path()).removeRecursively());
        QTest::keyClicks(synedit, "harom");
        QTRY_VERIFY_WITH_TIMEOUT(copy.exists() && copy.read() && copy.read()->text.contains("egykettoharom"),
                                 60000);
        block();
        QTest::keyClicks(synedit, "negy");
        QTRY_COMPARE_WITH_TIMEOUT(warnings(), 2, 60000);
        QCOMPARE(prompter.records().size(), 2);
    }

    // What an edit began from is read back only whole: half of it, or a
    // digest that is not one, counts as not known (the save then asks).
    void whatTheEditBeganFromIsReadOnlyWhole_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("size");
        const QByteArray sha = QByteArray(32, '\x5a').toHex();
        QTest::newRow("both") << "Opened-Size=12\nOpened-SHA256=" + sha + "\n" << qint64(12);
        QTest::newRow("no digest") << QByteArray("Opened-Size=12\n") << qint64(-1);
        QTest::newRow("no size") << "Opened-SHA256=" + sha + "\n" << qint64(-1);
        QTest::newRow("short digest") << QByteArray("Opened-Size=12\nOpened-SHA256=5a5a\n") << qint64(-1);
        QTest::newRow("size not a number") << "Opened-Size=tizenkettő\nOpened-SHA256=" + sha + "\n"
                                           << qint64(-1);
        QTest::newRow("older copy") << QByteArray() << qint64(-1);
    }
    void whatTheEditBeganFromIsReadOnlyWhole()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, size);
        const auto edit = RecoveryFile::decode("XET-RECOVERY 1\nSession=Dev\nDocument=index.html\nKind=2\n"
                                               + header + "\nszöveg");
        QVERIFY(edit);
        QCOMPARE(edit->text, "szöveg");
        QCOMPARE(edit->openedSize, size);
        QCOMPARE(edit->openedSha256.size(), size < 0 ? 0 : 32);
    }

    // A disk that fills up while the copy is written: the system's reason
    // (a file size limit stands in for the full disk), the last copy intact.
    void aFullDiskIsNamedAndTheLastCopyStays()
    {
        test::TempProgramDir dir;
        const RecoveryFile copy(dir.path());
        QVERIFY(copy.write({"Dev", "index.html", "2", "az előző"}));
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 10000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool written = copy.write({"Dev", "index.html", "2", QString(50000, u'x')}, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        QCOMPARE(error, QString::fromLocal8Bit(strerror(EFBIG)));
        QCOMPARE(copy.read()->text, "az előző");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter("xet_recovery"),
                 QStringList{"xet_recovery.txt"});
    }

    // Either editor, made on its first use, counts a change that came with no
    // key or click (a paste, a wizard's code, a history state): the copy is
    // due after the quiet time.
    void aChangeInALaterEditorIsDueForTheCopy_data()
    {
        QTest::addColumn<bool>("sourcePane");
        QTest::newRow("code view") << false;
        QTest::newRow("source pane") << true;
    }
    void aChangeInALaterEditorIsDueForTheCopy()
    {
        QFETCH(bool, sourcePane);
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        TfrmMain m(dir.path(), prompter, shell);
        auto *timer = m.findChild<QTimer *>("recoveryTimer");
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        QsciScintilla &ed = sourcePane ? m.sourcePaneEditor() : m.codeViewEditor();
        QVERIFY(!timer->isActive());
        ed.insert("gepeltem");
        QVERIFY(timer->isActive());
    }

    // Typing in either view keeps a copy after the quiet time; leaving the
    // document without saving (No to the save check) drops it.
    void typedTextIsKeptUntilItIsDropped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("code view") << "2";
        QTest::newRow("visual view") << "1";
    }
    void typedTextIsKeptUntilItIsDropped()
    {
        QFETCH(QString, kind);
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        Application app(&prompter, &shell);
        app.start();
        TfrmMain *m = app.main();
        m->sessions().addSession(test::devSession(m_server));
        m->options().OBS(Opt::AutoEdit, "1");
        m->ChangeFTPConnect("Dev");
        m->AddFileToList("index.html|" + kind);
        m->files().select(m->files().find("index.html"));
        QSignalSpy editable(&m->pageEditor(), &PageEditor::pageEditable);
        m->filesDblClick();
        QWidget *target = &m->codeViewEditor();
        if (kind == "1") {
            // The page's text changes by an editing command (offscreen key
            // delivery into the renderer is not dependable under load); the
            // key press that follows is what the window sees of typing.
            QVERIFY(editable.wait(30000));
            target = m->wb().view()->focusProxy();
            QVERIFY(target);
            QVERIFY(m->wb().execCommand("selectAll"));
            QVERIFY(m->wb().execCommand("insertText", false, "gepeltem"));
            QTRY_VERIFY_WITH_TIMEOUT(m->wb().pageSource().contains("gepeltem"), 30000);
            QTest::keyClick(target, Qt::Key_End);
        } else {
            QTest::keyClicks(target, "gepeltem");
        }
        const RecoveryFile copy(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(copy.exists() && copy.read()->text.contains("gepeltem"), 60000);
        QCOMPARE(copy.read()->kind, kind);
        QCOMPARE(copy.read()->document, "index.html");
        prompter.answerConfirm(false);
        QVERIFY(m->pageEditor().CheckNeedSave());
        QCOMPARE(prompter.count("confirm"), 1);
        QVERIFY(!copy.exists());
        QCOMPARE(readFile(m_server.root() + "/index.html"), kPage);
    }

    // A copy of a visual edit is the file as the visual save writes it: its
    // untouched parts keep the file's own spelling, so restoring and saving
    // it changes only what was edited.
    void aVisualEditsCopyKeepsTheFilesOwnText()
    {
        const QByteArray head
            = "<!DOCTYPE html>\r\n<HTML><HEAD><META CHARSET=utf-8><TITLE>T</TITLE></HEAD>\r\n";
        writeFile(m_server.root() + "/sajat.html", head + "<BODY><P CLASS=a>Eredeti</P></BODY></HTML>\r\n");
        test::TempProgramDir dir;
        test::ScriptedPrompter prompter;
        test::RecordingShell shell;
        Application app(&prompter, &shell);
        app.start();
        TfrmMain *m = app.main();
        m->sessions().addSession(test::devSession(m_server));
        m->options().OBS(Opt::AutoEdit, "1");
        m->ChangeFTPConnect("Dev");
        m->AddFileToList("sajat.html|1");
        m->files().select(m->files().find("sajat.html"));
        QSignalSpy editable(&m->pageEditor(), &PageEditor::pageEditable);
        m->filesDblClick();
        QVERIFY(editable.wait(30000));
        QWidget *target = m->wb().view()->focusProxy();
        QVERIFY(target);
        QVERIFY(m->wb().execCommand("selectAll"));
        QVERIFY(m->wb().execCommand("insertText", false, "gepeltem"));
        QTRY_VERIFY_WITH_TIMEOUT(m->wb().pageSource().contains("gepeltem"), 30000);
        QTest::keyClick(target, Qt::Key_End);
        const RecoveryFile copy(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(copy.exists() && copy.read()->text.contains("gepeltem"), 60000);
        QVERIFY2(copy.read()->text.startsWith(QString::fromUtf8(head)), qPrintable(copy.read()->text));
    }

    // Closed while it waits for a slow server (not a transfer), the program
    // ends: no nested loop keeps it, no new server call starts.
    void closingWhileWaitingForTheServerEndsTheProgram_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("opened");
        QTest::newRow("slow replies: closed during the probe") << "slow-replies"
                                                               << "opened index.html";
        QTest::newRow("silent listener: closed during the connect") << "silent-listener"
                                                                    << "opened";
    }
    void closingWhileWaitingForTheServerEndsTheProgram()
    {
        QFETCH(QString, fault);
        QFETCH(QString, opened);
        test::DevServer::Options o;
        o.faults = QStringList{fault};
        test::DevServer slow(o);
        QString error;
        QVERIFY2(slow.start(&error), qPrintable(error));
        writeFile(slow.root() + "/index.html", kPage);
        writeFile(slow.root() + "/masik.html", kPage);
        test::TempProgramDir dir;
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(QStringLiteral(XET_DRIVER),
                     driverArgs("close-while-waiting", slow, "index.html", "masik.html"));
        QVERIFY(driver.waitForStarted());
        const auto stop = qScopeGuard([&] { stopDriver(driver); });
        QCOMPARE(nextLine(driver), opened);
        const QString ended = nextLine(driver);
        const bool finished = driver.waitForFinished(60000);
        QVERIFY2(finished, "the program stayed alive after its window closed");
        QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(driver.exitCode(), 0);
        // no connect failure reported for a connection the window closed itself
        // (a silent server's first connect fails on its own, before the close)
        QVERIFY2(ended.startsWith("ended 0 prompts="), qPrintable(ended));
        if (fault == "slow-replies")
            QCOMPARE(ended, "ended 0 prompts=");
        else
            QCOMPARE(ended.count(Messages::GM(0)), 1);
        QVERIFY(dir.exists("config.ini"));
    }
};

XET_GUI_TEST_MAIN(TstRecovery)
#include "tst_recovery.moc"
