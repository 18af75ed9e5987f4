// Saving uploads: the real window, WebEngine and the dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "app/statusbar.h"
#include "app/statuspanel.h"
#include "editing/pageeditor.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/devsession.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "upload/uploader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <Qsci/qsciscintilla.h>

using namespace xet;

namespace {

const QByteArray kUtf8 = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"></head>\r\n"
                         "<body><p>Árvíztűrő tükörfúrógép</p></body></html>\r\n";
const QByteArray kCp1250
    = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=windows-1250\"></head>\r\n<body><p>\xc1rv\xedzt\xfbr\xf5</p></body></html>\r\n";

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

    Run(const test::DevServer &srv, const QString &mode = "auto")
    {
        const SessionRecord s = test::devSession(srv, "Dev", mode);
        app = std::make_unique<Application>(&prompter, &shell);
        app->start();
        m()->sessions().addSession(s);
        m()->options().OBS(Opt::LastAutoLoad, "0");
        m()->options().OBS(Opt::BackUpMode, "0");
        m()->ChangeFTPConnect("Dev");
    }
    TfrmMain *m() { return app->main(); }
    QsciScintilla *synedit() { return m()->findChild<QsciScintilla *>("synedit"); }
    void openCode(const QString &address)
    {
        m()->AddFileToList(address + "|2");
        m()->filesDblClick();
    }
    void openVisual(const QString &address)
    {
        QSignalSpy loaded(&m()->wb(), &HtmlView::downloadComplete);
        m()->AddFileToList(address + "|1");
        m()->filesDblClick();
        QVERIFY(loaded.wait(30000));
    }
};

} // namespace

class TstUpload : public QObject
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
        writeFile(m_server.root() + "/index.html", kUtf8);
        writeFile(m_server.root() + "/regi/cp.html", kCp1250);
        QFile::remove(m_server.root() + "/xet_test.tmp");
    }

    void oneCharacterChangesExactlyItsBytes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QByteArray>("was");
        QTest::addColumn<QByteArray>("now");
        QTest::newRow("utf-8") << "index.html" << kUtf8 << QByteArray("\xc5\x91") << QByteArray("\xc3\xb6");
        QTest::newRow("windows-1250")
            << "regi/cp.html" << kCp1250 << QByteArray("\xf5") << QByteArray("\xf6");
    }
    void oneCharacterChangesExactlyItsBytes()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, original);
        QFETCH(QByteArray, was);
        QFETCH(QByteArray, now);
        Run r(m_server, "ascii"); // byte-exact all the same
        r.openCode(file);
        QString text = r.synedit()->text();
        const int at = text.indexOf(u'ő');
        QVERIFY(at >= 0);
        text[at] = u'ö';
        r.synedit()->setText(text);
        QVERIFY(r.synedit()->isModified());
        r.m()->action("mi_save")->trigger();
        QByteArray expected = original;
        expected.replace(expected.indexOf(was), was.size(), now);
        QCOMPARE(readFile(m_server.root() + "/" + file), expected);
        QVERIFY(!r.synedit()->isModified());
        QVERIFY(!QFile::exists(m_server.root() + "/xet_test.tmp"));
        QVERIFY(!r.dir.exists("xet_test.tmp")); // the local copy is gone too
        QCOMPARE(r.m()->log().lines().last(), Messages::GM(6, {QFileInfo(file).fileName()}));
        QVERIFY(r.prompter.records().isEmpty());
        // nothing left to ask when leaving the document
        QVERIFY(r.m()->pageEditor().CheckNeedSave());
    }

    void visualEditIsSavedAndLeavesNothingToAsk()
    {
        Run r(m_server);
        r.openVisual("index.html");
        QVERIFY(r.m()->wb().execCommand("selectAll"));
        r.m()->action("mi_edit1")->trigger();
        QTRY_VERIFY(r.m()->wb().pageSource() != r.m()->pageEditor().savedSource());
        r.m()->action("mi_save")->trigger();
        const QByteArray onServer = readFile(m_server.root() + "/index.html");
        QVERIFY2(onServer.contains("<b>"), onServer.constData());
        QVERIFY(onServer.contains("\xc3\x81rv\xc3\xadzt\xc5\xb1r\xc5\x91")); // still UTF-8
        QVERIFY(onServer.contains("\r\n"));
        QVERIFY(r.m()->pageEditor().CheckNeedSave());
        QVERIFY(r.prompter.records().isEmpty());
    }

    void saveCheckYesUploadsBeforeLeaving()
    {
        Run r(m_server);
        r.openVisual("index.html");
        QVERIFY(r.m()->wb().execCommand("selectAll"));
        r.m()->action("mi_edit2")->trigger();
        QTRY_VERIFY(r.m()->wb().pageSource() != r.m()->pageEditor().savedSource());
        r.prompter.answerConfirm(true);
        QVERIFY(r.m()->pageEditor().CheckNeedSave());
        QVERIFY(readFile(m_server.root() + "/index.html").contains("<i>"));
    }

    void refusedRenameIsAFailureNotASave()
    {
        Run r(m_server);
        r.openCode("index.html");
        r.synedit()->append("<!-- új -->");
        // the target turns into a folder with content: it can be neither replaced nor deleted
        QFile::remove(m_server.root() + "/index.html");
        writeFile(m_server.root() + "/index.html/benne.txt", "x");
        r.m()->action("mi_save")->trigger();
        QVERIFY(r.m()->statusArea()->isAlert());
        QCOMPARE(r.m()->statusArea()->captionText(), Messages::GM(30));
        QVERIFY(!r.m()->log().lines().contains(Messages::GM(6, {"index.html"})));
        QVERIFY(r.synedit()->isModified()); // the edit is still there to save again
        // the new content waits on the server under the test file name
        QVERIFY(readFile(m_server.root() + "/xet_test.tmp").contains("<!-- új -->"));
        QDir(m_server.root() + "/index.html").removeRecursively();
    }

    void unreachableServerOffersTheTextInAnEditor()
    {
        test::DevServer own;
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/index.html", kUtf8);
        Run r(own);
        r.openCode("index.html");
        r.synedit()->append("<!-- mentsd meg -->");
        own.stop();
        r.prompter.answerConfirm(true);
        r.m()->action("mi_save")->trigger();
        QVERIFY(r.prompter.records().size() >= 1);
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(141) + "\r\n" + Messages::GM(142, {"\r\n\r\n"}));
        QCOMPARE(r.shell.calls.size(), 1);
        QCOMPARE(r.shell.calls[0], "editor " + r.dir.file("actual_file.bak"));
        QVERIFY(r.dir.read("actual_file.bak").contains("<!-- mentsd meg -->"));
        QVERIFY(r.synedit()->isModified());
    }

    void busyClientRefusesASecondUpload()
    {
        Run r(m_server);
        r.openCode("index.html");
        r.synedit()->append("x");
        r.m()->connection().ftpWorkBegin(0); // a transfer is running
        QVERIFY(!r.m()->Upload());
        r.m()->connection().ftpWorkEnd();
        QCOMPARE(r.m()->log().lines().last(), Messages::GM(59));
        QCOMPARE(readFile(m_server.root() + "/index.html"), kUtf8);
    }

    void serversCopyIsBackedUpBeforeItIsReplaced()
    {
        Run r(m_server);
        r.m()->options().OBS(Opt::BackUpMode, "1");
        r.openCode("regi/cp.html");
        r.synedit()->append("<!-- 1 -->");
        r.m()->action("mi_save")->trigger();
        const QString folder = r.dir.file("backup/dev/regi/");
        QCOMPARE(readFile(folder + "cp.html"), kCp1250); // the server's copy as it was
        QVERIFY(r.m()->log().lines().contains(Messages::GM(139, {folder + "cp.html"})));
        r.synedit()->append("<!-- 2 -->");
        r.m()->action("mi_save")->trigger();
        QVERIFY(readFile(folder + "cp_1.html").contains("<!-- 1 -->"));
        QVERIFY(readFile(m_server.root() + "/regi/cp.html").contains("<!-- 2 -->"));
        QVERIFY(r.prompter.records().isEmpty());
    }

    void characterReferences_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("all in the code page") << "<p>őű€</p>"
                                              << "<p>őű€</p>";
        QTest::newRow("outside") << "<p>中ő</p>"
                                 << "<p>&#20013;ő</p>";
        QTest::newRow("outside the BMP") << QString::fromUtf8("a\xf0\x9f\x98\x80") << "a&#128512;";
    }
    void characterReferences()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(withCharacterReferences(in), out);
    }
};

XET_GUI_TEST_MAIN(TstUpload)
#include "tst_upload.moc"
