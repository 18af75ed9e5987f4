// Saving the visual view writes the page's own source with the user's edit
// and nothing else: the real window, WebEngine and the dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "core/operationlog.h"
#include "dialog/frminput.h"
#include "editing/pageeditor.h"
#include "editing/sourcesplice.h"
#include "platform/browser/webenginehtmlview.h"
#include "platform/htmltree.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/devsession.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

using namespace xet;

namespace {

// Upper bound in milliseconds for a page load, for keyboard focus and for the answer of a script.
// It is a limit and not a delay: the waits built on it end as soon as their condition holds.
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

// Creates missing parent folders first, then replaces the whole file. QVERIFY returns only from
// the function it stands in, so a file that cannot be opened marks the test as failed while the
// caller runs on. The QFile closes as it goes out of scope, so the bytes are written out before
// the caller opens the page.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing with a
// non-empty expected page therefore fails in both cases; a caller that needs to tell a missing
// file has to check for emptiness itself.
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
    // Stops at the first differing byte, or at the shorter length when one array is the beginning
    // of the other.
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    // The excerpt starts up to 20 bytes before the difference and is at most 60 bytes long; max()
    // keeps the start from going negative and mid() cuts at the end. For "abcX" against "abcY", i
    // is 3 and the text is "at 3: got [abcX] want [abcY]". It begins with "at ", so a difference
    // never gives an empty result.
    return "at " + QByteArray::number(i) + ": got [" + actual.mid(std::max<qsizetype>(0, i - 20), 60)
           + "] want [" + expected.mid(std::max<qsizetype>(0, i - 20), 60) + "]";
}

// One run of the program against a server, with scripted answers in place of dialogs. The members'
// order matters: `app` receives the addresses of `prompter` and `shell`, so it is declared last,
// built after them and destroyed before them. Tests write their page to the server's folder and
// then drive the window through the helpers below.
struct Run
{
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    std::unique_ptr<Application> app;

    // Connects the window to `srv` for files. A non-empty `webBase` replaces the address pages are
    // loaded from, so a test can let the files live on one server while the web side is missing,
    // broken or another server.
    Run(const test::DevServer &srv, const QString &webBase = QString())
    {
        SessionRecord s = test::devSession(srv);
        if (!webBase.isEmpty())
            s.webBase = webBase;
        app = std::make_unique<Application>(&prompter, &shell);
        app->start();
        m()->sessions().addSession(s);
        // Both options are set before the connection is opened, so they already hold while the
        // window connects.
        m()->options().OBS(Opt::LastAutoLoad, "0");
        m()->options().OBS(Opt::BackUpMode, "0");
        m()->ChangeFTPConnect("Dev");
    }
    TfrmMain *m() { return app->main(); }
    WebEngineHtmlView &wb() { return m()->wb(); }
    // Where keys typed into the page go, focused in the active window;
    // null when the window could not be made active.
    QWidget *keyTarget()
    {
        // Keys go to the focus proxy when the view has one: the web view hands its focus to an
        // inner widget, and it is this widget that passes key events on to the page.
        QWidget *view = wb().view();
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QApplication::setActiveWindow(m());
        if (!QTest::qWaitForWindowActive(m()))
            return nullptr;
        target->setFocus();
        // the page learns of its focus later; until then a field focused by
        // script loses it again to the document's caret when that news comes
        const bool pageFocused = QTest::qWaitFor(
            [&] { return target->hasFocus() && js(QStringLiteral("document.hasFocus()")).toBool(); },
            LoadTimeoutMs);
        // Null also when the page did not report its focus in time. Callers check the pointer
        // before sending keys, since keys sent without page focus would be lost and the test would
        // fail later with a misleading message.
        return pageFocused ? target : nullptr;
    }
    // Opens the page the way a user does, by a double click in the file list, and returns once the
    // load has ended. A failed load ends with the same signal, so callers check the design mode to
    // learn whether the page became editable.
    void openVisual(const QString &address)
    {
        QSignalSpy loaded(&wb(), &HtmlView::downloadComplete);
        m()->AddFileToList(address + "|1");
        m()->filesDblClick();
        // wait() counts only a signal that arrives while it waits, so the load has to end after
        // filesDblClick() has returned. A time-out leaves this function but not the calling test.
        QVERIFY(loaded.wait(LoadTimeoutMs));
    }
    // Our own script world: the page's own scripts are off.
    QVariant js(const QString &script)
    {
        // The answer comes later through a callback. Shared ownership keeps the storage alive when
        // the callback arrives after this function gave up waiting, and the optional tells "no
        // answer yet" from an answer that is itself an invalid QVariant, such as undefined.
        auto result = std::make_shared<std::optional<QVariant>>();
        wb().page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [result](const QVariant &v) { *result = v; });
        // Waiting runs the event loop, so timers, signals and other events are handled during the
        // call. A time-out gives an invalid QVariant, which toBool() turns into false; a script
        // that throws ends up as false too, which is why many scripts end in "true".
        if (!QTest::qWaitFor([&] { return result->has_value(); }, LoadTimeoutMs))
            return QVariant();
        return **result;
    }
    // Selects the first occurrence of `word` in the page's text.
    bool select(const QString &word)
    {
        // Walks the text nodes of the body and compares inside one node at a time, so a word
        // divided by a tag is not found. The word is put between double quotes without escaping:
        // it must hold no double quote and no backslash. The selection is left in place for the
        // edit that follows.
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
        // The number of log lines before the save is remembered, so the success message of an
        // earlier save of the same file cannot count for this one. The action is expected to have
        // finished, with its log line written, when trigger() returns.
        const qsizetype before = m()->log().lines().size();
        m()->action("mi_save")->trigger();
        return m()->log().lines().mid(before).contains(Messages::GM(6, {file}));
    }
};

} // namespace

// Each test writes a page straight into a server's folder, opens it in a fresh Run, edits it in
// the browser, saves with the window's own action and compares the bytes in the folder. The two
// servers are shared by all tests and stay up; the window, the session and the prompter are new
// for each Run.
class TstFaithfulSave : public QObject
{
    Q_OBJECT
private:
    // Serves the same folder for uploads and for the browser. Tests read and write root()
    // directly, past the program, so they see what really arrived.
    test::DevServer m_server;
    // The options have to be complete when the server is constructed, so a lambda called on the
    // spot fills them in. With this fault the browser receives markup that the file on the server
    // lacks.
    test::DevServer m_banner{[] {
        test::DevServer::Options o;
        o.faults = {QStringLiteral("web-injects-banner")};
        return o;
    }()};

private slots:
    // Runs once before the data functions and the tests. A server that does not start fails here,
    // and then none of the tests runs; this is also why a data function may already ask m_server
    // for its address.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QVERIFY2(m_banner.start(&error), qPrintable(error));
    }

    // `expected` is the whole file after the save, made from the page by replacing bytes.
    // replace() changes every occurrence, so the replaced bytes must occur once in the page. A
    // plain string literal is stored as a QString; a byte column needs a real QByteArray value.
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
        // Bold has to add just the two tags around the word; the upper-case tags, the implied end
        // tags and the CR LF line ends around it stay as they were written.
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
        // The page's script joins 'SCRIPT' and '-MADE' when it runs, so the joined text is not in
        // the source. If the script's element had been written to the file, the comparison of all
        // bytes would show it.
        QTest::newRow("a page script's content stays out")
            << kScripted << "type"
            << "mondat"
            << "sor" << QByteArray(kScripted).replace("mondat", "sor");
    }
    // Opens the page, selects the word, edits it by command or by typing, saves once and compares
    // the complete file. The file name is the same for all rows, since each row writes its own
    // page over it first.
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
        // Design mode being on is the sign that the page has opened for editing; without this
        // check a failed load would only show up as a word that cannot be found.
        QCOMPARE(r.wb().designMode(), QStringLiteral("On"));
        QVERIFY(r.select(word));
        // Bold goes through the window's own action and typing through the view's command, so both
        // ways into the page are covered. insertText replaces the selection that select() left.
        if (action == u"bold")
            r.m()->action("mi_edit1")->trigger();
        else
            QVERIFY(r.wb().execCommand("insertText", false, replacement));
        QVERIFY(r.save("lap.html"));
        // Comparing through parting() makes a failure show the place and the bytes around it, not
        // just that two long arrays differ.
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
    // Saving an untouched page must give its bytes back, in six saves per page: two in each of
    // three runs. Each new Run opens what the previous one saved, so an error that adds a little
    // with every save would show as well.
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
            // The second save starts from the state the first one left behind, not from a freshly
            // loaded page, so it checks that the first save kept that state in order.
            QVERIFY(r.save("same.html"));
            QCOMPARE(readFile(m_server.root() + "/same.html"), page);
        }
    }

    // A script of the page keeps it busy past the query time-out: the save
    // says so (not "open a page"), writes nothing, and the edit stays for
    // the next save once the page answers again.
    void aPageBusyWithItsScriptIsNotSavedAndSaysWhy()
    {
        writeFile(m_server.root() + "/busy.html", kHtml4);
        Run r(m_server);
        r.openVisual("busy.html");
        QVERIFY(r.select("kettő"));
        QVERIFY(r.wb().execCommand("insertText", false, "három"));
        const int timeout = r.wb().queryTimeout();
        // The script below keeps the page busy for 5000 ms while a query now gives up after 100
        // ms, so the save's reading of the page cannot be answered in time. The old limit is kept
        // in `timeout` and put back before the second save.
        r.wb().setQueryTimeout(100);
        // queued before the save's reads, so they wait behind it
        r.wb().page()->runJavaScript(QStringLiteral("var t = Date.now(); while (Date.now() - t < 5000) {}"),
                                     QWebEngineScript::ApplicationWorld);
        // The failed save must leave three things behind: the file as it was, exactly one message,
        // and that message naming the page that did not answer.
        QVERIFY(!r.save("busy.html"));
        QCOMPARE(readFile(m_server.root() + "/busy.html"), kHtml4);
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(MsgNo::PageDidNotAnswer));
        r.wb().setQueryTimeout(timeout);
        // A save that wrote nothing must not mark the page as saved. The edit is still pending,
        // and the save below writes it once the page answers again; its query may first have to
        // wait out the rest of the busy script.
        QVERIFY(r.m()->pageEditor().visualModified());
        QVERIFY(r.save("busy.html"));
        QCOMPARE(readFile(m_server.root() + "/busy.html"),
                 QByteArray(kHtml4).replace("kett\xc5\x91", "h\xc3\xa1rom"));
    }

    // A source set from outside replaces both the document and the text that later saves are built
    // on. The file starts as XHTML with LF line ends and must end as the HTML 4 page with CR LF,
    // byte for byte, although the new source was handed over as a QString.
    void aRestoredSourceIsSavedAsItIs()
    {
        writeFile(m_server.root() + "/back.html", kXhtml);
        Run r(m_server);
        r.openVisual("back.html");
        // an older version of the page becomes the document
        QVERIFY(r.m()->pageEditor().setVisualSource(QString::fromUtf8(kHtml4)));
        // Shows that the browser really displays the restored page; otherwise the save alone could
        // succeed with a source the user never saw.
        QVERIFY(r.wb().pageSource().contains("kettő"));
        QVERIFY(r.save("back.html"));
        QCOMPARE(readFile(m_server.root() + "/back.html"), kHtml4);
        // and a later edit is written into it
        QVERIFY(r.select("kettő"));
        // The edit after the restore must be placed in the restored source and not in the XHTML
        // page that was opened first.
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
        // The folder in this address is not created on the server, so the request gets a 404
        // answer with an error page, while the file itself can still be reached for saving.
        QTest::newRow("HTTP 404") << m_server.httpBase() + "nincs/"
                                  << "404";
        QTest::newRow("web server unreachable") << ""
                                                << "ERR_";
    }
    // The browser shows an error page while the file on the server is good. Saving at that moment
    // would replace the file with the error page, so the editor must stay out of editing mode,
    // keep no source and refuse the save.
    void aPageThatDidNotLoadIsNeverSaved()
    {
        QFETCH(QString, web);
        QFETCH(QString, reason);
        if (web.isEmpty()) {
            // Listening on port 0 makes the system choose a free port. The probe is destroyed at
            // the end of this block and the port closes with it, so the address points to a port
            // that was free a moment ago and refuses connections.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            web = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        }
        writeFile(m_server.root() + "/real.html", kHtml4);
        Run r(m_server, web);
        r.openVisual("real.html");
        QVERIFY(!r.m()->pageEditor().editMode());
        QCOMPARE(r.wb().designMode(), QStringLiteral("Off"));
        // With no saved source there is nothing that an error page could be matched against or
        // written over.
        QVERIFY(r.m()->pageEditor().savedSource().isEmpty());
        // the editing mode cannot be switched on either
        r.m()->action("mi_editpage")->trigger();
        QCOMPARE(r.wb().designMode(), QStringLiteral("Off"));
        QVERIFY(!r.save("real.html"));
        QCOMPARE(readFile(m_server.root() + "/real.html"), kHtml4);
        // Opening the page, trying to switch editing on and trying to save give two error messages
        // together. Each message shown must start with the same text and name the reason, the
        // status number or the browser's error code.
        QCOMPARE(r.prompter.count("error"), 2);
        for (const QString &text : r.prompter.texts()) {
            QVERIFY(text.startsWith(Messages::GM(12)));
            QVERIFY2(text.contains(reason), qPrintable(text));
        }
        // The log must not claim an upload that did not take place; save() returning false covers
        // the save itself, and this covers the whole run.
        QVERIFY(!r.m()->log().lines().contains(Messages::GM(6, {"real.html"})));
    }

    // The web server shows more than the file has (a host's banner): the
    // page cannot be matched to its source, so the user sees the changes first.
    void theUserSeesTheChangesAndDecides_data()
    {
        // Three cases: the user declines, the user accepts, and the user declines after an earlier
        // save without an edit. The last one checks that a harmless save does not make the page
        // count as matched to its source.
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("savedFirst"); // saved once without an edit before
        QTest::newRow("declined") << false << false;
        QTest::newRow("accepted") << true << false;
        QTest::newRow("declined after a save without an edit") << false << true;
    }
    void theUserSeesTheChangesAndDecides()
    {
        QFETCH(bool, yes);
        QFETCH(bool, savedFirst);
        writeFile(m_banner.root() + "/banner.html", kHtml4);
        Run r(m_banner);
        r.openVisual("banner.html");
        // Without an edit there is nothing to write into the file, so this save succeeds without a
        // question and the banner does not get into the file.
        if (savedFirst) {
            QVERIFY(r.save("banner.html"));
            QCOMPARE(readFile(m_banner.root() + "/banner.html"), kHtml4);
        }
        QVERIFY(r.select("kettő"));
        QVERIFY(r.wb().execCommand("insertText", false, "három"));
        // The answer is laid ready before the save, because the question is asked while save() is
        // still running.
        r.prompter.answerConfirm(yes);
        // The result of the save follows the answer: accepted means uploaded, declined means no
        // success line in the log.
        QCOMPARE(r.save("banner.html"), yes);
        QCOMPARE(r.prompter.count("confirm"), 1);
        const QString shown = r.prompter.texts().constLast();
        QVERIFY(shown.startsWith(Messages::GM(37)));
        // The question shows the changes as lines marked "+ " and "- ", and the typed word must be
        // among them, so that the user can judge the edit.
        QVERIFY2(shown.contains("+ ") && shown.contains("három") && shown.contains("- "), qPrintable(shown));
        const QByteArray now = readFile(m_banner.root() + "/banner.html");
        // Accepting writes the page as the browser has it, so the file then holds the host's
        // banner as well as the edit. Declining leaves every byte of the file.
        if (yes)
            QVERIFY(now.contains("h\xc3\xa1rom") && now.contains("host-banner"));
        else
            QCOMPARE(now, kHtml4);
    }

    // Pages with constructs a parser fixes up, and edits a user makes on
    // them: outside `region` (a piece of the page holding the edit) every
    // byte stays; undone edits leave the page as it was.
    void hostilePagesKeepTheirBytes_data()
    {
        // One row is one page with one edit. Besides the page there are the script making the
        // edit, the piece of source that may change and the bytes that must appear. `region` has
        // to occur exactly once in the page, which is why some regions take in neighbouring bytes.
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("edit");       // run in our script world
        QTest::addColumn<QByteArray>("region");  // the part of the page that may change
        QTest::addColumn<QByteArray>("written"); // must appear in the saved file
        QTest::addColumn<bool>("asks");          // cannot be matched: the user sees the changes first
        QTest::addColumn<QByteArray>("undone");  // after undoing everything, when not the page itself
        const QByteArray head
            = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title></head>\n";
        // Puts the caret into the first text that is not blank at its start (argument 0), or into
        // the last one at its end (argument -1), and types QQ there. arg() fills in every %1, so
        // the one argument settles both the node and the offset.
        const QString caretAt
            = QStringLiteral("(function(){ var it = document.createTreeWalker(document.body, 4), t = [];"
                             "for (var n = it.nextNode(); n; n = it.nextNode()) if (n.data.trim()) t.push(n);"
                             "var n = t[%1 < 0 ? t.length - 1 : 0], r = document.createRange();"
                             "r.setStart(n, %1 < 0 ? n.data.length : 0); r.collapse(true);"
                             "getSelection().removeAllRanges(); getSelection().addRange(r);"
                             "document.execCommand('insertText', false, 'QQ'); })()");
        // the first text holding `w`: its characters from there replaced by `x`
        const QString typeOver = QStringLiteral(
            "(function(w, x){ var it = document.createTreeWalker(document.body, 4);"
            "for (var n = it.nextNode(); n; n = it.nextNode()) { var i = n.data.indexOf(w); if (i < 0) "
            "continue;"
            "var r = document.createRange(); r.setStart(n, i); r.setEnd(n, i + w.length);"
            "getSelection().removeAllRanges(); getSelection().addRange(r);"
            "document.execCommand('insertText', false, x); return; } throw 'no ' + w; })('%1', '%2')");
        // Same search as above with QQ as the fixed new text. A word that is not found throws, the
        // script then gives no true, and the test fails at the edit and not at a later comparison.
        // The word stands between single quotes, so it must not hold one.
        const QString replaceWord = QStringLiteral(
            "(function(w){ var it = document.createTreeWalker(document.body, 4);"
            "for (var n = it.nextNode(); n; n = it.nextNode()) { var i = n.data.indexOf(w); if (i < 0) "
            "continue;"
            "var r = document.createRange(); r.setStart(n, i); r.setEnd(n, i + w.length);"
            "getSelection().removeAllRanges(); getSelection().addRange(r);"
            "document.execCommand('insertText', false, 'QQ'); return; } throw 'no ' + w; })('%1')");
        // </b> comes while <i> is still open, so the parser closes both and opens a second <i> for
        // the rest. The tree then has two i elements where the source has one tag pair, and the
        // word in the second one belongs to no start tag of its own.
        const QByteArray misnested
            = head + "<body>\n<p>egy <b>kettő <i>három</b> négy</i> öt</p>\n<p>hat</p>\n</body></html>\n";
        QTest::newRow("misnested b/i, word after") << misnested << replaceWord.arg("hat") << QByteArray("hat")
                                                   << QByteArray("QQ") << false << QByteArray();
        QTest::newRow("misnested b/i, inside") << misnested << replaceWord.arg("négy") << QByteArray("négy")
                                               << QByteArray("QQ") << false << QByteArray();
        // Text written directly inside a table is moved in front of the table by the parser. Its
        // place in the tree and its place in the source therefore differ, and an edit must still
        // land where the source has the text.
        const QByteArray foster
            = head
              + "<body>\n<table>stray text<tr><td>cella</td></tr></table>\n<p>vége</p>\n</body></html>\n";
        QTest::newRow("foster-parented text, edit in cell")
            << foster << replaceWord.arg("cella") << QByteArray("cella") << QByteArray("QQ") << false
            << QByteArray();
        // The changed word must appear behind <table>, where the source has it, and not before the
        // table, where the browser shows it.
        QTest::newRow("foster-parented text, edit it")
            << foster << replaceWord.arg("stray") << QByteArray("stray") << QByteArray("<table>QQ text")
            << false << QByteArray();
        QTest::newRow("foster-parented text, a word made bold")
            << foster
            << QStringLiteral(
                   "(function(){ var t = document.body.firstChild, r = document.createRange();"
                   "r.setStart(t, t.data.indexOf('text')); r.setEnd(t, t.data.indexOf('text') + 4);"
                   "getSelection().removeAllRanges(); getSelection().addRange(r);"
                   "document.execCommand('bold'); })()")
            << QByteArray("text<tr>") << QByteArray("<table>stray <b>text</b><tr>") << false << QByteArray();
        // Here an element and the text after it are both moved out of the table; editing either of
        // them must keep their order inside the table's source.
        const QByteArray fosterElement
            = head + "<body>\n<table><b>félkövér</b> szöveg<tr><td>cella</td></tr></table>\n</body></html>\n";
        QTest::newRow("foster-parented element, edit it")
            << fosterElement << replaceWord.arg("félkövér") << QByteArray("félkövér")
            << QByteArray("<b>QQ</b>") << false << QByteArray();
        QTest::newRow("foster-parented element, edit the text after it")
            << fosterElement << replaceWord.arg("szöveg") << QByteArray("szöveg") << QByteArray("</b> QQ<tr>")
            << false << QByteArray();
        // The tree holds a tbody and closed cells that the source never spells out. They must not
        // appear in the file when a cell is edited.
        const QByteArray implied
            = head + "<body>\n<table><tr><td>egy<td>kettő<tr><td>három</table>\n<p>vége\n</body></html>\n";
        QTest::newRow("implied tbody and td, edit cell")
            << implied << replaceWord.arg("három") << QByteArray("három") << QByteArray("QQ") << false
            << QByteArray();
        // The children of a template live in a fragment of their own and not among the body's
        // nodes, so the page must still match its source with them, and the edit after the
        // template must find its place.
        const QByteArray tmpl
            = head + "<body>\n<template><p>sablon</p></template>\n<p>szöveg</p>\n</body></html>\n";
        QTest::newRow("template") << tmpl << replaceWord.arg("szöveg") << QByteArray("szöveg")
                                  << QByteArray("QQ") << false << QByteArray();
        // With scripting off the content of noscript is parsed as ordinary elements, so the
        // paragraph inside can be edited like any other. The second row does that.
        const QByteArray noscript
            = head + "<body>\n<noscript><p>nincs szkript</p></noscript>\n<p>szöveg</p>\n</body></html>\n";
        QTest::newRow("noscript, edit after") << noscript << replaceWord.arg("szöveg") << QByteArray("szöveg")
                                              << QByteArray("QQ") << false << QByteArray();
        QTest::newRow("noscript, edit inside") << noscript << replaceWord.arg("nincs") << QByteArray("nincs")
                                               << QByteArray("QQ") << false << QByteArray();
        // The parser drops a line end that directly follows <pre> or <textarea>. The text in the
        // tree starts with the first word while the source has one more character before it, so
        // offsets in the two differ by one there.
        const QByteArray pre
            = head
              + "<body>\n<pre>\nelső "
                "sor\nmásodik</pre>\n<textarea>\nmező</textarea>\n<p>x</p>\n</body></html>\n";
        QTest::newRow("pre with leading newline, first word")
            << pre << replaceWord.arg("első") << QByteArray("első") << QByteArray("QQ") << false
            << QByteArray();
        // The region takes in the dropped line end because the caret stands exactly at that
        // border: the text begins there for the browser, one character later than in the source.
        QTest::newRow("pre with leading newline, caret at start")
            << pre << caretAt.arg(0) << QByteArray("\nelső") << QByteArray("QQ") << false << QByteArray();
        // Inside svg a CDATA section is plain text, so its "<" opens no tag. Reading the source
        // with the HTML rules alone would go wrong from this point on.
        const QByteArray svg = head
                               + "<body>\n<svg width=\"10\" height=\"10\"><style><![CDATA[ a < b "
                                 "]]></style><text>ábra</text></svg>\n<p>szöveg</p>\n</body></html>\n";
        QTest::newRow("svg with CDATA") << svg << replaceWord.arg("szöveg") << QByteArray("szöveg")
                                        << QByteArray("QQ") << false << QByteArray();
        // The first form is one whole comment with markup inside it. The second, <![if !IE]>, is
        // no valid comment; the parser still makes one of it, which the browser would write back
        // with other bytes than the source has.
        const QByteArray cond = head
                                + "<body>\n<!--[if IE]><p>IE</p><![endif]-->\n<p>szöveg</p>\n<![if "
                                  "!IE]><p>nem IE</p><![endif]>\n</body></html>\n";
        QTest::newRow("conditional comments") << cond << replaceWord.arg("szöveg") << QByteArray("szöveg")
                                              << QByteArray("QQ") << false << QByteArray();
        // The parser keeps the first of two attributes of the same name and drops the second. The
        // tree no longer knows about class=b, so it can only be kept by leaving the tag's own
        // bytes alone.
        const QByteArray attrs = head
                                 + "<body>\n<p class=a class=b id=x "
                                   "title=egy&amp;ketto>első</p>\n<p>második</p>\n</body></html>\n";
        QTest::newRow("unquoted and duplicate attributes")
            << attrs << replaceWord.arg("első") << QByteArray("első") << QByteArray("QQ") << false
            << QByteArray();
        // The literal is cut after \x01 and \x7f because a hex escape takes in all hex digits that
        // follow: the letters b and c behind them would otherwise become part of the number.
        const QByteArray controls = head
                                    + "<body>\n<p>a\x01"
                                      "b\x7f"
                                      "c szó\x0b</p>\n<p>más</p>\n</body></html>\n";
        QTest::newRow("control characters") << controls << replaceWord.arg("más") << QByteArray("más")
                                            << QByteArray("QQ") << false << QByteArray();
        // The old names &copy, &amp and &nbsp are understood without a semicolon, as are numeric
        // references. An edit next to them must leave their spelling alone, although the tree only
        // holds the finished characters.
        const QByteArray bare
            = head + "<body>\n<p>&copy 2001 &amp more &nbspx&lt;y &#64 &#x41</p>\n</body></html>\n";
        QTest::newRow("references without semicolon, next word")
            << bare << replaceWord.arg("more") << QByteArray("more") << QByteArray("QQ") << false
            << QByteArray();
        QTest::newRow("references without semicolon, word after")
            << bare << replaceWord.arg("2001") << QByteArray("2001") << QByteArray("QQ") << false
            << QByteArray();
        // Words that stand directly between references. The expected bytes include the neighbours,
        // so a reference rewritten as a character or given a semicolon without need would be
        // noticed.
        const QByteArray refs = head
                                + "<body>\n<p>egy&mdash;kett\xc5\x91&amp;h\xc3\xa1rom&nbspn\xc3\xa9gy&#64;"
                                  "\xc3\xb6t</p>\n</body></html>\n";
        QTest::newRow("word between two references")
            << refs << replaceWord.arg("kettő") << QByteArray("kett\xc5\x91") << QByteArray("&mdash;QQ&amp;")
            << false << QByteArray();
        QTest::newRow("word after a reference without semicolon")
            << refs << replaceWord.arg("négy") << QByteArray("n\xc3\xa9gy") << QByteArray("&nbspQQ&#64;")
            << false << QByteArray();
        // References at the edge of the rules: &notin is read as &not followed by "in", and
        // &ampamp; as an ampersand followed by "amp;". The numbers 0, xD800 and 1114112 (one above
        // the highest code point) give the replacement character, and 128 gives the euro sign.
        const QByteArray odd = head
                               + "<body>\n<p>&copy2001&amp;x &notin &notit; &ampamp; &#x41g &#0;a &#xD800;b "
                                 "&#1114112;c &#128;d</p>\n</body></html>\n";
        QTest::newRow("word after an old name without semicolon")
            << odd << replaceWord.arg("2001") << QByteArray("2001") << QByteArray("&copyQQ&amp;") << false
            << QByteArray();
        QTest::newRow("word after the next reference") << odd << replaceWord.arg("x") << QByteArray("x &n")
                                                       << QByteArray("&amp;QQ ") << false << QByteArray();
        QTest::newRow("text after a shorter name") << odd << replaceWord.arg("in") << QByteArray("in ")
                                                   << QByteArray("&notQQ") << false << QByteArray();
        // Typing "in;" behind &not would spell &notin; which is another character. The reference
        // must therefore get its own semicolon. Undoing the edit does not take that semicolon
        // away, so the last column gives the page with &not;in.
        QTest::newRow("typed text would spell a longer name")
            << odd << typeOver.arg("in", "in;") << QByteArray("in ") << QByteArray("&not;in;") << false
            << QByteArray(odd).replace("&notin", "&not;in");
        QTest::newRow("reference run into its own name")
            << odd << replaceWord.arg("amp;") << QByteArray("amp; &#x") << QByteArray("&ampQQ") << false
            << QByteArray();
        // The digits f1 typed directly behind &#x41 would be read as the single number x41f1. The
        // semicolon keeps the letter A and the typed text apart, and it stays after the undo.
        QTest::newRow("typed hex digits after a hex reference")
            << odd << typeOver.arg("g", "f1") << QByteArray("g ") << QByteArray("&#x41;f1") << false
            << QByteArray(odd).replace("&#x41g", "&#x41;g");
        // Two of the earlier references also end in the replacement character, so the search takes
        // that character together with the b behind it. It is typed again in front of QQ; the
        // region starts at b, so &#xD800; itself has to keep its bytes.
        QTest::newRow("words after invalid numbers")
            << odd << typeOver.arg("\\ufffdb", "\\ufffdQQ") << QByteArray("b ") << QByteArray("&#xD800;QQ")
            << false << QByteArray();
        QTest::newRow("word after a windows-1252 number")
            << odd << typeOver.arg("\u20acd", "\u20acQQ") << QByteArray("d</p>") << QByteArray("&#128;QQ")
            << false << QByteArray();
        const QByteArray titled = head
                                  + "<body>\n<p><a href=\"?a=1&copy=2&amp;b=3\" title=\"&copy 2001\">"
                                    "hivatkozás</a></p>\n</body></html>\n";
        QTest::newRow("attribute value after an old name before =")
            << titled << QStringLiteral("document.querySelector('a').setAttribute('href', '?a=1&copy=2&b=4')")
            << QByteArray("3\"") << QByteArray("&copy=2&amp;b=4\"") << false
            << QByteArray(titled).replace("b=3",
                                          "b=4"); // undo does not take back an attribute set by a script
        // The new value is the sign followed by X. Written as &copyX it would be read back as
        // plain text inside an attribute, so the semicolon has to be added.
        QTest::newRow("attribute value, a letter after an old name")
            << titled << QStringLiteral("document.querySelector('a').setAttribute('title', '\u00a9X')")
            << QByteArray(" 2001\"") << QByteArray("title=\"&copy;X\"") << false
            << QByteArray(titled).replace("&copy 2001", "&copy;X");
        const QByteArray plain
            = head + "<body>\n<p>első bekezdés</p>\n<p>második bekezdés</p>\n</body></html>\n";
        QTest::newRow("typed at the start of the body")
            << plain << caretAt.arg(0) << QByteArray("első") << QByteArray("QQ") << false << QByteArray();
        // The region reaches to </body> because "bekezdés</p>" alone occurs twice in this page and
        // the test demands a single place.
        QTest::newRow("typed at the end of the body")
            << plain << caretAt.arg(-1) << QByteArray("bekezdés</p>\n</body>") << QByteArray("QQ") << false
            << QByteArray();
        // For an edit that only removes something, the bytes to look for are neighbours that must
        // survive it: here the end of the first paragraph, in the next row the body tag. The
        // region includes the line ends around the paragraph, which may go with it.
        QTest::newRow("a whole paragraph deleted")
            << plain
            << QStringLiteral(
                   "var r = document.createRange(); r.selectNode(document.querySelectorAll('p')[1]);"
                   "getSelection().removeAllRanges(); getSelection().addRange(r); "
                   "document.execCommand('delete');")
            << QByteArray("\n<p>második bekezdés</p>\n") << QByteArray("első bekezdés</p>") << false
            << QByteArray();
        QTest::newRow("select all and delete")
            << plain << QStringLiteral("document.execCommand('selectAll'); document.execCommand('delete');")
            << QByteArray("\n<p>első bekezdés</p>\n<p>második bekezdés</p>\n") << QByteArray("<body>")
            << false << QByteArray();
        // Offset 4 is the end of "első" in the first paragraph, so the new markup goes in front of
        // the space.
        QTest::newRow("HTML pasted from another page")
            << plain
            << QStringLiteral(
                   "var r = document.createRange(); var t = document.querySelector('p').firstChild;"
                   "r.setStart(t, 4); r.collapse(true); getSelection().removeAllRanges(); "
                   "getSelection().addRange(r);"
                   "document.execCommand('insertHTML', false, '<span style=\"color:red\">más &amp; "
                   "<i>lap</i></span>');")
            << QByteArray(" bekezdés</p>\n<p>második") << QByteArray("lap</i>") << false << QByteArray();
        // Offset 5 lies behind "első " in the first paragraph and inside "második" in the second.
        // The selection crosses a paragraph border, so bold has to be set separately on both sides
        // of it.
        QTest::newRow("bold across two paragraphs")
            << plain
            << QStringLiteral("var p = document.querySelectorAll('p'), r = document.createRange();"
                              "r.setStart(p[0].firstChild, 5); r.setEnd(p[1].firstChild, 5);"
                              "getSelection().removeAllRanges(); getSelection().addRange(r); "
                              "document.execCommand('bold');")
            << QByteArray("bekezdés</p>\n<p>második") << QByteArray("<b>") << false << QByteArray();
        // The page is in ISO 8859-2. Of the three typed characters ő exists there as the byte f5;
        // the euro sign and the Chinese character do not, so they are written as numeric
        // references, 8364 and 20013.
        const QByteArray latin2
            = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">"
              "</head><body>\n<p>\xe1rv\xedzt\xfbr\xf5 "
              "t\xfck\xf6rf\xfar\xf3g\xe9p</p>\n<p>sz\xf3</p>\n</body></html>\n";
        QTest::newRow("latin-2, typed characters it lacks")
            << latin2 << typeOver.arg("szó", "ő€中") << QByteArray("sz\xf3")
            << QByteArray("\xf5&#8364;&#20013;") << false << QByteArray();
        // The bytes are not valid UTF-8, so the browser shows replacement characters and the
        // original letters cannot be told from the page. The page does not match its source, and
        // the user has to be asked.
        const QByteArray lying
            = "<html><head><meta "
              "charset=\"utf-8\"></head><body>\n<p>\xe1rv\xedzt\xfbr\xf5</p>\n<p>plain</p>\n</body></html>\n";
        QTest::newRow("declared utf-8 over latin-2 bytes")
            << lying << typeOver.arg("plain", "x") << QByteArray("plain") << QByteArray("<p>x</p>") << true
            << QByteArray();
        // The opposite case needs no question: every one of these bytes stands for some character
        // in ISO 8859-2 and can be turned back. The typed ő follows the declared charset, byte f5,
        // even though the other bytes were meant as UTF-8.
        const QByteArray lying2
            = "<html><head><meta "
              "charset=\"iso-8859-2\"></head><body>\n<p>\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91</p>\n<p>plain</"
              "p>\n</body></html>\n";
        QTest::newRow("declared latin-2 over utf-8 bytes")
            << lying2 << typeOver.arg("plain", "ő") << QByteArray("plain") << QByteArray("<p>\xf5</p>")
            << false << QByteArray();
        // pages the parser repairs
        const QByteArray adopted
            = head + "<body>\n<b>egy<p>kettő</b>három</p>\n<p>négy</p>\n</body></html>\n";
        QTest::newRow("formatting end tag inside a paragraph, word after")
            << adopted << replaceWord.arg("három") << QByteArray("három") << QByteArray("QQ") << false
            << QByteArray();
        // The browser puts a copy of the b element inside the paragraph to hold this word. The
        // copy has no start tag in the source, and editing inside it must not write one.
        QTest::newRow("formatting end tag inside a paragraph, word in the copy")
            << adopted << replaceWord.arg("kettő") << QByteArray("kettő") << QByteArray("QQ") << false
            << QByteArray();
        // Several repairs in one page: a table and a list item in places that end or lack their
        // parent, and a form inside a form. The inner start tag is ignored, so the first </form>
        // already closes the outer form while its div is still open.
        const QByteArray repaired
            = head
              + "<body>\n<p>bekezdés<table><tr><td>cella</table>után\n<li>tétel\n<form><div><form>belső</"
                "form>"
                "űrlap</div></form>\n<select><option>a<p>b<option>választás</select>\n</body></html>\n";
        QTest::newRow("paragraph open before a table, cell")
            << repaired << replaceWord.arg("cella") << QByteArray("cella") << QByteArray("QQ") << false
            << QByteArray();
        QTest::newRow("paragraph open before a table, after it")
            << repaired << replaceWord.arg("után") << QByteArray("után") << QByteArray("QQ") << false
            << QByteArray();
        QTest::newRow("list item without a list")
            << repaired << replaceWord.arg("tétel") << QByteArray("tétel") << QByteArray("QQ") << false
            << QByteArray();
        QTest::newRow("nested forms") << repaired << replaceWord.arg("űrlap") << QByteArray("űrlap")
                                      << QByteArray("QQ") << false << QByteArray();
        // Inside svg and math other rules hold, and foreignObject switches back to HTML. The CDATA
        // text and the word behind it form one text in the tree, while the source has the end mark
        // of the section between them.
        const QByteArray foreign
            = head
              + "<body>\n<svg viewBox=\"0 0 10 10\" preserveAspectRatio=none><text><![CDATA[a<b]]>rajz</text>"
                "<foreignObject><p>idegen</p></foreignObject></svg>\n<math><mi>x</mi></math><p>szöveg</p>\n"
                "</body></html>\n";
        QTest::newRow("svg text after CDATA") << foreign << replaceWord.arg("rajz") << QByteArray("rajz")
                                              << QByteArray("QQ") << false << QByteArray();
        QTest::newRow("svg foreignObject") << foreign << replaceWord.arg("idegen") << QByteArray("idegen")
                                           << QByteArray("QQ") << false << QByteArray();
        // Comments and text stand where the tree gives them another place. The paragraph after
        // </html> is put into the body, while the comment just before it becomes a child of the
        // document, so the order in the tree is not the order in the source.
        const QByteArray odd2
            = "<!-- előtte --><!DOCTYPE html><html><!--a--><head><!--b--><meta charset=utf-8>"
              "</head><!--c--><body><p>egy</p><table><!--d--><tr><td>kettő</table>"
              "</body><!--e--></html><!--f-->\n<p>utána</p>";
        QTest::newRow("comments in odd places") << odd2 << replaceWord.arg("kettő") << QByteArray("kettő")
                                                << QByteArray("QQ") << false << QByteArray();
        QTest::newRow("text after the end of html") << odd2 << replaceWord.arg("utána") << QByteArray("utána")
                                                    << QByteArray("QQ") << false << QByteArray();
        // The byte order mark wins over the charset in the meta tag, so this page is UTF-8.
        // Writing the edit in the declared charset would damage the accented letters.
        const QByteArray bom
            = "\xef\xbb\xbf<html><head><meta charset=\"iso-8859-2\"></head><body>\n<p>árvíz</p>\n<p>tűrő</p>"
              "\n</body></html>\n";
        QTest::newRow("byte order mark over another charset")
            << bom << replaceWord.arg("tűrő") << QByteArray("tűrő") << QByteArray("QQ") << false
            << QByteArray();
        // The parser turns each CR into LF, so the tree does not know which line ends the file
        // has. They must come from the source. The CR right after <pre> is dropped as well.
        const QByteArray cr = head + "<body>\r<p>egy\rkettő</p>\r\r<pre>\rhárom\r</pre>\r</body></html>\r";
        QTest::newRow("line ends of CR alone") << cr << replaceWord.arg("kettő") << QByteArray("kettő")
                                               << QByteArray("QQ") << false << QByteArray();
        QTest::newRow("line ends of CR alone, pre") << cr << replaceWord.arg("három") << QByteArray("három")
                                                    << QByteArray("QQ") << false << QByteArray();
        // Here the replacement character is really in the file as valid UTF-8. Unlike in the page
        // with a wrong charset nothing was lost in decoding, so the page still matches and no
        // question is asked.
        const QByteArray replaced
            = head
              + "<body>\n<p>\xef\xbf\xbd csere</p>\n<a href=?a=1&b=2&copy=3 title=x&amp;y download>link</a>\n"
                "</body></html>\n";
        QTest::newRow("replacement character in the text")
            << replaced << replaceWord.arg("csere") << QByteArray("csere") << QByteArray("QQ") << false
            << QByteArray();
        QTest::newRow("unquoted values holding &")
            << replaced << replaceWord.arg("link") << QByteArray("link") << QByteArray("QQ") << false
            << QByteArray();
        // The caret is in front of the first character, which the source spells as a reference.
        // The typed text must go before the whole reference and not into its letters.
        QTest::newRow("caret at the start of a text that starts with a reference")
            << QByteArray(head + "<body><p>&amp;x&lt;</p></body></html>\n") << caretAt.arg(0)
            << QByteArray("&amp;x") << QByteArray("QQ&amp;x") << false << QByteArray();
        QTest::newRow("caret at the end of a text that ends with a reference")
            << QByteArray(head + "<body><p>&amp;x&lt</p></body></html>\n") << caretAt.arg(-1)
            << QByteArray("x&lt") << QByteArray("QQ") << false << QByteArray();
        // This page and the one with 100000 paragraphs are about size: one line of 300000
        // characters, then very many siblings without end tags. Both must be matched to the source
        // without asking the user.
        const QByteArray longLine
            = head + "<body><p>" + QByteArray(300000, 'x') + " vége</p></body></html>\n";
        QTest::newRow("a very long line") << longLine << replaceWord.arg("vége") << QByteArray("vége")
                                          << QByteArray("QQ") << false << QByteArray();
        QByteArray siblings = head + "<body>\n";
        for (int i = 0; i < 100000; ++i)
            siblings += "<p>x\n";
        siblings += "<p>utolsó</body></html>\n";
        QTest::newRow("100000 paragraphs") << siblings << replaceWord.arg("utolsó") << QByteArray("utolsó")
                                           << QByteArray("QQ") << false << QByteArray();
        // the browser stops nesting at 512 levels: its page is not the source's
        const QByteArray deep = head + "<body>\n" + QByteArray("<div>").repeated(10000) + "mély"
                                + QByteArray("</div>").repeated(10000) + "\n<p>sekély</p></body></html>\n";
        // The word stands below the nested part, yet the user is still asked: the page as a whole
        // does not match its source, so the edit cannot be placed even where the two look alike.
        QTest::newRow("10000 levels, word below") << deep << replaceWord.arg("sekély") << QByteArray("sekély")
                                                  << QByteArray("QQ") << true << QByteArray();
        QTest::newRow("10000 levels, deepest word") << deep << replaceWord.arg("mély") << QByteArray("mély")
                                                    << QByteArray("QQ") << true << QByteArray();
        // edits over element boundaries
        const QByteArray cells = head
                                 + "<body>\n<p>első bekezdés közepe</p>\n<table><tr><td>bal cella<td>jobb "
                                   "cella</table>\n<p>a <b>vastag</b> szó</p>\n</body></html>\n";
        QTest::newRow("Enter in the middle of a paragraph")
            << cells
            << QStringLiteral("var t = document.querySelector('p').firstChild, r = document.createRange();"
                              "r.setStart(t, 6); r.collapse(true); getSelection().removeAllRanges();"
                              "getSelection().addRange(r); document.execCommand('insertParagraph');")
            << QByteArray("első bekezdés közepe") << QByteArray("első ") << false << QByteArray();
        // Offset 4 is in front of "cella" in the first cell and behind "jobb" in the second. One b
        // element cannot span two cells, so the region covers both and the tag between them.
        QTest::newRow("bold across two table cells")
            << cells
            << QStringLiteral("var d = document.querySelectorAll('td'), r = document.createRange();"
                              "r.setStart(d[0].firstChild, 4); r.setEnd(d[1].firstChild, 4);"
                              "getSelection().removeAllRanges(); getSelection().addRange(r);"
                              "document.execCommand('bold');")
            << QByteArray("cella<td>jobb") << QByteArray("<b>") << false << QByteArray();
        // From behind "vas" in the bold word to behind " s" in the text after it: "tag" and " s"
        // go, while </b> has to stay somewhere between the remains.
        QTest::newRow("deleted across the end of a bold word")
            << cells
            << QStringLiteral("var p = document.querySelectorAll('p')[1], r = document.createRange();"
                              "r.setStart(p.querySelector('b').firstChild, 3); r.setEnd(p.lastChild, 2);"
                              "getSelection().removeAllRanges(); getSelection().addRange(r);"
                              "document.execCommand('delete');")
            << QByteArray("tag</b> s") << QByteArray("<b>vas") << false << QByteArray();
        // Four edits of different kinds, one of them over the whole body. The region covers all
        // texts they touch, and undoing them must lead back through every one of them to the
        // page's own bytes.
        QTest::newRow("several edits, then all undone")
            << cells
            << (typeOver.arg("bal", "BAL") + ";" + typeOver.arg("közepe", "KÖZEPE") + ";"
                + QStringLiteral("document.execCommand('selectAll'); document.execCommand('bold');") + ";"
                + typeOver.arg("szó", "SZÓ"))
            << QByteArray("első bekezdés közepe</p>\n<table><tr><td>bal cella<td>jobb cella</table>\n<p>a "
                          "<b>vastag</b> szó")
            << QByteArray("SZÓ") << false << QByteArray();
    }
    // Saves three times: untouched, after the edit and after undoing it. The first save checks
    // that the page passes unchanged, the second that the change stays inside `region`, the third
    // that the page comes back. Rows that ask the user end after a declined save.
    void hostilePagesKeepTheirBytes()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, edit);
        QFETCH(QByteArray, region);
        QFETCH(QByteArray, written);
        QFETCH(bool, asks);
        QFETCH(QByteArray, undone);
        const qsizetype at = page.indexOf(region);
        // The region has to be in the page once and only once. Otherwise the bytes before and
        // after it, which are compared below, would be cut at an arbitrary place.
        QVERIFY(at >= 0 && page.indexOf(region, at + 1) < 0);
        writeFile(m_server.root() + "/hostile.html", page);
        Run r(m_server);
        r.openVisual("hostile.html");
        QCOMPARE(r.wb().designMode(), QStringLiteral("On"));
        // untouched, it goes up as it came
        QVERIFY(r.save("hostile.html"));
        QCOMPARE(readFile(m_server.root() + "/hostile.html"), page);
        // The added "true" becomes the value of the whole script. An edit that throws does not get
        // that far, so the result is false and the failure is reported here.
        QVERIFY(r.js(edit + QStringLiteral(";true")).toBool());
        if (asks) {
            r.prompter.answerConfirm(false);
            QVERIFY(!r.save("hostile.html"));
            QCOMPARE(r.prompter.count("confirm"), 1);
            QCOMPARE(readFile(m_server.root() + "/hostile.html"), page);
            return;
        }
        QVERIFY(r.save("hostile.html"));
        // A page that can be matched must be saved without any message or question.
        QVERIFY2(r.prompter.records().isEmpty(), qPrintable(r.prompter.texts().join(" | ")));
        const QByteArray saved = readFile(m_server.root() + "/hostile.html");
        const QByteArray tail = page.mid(at + region.size());
        // The file must start with everything before the region and end with everything after it.
        // The size check keeps these two parts from overlapping: with 100 bytes before and 50
        // after, a file of 120 bytes could pass both comparisons although 30 bytes are missing.
        QVERIFY2(saved.startsWith(page.left(at)) && saved.endsWith(tail)
                     && saved.size() >= at + qsizetype(tail.size()),
                 parting(saved, page).constData());
        QVERIFY2(saved.contains(written), saved.constData());
        // every edit undone: the page's own bytes again
        QVERIFY(r.js(QStringLiteral("for (var i = 0; i < 50 && document.queryCommandEnabled('undo'); ++i)"
                                    " document.execCommand('undo'); true"))
                    .toBool());
        // The loop above stops when the browser has nothing left to undo, or after 50 steps so
        // that it cannot run for ever. The undo list has to survive the save that lies between the
        // edit and the undo.
        QVERIFY(r.save("hostile.html"));
        // a reference that was given its ';' keeps it
        const QByteArray back
            = parting(readFile(m_server.root() + "/hostile.html"), undone.isEmpty() ? page : undone);
        QVERIFY2(back.isEmpty(), back.constData());
    }

    // Real pages nobody here wrote, a large one among them: a word typed at
    // the start or end of the text goes in as those bytes alone, and undoing
    // it gives the page back.
    void realPagesTakeATypedWordInPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("atEnd");
        // Pages from documentation packages installed on the machine, opened from a copy on the
        // test server. The rows type at the start and at the end of the text, the last one in a
        // page of several megabytes.
        const QString xslt = QStringLiteral("/usr/share/doc/libxslt1-dev/html/xslt.html");
        const QString news = QStringLiteral("/usr/share/doc/valgrind/html/dist.news.html");
        QTest::newRow("xslt.html, start") << xslt << false;
        QTest::newRow("xslt.html, end") << xslt << true;
        QTest::newRow("dist.news.html, start") << news << false;
        QTest::newRow("dist.news.html, end") << news << true;
        QTest::newRow("8 MB page, end") << QStringLiteral("/usr/share/doc/nodejs/api/all.html") << true;
    }
    void realPagesTakeATypedWordInPlace()
    {
        QFETCH(QString, path);
        QFETCH(bool, atEnd);
        const QByteArray page = readFile(path);
        // A missing page fails the test and names the script that installs it; it is not skipped
        // without a word.
        QVERIFY2(!page.isEmpty(), qPrintable(path + " (tools/install-deps.sh installs it)"));
        writeFile(m_server.root() + "/real-page.html", page);
        Run r(m_server);
        r.openVisual("real-page.html");
        QCOMPARE(r.wb().designMode(), QStringLiteral("On"));
        // Picks the first or last text that is not blank and not in a script or style, and puts
        // the caret next to its visible characters. For a text of a line end, two spaces and
        // "Hello " the length is 9 and 6 without the leading blanks, so the start is offset 3; the
        // end is offset 8.
        QVERIFY(r.js(QStringLiteral(
                         "(function(){ var it = document.createTreeWalker(document.body, 4), t = [];"
                         "for (var n = it.nextNode(); n; n = it.nextNode())"
                         "  if (n.data.trim() && n.parentNode.closest('script,style') === null) t.push(n);"
                         "var n = t[%1 ? t.length - 1 : 0], r = document.createRange(), d = n.data;"
                         "r.setStart(n, %1 ? d.trimEnd().length : d.length - d.trimStart().length);"
                         "r.collapse(true); getSelection().removeAllRanges(); getSelection().addRange(r);"
                         "return document.execCommand('insertText', false, 'QQ'); })()")
                         .arg(atEnd ? "true" : "false"))
                    .toBool());
        QVERIFY(r.save("real-page.html"));
        // The text of a question may list changes of a very large page, so the message is cut to
        // 2000 characters.
        QVERIFY2(r.prompter.records().isEmpty(), qPrintable(r.prompter.texts().join(" | ").left(2000)));
        const QByteArray saved = readFile(m_server.root() + "/real-page.html");
        // `head` and `tail` are the lengths that both files share at the beginning and at the end.
        // If they add up to the page's size, no byte of it was lost, and what lies between them in
        // the saved file must be exactly the typed word.
        const SourceSplice::Difference d = SourceSplice::difference(page, saved);
        QCOMPARE(page.size() - d.head - d.tail, 0);
        QCOMPARE(saved.mid(d.head, saved.size() - d.head - d.tail), QByteArray("QQ"));
        QVERIFY(r.js(QStringLiteral("for (var i = 0; i < 50 && document.queryCommandEnabled('undo'); ++i)"
                                    " document.execCommand('undo'); true"))
                    .toBool());
        QVERIFY(r.save("real-page.html"));
        QVERIFY(readFile(m_server.root() + "/real-page.html") == page);
    }

    // The web server goes away while a page is open; the next page cannot
    // load. Neither file may get the other's source or the error page.
    // Each save becomes the source of the next; undoing every edit made
    // over several saves gives the page's own bytes back.
    void undoingOverSeveralSavesGivesThePageBack_data()
    {
        // Several edits per row, each written to the file before the next one is made. A step
        // returns true when it found its word and throws otherwise.
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("edits"); // each followed by a save
        const QString typeOver = QStringLiteral(
            "(function(w, x){ var it = document.createTreeWalker(document.body, 4);"
            "for (var n = it.nextNode(); n; n = it.nextNode()) { var i = n.data.indexOf(w); if (i < 0) "
            "continue;"
            "var r = document.createRange(); r.setStart(n, i); r.setEnd(n, i + w.length);"
            "getSelection().removeAllRanges(); getSelection().addRange(r);"
            "document.execCommand('insertText', false, x); return true; } throw 'no ' + w; })('%1', '%2')");
        const QString bold = QStringLiteral(
            "(function(w){ var it = document.createTreeWalker(document.body, 4);"
            "for (var n = it.nextNode(); n; n = it.nextNode()) { var i = n.data.indexOf(w); if (i < 0) "
            "continue;"
            "var r = document.createRange(); r.setStart(n, i); r.setEnd(n, i + w.length);"
            "getSelection().removeAllRanges(); getSelection().addRange(r);"
            "document.execCommand('bold'); return true; } throw 'no ' + w; })('%1')");
        const QByteArray head
            = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title></head>\n";
        const QByteArray refs = head
                                + "<body>\n<p>egy&mdash;kettő &copy 2001 &amp; három&nbsp;négy</p>\n"
                                  "<table>vándor<tr><td>cella</table>\n<p>vége</p>\n</body></html>\n";
        // Three edits in different places: a word between two references, a word before a
        // reference, and a cell of a table whose leading text the parser moves out.
        QTest::newRow("typed, bold, typed")
            << refs << QStringList{typeOver.arg("kettő", "2"), bold.arg("három"), typeOver.arg("cella", "C")};
        // The first word stands directly in the table and is shown in front of it. The typing in
        // the last paragraph leaves the caret behind the new word, and the paragraph command of
        // the last step acts there.
        QTest::newRow("in moved text, then Enter")
            << refs
            << QStringList{typeOver.arg("vándor", "V"), typeOver.arg("vége", "VÉGE"),
                           QStringLiteral("document.execCommand('insertParagraph'); true")};
    }
    void undoingOverSeveralSavesGivesThePageBack()
    {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, edits);
        writeFile(m_server.root() + "/several.html", page);
        Run r(m_server);
        r.openVisual("several.html");
        for (const QString &edit : edits) {
            QVERIFY2(r.js(edit).toBool(), qPrintable(edit));
            QVERIFY(r.save("several.html"));
            // No question after any of the saves: if one save left the source and the page out of
            // step, the next one could not match them and would ask.
            QVERIFY2(r.prompter.records().isEmpty(), qPrintable(r.prompter.texts().join(" | ")));
        }
        // Makes sure the edits did change the file. Without this the final comparison would also
        // succeed if nothing had ever been written.
        QVERIFY(readFile(m_server.root() + "/several.html") != page);
        QVERIFY(r.js(QStringLiteral("for (var i = 0; i < 50 && document.queryCommandEnabled('undo'); ++i)"
                                    " document.execCommand('undo'); true"))
                    .toBool());
        // The undo goes back past the earlier saves, so this save has to take out changes that are
        // by now part of the source it works on.
        QVERIFY(r.save("several.html"));
        QVERIFY2(r.prompter.records().isEmpty(), qPrintable(r.prompter.texts().join(" | ")));
        const QByteArray back = parting(readFile(m_server.root() + "/several.html"), page);
        QVERIFY2(back.isEmpty(), back.constData());
    }

    // Files go to m_server while pages are loaded from a second server that is stopped halfway.
    // The first page is open and edited, the second cannot load, and neither file may receive
    // content that belongs to the other or to the browser's error page.
    void aWebServerGoneAfterOpeningSavesNothingWrong()
    {
        test::DevServer web;
        QString error;
        QVERIFY2(web.start(&error), qPrintable(error));
        writeFile(m_server.root() + "/first.html", kHtml4);
        // The first page has to be on both servers: the browser loads it from `web`, and the save
        // writes it to m_server.
        writeFile(web.root() + "/first.html", kHtml4);
        writeFile(m_server.root() + "/second.html", kXhtml);
        Run r(m_server, web.httpBase());
        r.openVisual("first.html");
        QCOMPARE(r.wb().designMode(), QStringLiteral("On"));
        QVERIFY(r.select("kettő"));
        QVERIFY(r.wb().execCommand("insertText", false, "három"));
        web.stop();
        // Leaving the edited first page brings up a question, so the answer has to be ready before
        // the second page is opened.
        r.prompter.answerConfirm(false); // the edit of the first page is not saved
        r.openVisual("second.html");
        QVERIFY(!r.save("second.html"));
        QCOMPARE(readFile(m_server.root() + "/second.html"), kXhtml);
        const QByteArray first = readFile(m_server.root() + "/first.html");
        // Two results are acceptable for the first file, the original and the edited page. The
        // point is that it holds nothing else.
        QVERIFY2(first == kHtml4 || first == QByteArray(kHtml4).replace("kett\xc5\x91", "h\xc3\xa1rom"),
                 first.constData());
        QVERIFY(!r.m()->log().lines().contains(Messages::GM(6, {"second.html"})));
    }

    // Every kind of change in the page reaches the file, also when only the
    // changed parts of the page are read: the file's tree is the page's tree
    // as the browser writes it whole, after a first save and after a second.
    void everyKindOfEditReachesTheFile_data()
    {
        // `action` selects the branch of the edit function below; what `target` and `value` mean
        // depends on it. Script rows have no target and put the whole script into `value`.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("target"); // a word, an element's id or a source
        QTest::addColumn<QString>("value");

        QTest::newRow("typing") << "type"
                                << "Első"
                                << "Legelső";
        QTest::newRow("bold through the command") << "bold"
                                                  << "bekezdés"
                                                  << "";
        QTest::newRow("paste") << "paste"
                               << "Harmadik"
                               << "<i>beillesztett</i> szöveg";
        QTest::newRow("wizard picture") << "paste"
                                        << "Második"
                                        << "<img src=\"kep.png\" alt=\"kép\">";
        QTest::newRow("element replaced") << "replace"
                                          << "a"
                                          << "<a href=\"b.html\" id=\"a\">másik</a>";
        QTest::newRow("attributes through a dialog") << "attributes"
                                                     << "p1"
                                                     << "right";
        // The text is typed and taken back before the save, so this is the one row where the file
        // must keep the page's own bytes.
        QTest::newRow("undo back to the original") << "undo"
                                                   << "Harmadik"
                                                   << "Negyedik";
        QTest::newRow("redo after undo") << "redo"
                                         << "Harmadik"
                                         << "Negyedik";
        QTest::newRow("nested table cell") << "type"
                                           << "belső"
                                           << "legbelső";
        QTest::newRow("nested list item") << "type"
                                          << "mély"
                                          << "nagyon mély";
        QTest::newRow("whole body replaced") << "body"
                                             << ""
                                             << "<p id=\"p1\">Új</p><p id=\"p2\">test</p>";
        // splitText(4) cuts "Harmadik." into "Harm" and "adik.", and the insertion makes the
        // second part "XXadik.". The file must read "HarmXXadik.", although the one text of the
        // source is now two nodes in the page.
        QTest::newRow("text node split, then typed into")
            << "js"
            << ""
            << "var t = document.getElementById('p3').firstChild; t.splitText(4);"
               "t.nextSibling.insertData(0, 'XX');";
        // The new text becomes a node of its own first and is then joined to the old one, so a
        // node that was just added disappears again while its characters stay.
        QTest::newRow("text nodes merged")
            << "js"
            << ""
            << "var p = document.getElementById('p3'); p.appendChild(document.createTextNode(' és még'));"
               "p.normalize();";
        // An empty text node leaves no trace in written HTML. It changes the list of children all
        // the same, and the edit of the first child must still be placed rightly.
        QTest::newRow("empty text node added") << "js"
                                               << ""
                                               << "document.getElementById('p1').appendChild("
                                                  "document.createTextNode(''));"
                                                  "document.getElementById('p1').firstChild.data += '!';";
        // A template's content is a fragment apart from the document, so watching the document's
        // nodes alone would miss this change. The next row goes one template deeper.
        QTest::newRow("template content")
            << "js"
            << ""
            << "document.getElementById('tp').content.firstChild.textContent = 'új sablon';";
        QTest::newRow("nested template content")
            << "js"
            << ""
            << "document.getElementById('tp2').content.firstChild.content.firstChild.textContent = 'mélyen';";
        // Appending an element that is already in the page moves it: it has to vanish from its old
        // place in the file and appear at the end of the body.
        QTest::newRow("element moved elsewhere")
            << "js"
            << ""
            << "document.body.appendChild(document.getElementById('p1'));";
        QTest::newRow("editing switched off and on between") << "toggle"
                                                             << "Harmadik"
                                                             << "Ötödik";
        QTest::newRow("restored source") << "source"
                                         << ""
                                         << "";
    }
    // Makes one change, saves, then makes a second change and saves again. After each save the
    // file is parsed and its tree compared with the tree of the page. The second round shows
    // whether the state kept after the first save is still right.
    void everyKindOfEditReachesTheFile()
    {
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(QString, value);
        const QByteArray page
            = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Figyelt "
              "lap</title></head>\n<body>\n"
              "<p id=\"p1\">Első bekezdés szöveggel.</p>\n"
              "<table><tr><td>külső<table><tr><td id=\"c\">belső cella</td></tr></table></td></tr></table>\n"
              "<ul><li>egy<ul><li id=\"l\">mély elem</li></ul></li></ul>\n"
              "<p id=\"p2\">Második <a href=\"a.html\" id=\"a\">hivatkozás</a> itt.</p>\n"
              "<template id=\"tp\"><p>sablon</p></template>\n"
              "<template id=\"tp2\"><template><p>belső sablon</p></template></template>\n"
              "<p id=\"p3\">Harmadik.</p>\n</body></html>\n";
        writeFile(m_server.root() + "/figyelt.html", page);
        Run r(m_server);
        r.openVisual("figyelt.html");
        QCOMPARE(r.wb().designMode(), QStringLiteral("On"));
        const QString file = m_server.root() + "/figyelt.html";
        // the page as the browser writes it whole, parsed as the file is
        const auto pageTree = [&] { return HtmlTree::parse(r.wb().pageSource().toUtf8()).digest; };

        // A QVERIFY in this lambda leaves only the lambda. A failed step marks the test as failed,
        // but the save and the comparisons after it still run.
        const auto edit = [&](const QString &action, const QString &target, const QString &value) {
            if (action == "type" || action == "undo" || action == "redo" || action == "toggle") {
                if (action == "toggle") {
                    // Editing is switched off and on before the word is selected, so the typed
                    // text falls into the time after the interruption and must be noticed just the
                    // same.
                    QVERIFY(r.wb().setDesignMode(false));
                    QVERIFY(r.wb().setDesignMode(true));
                }
                QVERIFY2(r.select(target), qPrintable(target));
                QVERIFY(r.wb().execCommand("insertText", false, value));
                // Both kinds undo the typing first, and "redo" then repeats it. After "redo" the
                // page therefore holds the new word again.
                if (action == "undo" || action == "redo")
                    r.m()->action("mi_edit8")->trigger();
                if (action == "redo")
                    r.m()->action("mi_edit9")->trigger();
            } else if (action == "bold") {
                QVERIFY(r.select(target));
                r.m()->action("mi_edit1")->trigger();
            } else if (action == "paste") {
                QVERIFY(r.select(target));
                QVERIFY(r.wb().pasteHtml(value));
            } else if (action == "replace" || action == "attributes") {
                // The two calls that follow name no element themselves. The element is handed over
                // in this variable, which lives in our own script world and not in the page's.
                r.js(QStringLiteral("window.__xetPicked = document.getElementById('%1'); true").arg(target));
                if (action == "replace")
                    QVERIFY(r.wb().setElementOuterHtml(value));
                else
                    QVERIFY(r.wb().changeElementAttributes({{"align", value}, {"title", "cím"}}, {"id"}));
            } else if (action == "body") {
                QVERIFY(r.wb().setBodyInnerHtml(value));
            } else if (action == "js") {
                QVERIFY(r.js("(function(){" + value + " return true; })()").toBool());
            } else if (action == "source") {
                // The restored source differs from the page in one word, so the file must change;
                // with an identical source the check below for a changed file would fail.
                QVERIFY(r.m()->pageEditor().setVisualSource(
                    QString::fromUtf8(page).replace("Második", "Visszaállított második")));
            }
        };

        edit(action, target, value);
        QVERIFY(r.save("figyelt.html"));
        QByteArray saved = readFile(file);
        // Trees are compared here and not bytes: the file keeps the spelling of its source, while
        // the browser writes tags and references in its own way. Equal digests mean that both say
        // the same.
        QCOMPARE(HtmlTree::parse(saved).digest, pageTree());
        if (action == "undo")
            QVERIFY2(parting(saved, page).isEmpty(), parting(saved, page).constData());
        else
            QVERIFY(saved != page);

        // a second change after the save, elsewhere in the page
        QVERIFY(r.js("(function(){ var p = document.querySelector('p:last-of-type') || document.body;"
                     "p.appendChild(document.createTextNode(' második mentés')); return true; })()")
                    .toBool());
        QVERIFY(r.save("figyelt.html"));
        saved = readFile(file);
        QVERIFY(saved.contains(" második mentés"));
        QCOMPARE(HtmlTree::parse(saved).digest, pageTree());
        QVERIFY2(r.prompter.unexpected().isEmpty(), qPrintable(r.prompter.unexpected().join('\n')));
    }

    // What the user types into a form field of the page being edited is
    // the field's content in the file (as it shows on screen), and leaving
    // the page before a save asks.
    void formFieldsTypedIntoAreSaved_data()
    {
        // `before` is the piece of the page that holds the field and `saved` what must stand in
        // its place afterwards. Equal values mean that the typing must not reach the file. A "^"
        // in front of the keys puts the caret at the field's start.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("keys"); // " " ticks, "v" the next option, "click" the mouse
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("text box") << "t"
                                  << "abc" << QByteArray("<input id=\"t\" type=\"text\">")
                                  << QByteArray("<input id=\"t\" type=\"text\" value=\"abc\">");
        QTest::newRow("text box with a value") << "v"
                                               << "x" << QByteArray("<input id=\"v\" value=\"régi\">")
                                               << QByteArray("<input id=\"v\" value=\"régix\">");
        QTest::newRow("text area") << "a"
                                   << "sor" << QByteArray("<textarea id=\"a\">elő</textarea>")
                                   << QByteArray("<textarea id=\"a\">elősor</textarea>");
        QTest::newRow("check box") << "c"
                                   << " " << QByteArray("<input id=\"c\" type=\"checkbox\">")
                                   << QByteArray("<input id=\"c\" type=\"checkbox\" checked=\"\">");
        // Choosing one button of a group clears the other, so two tags change: `checked` leaves
        // the first and appears on the second.
        QTest::newRow("radio") << "r2"
                               << "click"
                               << QByteArray("<input id=\"r1\" type=\"radio\" name=\"g\" checked> "
                                             "<input id=\"r2\" type=\"radio\" name=\"g\">")
                               << QByteArray("<input id=\"r1\" type=\"radio\" name=\"g\"> "
                                             "<input id=\"r2\" type=\"radio\" name=\"g\" checked=\"\">");
        QTest::newRow("choice") << "s"
                                << "v" << QByteArray("<option>egy</option><option>kettő</option>")
                                << QByteArray("<option>egy</option><option selected=\"\">kettő</option>");
        // The value stands between single quotes in the source and keeps them. So the typed ' must
        // become &#39; and & must become &amp;, while the double quote and < may stay as they are:
        // '"<& is written as &#39;"<&amp;.
        QTest::newRow("quotes and a reference in a value")
            << "q"
            << "'\"<&" << QByteArray("<input id=\"q\" value='say \"hi\" &amp; bye'>")
            << QByteArray("<input id=\"q\" value='say \"hi\" &amp; bye&#39;\"<&amp;'>");
        // If the handler ran, the field would hold HACK and not the typed x. The attribute itself
        // is part of the page and must stay in the file.
        QTest::newRow("a field with a handler of its own") // page scripts stay off
            << "h"
            << "x" << QByteArray("<input id=\"h\" oninput=\"this.value='HACK'\">")
            << QByteArray("<input id=\"h\" oninput=\"this.value='HACK'\" value=\"x\">");
        QTest::newRow("a field inside svg")
            << "fo"
            << "y" << QByteArray("<input id=\"fo\">") << QByteArray("<input id=\"fo\" value=\"y\">");
        // The parser drops the first of the two line ends, so the field's value begins with one.
        // On writing, the dropped one has to be there again, or the blank line would be lost at
        // the next load.
        QTest::newRow("a text area that starts with a blank line")
            << "nl"
            << "z" << QByteArray("<textarea id=\"nl\">\n\nsor</textarea>")
            << QByteArray("<textarea id=\"nl\">\n\nsorz</textarea>");
        // The field now shows "z", a line end and "sor". The source keeps one line end in front of
        // the z, the one the parser drops.
        QTest::newRow("typed at the start of a text area that starts with a blank line")
            << "nl"
            << "^z" << QByteArray("<textarea id=\"nl\">\n\nsor</textarea>")
            << QByteArray("<textarea id=\"nl\">\nz\nsor</textarea>");
        QTest::newRow("typed at the start of a text box")
            << "v"
            << "^x" << QByteArray("<input id=\"v\" value=\"régi\">")
            << QByteArray("<input id=\"v\" value=\"xrégi\">");
        // what is typed into a password box (a login tried out) never reaches the page's file
        QTest::newRow("a password box") << "pw"
                                        << "titok" << QByteArray("<input id=\"pw\" type=\"password\">")
                                        << QByteArray("<input id=\"pw\" type=\"password\">");
        // Typed markup has to be written with references. Left as it is, the typed end tag would
        // close the field in the file, and the typed &amp; would come back as a single ampersand.
        QTest::newRow("an end tag typed into a text area")
            << "a"
            << "</textarea><b>&amp;" << QByteArray("<textarea id=\"a\">elő</textarea>")
            << QByteArray("<textarea id=\"a\">elő&lt;/textarea&gt;&lt;b&gt;&amp;amp;</textarea>");
    }

    // Sends real key and mouse events to the browser's widget, so the fields change as they do for
    // a user. The page holds all the fields at once, and its script would overwrite any typed
    // value with PAGE if page scripts were running.
    void formFieldsTypedIntoAreSaved()
    {
        QFETCH(QString, id);
        QFETCH(QString, keys);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, saved);
        const QByteArray page
            = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>\n<body>\n"
              "<form><input id=\"t\" type=\"text\">\n<input id=\"v\" value=\"régi\">\n"
              "<textarea id=\"a\">elő</textarea>\n<input id=\"c\" type=\"checkbox\">\n"
              "<input id=\"r1\" type=\"radio\" name=\"g\" checked> "
              "<input id=\"r2\" type=\"radio\" name=\"g\">\n"
              "<select id=\"s\"><option>egy</option><option>kettő</option></select>\n"
              "<input id=\"q\" value='say \"hi\" &amp; bye'>\n"
              "<input id=\"h\" oninput=\"this.value='HACK'\">\n"
              "<svg width=\"200\" height=\"40\"><foreignObject width=\"200\" height=\"40\">"
              "<input id=\"fo\"></foreignObject></svg>\n<textarea id=\"nl\">\n\nsor</textarea>\n"
              "<input id=\"pw\" type=\"password\"></form>\n"
              "<script>document.addEventListener('input', function (e) { e.target.value = 'PAGE'; }, true);"
              "</script>\n"
              "</body></html>\n";
        writeFile(m_server.root() + "/urlap.html", page);
        Run r(m_server);
        r.openVisual("urlap.html");
        QCOMPARE(r.wb().designMode(), QStringLiteral("On"));
        QWidget *target = r.keyTarget();
        QVERIFY(target);
        // "^" first: typed at the field's start, otherwise at its end
        const bool atStart = keys.startsWith(u'^');
        if (atStart)
            keys.remove(0, 1);
        // Focuses the field and sets the caret. Check boxes and radio buttons have no caret and
        // setSelectionRange throws for them, so that error is caught. The answer tells whether the
        // field really has the focus.
        QVERIFY(r.js(QStringLiteral("(function(){ var e = document.getElementById('%1'); e.focus();"
                                    " var at = %2 ? 0 : e.value.length;"
                                    " try { e.setSelectionRange(at, at); } catch (x) {}"
                                    " return document.activeElement === e; })()")
                         .arg(id, atStart ? QStringLiteral("true") : QStringLiteral("false")))
                    .toBool());
        if (keys == "click") {
            // The middle of the element in the page's coordinates is used as the click position in
            // the widget. This holds as long as the page is neither scrolled nor zoomed.
            const QVariantList at = r.js(QStringLiteral("(function(){ var b = document.getElementById('%1')"
                                                        ".getBoundingClientRect(); return [b.x + b.width / 2,"
                                                        " b.y + b.height / 2]; })()")
                                             .arg(id))
                                        .toList();
            QCOMPARE(at.size(), 2);
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(at[0].toInt(), at[1].toInt()));
        } else if (keys == "v")
            QTest::keyClick(target, Qt::Key_Down);
        else if (keys == " ")
            QTest::keyClick(target, Qt::Key_Space);
        else
            QTest::keyClicks(target, keys);
        if (saved == before) {
            // Waits until the password has arrived in the field. Without this the checks below
            // could pass simply because the keys were still on their way.
            QTRY_VERIFY(r.js(QStringLiteral("document.getElementById('%1').value").arg(id)).toString()
                        == keys);
            // Typing into a password box does not count as a change of the page, so the editor has
            // nothing to save and the file must stay as it was.
            QVERIFY(!r.m()->pageEditor().visualModified());
            r.m()->action("mi_save")->trigger();
            QCOMPARE(readFile(m_server.root() + "/urlap.html"), page);
            return;
        }
        // The key events reach the page and the change reaches the window some time later, so the
        // state is polled and not read once.
        QTRY_VERIFY(r.m()->pageEditor().visualModified());
        QVERIFY(r.save("urlap.html"));
        const QByteArray file = readFile(m_server.root() + "/urlap.html");
        // only the field changed: the rest of the file is its bytes as they were
        QVERIFY(page.contains(before));
        QCOMPARE(file, QByteArray(page).replace(before, saved));
        QVERIFY(!r.m()->pageEditor().visualModified());
        QVERIFY2(r.prompter.unexpected().isEmpty(), qPrintable(r.prompter.unexpected().join('\n')));
    }

    // Typing, saving, typing again and undoing in a text area: each save
    // writes what the field shows then, and nothing else of the file moves.
    void aTextAreaSavedTwiceThenUndone()
    {
        const QByteArray page
            = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>\n<body>\n"
              "<p>Előtte &amp; <b>utána</b></p>\n<form><textarea id=\"a\">elő</textarea></form>\n"
              "</body></html>\n";
        const QByteArray field = "<textarea id=\"a\">elő</textarea>";
        writeFile(m_server.root() + "/ketszer.html", page);
        Run r(m_server);
        r.openVisual("ketszer.html");
        QWidget *target = r.keyTarget();
        QVERIFY(target);
        // Offset 3 is the end of "elő", so the keys that follow are added behind it.
        QVERIFY(r.js(QStringLiteral("(function(){ var e = document.getElementById('a'); e.focus();"
                                    " e.setSelectionRange(3, 3); return document.activeElement === e; })()"))
                    .toBool());
        const auto value
            = [&] { return r.js(QStringLiteral("document.getElementById('a').value")).toString(); };
        // each js() call waits for its answer; the key events reach the page first or soon after
        const auto shows = [&](const QString &want) {
            // There is no pause between the tries: each one is a full question to the page and its
            // answer, which gives the key events time to arrive.
            for (int i = 0; i < 500; ++i)
                if (value() == want)
                    return true;
            return false;
        };
        // Builds the expected file from the original page with a new content for the field, so any
        // other difference in the file shows up. The texts used here need no references.
        const auto savedAs = [&](const QString &text) {
            return QByteArray(page).replace(field, "<textarea id=\"a\">" + text.toUtf8() + "</textarea>");
        };
        QTest::keyClicks(target, QStringLiteral("ab"));
        QVERIFY(shows(QStringLiteral("előab")));
        QVERIFY(r.m()->pageEditor().visualModified());
        QVERIFY(r.save("ketszer.html"));
        QCOMPARE(readFile(m_server.root() + "/ketszer.html"), savedAs(QStringLiteral("előab")));
        QTest::keyClicks(target, QStringLiteral("cd"));
        QVERIFY(shows(QStringLiteral("előabcd")));
        QVERIFY(r.m()->pageEditor().visualModified());
        QVERIFY(r.save("ketszer.html"));
        QCOMPARE(readFile(m_server.root() + "/ketszer.html"), savedAs(QStringLiteral("előabcd")));
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        // The body is empty on purpose: asking for the value already waits for the page. The loop
        // ends when the undo shows or after 500 tries.
        for (int i = 0; i < 500 && value() == QStringLiteral("előabcd"); ++i) {
        }
        const QString undone = value();
        // How many letters one undo takes back is up to the browser. Any shorter beginning of the
        // text is accepted, and the save below is compared with what the field shows then.
        QVERIFY2(undone != QStringLiteral("előabcd") && QStringLiteral("előabcd").startsWith(undone),
                 qPrintable(undone));
        // The page differs from the last saved state although nothing new was typed; an undo is a
        // change like any other.
        QVERIFY(r.m()->pageEditor().visualModified());
        QVERIFY(r.save("ketszer.html"));
        QCOMPARE(readFile(m_server.root() + "/ketszer.html"), savedAs(undone));
        // Redo brings the text back to what was saved two steps earlier. The last save wrote the
        // shorter text, so the page counts as changed again.
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(shows(QStringLiteral("előabcd")));
        QVERIFY(r.m()->pageEditor().visualModified());
        QVERIFY(r.save("ketszer.html"));
        QCOMPARE(readFile(m_server.root() + "/ketszer.html"), savedAs(QStringLiteral("előabcd")));
        QVERIFY2(r.prompter.unexpected().isEmpty(), qPrintable(r.prompter.unexpected().join('\n')));
    }

    // A key typed the moment the page becomes editable (while the window
    // still reads the page) is an edit like any other.
    void anEditTheMomentThePageBecomesEditableIsSaved()
    {
        writeFile(m_server.root() + "/early.html", kHtml4);
        Run r(m_server);
        // The flag lets the edit happen once even if the signal comes again, and shows afterwards
        // that it came at all.
        bool typed = false;
        QObject::connect(&r.m()->pageEditor(), &PageEditor::pageEditable, [&] {
            // js() waits in an event loop inside the signal handler, so the text changes while the
            // window is still busy with opening the page.
            if (!typed)
                typed = r.js("(function(){ var t = document.querySelector('p').firstChild;"
                             "t.data = 'Korai ' + t.data; return true; })()")
                            .toBool();
        });
        r.openVisual("early.html");
        QVERIFY(typed);
        QVERIFY(r.save("early.html"));
        const QByteArray saved = readFile(m_server.root() + "/early.html");
        // The edit is in front of the first paragraph's text; "<P>Els" occurs once in the page, so
        // just this place changes.
        const QByteArray expected = QByteArray(kHtml4).replace("<P>Els", "<P>Korai Els");
        QVERIFY2(parting(saved, expected).isEmpty(), parting(saved, expected).constData());
        QVERIFY(r.prompter.records().isEmpty());
    }

    // A read of the page waits in a loop of its own; a key and a second
    // Ctrl+S (or the close's save check) can come meanwhile, and that read
    // answers first. Neither the file nor the "saved" state may lose an edit.
    void aSecondReadWhileTheFirstWaitsLosesNoEdit_data()
    {
        QTest::addColumn<QString>("target"); // the element edited meanwhile
        QTest::addColumn<bool>("innerSave"); // meanwhile a save, else the save check
        QTest::newRow("same element, second save") << "p1" << true;
        QTest::newRow("other element, second save") << "p2" << true;
        QTest::newRow("same element, save check") << "p1" << false;
        QTest::newRow("other element, save check") << "p2" << false;
    }
    // Makes an edit and saves. While that save waits for the page, a timer makes a second edit and
    // starts a save or a save check of its own inside the first one. Both edits must be in the
    // file at the end, and the page must count as saved.
    void aSecondReadWhileTheFirstWaitsLosesNoEdit()
    {
        QFETCH(QString, target);
        QFETCH(bool, innerSave);
        const QByteArray page
            = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title></head>\n"
              "<body>\n<p id=\"p1\">Egy</p>\n<p id=\"p2\">Kettő</p>\n</body></html>\n";
        writeFile(m_server.root() + "/nest.html", page);
        Run r(m_server);
        r.openVisual("nest.html");
        QVERIFY(r.js("(function(){ document.getElementById('p1').firstChild.data += '1'; return true; })()")
                    .toBool());
        // the first loop that is not the server's: the page being read
        bool fired = false, innerSaved = false;
        QTimer poll;
        // With an interval of 0 the timer fires on each pass of a running event loop, so it finds
        // the moment the save starts to wait.
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Goes on only inside a nested event loop and while the server connection is idle:
            // that loop is then the one waiting for the page.
            if (fired || QThread::currentThread()->loopLevel() < 1 || r.m()->connection().clientBusy())
                return;
            // Set before anything else, because the inner save runs event loops too and the timer
            // would otherwise start this again from inside itself.
            fired = true;
            // The edit is not waited for. It is queued ahead of the inner read, which therefore
            // sees it, while the outer read may have been asked before it.
            r.wb().page()->runJavaScript(
                QStringLiteral("document.getElementById('%1').firstChild.data += '2';").arg(target),
                QWebEngineScript::ApplicationWorld);
            innerSaved = innerSave ? r.save("nest.html") : r.m()->pageEditor().visualChangedSinceSaved();
        });
        poll.start();
        QVERIFY(r.save("nest.html"));
        poll.stop();
        // If the timer had never found its moment, the two reads would not have overlapped and the
        // rest of the test would prove nothing.
        QVERIFY(fired && innerSaved);
        // For p1 the text goes from Egy to Egy1 to Egy12; for p2 it is Egy1 and Kettő2. The digit
        // 2 is a literal of its own because it would otherwise be read as part of the hex escape
        // before it.
        const QByteArray expected
            = QByteArray(page)
                  .replace("Egy", "Egy1")
                  .replace(target == u"p1" ? "Egy1" : "Kett\xc5\x91", target == u"p1" ? "Egy12"
                                                                                      : "Kett\xc5\x91"
                                                                                        "2");
        const QByteArray parted = parting(readFile(m_server.root() + "/nest.html"), expected);
        QVERIFY2(parted.isEmpty(), parted.constData());
        // The outer read ends last but may carry the older state of the page. It must not bring
        // back a "changed" mark, nor hide an edit.
        QVERIFY(!r.m()->pageEditor().visualChangedSinceSaved());
        // and the next edit is read into the same tree
        QVERIFY(r.js("(function(){ document.getElementById('p2').firstChild.data += '3'; return true; })()")
                    .toBool());
        QVERIFY(r.m()->pageEditor().visualChangedSinceSaved());
        QVERIFY(r.save("nest.html"));
        // Looks at the end of the paragraph only, since p2 may or may not have got a 2 before the
        // 3.
        QVERIFY(readFile(m_server.root() + "/nest.html").contains("3</p>"));
        QVERIFY(!r.m()->pageEditor().visualChangedSinceSaved());
    }

    // Changes the watch must place right when the page was read between
    // them: comments, the document's own children, moved texts, templates
    // made after a read, emptied texts before an element, nodes moved into a
    // template, shadow roots (not part of the page's source).
    void aChangeBetweenTwoReadsReachesTheFile_data()
    {
        // The steps are separated by "|", and the page is read after each of them. A script in
        // this table must therefore not use that character itself.
        QTest::addColumn<QString>("steps"); // our scripts; the page is read between two
        // There is nothing between the comment and the element k in the source, so the comment is
        // its direct neighbour.
        QTest::newRow("comment data")
            << "document.getElementById('k').previousSibling.data = ' új megjegyzés ';";
        QTest::newRow("comment above the root") << "document.firstChild.nextSibling.data = ' új fent ';";
        QTest::newRow("svg attribute and text")
            << "var s = document.querySelector('svg'); s.setAttribute('width', '20');"
               "s.querySelector('text').firstChild.data = 'új ábra';";
        QTest::newRow("iframe srcdoc")
            << "document.querySelector('iframe').setAttribute('srcdoc', '<p>más</p>');";
        // An attribute is set in the first step and gone again after the second, so the file must
        // show no trace of it, while the text changed along with the removal has to arrive.
        QTest::newRow("contenteditable on and off")
            << "document.getElementById('p1').contentEditable = 'false';|"
               "document.getElementById('p1').removeAttribute('contenteditable');"
               "document.getElementById('p2').firstChild.data += 'x';";
        // The variable keeps hold of the text node from one step to the next, since the scripts
        // share one world. After the move it belongs to another paragraph, and the later change
        // must be written there.
        QTest::newRow("text moved, read, edited")
            << "var t = document.getElementById('p1').firstChild; window.__t = t;"
               "document.getElementById('p2').appendChild(t);|window.__t.data += ' vége';";
        QTest::newRow("select all and type")
            << "document.execCommand('selectAll'); document.execCommand('insertText', false, 'minden új');";
        // An emptied text is not visible in written HTML but is still a node in the page. The link
        // after it must be found in spite of that, and the text must come back when it is filled
        // again.
        QTest::newRow("text emptied, read, element after it edited")
            << "document.getElementById('p2').firstChild.data = '';|"
               "document.querySelector('#p2 a').textContent = 'új hivatkozás';|"
               "document.getElementById('p2').firstChild.data = 'újra ';";
        QTest::newRow("template made, read, its content edited twice")
            << "var t = document.createElement('template'); t.id = 'nt'; t.innerHTML = '<p>egy</p>';"
               "document.body.appendChild(t);|"
               "document.getElementById('nt').content.firstChild.textContent = 'kettő';|"
               "document.getElementById('nt').content.firstChild.textContent = 'három';";
        QTest::newRow("element moved into a template, then edited")
            << "document.getElementById('tp').content.appendChild(document.getElementById('p1'));|"
               "document.getElementById('tp').content.lastChild.firstChild.data = 'sablonban';";
        // The shadow tree is not part of the page's source, so neither making it nor changing it
        // may reach the file. The added "!" gives the save something real to write.
        QTest::newRow("shadow root")
            << "document.getElementById('p3').attachShadow({mode: 'open'}).innerHTML = '<b>árnyék</b>';|"
               "document.getElementById('p3').shadowRoot.firstChild.textContent = 'más';"
               "document.getElementById('p1').firstChild.data += '!';";
        QTest::newRow("root element attribute") << "document.documentElement.setAttribute('lang', 'hu');";
        QTest::newRow("textarea's own text") << "document.querySelector('textarea').textContent = 'új mező';";
        QTest::newRow("title") << "document.title = 'Új cím';";
        // The new element looks exactly like the old one but is a different node. The edit that
        // follows is made in the new one, so a lookup by the old node would miss it.
        QTest::newRow("element replaced by its like, then edited")
            << "var p = document.getElementById('p1'); p.outerHTML = p.outerHTML;|"
               "document.getElementById('p1').firstChild.data += '?';";
    }
    void aChangeBetweenTwoReadsReachesTheFile()
    {
        QFETCH(QString, steps);
        const QByteArray page
            = "<!DOCTYPE html>\n<!-- fent -->\n<html><head><meta "
              "charset=\"utf-8\"><title>Lap</title></head>\n"
              "<body>\n<p id=\"p1\">Első bekezdés.</p>\n<!-- megjegyzés --><p id=\"k\">k</p>\n"
              "<p id=\"p2\">Második <a href=\"a.html\">hivatkozás</a> itt.</p>\n"
              "<svg width=\"10\" height=\"10\"><text>ábra</text></svg>\n<iframe "
              "srcdoc=\"<p>x</p>\"></iframe>\n"
              "<template id=\"tp\"><p>sablon</p></template>\n<textarea>mező</textarea>\n"
              "<p id=\"p3\">Harmadik.</p>\n</body></html>\n";
        const QString file = m_server.root() + "/between.html";
        writeFile(file, page);
        Run r(m_server);
        r.openVisual("between.html");
        const auto pageTree = [&] { return HtmlTree::parse(r.wb().pageSource().toUtf8()).digest; };
        const QStringList parts = steps.split('|');
        for (int i = 0; i < parts.size(); ++i) {
            QVERIFY2(r.js("(function(){" + parts[i] + " return true; })()").toBool(), qPrintable(parts[i]));
            // Called for its side effect: to answer, the editor reads the page, so the next step's
            // changes meet a state that was brought up to date here.
            r.m()->pageEditor().visualChangedSinceSaved(); // a read
        }
        QVERIFY(r.save("between.html"));
        QCOMPARE(HtmlTree::parse(readFile(file)).digest, pageTree());
        QVERIFY(!r.m()->pageEditor().visualChangedSinceSaved());
        // The row that types over everything leaves no p3, so the body takes its place.
        QVERIFY(r.js("(function(){ (document.getElementById('p3') || document.body).append(' újra'); return "
                     "true; })()")
                    .toBool());
        // After a save the page counts as unchanged, and one more edit must turn that round. The
        // save that follows again compares the trees and the state.
        QVERIFY(r.m()->pageEditor().visualChangedSinceSaved());
        QVERIFY(r.save("between.html"));
        QCOMPARE(HtmlTree::parse(readFile(file)).digest, pageTree());
        QVERIFY(!r.m()->pageEditor().visualChangedSinceSaved());
        QVERIFY2(r.prompter.records().isEmpty(), qPrintable(r.prompter.texts().join(" | ")));
    }

    // The page in the browser has a banner the file lacks, yet the user changed nothing. The save
    // must keep the file's bytes and not trouble the user with a question about a difference that
    // is not theirs.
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

// Supplies the program's main function for this class. The class with Q_OBJECT is declared in a
// .cpp file, so the generated .moc has to be included below it.
XET_GUI_TEST_MAIN(TstFaithfulSave)
#include "tst_faithfulsave.moc"
