// A release made with the maintainer's tool, end to end: a key pair of the
// test's own, an archive signed with it and served by the dev server, the
// update page's OK, and update.sh starting the new program once the old
// process has ended.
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
#include "update/updatekey.h"
#include "updatefixtures.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

using namespace xet;

namespace {
const QString Tool = QStringLiteral(XET_SOURCE_DIR "/tools/release/xet-release.py");

// Runs the release tool; its standard output, or a failure with its error text.
bool tool(const QStringList &args, QByteArray *out)
{
    QProcess p;
    p.start(QStringLiteral(XET_PYTHON), QStringList{Tool} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("release tool: %s", p.readAllStandardError().constData());
        return false;
    }
    *out = p.readAllStandardOutput();
    return true;
}
// The process whose executable is `path`, or 0.
qint64 runningFrom(const QString &path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == target)
            return pid;
    }
    return 0;
}
} // namespace

class TstRelease : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_work;
    QTemporaryDir m_site;
    std::unique_ptr<test::DevServer> m_server;
    QByteArray m_publicKey; // base64, as the tool wrote it into the header
    QByteArray m_answer;

private slots:
    void initTestCase()
    {
        // keygen writes the public half into (a copy of) the program's header
        const QString header = m_work.filePath("updatekey.h");
        QVERIFY(QFile::copy(XET_SOURCE_DIR "/src/update/updatekey.h", header));
        const QString key = m_work.filePath("keys/update-key.pem");
        QByteArray printed;
        QVERIFY(tool({"keygen", "--key", key, "--header", header}, &printed));
        // the private half: readable by its owner alone
        const QFileDevice::Permissions perms = QFileInfo(key).permissions();
        QVERIFY(perms & QFileDevice::ReadOwner);
        QCOMPARE(int(perms & 0x0077), 0); // no group or other bits
        const auto m = QRegularExpression(QStringLiteral("shippedUpdatePublicKey\\(\\)\\s*\\{\\s*return "
                                                         "QByteArray::fromBase64\\(\"([^\"]+)\"\\)"))
                           .match(QString::fromUtf8(test::readFile(header)));
        QVERIFY(m.hasMatch());
        m_publicKey = m.captured(1).toLatin1();
        QCOMPARE(printed.trimmed(), m_publicKey);
        QCOMPARE(QByteArray::fromBase64(m_publicKey).size(), 32);
        QVERIFY(QByteArray::fromBase64(m_publicKey) != shippedUpdatePublicKey());
        // a second keygen would orphan every release signed so far
        QVERIFY(!tool({"keygen", "--key", key, "--header", header}, &printed));

        // the new program is this build's own executable
        const QString program = QStringLiteral(XET_PROGRAM);
        test::writeFile(m_work.filePath("files/docs/readme.txt"), "new readme");
        QVERIFY(tool({"build", "--key", key, "--header", header, "--version", "9.0.0.0", "--program", program,
                      "--files", m_work.filePath("files"), "--out", m_site.filePath("download")},
                     &m_answer));
        const QList<QByteArray> fields = m_answer.trimmed().split('|');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(0), QByteArray("9.0.0.0"));
        QCOMPARE(fields.at(3), QByteArray("xetrovan-9.0.0.0.zip"));
        QVERIFY(QFileInfo::exists(m_site.filePath("download/xetrovan-9.0.0.0.zip.sig")));
        test::writeFile(m_site.filePath("update.txt"), m_answer);

        test::DevServer::Options o;
        o.site = m_site.path();
        m_server = std::make_unique<test::DevServer>(o);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }

    void install_data()
    {
        QTest::addColumn<bool>("testKey");
        QTest::newRow("test key handed over") << true;
        // the shipped key knows nothing of the test's pair
        QTest::newRow("shipped key only") << false;
    }
    void install()
    {
        QFETCH(bool, testKey);
        if (testKey)
            qputenv("XETROVAN_TEST_UPDATE_KEY", m_publicKey);
        const auto unset = qScopeGuard([] { qunsetenv("XETROVAN_TEST_UPDATE_KEY"); });

        test::TempProgramDir dir;
        dir.write("xetrovan", "#!/bin/sh\necho old\n");
        dir.write("docs/readme.txt", "old readme");
        const QStringList before = test::snapshot(dir.path());
        // the running program, as update.sh sees it: a process that ends later
        QProcess old;
        old.start("/bin/sleep", {"300"});
        QVERIFY(old.waitForStarted());
        const auto stopOld = qScopeGuard([&] {
            old.kill();
            old.waitForFinished();
        });

        OptionTable options;
        for (int r = 0; r < Opt::Count; ++r)
            options.setRowFromDefinition(r, QString::fromUtf16(OptionTable::definition(r).defaultValue));
        Downloader dl(dir.path(), options);
        dl.setBases(m_server->httpBase() + "download/update/Xetrovan/", m_server->httpBase() + "download/");
        test::ScriptedPrompter prompter;
        Reporter reporter(prompter);
        test::RecordingShell shell;
        TfrmInput input(reporter);
        UpdateChecker checker(input, dl, options, reporter, shell, dir.path(), "1.0.0.1");
        checker.siteBase = [this] { return m_server->httpBase(); };
        checker.updateBase = [this] { return m_server->httpBase() + "download/"; };
        int ended = 0;
        checker.endProgram = [&] { ++ended; };
        checker.installer().setExecutablePath(dir.file("xetrovan"));
        checker.installer().setProcessId(old.processId());
        QString memo;
        QObject::connect(&input, &TfrmInput::shown, &input, [&](int page) {
            if (page != DialogPage::Update)
                return;
            QMetaObject::invokeMethod(
                &input,
                [&] {
                    input.btnwiz1Click();
                    memo = input.findChild<QPlainTextEdit *>("mupd")->toPlainText();
                    if (input.isVisible())
                        input.btnwiz2Click();
                },
                Qt::QueuedConnection);
        });
        QSignalSpy done(&checker, &UpdateChecker::checkFinished);
        checker.checkAtStart();
        QVERIFY(done.wait(30000));
        QVERIFY(prompter.unexpected().isEmpty());

        if (!testKey) {
            QVERIFY2(memo.endsWith("\n" + Messages::GM(108)), qPrintable(memo));
            QCOMPARE(ended, 0);
            QCOMPARE(test::snapshot(dir.path()), before);
            return;
        }
        QVERIFY2(memo.endsWith("\n" + Messages::GM(130)), qPrintable(memo));
        QCOMPARE(ended, 1);
        // update.sh waits for the old process before it touches the executable
        QVERIFY(dir.exists("prgupd"));
        QCOMPARE(runningFrom(dir.file("xetrovan")), 0);
        old.kill();
        QVERIFY(old.waitForFinished());
        // the new program runs from the program folder's executable, in that folder
        qint64 started = 0;
        QTRY_VERIFY_WITH_TIMEOUT((started = runningFrom(dir.file("xetrovan"))) > 0, 30000);
        const auto stopNew = qScopeGuard([started] { ::kill(pid_t(started), SIGKILL); });
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(started)).symLinkTarget(),
                 QDir(dir.path()).absolutePath());
        QTRY_VERIFY_WITH_TIMEOUT(!dir.exists("update.sh"), 30000);
        QVERIFY(!dir.exists("prgupd"));
        QCOMPARE(dir.read("xetrovan"), test::readFile(QStringLiteral(XET_PROGRAM)));
        QVERIFY(QFileInfo(dir.file("xetrovan")).isExecutable());
        QCOMPARE(dir.read("docs/readme.txt"), QByteArray("new readme"));
        QCOMPARE(dir.read("backup/docs/readme.txt"), QByteArray("old readme"));
        QVERIFY(dir.read("backup/xetrovan").contains("echo old"));
    }
};

XET_GUI_TEST_MAIN(TstRelease)
#include "tst_release.moc"
