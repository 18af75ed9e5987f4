// The update check against the dev server's site, the update page it opens
// and the installation started from the page's OK.
#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/dialoggeometry.h"
#include "dialog/frminput.h"
#include "settings/optiontable.h"
#include "support/devserver.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "update/downloader.h"
#include "update/updatechecker.h"
#include "updatefixtures.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace xet;

namespace {
// The box a row of check_data expects: None stands both for rows that open the update page and for
// rows that stay silent, so the page column has to tell those two apart.
enum class Prompt { None, NoNewer, Error };
}
// QTest carries table values in QVariant, which needs Prompt as a metatype. The macro specializes
// a Qt template, so it stands at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Prompt)

class TstUpdateChecker : public QObject
{
    Q_OBJECT
private:
    // Site root shared by all tests here. Declared before m_server, so the server is destroyed
    // before the folder it serves.
    QTemporaryDir m_site;
    std::unique_ptr<test::DevServer> m_server;
    // One key pair for the whole run: its public half goes into each Fixture, and the install
    // tests sign their archives with it.
    test::SigningKey m_key;

    // One program under test with its surroundings replaced. The member order matters: each object
    // is handed references to, or values from, members declared above it, down to the checker,
    // which takes nearly all of them.
    struct Fixture
    {
        test::TempProgramDir dir;
        OptionTable options;
        Downloader dl{dir.path(), options};
        test::ScriptedPrompter prompter;
        Reporter reporter{prompter};
        test::RecordingShell shell;
        TfrmInput input{reporter};
        UpdateChecker checker;
        // Gets one line per request the checker starts, so its size also counts the checks.
        QStringList log;
        QStringList launched;
        int ended = 0;
        int about = 0;
        // what the page showed, read while it was open
        bool pageShown = false;
        QString memo, label, pending;
        bool chkopt10 = false;
        // Plays the user while the page is open. It runs after the values above were copied, so
        // they show the page as it opened, and it may close the page itself.
        std::function<void(Fixture &)> onPage;

        // The two base hooks keep a reference to srv, so the server must outlive the fixture.
        Fixture(const test::DevServer &srv, const QString &running, const QByteArray &key)
            : checker(input, dl, options, reporter, shell, dir.path(), running)
        {
            // Gives each option its default, so a test that changes one must do so after
            // construction.
            for (int r = 0; r < Opt::Count; ++r)
                options.setRowFromDefinition(r, QString::fromUtf16(OptionTable::definition(r).defaultValue));
            dl.setBases(srv.httpBase() + "download/update/Xetrovan/", srv.httpBase() + "download/");
            checker.siteBase = [&srv] { return srv.httpBase(); };
            checker.updateBase = [&srv] { return srv.httpBase() + "download/"; };
            checker.logLine = [this](const QString &l) { log << l; };
            checker.showAbout = [this] { ++about; };
            checker.endProgram = [this] { ++ended; };
            checker.installer().setPublicKey(key);
            // Points the installer at a program inside the temporary folder rather than at the
            // running test binary.
            checker.installer().setExecutablePath(dir.file("xetrovan"));
            // Records the script without running it. Returning true reports a successful start,
            // after which a good install goes on to end the program.
            checker.installer().hooks.launch = [this](const QString &script, const QString &) {
                launched << script;
                return true;
            };
            QObject::connect(&input, &TfrmInput::shown, &input, [this](int page) {
                if (page != DialogPage::Update)
                    return;
                // Queued, so the body runs from the event loop and not inside the emission of
                // shown. With input as the context object, the call is dropped if the dialog is
                // gone by then.
                QMetaObject::invokeMethod(
                    &input,
                    [this] {
                        pageShown = true;
                        memo = input.findChild<QPlainTextEdit *>("mupd")->toPlainText();
                        label = input.findChild<QLabel *>("lblupd1")->text();
                        // Read before onPage runs, since pageKeepsTheStartUpChoice changes this
                        // box there.
                        chkopt10 = input.findChild<QCheckBox *>("chkopt10")->isChecked();
                        pending = checker.pendingFile();
                        if (onPage)
                            onPage(*this);
                        // A successful install has already closed the page. In the other cases
                        // Cancel closes it here, so no test leaves it open.
                        if (input.isVisible())
                            input.btnwiz2Click();
                    },
                    Qt::QueuedConnection);
            });
        }

        // Callers use the result without a null check, so the name must be that of an existing
        // box.
        QCheckBox *box(const char *name) { return input.findChild<QCheckBox *>(name); }
        // Reads the memo as it is now, whereas the memo member holds its text from the moment the
        // page opened. Tests need this one after pressing OK.
        QString memoNow() { return input.findChild<QPlainTextEdit *>("mupd")->toPlainText(); }

        // Starts a check as the user's (asked) or as the start-up one and returns whether it
        // finished within 20 seconds.
        bool run(bool asked)
        {
            QSignalSpy done(&checker, &UpdateChecker::checkFinished);
            asked ? checker.mi_help10Click() : checker.checkAtStart();
            // QSignalSpy::wait counts only signals that come during the wait. This works because
            // the answer arrives through the event loop, after the starting call has returned.
            return done.wait(20000);
        }
    };

    // A null pointer leaves the site without update.txt, while a pointer to an empty array
    // publishes an empty file. The two lead to different results in check().
    void setAnswer(const QByteArray *text)
    {
        QFile::remove(m_site.filePath("update.txt"));
        if (text)
            test::writeFile(m_site.filePath("update.txt"), *text);
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(m_site.filePath("download"));
        test::DevServer::Options o;
        o.site = m_site.path();
        m_server = std::make_unique<test::DevServer>(o);
        QString error;
        // A failure in initTestCase makes QtTest skip the test functions, so none of them runs
        // without a server.
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }

    // The columns running to asked set up the check, while page and prompt are what must come of
    // it. The same answer often appears twice, because a start-up check keeps quiet where the
    // user's own check reports.
    void check_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("served");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("page");
        QTest::addColumn<Prompt>("prompt");
        // The fields are version, date, size and archive name, split by bars.
        const QByteArray offer = "0.7.7.0|2024.05.01|123456|xet0770.zip\n";
        QTest::newRow("newer at start-up") << "0.7.6.0" << true << offer << false << true << Prompt::None;
        QTest::newRow("newer asked") << "0.7.6.0" << true << offer << true << true << Prompt::None;
        // Version parts compare as numbers: 10 is above 6, so this is newer, although as text "10"
        // sorts before "6".
        QTest::newRow("two-digit part newer")
            << "0.7.6.0" << true << QByteArray("0.7.10.0|d|1|xet0710.zip") << false << true << Prompt::None;
        QTest::newRow("equal asked") << "0.7.7.0" << true << offer << true << false << Prompt::NoNewer;
        QTest::newRow("equal at start-up") << "0.7.7.0" << true << offer << false << false << Prompt::None;
        QTest::newRow("older asked") << "0.8.0.0" << true << offer << true << false << Prompt::NoNewer;
        QTest::newRow("malformed asked")
            << "0.7.6.0" << true << QByteArray("<html>Hiba</html>") << true << false << Prompt::Error;
        QTest::newRow("malformed at start-up")
            << "0.7.6.0" << true << QByteArray("0.7.x.0|d|1|x.zip") << false << false << Prompt::None;
        QTest::newRow("unsafe file name asked")
            << "0.7.6.0" << true << QByteArray("0.7.7.0|d|1|../x.zip") << true << false << Prompt::Error;
        // The offered archive bears the name of the program file itself. It is refused while the
        // answer is read, before a page could offer it.
        QTest::newRow("program file as the archive asked")
            << "0.7.6.0" << true << QByteArray("0.7.7.0|d|1|xetrovan") << true << false << Prompt::Error;
        QTest::newRow("program file as the archive at start-up")
            << "0.7.6.0" << true << QByteArray("0.7.7.0|d|1|config.ini") << false << false << Prompt::None;
        QTest::newRow("no answer asked")
            << "0.7.6.0" << false << QByteArray() << true << false << Prompt::Error;
        QTest::newRow("no answer at start-up")
            << "0.7.6.0" << false << QByteArray() << false << false << Prompt::None;
        // An empty answer gives neither page nor box even when the user asked, unlike the missing
        // answer above, which is an error.
        QTest::newRow("empty page asked")
            << "0.7.6.0" << true << QByteArray() << true << false << Prompt::None;
    }
    void check()
    {
        QFETCH(QString, running);
        QFETCH(bool, served);
        QFETCH(QByteArray, answer);
        QFETCH(bool, asked);
        QFETCH(bool, page);
        QFETCH(Prompt, prompt);
        setAnswer(served ? &answer : nullptr);
        Fixture f(*m_server, running, m_key.publicKey());
        // The reply is set before the run because the box comes up during it. Yes leads to the
        // about call counted below.
        if (prompt == Prompt::NoNewer)
            f.prompter.answerConfirm(true);
        QVERIFY(f.run(asked));

        QCOMPARE(f.log, QStringList{m_server->httpBase() + "update.php?prog=15"});
        QCOMPARE(f.pageShown, page);
        if (page) {
            // The trailing newline must go first, or the last field would be "xet0770.zip" plus a
            // line break. After the split, index 0 is the version and index 3 the archive name.
            const auto a = answer.trimmed().split('|');
            QCOMPARE(f.pending, QString::fromUtf8(a.at(3)));
            QVERIFY(f.memo.endsWith(" " + m_server->httpBase() + "download/" + a.at(3) + "\n"));
            QVERIFY(f.memo.contains(" " + a.at(0) + "\n"));
            QCOMPARE(f.label, Messages::GM(131, {"\n", "F1"}));
        }
        // The bool turned into an int demands exactly one box where one is expected and none
        // otherwise.
        QCOMPARE(f.prompter.count("confirm"), int(prompt == Prompt::NoNewer));
        QCOMPARE(f.prompter.count("error"), int(prompt == Prompt::Error));
        if (prompt == Prompt::NoNewer) {
            QCOMPARE(f.prompter.records().first().text, Messages::GM(134, {"\r\n\r\n"}));
            QCOMPARE(f.about, 1);
        }
        QVERIFY(f.prompter.unexpected().isEmpty());
        // The page was closed by Cancel, so nothing was installed and the program keeps running.
        QCOMPARE(f.ended, 0);
    }

    void laterCheckDecidesWhoIsAsked()
    {
        // the user's check is replaced by a start-up check before its answer
        // arrives: the answer is taken as the start-up check's, so no box
        const QByteArray same = "0.7.7.0|d|1|xet0770.zip";
        setAnswer(&same);
        Fixture f(*m_server, "0.7.7.0", m_key.publicKey());
        QSignalSpy done(&f.checker, &UpdateChecker::checkFinished);
        // Both calls are made without returning to the event loop, so the second check starts
        // before the first one's answer can be handled.
        f.checker.mi_help10Click();
        f.checker.checkAtStart();
        QVERIFY(done.wait(20000));
        // Both requests went out, although only one check will finish.
        QCOMPARE(f.log.size(), 2);
        QVERIFY(f.prompter.records().isEmpty());
        // a check of its own, asked by the user, still asks
        f.prompter.answerConfirm(false);
        QVERIFY(f.run(true));
        QCOMPARE(f.prompter.count("confirm"), 1);
        // This spy covers the whole test: one signal from the pair above and one from the last
        // check. The replaced check therefore never reported an end of its own.
        QCOMPARE(done.size(), 2);
        QCOMPARE(f.about, 0);
    }

    void pageKeepsTheStartUpChoice_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("after");
        QTest::newRow("on, left on") << 1 << true << 1;
        QTest::newRow("on, turned off") << 1 << false << 0;
        QTest::newRow("off, turned on") << 0 << true << 1;
    }
    void pageKeepsTheStartUpChoice()
    {
        QFETCH(int, before);
        QFETCH(bool, tick);
        QFETCH(int, after);
        const QByteArray offer = "0.7.7.0|d|1|xet0770.zip";
        setAnswer(&offer);
        Fixture f(*m_server, "0.7.6.0", m_key.publicKey());
        // Must follow the constructor, which would otherwise reset the option to its default.
        f.options.OBI(Opt::CheckAtStart, before);
        f.onPage = [tick](Fixture &fx) { fx.box("chkopt10")->setChecked(tick); };
        QVERIFY(f.run(true));
        QVERIFY(f.pageShown);
        QCOMPARE(f.chkopt10, before == 1);
        // The page was left by Cancel, so the choice is stored without OK being pressed.
        QCOMPARE(f.options.OKI(Opt::CheckAtStart), after);
    }

    void okInstalls_data()
    {
        QTest::addColumn<bool>("signedRight");
        QTest::newRow("good signature") << true;
        QTest::newRow("bad signature") << false;
    }
    void okInstalls()
    {
        QFETCH(bool, signedRight);
        const QString name = signedRight ? "good.zip" : "bad.zip";
        const QByteArray zip = test::makeRelease({{"xetrovan", "NEW"}}, "9.0.0.0");
        test::writeFile(m_site.filePath("download/" + name), zip);
        // The bad row carries a real signature by the right key, but over the archive plus one
        // byte. Only the check against the content can refuse it.
        test::writeFile(m_site.filePath("download/" + name + ".sig"),
                        m_key.sign(signedRight ? zip : zip + "!"));
        // The true byte count is offered, so the size does not get in the way of either row.
        const QByteArray offer = "9.0.0.0|d|" + QByteArray::number(zip.size()) + "|" + name.toUtf8();
        setAnswer(&offer);

        Fixture f(*m_server, "0.7.6.0", m_key.publicKey());
        f.dir.write("xetrovan", "OLD");
        bool stillOpen = false;
        QString memoAfter;
        bool backupBox = false;
        f.onPage = [&](Fixture &fx) {
            // The install is over when this call returns, so the lines below read its result
            // directly.
            fx.input.btnwiz1Click();
            stillOpen = fx.input.isVisible();
            memoAfter = fx.memoNow();
            // The page is already closed after a good install, so isVisible would be false for any
            // box. isVisibleTo tells whether it would show with its dialog.
            backupBox = fx.box("chk_upd1")->isVisibleTo(&fx.input);
        };
        QVERIFY(f.run(false));
        QVERIFY(f.pageShown);
        QCOMPARE(stillOpen, !signedRight);
        QCOMPARE(f.ended, int(signedRight));
        QCOMPARE(f.dir.exists("update.sh"), signedRight);
        QCOMPARE(f.launched, signedRight ? QStringList{f.dir.file("update.sh")} : QStringList{});
        // the download's outcome stays on the line of its start
        QVERIFY(memoAfter.contains("\n" + Messages::GM(106, {name}) + Messages::GM(107)));
        if (signedRight) {
            QVERIFY(memoAfter.endsWith("\n" + Messages::GM(130)));
            // The new program waits under this name, since the swap is the launched script's work
            // and the script is not run here.
            QCOMPARE(f.dir.read("prgupd"), QByteArray("NEW"));
            QCOMPARE(f.dir.read("backup/xetrovan"), QByteArray("OLD"));
            QVERIFY(backupBox);
            QCOMPARE(f.shell.calls, QStringList{"folder " + f.dir.file("backup")});
        } else {
            QVERIFY(memoAfter.endsWith("\n" + Messages::GM(108)));
            QCOMPARE(f.dir.read("xetrovan"), QByteArray("OLD"));
            QVERIFY(!f.dir.exists("prgupd"));
            QVERIFY(!backupBox);
            QVERIFY(f.shell.calls.isEmpty());
        }
        QVERIFY(f.prompter.unexpected().isEmpty());
    }

    // While an install runs, the page takes no second OK, no Cancel or Esc
    // and no new check; afterwards its buttons work again.
    void oneInstallAtATime()
    {
        const QString name = "guarded.zip";
        const QByteArray zip = test::makeRelease({{"xetrovan", "NEW"}}, "9.0.0.0");
        test::writeFile(m_site.filePath("download/" + name), zip);
        // A signature that does not match makes the install fail, which keeps the page open so
        // that its buttons can be examined afterwards.
        test::writeFile(m_site.filePath("download/" + name + ".sig"), m_key.sign(zip + "!"));
        // The size field is empty here, and the offer still opens the page.
        const QByteArray offer = "9.0.0.0|d||" + name.toUtf8();
        setAnswer(&offer);
        Fixture f(*m_server, "0.7.6.0", m_key.publicKey());
        f.dir.write("xetrovan", "OLD");
        QStringList seen;
        int checksBefore = 0;
        // The original hook is kept and called first, so the page's memo fills as usual.
        const auto memoLine = f.checker.installer().hooks.append;
        f.checker.installer().hooks.append = [&](const QString &t) {
            memoLine(t);
            // Probes only at the first call. The list is filled before the clicks, so a nested
            // append caused by them would return here.
            if (!seen.isEmpty())
                return;
            auto *ok = f.input.findChild<QPushButton *>("btnwiz1");
            auto *cancel = f.input.findChild<QPushButton *>("btnwiz2");
            seen << QString("ok enabled %1").arg(ok->isEnabled())
                 << QString("cancel enabled %1").arg(cancel->isEnabled());
            // A disabled button ignores the mouse. The direct calls below go past that state, so
            // the guard must also hold inside the page's own methods.
            QTest::mouseClick(ok, Qt::LeftButton);
            f.input.btnwiz1Click(); // Enter
            f.input.btnwiz2Click(); // Esc
            QTest::keyClick(&f.input, Qt::Key_Escape);
            f.input.close(); // the window's own close button
            seen << QString("open %1").arg(f.input.isVisible());
            checksBefore = f.log.size();
            f.checker.mi_help10Click();
            seen << QString("checks %1").arg(f.log.size() - checksBefore);
        };
        bool okAfter = false;
        bool stillOpen = false;
        QString memoAfter;
        // The probe above runs inside this btnwiz1Click; the values after it show the page once
        // the install has failed.
        f.onPage = [&](Fixture &fx) {
            fx.input.btnwiz1Click();
            stillOpen = fx.input.isVisible();
            okAfter = fx.input.findChild<QPushButton *>("btnwiz1")->isEnabled();
            memoAfter = fx.memoNow();
        };
        QVERIFY(f.run(false));
        QCOMPARE(seen, QStringList({"ok enabled 0", "cancel enabled 0", "open 1", "checks 0"}));
        // one download, one verdict: the refused signature, once
        QCOMPARE(memoAfter.count(Messages::GM(106, {name})), 1);
        QVERIFY(memoAfter.endsWith("\n" + Messages::GM(108)));
        QVERIFY(stillOpen);
        QVERIFY(okAfter);
        QCOMPARE(f.dir.read("xetrovan"), QByteArray("OLD"));
        QCOMPARE(f.ended, 0);
    }

    void oversizedAnswerIsNoAnswer_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::newRow("asked") << true;
        QTest::newRow("at start-up") << false;
    }
    void oversizedAnswerIsNoAnswer()
    {
        QFETCH(bool, asked);
        // A well-formed and newer offer, so the size of the answer is the one thing that keeps the
        // page shut.
        const QByteArray offer = "9.0.0.0|d|1|big.zip";
        setAnswer(&offer);
        test::DevServer::Options o;
        o.site = m_site.path();
        o.faults << "site-huge-answer";
        // Declared before the fixture and so destroyed after it, as the fixture's hooks refer to
        // it.
        test::DevServer server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        Fixture f(server, "0.7.6.0", m_key.publicKey());
        QVERIFY(f.run(asked));
        QVERIFY(!f.pageShown);
        QCOMPARE(f.prompter.count("error"), int(asked));
        if (asked)
            QVERIFY(f.prompter.records().first().text.endsWith(
                Messages::GM(148, {QString::number(UpdateChecker::MaxAnswerBytes)})));
    }
};

// The class with Q_OBJECT lives in this .cpp, so its moc output has to be included after it.
XET_GUI_TEST_MAIN(TstUpdateChecker)
#include "tst_updatechecker.moc"
