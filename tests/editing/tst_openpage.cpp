// Opening documents in the two views with the real WebEngine and the dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "app/statusbar.h"
#include "app/statuspanel.h"
#include "dialog/frminput.h"
#include "editing/pageeditor.h"
#include "platform/browser/htmlfindbar.h"
#include "platform/browser/webenginehtmlview.h"
#include "platform/ftp/ftpclient.h"
#include "platform/ftp/protocolclient.h"
#include "platform/textcodec.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/devsession.h"
#include "support/filebytes.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/sshdserver.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QStackedWidget>
#include <QTimer>
#include <QApplication>
#include <QClipboard>
#include <Qsci/qsciscintilla.h>

using namespace xet;

namespace {

// Several tests rely on this exact text: the mouse test expects the P element and its id, the find
// bar test swaps the two words, and the encoding test looks for the first ő. The file ends in LF.
const QByteArray kUtf8Page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title></head>"
                             "<body><p id=\"p\">Árvíztűrő tükörfúrógép</p></body></html>\n";
// The same words in one byte per letter, with a CR LF end. The bytes 8A and 9A are Š and š in
// windows-1250. A hex escape in C++ runs on for as long as hex digits follow, so each one here is
// followed by something that is not one; a letter from a to f placed there would be swallowed.
const QByteArray kCp1250Page
    = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">"
      "</head><body><p>\xc1rv\xedzt\xfbr\xf5 t\xfck\xf6rf\xfar\xf3g\xe9p \x8a\x9a</p></body></html>\r\n";

// Missing folders are made first, which regi/cp.html needs. An existing file is cut to nothing and
// rewritten. The bytes are on disk when the function returns, as the destructor of QFile closes
// it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The width is the information: a page can read it back as naturalWidth, so two pictures of the
// same name can be told apart.
QByteArray png(int width)
{
    QImage image(width, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A script's answer from the page of the visual view, waited for (bounded).
QVariant pageValue(WebEngineHtmlView &view, const QString &script)
{
    // The answer comes back through the event loop, so the function has to wait for the callback
    // to fill these two.
    QVariant out;
    bool done = false;
    // The script runs in a world of its own: it sees the same DOM as the page but not the page's
    // script variables.
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
        out = v;
        done = true;
    });
    // After ten seconds without an answer the result is an invalid QVariant, whose toInt() is 0
    // and toString() is empty, so the comparison in the caller fails.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("no answer from the page");
    return out;
}

// One running application with its own program folder, prompter and shell, already connected to a
// server. A test builds one at its start and drives the main window through the short helpers
// below.
struct Run
{
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    // Declared last so that it is destroyed first: the application was given pointers to the
    // prompter and the shell, which therefore have to outlive it.
    std::unique_ptr<Application> app;

    // Leaves the application connected to the given server. The session has to be in the list
    // before ChangeFTPConnect can look it up by its name, and the option is written before the
    // connection is made.
    explicit Run(const test::DevServer &srv)
    {
        const SessionRecord s = test::devSession(srv);
        app = std::make_unique<Application>(&prompter, &shell);
        app->start();
        TfrmMain *m = app->main();
        m->sessions().addSession(s);
        m->options().OBS(Opt::LastAutoLoad, "0");
        QVERIFY(m->ChangeFTPConnect("Dev"));
    }
    TfrmMain *main() { return app->main(); }
    PageEditor &editor() { return main()->pageEditor(); }
    QsciScintilla *synedit() { return &main()->codeViewEditor(); }
    // The index tells which view is showing: 0 before a document is opened, 1 for the visual view,
    // 2 for the code view.
    int page() { return main()->findChild<QStackedWidget *>("pg")->currentIndex(); }

    // Opens a page through the file list as a double click does; the |1 after the address asks for
    // the visual view. wait() accepts a downloadComplete that comes while it runs, within 30
    // seconds, so the load has to end after filesDblClick has returned.
    void openVisual(const QString &address)
    {
        QSignalSpy loaded(&main()->wb(), &HtmlView::downloadComplete);
        main()->AddFileToList(address + "|1");
        main()->filesDblClick();
        QVERIFY(loaded.wait(30000));
    }
    // There is no wait here: the download runs to its end inside trigger(), and the tests read the
    // editor straight after this call. Signals of the transfer therefore reach a test while
    // openCode is still running.
    void openCode(const QString &address)
    {
        main()->AddFileToList(address);
        main()->action("mi_editcode")->trigger();
    }
};

} // namespace

// The tests share one server and the pages written in initTestCase, while each builds a Run of its
// own, so options, prompts and editor state do not pass from one to the next. Tests that need a
// faulty server, or stop it, start a separate one and leave the shared one alone.
class TstOpenPage : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;

private slots:
    // Runs once before the tests. These pages are read by many of them and should keep their
    // content; tests with special content write files under other names.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        writeFile(m_server.root() + "/index.html", kUtf8Page);
        writeFile(m_server.root() + "/page.htm", "<p>htm</p>\n");
        writeFile(m_server.root() + "/page.html", "<p>html</p>\n");
        writeFile(m_server.root() + "/regi/cp.html", kCp1250Page);
    }

    // No option is set here, so this also fixes the default: a page goes into editing by itself
    // once it has loaded, and opening it asks the user nothing.
    void visualPageBecomesEditableAfterItsFirstLoad()
    {
        Run r(m_server);
        r.openVisual("index.html");
        QCOMPARE(r.page(), 1);
        QCOMPARE(r.editor().autoEditMarker(), 1);
        QVERIFY(r.editor().editMode());
        QVERIFY(r.main()->action("mi_editpage")->isChecked());
        QCOMPARE(r.main()->wb().designMode(), QStringLiteral("On"));
        QCOMPARE(r.editor().openedWebAddress(), m_server.httpBase() + "index.html");
        QCOMPARE(r.main()->windowTitle(), QStringLiteral("Xetrovan - [ index.html ]"));
        QVERIFY(r.editor().savedSource().contains("Árvíztűrő tükörfúrógép"));
        QVERIFY(r.prompter.records().isEmpty());
    }

    void autoEditOffLeavesThePageAlone()
    {
        Run r(m_server);
        // Has to be set before the page is opened, because the load is what switches editing on.
        r.main()->options().OBS(Opt::AutoEdit, "0");
        r.openVisual("index.html");
        QVERIFY(!r.editor().editMode());
        QCOMPARE(r.main()->wb().designMode(), QStringLiteral("Off"));
        // the switch by hand
        r.main()->action("mi_editpage")->trigger();
        QCOMPARE(r.main()->wb().designMode(), QStringLiteral("On"));
        QVERIFY(r.main()->action("mi_editpage")->isChecked());
    }

    // The three rows cover both ways of getting into editing, and neither. Automatic editing
    // together with a press by hand is left out, since that press would switch editing off again.
    void theEditSwitchFollowsTheNextPage_data()
    {
        QTest::addColumn<bool>("autoEdit");
        QTest::addColumn<bool>("switchOnFirst"); // ✎ pressed by hand on the first page
        QTest::newRow("auto edit") << true << false;
        QTest::newRow("switched on by hand") << false << true;
        QTest::newRow("left off") << false << false;
    }
    void theEditSwitchFollowsTheNextPage()
    {
        QFETCH(bool, autoEdit);
        QFETCH(bool, switchOnFirst);
        Run r(m_server);
        r.main()->options().OBS(Opt::AutoEdit, autoEdit ? "1" : "0");
        r.openVisual("index.html");
        if (switchOnFirst)
            r.main()->action("mi_editpage")->trigger();
        // Stands for what the mouse left in the panels on the first page. Opening the next page
        // has to empty both, or they would describe an element that is gone.
        r.main()->statusBarPanels()->setPanelText(0, "p");
        r.main()->statusBarPanels()->setPanelText(1, "<p>az előző lap eleme</p>");
        r.openVisual("page.html");
        const bool shownOn = r.main()->action("mi_editpage")->isChecked();
        // A switch pressed by hand carries over to the next page: in the second row autoEdit is
        // false and switchOnFirst is true, so editing is expected on.
        QCOMPARE(shownOn, autoEdit || switchOnFirst);
        QCOMPARE(r.editor().editMode(), shownOn);
        // what the switch shows is what the page does
        QCOMPARE(r.main()->wb().designMode(), shownOn ? QStringLiteral("On") : QStringLiteral("Off"));
        QCOMPARE(r.main()->statusBarPanels()->panelText(0), QString());
        QCOMPARE(r.main()->statusBarPanels()->panelText(1), QString());
    }

    // CheckNeedSave returns true when the caller may go on. The first call gets there through a
    // question answered with No, the second without a question because the source equals the saved
    // one again.
    void boldAsksToSaveAndUndoingBackAsksNothing()
    {
        Run r(m_server);
        r.openVisual("index.html");
        WebEngineHtmlView &wb = r.main()->wb();
        // select the paragraph's text, then bold through the command
        QVERIFY(wb.execCommand("selectAll"));
        r.main()->action("mi_edit1")->trigger();
        // The engine may write bold as a b element or as a style, so either will do. The change is
        // polled for, as it need not be in the source at once.
        QTRY_VERIFY(wb.pageSource().contains("<b>") || wb.pageSource().contains("font-weight"));
        // The answer is queued before the call that asks for it.
        r.prompter.answerConfirm(false); // No: go on, the edit is dropped
        QVERIFY(r.editor().CheckNeedSave());
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(51));

        r.main()->action("mi_edit8")->trigger(); // undo
        // Undo has to bring back the exact source text, not just the look of the page: the
        // comparison with savedSource is what decides whether there is something to save.
        QTRY_COMPARE(wb.pageSource(), r.editor().savedSource());
        QVERIFY(r.editor().CheckNeedSave());
        // Still the one record from the first call, so the second call asked nothing.
        QCOMPARE(r.prompter.records().size(), 1);
        QVERIFY(r.prompter.unexpected().isEmpty());
    }

    void yesWithoutAWorkingSaveKeepsTheDocument()
    {
        Run r(m_server);
        r.openVisual("index.html");
        QVERIFY(r.main()->wb().execCommand("selectAll"));
        r.main()->action("mi_edit2")->trigger();
        QTRY_VERIFY(r.main()->wb().pageSource() != r.editor().savedSource());
        // savePage is a replaceable function, so a failing upload can be played without touching
        // the server.
        r.main()->savePage = [] { return false; }; // the upload fails
        r.prompter.answerConfirm(true);
        // False tells the caller to stop. Going on after a Yes whose save failed would lose the
        // edit.
        QVERIFY(!r.editor().CheckNeedSave());
        QCOMPARE(r.editor().currentDocument(), QStringLiteral("index.html"));
    }

    void highlighterByExtension_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("lexer");
        QTest::newRow("htm gets none") << "page.htm"
                                       << "0" << false;
        QTest::newRow("html gets HTML") << "page.html"
                                        << "1" << true;
    }
    // The name goes into the list without a kind. After opening, its row holds 2, the code view,
    // and the highlighter picked from the extension.
    void highlighterByExtension()
    {
        QFETCH(QString, file);
        QFETCH(QString, code);
        QFETCH(bool, lexer);
        Run r(m_server);
        r.openCode(file);
        QCOMPARE(r.page(), 2);
        const int row = r.main()->files().find(file);
        QCOMPARE(r.main()->files().kind(row), QStringLiteral("2"));
        QCOMPARE(r.main()->files().highlighter(row), code);
        // Code 0 means plain text, for which the editor has no lexer at all.
        QCOMPARE(r.synedit()->lexer() != nullptr, lexer);
        QVERIFY(!r.synedit()->isModified());
        QCOMPARE(r.editor().codeDocumentAddress(), m_server.httpBase() + file);
    }

    // The windows-1250 row expects Šš at the end as well, two letters that would come out wrong
    // under a related one-byte charset.
    void codeViewKeepsEachPagesEncoding_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expect");
        QTest::addColumn<QByteArray>("charset");
        QTest::newRow("utf-8") << "index.html" << kUtf8Page << "Árvíztűrő tükörfúrógép"
                               << QByteArray("utf-8");
        QTest::newRow("windows-1250")
            << "regi/cp.html" << kCp1250Page << "Árvíztűrő tükörfúrógép Šš" << QByteArray("windows-1250");
    }
    void codeViewKeepsEachPagesEncoding()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expect);
        QFETCH(QByteArray, charset);
        Run r(m_server);
        r.openCode(file);
        QVERIFY(r.synedit()->text().contains(expect));
        const TextFormat format = r.editor().codeFormat();
        QCOMPARE(format.charset, charset);
        // one changed character changes exactly its own bytes when encoded back
        QString text = r.synedit()->text();
        // The unchanged text has to give back the very bytes of the file first. Otherwise the
        // comparison after the edit would say nothing about the one letter.
        QCOMPARE(encodeServerFile(text, format, false).bytes, bytes);
        // The first ő is changed. In UTF-8 that is C5 91 to C3 B6, in windows-1250 F5 to F6.
        const int at = text.indexOf(u'ő');
        text[at] = u'ö';
        const QByteArray back = encodeServerFile(text, format, false).bytes;
        const QByteArray was = encodeServerFile(QStringLiteral("ő"), format, false).bytes;
        const QByteArray now = encodeServerFile(QStringLiteral("ö"), format, false).bytes;
        QByteArray expected = bytes;
        // The search is for the full encoding of ő. In UTF-8 the ű just before it is C5 B1, so
        // looking for the first byte alone would hit the wrong letter.
        expected.replace(expected.indexOf(was), was.size(), now);
        QCOMPARE(back, expected);
    }

    // Large pages reach the editor in many pieces; the user sees the same
    // text, charset and undo history as if it had come in one.
    void largeCodePageArrivesWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("charset");
        // A line is 35 bytes, so the body is 2,100,000 bytes. The letters take two bytes and the
        // euro sign three, so a cut between two pieces can fall inside a character.
        const QByteArray body
            = QByteArray("<p class=\"x\">\xc3\x81rv\xc3\xadzt\xc5\xb1r\xc5\x91 \xe2\x82\xac</p>\n")
                  .repeated(60000);
        QTest::newRow("utf-8") << "<meta charset=\"utf-8\">\n" + body << QByteArray("utf-8");
        // The three bytes of the mark have to show up in the format and not as a character of the
        // text.
        QTest::newRow("utf-8 after its mark") << "\xef\xbb\xbf" + body << QByteArray("utf-8");
        // Everything before the last line is valid UTF-8, and E9 followed by an angle bracket is
        // not. The charset is therefore known at the very end, when the text shown so far has
        // already been read the other way and has to be replaced.
        QTest::newRow("a late byte makes it windows-1250") << body + "<p>\xe9</p>\n"
                                                           << QByteArray("windows-1250");
        // The lines before end in LF and the last one in CR LF, so the line end data of the format
        // cannot be settled from the first pieces.
        QTest::newRow("utf-8 with a late CR LF") << body + "<p>r</p>\r\n" << QByteArray("utf-8");
    }
    // Compares the page that arrived in pieces with decodeServerFile run on all its bytes at once.
    // Text, format, line ends and undo state have to agree with that result.
    void largeCodePageArrivesWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, charset);
        writeFile(m_server.root() + "/nagy.html", bytes);
        Run r(m_server);
        // The editor starts with another text in it, so leftovers of it would show in the
        // comparison. It is marked unmodified, as a document that has been saved would be.
        r.synedit()->setText("az előző dokumentum");
        r.synedit()->setModified(false);
        // A wrap mode set beforehand has to be in force again after the load.
        r.synedit()->setWrapMode(QsciScintilla::WrapWord);
        QSignalSpy changed(r.synedit(), &QsciScintilla::textChanged);
        r.openCode("nagy.html");
        // Listeners still have to hear that the text changed, however the pieces are put in.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(r.synedit()->wrapMode(), QsciScintilla::WrapWord);
        const DecodedText whole = decodeServerFile(bytes);
        QCOMPARE(r.editor().codeFormat().charset, charset);
        QCOMPARE(r.editor().codeFormat().bom, whole.format.bom);
        QVERIFY(r.synedit()->text() == whole.text);
        QVERIFY(!r.synedit()->isModified());
        QVERIFY(!r.synedit()->isUndoAvailable());
        QCOMPARE(r.editor().codeFormat().lineEnd, whole.format.lineEnd);
        QCOMPARE(r.editor().codeFormat().finalLineEnd, whole.format.finalLineEnd);
        QCOMPARE(r.editor().codeMixedLineEnds(), hasMixedLineEnds(whole.text));
        // Text and format together have to be enough to write the same file again, byte for byte.
        QCOMPARE(encodeServerFile(r.synedit()->text(), r.editor().codeFormat(), false).bytes, bytes);
        // what a save compares with: the page as it came
        QVERIFY(r.editor().savedSource() == whole.text);
        QVERIFY(r.editor().openedBytes() == bytes);
        // the first edit is one step back to the page as it came
        r.synedit()->insertAt("x", 0, 0);
        // One undo is enough. If the loading had left steps of its own in the history, undo would
        // still be available afterwards and could take away parts of the page.
        r.synedit()->undo();
        QVERIFY(r.synedit()->text() == whole.text);
        QVERIFY(!r.synedit()->isUndoAvailable());
    }

    // Whatever the last page left in the editor (caret, selection, scroll,
    // colouring), the next one opens at its top, coloured as its own, with
    // nothing to undo.
    void theNextPageOpensAtItsTop_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("file");
        QTest::newRow("caret at the end, small page") << "end"
                                                      << "page.html";
        QTest::newRow("a selection, large page") << "selection"
                                                 << "nagy.html";
        QTest::newRow("scrolled down, large page") << "scrolled"
                                                   << "nagy.html";
        QTest::newRow("a style sheet before, large page") << "css"
                                                          << "nagy.html";
    }
    // Opens one document, leaves the editor in the state named by the row, then opens the next and
    // checks that nothing of that state is left.
    void theNextPageOpensAtItsTop()
    {
        QFETCH(QString, left);
        QFETCH(QString, file);
        // 31 bytes a line, 3,720,000 in all, so this page comes in many pieces, while page.html is
        // a few bytes.
        const QByteArray large
            = QByteArray("<p class=\"x\">\xc3\x81rv\xc3\xadzt\xc5\xb1r\xc5\x91</p>\n").repeated(120000);
        writeFile(m_server.root() + "/nagy.html", large);
        writeFile(m_server.root() + "/elozo.css", QByteArray("p { color: red; }\n").repeated(3000));
        Run r(m_server);
        // The css row begins with a style sheet so that the editor holds a different lexer when
        // the HTML page comes.
        r.openCode(left == u"css" ? "elozo.css" : "nagy.html");
        QsciScintilla *ed = r.synedit();
        const int lines = ed->lines();
        if (left == u"end")
            ed->setCursorPosition(lines - 1, 0);
        else if (left == u"selection")
            ed->setSelection(10, 2, lines - 5, 3);
        else if (left == u"scrolled")
            ed->setFirstVisibleLine(lines - 20);
        ed->setModified(false);
        r.openCode(file);
        QCOMPARE(r.editor().currentDocument(), file);
        // The expected text is read from the server's folder, so the same line serves the small
        // page and the large one.
        QVERIFY(ed->text() == decodeServerFile(test::readAll(m_server.root() + "/" + file)).text);
        int line = -1, index = -1;
        ed->getCursorPosition(&line, &index);
        QCOMPARE(line, 0);
        QCOMPARE(index, 0);
        QVERIFY(!ed->hasSelectedText());
        QCOMPARE(ed->firstVisibleLine(), 0);
        QVERIFY(!ed->isModified());
        QVERIFY(!ed->isUndoAvailable());
        // an HTML tag, coloured as one
        ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        // Position 1 is the letter p after the opening bracket in both pages, and 1 is the tag
        // style of the HTML lexer. The mask keeps the style byte alone.
        QCOMPARE(int(ed->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 1UL)) & 0xff, 1);
    }

    // The editor holds part of a page while the rest is on the wire: what
    // the user does meanwhile never saves, edits or keeps that part.
    void whatHappensWhileAPageArrives_data()
    {
        QTest::addColumn<QString>("what");
        // Tells whether the first page still has to arrive whole. The user's other commands must
        // not disturb it; an abort or a disconnect ends it.
        QTest::addColumn<bool>("arrives");
        QTest::newRow("save") << "save" << true;
        QTest::newRow("another page in the code view") << "code" << true;
        QTest::newRow("another page in the visual view") << "visual" << true;
        QTest::newRow("undo") << "undo" << true;
        QTest::newRow("paste") << "paste" << true;
        QTest::newRow("the transfer aborted") << "abort" << false;
        QTest::newRow("the session closed") << "disconnect" << false;
    }
    void whatHappensWhileAPageArrives()
    {
        QFETCH(QString, what);
        QFETCH(bool, arrives);
        const QByteArray body
            = QByteArray("<p class=\"x\">\xc3\x81rv\xc3\xadzt\xc5\xb1r\xc5\x91 \xe2\x82\xac</p>\n")
                  .repeated(60000);
        writeFile(m_server.root() + "/kozben.html", body);
        Run r(m_server);
        // A known text on the clipboard, so a paste that got through would show in the editor.
        QApplication::clipboard()->setText("BEILLESZTVE");
        bool acted = false;
        // The signal comes from inside the running download, so the action below is carried out
        // while openCode has not returned yet. The page has 2,100,000 bytes, which leaves a good
        // part still to come at 1,500,000.
        auto c = QObject::connect(&r.main()->ftp(), &FtpClient::work, [&](qint64 done) {
            // once a megabyte of the page is in the editor
            if (acted || done < 1500000)
                return;
            // Set before the action, so that a work signal raised during the action finds it true
            // and does not start it a second time.
            acted = true;
            if (what == "save")
                r.main()->action("mi_save")->trigger();
            else if (what == "code")
                r.openCode("page.html");
            else if (what == "visual") {
                r.main()->AddFileToList("index.html|1");
                r.main()->filesDblClick();
            } else if (what == "undo")
                r.main()->action("mi_edit8")->trigger();
            else if (what == "paste")
                r.main()->action("mi_edit7")->trigger();
            else if (what == "abort")
                r.main()->ftp().abort();
            else if (what == "disconnect")
                r.main()->connection().disconnect(DisconnectSender::Menu);
        });
        r.openCode("kozben.html");
        // The lambda refers to the local variable acted, which is destroyed before r, so the
        // connection has to end while both are alive.
        QObject::disconnect(c);
        // Without this check the rows would pass even if the signal had not come in the middle of
        // the transfer and nothing had been tried.
        QVERIFY(acted);
        // A save that went through would have written the partial text over the file on the
        // server.
        QVERIFY(test::readAll(m_server.root() + "/kozben.html") == body);
        QVERIFY(!r.synedit()->isModified());
        QVERIFY(!r.synedit()->isUndoAvailable());
        // Half a page must not be written out as recoverable work either.
        QVERIFY(!QFile::exists(r.dir.file("xet_recovery.txt")));
        if (arrives) {
            // The command given in the middle has no effect: in the rows that ask for another
            // page, the first one is still the current document.
            QVERIFY(r.synedit()->text() == QString::fromUtf8(body));
            QVERIFY(r.editor().openedBytes() == body);
            QCOMPARE(r.editor().currentDocument(), QStringLiteral("kozben.html"));
        } else {
            // never the half page under the page's name
            QCOMPARE(r.synedit()->text(), QString());
            QCOMPARE(r.editor().codeDocumentAddress(), QString());
            QVERIFY(!r.editor().openedBytes());
        }
    }

    void notTextLateInALargeFileIsRefused()
    {
        // The NUL comes after 2,700,000 bytes of plain text, when much of the page is already in
        // the editor and has to be taken out again. The length is given because a NUL in a plain
        // literal would end the string and add nothing.
        writeFile(m_server.root() + "/nul.html",
                  QByteArray("<p>x</p>\n").repeated(300000) + QByteArray("\0", 1));
        Run r(m_server);
        r.openCode("nul.html");
        QCOMPARE(r.synedit()->text(), QString());
        QCOMPARE(r.editor().codeDocumentAddress(), QString());
        QVERIFY(r.prompter.hasText(Messages::GM(145)));
    }

    // A server sending a file without end: the code view stops at the limit
    // of the in-memory reads with a message instead of filling the memory.
    void endlessCodePageIsRefused()
    {
        test::DevServer::Options o;
        // The fault is set when the server is created, so this test has a server of its own and
        // the others keep a normal one.
        o.faults = {QStringLiteral("retr-endless")};
        test::DevServer own(o);
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/page.html", "<p>html</p>\n");
        Run r(own);
        r.openCode("page.html");
        QCOMPARE(r.synedit()->text(), QString());
        QCOMPARE(r.editor().codeDocumentAddress(), QString());
        // Apart from the empty text, neither the address nor the original bytes may remain, since
        // a later save would rely on them.
        QVERIFY(!r.editor().openedBytes());
        // One message for the whole event, although the transfer is broken off in the middle.
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].kind, QStringLiteral("error"));
        QVERIFY2(r.prompter.records()[0].text.contains(FtpClient::tooLargeText(QStringLiteral("page.html"))),
                 qPrintable(r.prompter.records()[0].text));
    }

    // Over SFTP the code view fills while the page arrives, and a page
    // without end stops at the limit with a message.
    void codeViewOverSftp_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::newRow("large page") << false;
        QTest::newRow("page without end") << true;
    }
    // Runs a real SSH server beside the dev server. The constructor of Run connects to the dev
    // server first, then the test switches to the SFTP session.
    void codeViewOverSftp()
    {
        QFETCH(bool, endless);
        test::SshdServer sshd;
        QString error;
        QVERIFY2(sshd.start(&error), qPrintable(error));
        // The agent is found through the environment, so this has to be set before the SFTP
        // connection is made.
        qputenv("SSH_AUTH_SOCK", sshd.agentSocket().toLocal8Bit());
        // 14 bytes a line, 21,000,000 bytes in all, so that the transfer lasts long enough to be
        // watched.
        const QByteArray bytes = QByteArray("<p>\xc5\x91 sor</p>\n").repeated(1500000);
        if (endless)
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), sshd.root() + "/nagy.html"));
        else
            writeFile(sshd.root() + "/nagy.html", bytes);
        // Starts from the usual session record and replaces the fields that lead to the server, so
        // that protocol, port, user and folder belong to the SSH server.
        SessionRecord s = test::devSession(m_server, QStringLiteral("Biztonságos"));
        s.protocol = protocolCell(FtpProtocol::Sftp);
        s.port = QString::number(sshd.port());
        s.user = sshd.keyUser();
        s.password.clear(); // the agent's key
        s.rootFolder = sshd.root();
        s.timeOut = QStringLiteral("30");
        Run r(m_server);
        r.prompter.answerInput(QString()); // no password: the agent's key
        r.prompter.answerConfirm(true);    // the unknown host key is trusted
        r.main()->sessions().addSession(s);
        QVERIFY(r.main()->ChangeFTPConnect("Biztonságos"));
        QVERIFY(r.main()->connection().isFtpConnect(true));
        // Both queued answers were used, so the password and the host key were really asked about.
        QCOMPARE(r.prompter.pendingAnswers(), 0);
        // Drops the questions of the connecting, so that the counts below are about the opening of
        // the page alone.
        r.prompter.clear();

        // the editor holds text while the rest is still on its way
        bool textMeanwhile = false;
        // Text in the editor while fewer bytes than the whole have come proves that the page is
        // shown piece by piece. The endless row does not look at the result.
        connect(&r.main()->ftp(), &FtpClient::work, this, [&](qint64 done) {
            if (done < bytes.size() && r.synedit()->length() > 0)
                textMeanwhile = true;
        });
        r.openCode("nagy.html");
        if (endless) {
            QCOMPARE(r.synedit()->text(), QString());
            QCOMPARE(r.editor().codeDocumentAddress(), QString());
            QCOMPARE(r.prompter.records().size(), 1);
            QVERIFY2(
                r.prompter.records()[0].text.contains(FtpClient::tooLargeText(QStringLiteral("nagy.html"))),
                qPrintable(r.prompter.records()[0].text));
        } else {
            // value(0) gives a default record for an empty list, so the message can be built even
            // when there is nothing to report.
            QVERIFY2(r.prompter.records().isEmpty(), qPrintable(r.prompter.records().value(0).text));
            QVERIFY(r.editor().openedBytes() == bytes);
            QVERIFY(textMeanwhile);
        }
    }

    // A page that opened well comes first, so there is text that could wrongly stay under the name
    // of the missing one.
    void failedCodeDownloadLeavesNoStaleText()
    {
        Run r(m_server);
        r.openCode("page.html");
        QVERIFY(r.synedit()->text().contains("html"));
        r.openCode("nincs-ilyen.html");
        QCOMPARE(r.page(), 2);
        QCOMPARE(r.synedit()->text(), QString());
        QCOMPARE(r.editor().codeDocumentAddress(), QString());
        // The server's refusal is shown: an empty editor alone would pass for an empty page.
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].kind, QStringLiteral("error"));
        // The message opens with the program's own text, and the server's answer is kept in it as
        // the reason.
        QVERIFY2(r.prompter.records()[0].text.startsWith(Messages::GM(0)),
                 qPrintable(r.prompter.records()[0].text));
        QVERIFY2(r.prompter.records()[0].text.contains(QStringLiteral("No such file")),
                 qPrintable(r.prompter.records()[0].text));
    }

    // The first page loads, then the server stops and a second page is asked for. The code view
    // comes up with the source of the first page, which is the one holding the Hungarian words, so
    // the user's work can still be copied out.
    void serverGoneGivesTheOfflineView()
    {
        // A server of its own, because the test stops it.
        test::DevServer own;
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/index.html", kUtf8Page);
        writeFile(own.root() + "/page.html", "<p>html</p>\n");
        Run r(own);
        r.openVisual("index.html");
        own.stop();
        r.main()->AddFileToList("page.html|1");
        r.main()->filesDblClick();
        QCOMPARE(r.page(), 2);
        QCOMPARE(r.editor().currentDocument(), QStringLiteral("a"));
        QVERIFY(r.synedit()->text().contains("Árvíztűrő tükörfúrógép"));
        StatusPanel *area = r.main()->statusArea();
        QVERIFY(area->isAlert());
        QCOMPARE(area->captionText(), PageEditor::offlineCaption());
        QCOMPARE(area->detail(), PageEditor::offlineDetail());
        QVERIFY(area->detail().contains("Ctrl+A"));
        // A placeholder left in the text would mean that the detail was shown without being filled
        // in.
        QVERIFY(!area->detail().contains("%s"));
    }

    void ctrlSGoesToSaveOnlyWithoutTheDialog()
    {
        Run r(m_server);
        int saves = 0;
        // Counts the command itself, so the test does not depend on what saving does with no
        // document open.
        QObject::connect(r.main()->action("mi_save"), &QAction::triggered, [&] { ++saves; });
        r.main()->activateWindow();
        QTest::keyClick(r.main()->findChild<QWidget *>("files"), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves, 1);
        // while the dialog is open the keys are its own
        auto c = QObject::connect(r.main()->input(), &TfrmInput::shown, [&](int) {
            QTimer::singleShot(0, [&] {
                QTest::keyClick(r.main()->input(), Qt::Key_S, Qt::ControlModifier);
                r.main()->input()->btnwiz2Click();
            });
        });
        r.main()->action("mi_ftp")->trigger();
        QObject::disconnect(c);
        // The count is unchanged, so the key pressed in the dialog did not reach the main window's
        // command.
        QCOMPARE(saves, 1);
    }

    void elementUnderTheMouseGoesToTheStatusBar()
    {
        Run r(m_server);
        r.openVisual("index.html");
        QWidget *view = r.main()->wb().view();
        // QWebEngineView passes its input to an inner widget, its focus proxy. Events sent to the
        // view itself would not reach the page.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        // The point is chosen in the view's coordinates, over the paragraph, and has to be
        // converted for the widget that gets the event.
        const QPoint at = target->mapFrom(view, QPoint(30, 25));
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        auto *bar = r.main()->statusBarPanels();
        // The page answers after the event has been handled, so the panel is polled.
        QTRY_COMPARE(bar->panelText(0), QStringLiteral("P"));
        QVERIFY(bar->panelText(1).startsWith("<p id=\"p\">Árvíztűrő"));
        // editing mode off: the panels are left alone
        r.main()->action("mi_editpage")->trigger();
        // A marker text: the same mouse move is sent again, and had it been followed, P would take
        // the place of x.
        bar->setPanelText(0, "x");
        QApplication::sendEvent(target, &move);
        QCoreApplication::processEvents();
        QCOMPARE(bar->panelText(0), QStringLiteral("x"));
    }

    void tagButtonInsertsItsCodeIntoThePage()
    {
        Run r(m_server);
        // the shipped template gives the toolbar its buttons
        QFile::copy(QStringLiteral(XET_SOURCE_DIR "/tools/demo/htmltags_hu.cfg"),
                    r.dir.file("htmltags_hu.cfg"));
        // The template has to be in the program folder before this call, which reads it from
        // there.
        r.main()->ReadHtmlTags();
        r.openVisual("index.html");
        QVERIFY(r.main()->wb().execCommand("selectAll"));
        // The tag button opens a dialog that holds up TbBtnClick, so its first button is pressed
        // from a zero timer. The connection is made before the click for the same reason.
        auto c = QObject::connect(r.main()->input(), &TfrmInput::shown, r.main()->input(), [&](int page) {
            QCOMPARE(page, 5);
            QTimer::singleShot(0, [&] { r.main()->input()->btnwiz1Click(); });
        });
        r.main()->TbBtnClick("b");
        QObject::disconnect(c);
        QTRY_VERIFY(r.main()->wb().pageSource().contains("<b>"));
        // A separate small editor shows the code that went into the page.
        auto *inserted = r.main()->findChild<QsciScintilla *>("synInserted");
        QVERIFY(inserted->text().startsWith("<b>"));
        QVERIFY(r.main()->action("mi_edit16")->isEnabled());
    }

    // The visual view's find bar replaces in the page's text.
    void findBarReplacesInThePage()
    {
        Run r(m_server);
        r.openVisual("index.html");
        r.main()->action("mi_edit10")->trigger();
        HtmlFindBar *bar = r.main()->wb().findBar();
        QVERIFY(bar->isVisible());
        // Swaps two words joined by a space. The accented letters have to count as word
        // characters, or the match would break up inside the words.
        bar->edit()->setText(QStringLiteral("(\\w+) (\\w+)"));
        bar->replaceEdit()->setText(QStringLiteral("$2 $1"));
        bar->findChild<QCheckBox *>("chk_findregex")->setChecked(true);
        bar->findChild<QToolButton *>("btn_replaceall")->click();
        QVERIFY(r.prompter.unexpected().isEmpty());
        // The opening tag also holds two words with a space between, p and id. It is unchanged in
        // the result, which shows that the replacing works on the text and not on the markup.
        QVERIFY2(r.main()->wb().pageSource().contains("<p id=\"p\">tükörfúrógép Árvíztűrő</p>"),
                 qPrintable(r.main()->wb().pageSource()));
    }

    void functionKeysReachTheCommandsFromInsideThePage()
    {
        Run r(m_server);
        QFile::copy(QStringLiteral(XET_SOURCE_DIR "/tools/demo/htmltags_hu.cfg"),
                    r.dir.file("htmltags_hu.cfg"));
        r.main()->ReadHtmlTags();
        r.openVisual("index.html");
        QWidget *view = r.main()->wb().view();
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        // Stays -1 if no dialog opens, so a lost key gives a plain failure instead of a false
        // match.
        int opened = -1;
        auto c = QObject::connect(r.main()->input(), &TfrmInput::shown, r.main()->input(), [&](int page) {
            opened = page;
            QTimer::singleShot(0, [&] { r.main()->input()->btnwiz2Click(); });
        });
        QApplication::setActiveWindow(r.main());
        // Shortcuts are handed out in the active window, so the key has to wait until the window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(r.main()));
        target->setFocus();
        QTest::keyClick(target, Qt::Key_F5); // the picture wizard, not the page's own use of the key
        QObject::disconnect(c);
        QCOMPARE(opened, 5);
    }

    // A server that allows caching must not keep a replaced picture or
    // style sheet on screen: every opening fetches what the page uses.
    void picturesAndStyleSheetsComeFreshFromACachingServer()
    {
        test::DevServer::Options o;
        // With this fault the server allows its answers to be cached, which the usual dev server
        // setting would not put to the test.
        o.faults = {QStringLiteral("http-cache")};
        test::DevServer own(o);
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/kepes.html",
                  "<html><head><link rel=\"stylesheet\" href=\"stilus.css\"></head>"
                  "<body><p id=\"p\">x</p><img id=\"k\" src=\"kep.png\"></body></html>\n");
        writeFile(own.root() + "/page.html", "<p>html</p>\n");
        writeFile(own.root() + "/kep.png", png(1));
        writeFile(own.root() + "/stilus.css", "#p { width: 11px; }\n");
        Run r(own);
        r.openVisual("kepes.html");
        // The picture is polled for, as its size can be known later than the end of the page load.
        // Width 1 shows that the first version was really seen before it is replaced.
        QTRY_COMPARE(pageValue(r.main()->wb(), "document.getElementById('k').naturalWidth").toInt(), 1);
        QCOMPARE(pageValue(r.main()->wb(), "getComputedStyle(document.getElementById('p')).width").toString(),
                 QStringLiteral("11px"));

        // Both files change under the same names, so their addresses give no sign that the content
        // is new.
        writeFile(own.root() + "/kep.png", png(3));
        writeFile(own.root() + "/stilus.css", "#p { width: 33px; }\n");
        // Another page is opened in between, so that the return to the first one is a new opening.
        r.openVisual("page.html");
        r.openVisual("kepes.html");
        // A picture taken from the cache would still report 1, and a cached style sheet 11px in
        // the check below.
        QTRY_COMPARE(pageValue(r.main()->wb(), "document.getElementById('k').naturalWidth").toInt(), 3);
        QCOMPARE(pageValue(r.main()->wb(), "getComputedStyle(document.getElementById('p')).width").toString(),
                 QStringLiteral("33px"));
    }

    // Three commands that need a page are given with none open. Each has to answer with the same
    // message, one record per command, instead of failing or keeping quiet.
    void commandsWithoutAPageSayOpenOne()
    {
        Run r(m_server);
        QCOMPARE(r.page(), 0);
        r.main()->action("mi_edit8")->trigger();
        r.main()->action("mi_edit5")->trigger();
        r.main()->action("mi_edit1")->trigger();
        QCOMPARE(r.prompter.records().size(), 3);
        for (const auto &rec : r.prompter.records())
            QCOMPARE(rec.text, Messages::GM(12));
        r.main()->action("mi_edit12")->trigger(); // stop with nothing loading: silent
        QCOMPARE(r.prompter.records().size(), 3);
    }
};

XET_GUI_TEST_MAIN(TstOpenPage)
#include "tst_openpage.moc"
