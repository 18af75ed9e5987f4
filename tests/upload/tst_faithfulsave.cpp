// Saving the visual view writes the page's own source with the user's edit
// and nothing else: the real window, WebEngine and the dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "core/operationlog.h"
#include "dialog/frminput.h"
#include "editing/pageeditor.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/sessionstore.h"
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
#include <QTcpServer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

using namespace xet;

namespace {

constexpr int LoadTimeoutMs = 30000;

// Hand-written HTML 4: upper-case tags, implied end tags and table body,
// named and numeric references, CR LF, a blank line before </BODY>.
const QByteArray kHtml4
    = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<HTML>\r\n<HEAD>\r\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\r\n<TITLE>R\xc3\xa9gi "
      "lap</TITLE>\r\n"
      "</HEAD>\r\n<BODY BGCOLOR=#FFFFFF>\r\n<P>Els\xc5\x91 &mdash; bekezd\xc3\xa9s &copy; 2001, "
      "&quot;id\xc3\xa9zet&quot;\r\n"
      "<P>C\xc3\xadm: <A HREF=\"mailto:info&#64;pelda.hu\">info&#64;pelda.hu</A><BR/>\r\n"
      "<TABLE BORDER=1><TR><TD>egy<TD>kett\xc5\x91</TABLE>\r\n\r\n</BODY>\r\n</HTML>\r\n";
// XHTML with an XML declaration, LF line ends, no final line end.
const QByteArray kXhtml
    = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
      "Strict//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
      "xml:lang=\"hu\">\n<head>\n<title>Lap</title>\n</head>\n<body>\n<!-- fejl\xc3\xa9\x63 -->\n"
      "<p class='bev'>Ez az <em>els\xc5\x91</em> mondat,&nbsp;nem a m\xc3\xa1sodik.</p>\n<hr "
      "/>\n</body>\n</html>";
// A script that adds content when it runs.
const QByteArray kScripted
    = "<html><head><meta charset=\"utf-8\"></head><body>\n<p id=\"p\">Egy mondat itt.</p>\n"
      "<script>var d = document.createElement('div'); d.textContent = 'SCRIPT' + '-MADE';"
      "document.body.appendChild(d);</script>\n</body></html>\n";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Empty when equal; otherwise where they part, with the bytes around it.
QByteArray parting(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return {};
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return "at " + QByteArray::number(i) + ": got [" + actual.mid(std::max<qsizetype>(0, i - 20), 60)
           + "] want [" + expected.mid(std::max<qsizetype>(0, i - 20), 60) + "]";
}

struct Run
{
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    std::unique_ptr<Application> app;

    Run(const test::DevServer &srv, const QString &webBase = QString())
    {
        SessionRecord s = test::devSession(srv);
        if (!webBase.isEmpty())
            s.webBase = webBase;
        app = std::make_unique<Application>(&prompter, &shell);
        app->start();
        m()->sessions().addSession(s);
        m()->options().OBS(Opt::LastAutoLoad, "0");
        m()->options().OBS(Opt::BackUpMode, "0");
        m()->ChangeFTPConnect("Dev");
    }
    TfrmMain *m() { return app->main(); }
    WebEngineHtmlView &wb() { return m()->wb(); }
    void openVisual(const QString &address)
    {
        QSignalSpy loaded(&wb(), &HtmlView::downloadComplete);
        m()->AddFileToList(address + "|1");
        m()->filesDblClick();
        QVERIFY(loaded.wait(LoadTimeoutMs));
    }
    // Our own script world: the page's own scripts are off.
    QVariant js(const QString &script)
    {
        auto result = std::make_shared<std::optional<QVariant>>();
        wb().page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [result](const QVariant &v) { *result = v; });
        if (!QTest::qWaitFor([&] { return result->has_value(); }, LoadTimeoutMs))
            return QVariant();
        return **result;
    }
    // Selects the first occurrence of `word` in the page's text.
    bool select(const QString &word)
    {
        return js(QStringLiteral(
                      "(function(w){ var it = document.createTreeWalker(document.body, 4);"
                      "for (var n = it.nextNode(); n; n = it.nextNode()) {"
                      "  var i = n.data.indexOf(w); if (i < 0) continue;"
                      "  var r = document.createRange(); r.setStart(n, i); r.setEnd(n, i + w.length);"
                      "  var s = getSelection(); s.removeAllRanges(); s.addRange(r); return true;"
                      "} return false; })(%1)")
                      .arg(QStringLiteral("\"%1\"").arg(word)))
            .toBool();
    }
    // Ctrl+S; true when the log says the file went up.
    bool save(const QString &file)
    {
        const qsizetype before = m()->log().lines().size();
        m()->action("mi_save")->trigger();
        return m()->log().lines().mid(before).contains(Messages::GM(6, {file}));
    }
};

} // namespace

class TstFaithfulSave : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;
    test::DevServer m_banner{[] {
        test::DevServer::Options o;
        o.faults = {QStringLiteral("web-injects-banner")};
        return o;
    }()};

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QVERIFY2(m_banner.start(&error), qPrintable(error));
    }

    void anEditChangesOnlyItsBytes_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("action"); // "type" a replacement, or "bold"
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("HTML 4, one word typed")
            << kHtml4 << "type"
            << "kettő"
            << "három" << QByteArray(kHtml4).replace("kett\xc5\x91", "h\xc3\xa1rom");
        QTest::newRow("HTML 4, bold")
            << kHtml4 << "bold"
            << "bekezdés"
            << "" << QByteArray(kHtml4).replace("bekezd\xc3\xa9s", "<b>bekezd\xc3\xa9s</b>");
        QTest::newRow("XHTML, one word typed") << kXhtml << "type"
                                               << "mondat"
                                               << "sor" << QByteArray(kXhtml).replace("> mondat", "> sor");
        QTest::newRow("XHTML, bold") << kXhtml << "bold"
                                     << "második"
                                     << ""
                                     << QByteArray(kXhtml).replace("m\xc3\xa1sodik", "<b>m\xc3\xa1sodik</b>");
        QTest::newRow("a page script's content stays out")
            << kScripted << "type"
            << "mondat"
            << "sor" << QByteArray(kScripted).replace("mondat", "sor");
    }
    void anEditChangesOnlyItsBytes()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, action);
        QFETCH(QString, word);
        QFETCH(QString, replacement);
        QFETCH(QByteArray, expected);
        writeFile(m_server.root() + "/lap.html", page);
        Run r(m_server);
        r.openVisual("lap.html");
        QCOMPARE(r.wb().designMode(), QStringLiteral("On"));
        QVERIFY(r.select(word));
        if (action == u"bold")
            r.m()->action("mi_edit1")->trigger();
        else
            QVERIFY(r.wb().execCommand("insertText", false, replacement));
        QVERIFY(r.save("lap.html"));
        const QByteArray parted = parting(readFile(m_server.root() + "/lap.html"), expected);
        QVERIFY2(parted.isEmpty(), parted.constData());
        QVERIFY(r.prompter.unexpected().isEmpty());
    }

    void savingWithoutAnEditKeepsTheBytes_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("HTML 4") << kHtml4;
        QTest::newRow("XHTML") << kXhtml;
        QTest::newRow("scripted") << kScripted;
    }
    void savingWithoutAnEditKeepsTheBytes()
    {
        QFETCH(QByteArray, page);
        writeFile(m_server.root() + "/same.html", page);
        // open and save again and again: nothing grows
        for (int round = 0; round < 3; ++round) {
            Run r(m_server);
            r.openVisual("same.html");
            QVERIFY(r.save("same.html"));
            QCOMPARE(readFile(m_server.root() + "/same.html"), page);
            QVERIFY(r.save("same.html"));
            QCOMPARE(readFile(m_server.root() + "/same.html"), page);
        }
    }

    void aRestoredSourceIsSavedAsItIs()
    {
        writeFile(m_server.root() + "/back.html", kXhtml);
        Run r(m_server);
        r.openVisual("back.html");
        // an older version of the page becomes the document
        QVERIFY(r.m()->pageEditor().setVisualSource(QString::fromUtf8(kHtml4)));
        QVERIFY(r.wb().pageSource().contains("kettő"));
        QVERIFY(r.m()->pageEditor().visualModified());
        QVERIFY(r.save("back.html"));
        QCOMPARE(readFile(m_server.root() + "/back.html"), kHtml4);
        // and a later edit is written into it
        QVERIFY(r.select("kettő"));
        QVERIFY(r.wb().execCommand("insertText", false, "három"));
        QVERIFY(r.save("back.html"));
        QCOMPARE(readFile(m_server.root() + "/back.html"),
                 QByteArray(kHtml4).replace("kett\xc5\x91", "h\xc3\xa1rom"));
        QVERIFY(r.prompter.unexpected().isEmpty());
    }

    void aPageThatDidNotLoadIsNeverSaved_data()
    {
        QTest::addColumn<QString>("web");    // the session's web address; empty: a port nobody listens on
        QTest::addColumn<QString>("reason"); // part of what the message says
        QTest::newRow("HTTP 404") << m_server.httpBase() + "nincs/"
                                  << "404";
        QTest::newRow("web server unreachable") << ""
                                                << "ERR_";
    }
    void aPageThatDidNotLoadIsNeverSaved()
    {
        QFETCH(QString, web);
        QFETCH(QString, reason);
        if (web.isEmpty()) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            web = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        }
        writeFile(m_server.root() + "/real.html", kHtml4);
        Run r(m_server, web);
        r.openVisual("real.html");
        QVERIFY(!r.m()->pageEditor().editMode());
        QCOMPARE(r.wb().designMode(), QStringLiteral("Off"));
        QVERIFY(r.m()->pageEditor().savedSource().isEmpty());
        // the editing mode cannot be switched on either
        r.m()->action("mi_editpage")->trigger();
        QCOMPARE(r.wb().designMode(), QStringLiteral("Off"));
        QVERIFY(!r.save("real.html"));
        QCOMPARE(readFile(m_server.root() + "/real.html"), kHtml4);
        QCOMPARE(r.prompter.count("error"), 2);
        for (const QString &text : r.prompter.texts()) {
            QVERIFY(text.startsWith(Messages::GM(12)));
            QVERIFY2(text.contains(reason), qPrintable(text));
        }
        QVERIFY(!r.m()->log().lines().contains(Messages::GM(6, {"real.html"})));
    }

    // The web server shows more than the file has (a host's banner): the
    // page cannot be matched to its source, so the user sees the changes first.
    void theUserSeesTheChangesAndDecides_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("declined") << false;
        QTest::newRow("accepted") << true;
    }
    void theUserSeesTheChangesAndDecides()
    {
        QFETCH(bool, yes);
        writeFile(m_banner.root() + "/banner.html", kHtml4);
        Run r(m_banner);
        r.openVisual("banner.html");
        QVERIFY(r.select("kettő"));
        QVERIFY(r.wb().execCommand("insertText", false, "három"));
        r.prompter.answerConfirm(yes);
        QCOMPARE(r.save("banner.html"), yes);
        QCOMPARE(r.prompter.count("confirm"), 1);
        const QString shown = r.prompter.texts().constLast();
        QVERIFY(shown.startsWith(Messages::GM(37)));
        QVERIFY2(shown.contains("+ ") && shown.contains("három") && shown.contains("- "), qPrintable(shown));
        const QByteArray now = readFile(m_banner.root() + "/banner.html");
        if (yes)
            QVERIFY(now.contains("h\xc3\xa1rom") && now.contains("host-banner"));
        else
            QCOMPARE(now, kHtml4);
    }

    void withoutAnEditNothingIsAsked()
    {
        writeFile(m_banner.root() + "/banner2.html", kHtml4);
        Run r(m_banner);
        r.openVisual("banner2.html");
        QVERIFY(r.save("banner2.html"));
        QCOMPARE(readFile(m_banner.root() + "/banner2.html"), kHtml4);
        QCOMPARE(r.prompter.count("confirm"), 0);
    }
};

XET_GUI_TEST_MAIN(TstFaithfulSave)
#include "tst_faithfulsave.moc"
