// Saving uploads: the real window, WebEngine and the dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "app/statusbar.h"
#include "app/statuspanel.h"
#include "editing/pageeditor.h"
#include "platform/browser/htmlfindbar.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/conflictanswer.h"
#include "support/devsession.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "support/tooltiptext.h"
#include "upload/frmconflict.h"
#include "upload/uploader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEngineView>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <Qsci/qsciscintilla.h>

using namespace xet;
using test::ConflictAnswer;

namespace {

// The lines end in CR LF and the accented letters take two bytes each in UTF-8, so a save that
// alters line ends or charset shows up in a byte comparison.
const QByteArray kUtf8 = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"></head>\r\n"
                         "<body><p>Árvíztűrő tükörfúrógép</p></body></html>\r\n";
// The accented letters are written as windows-1250 bytes, ő being F5. A hex escape runs on over
// every hex digit that follows it, so an escape put before a letter from a to f would need the
// literal split there.
const QByteArray kCp1250
    = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=windows-1250\"></head>\r\n<body><p>\xc1rv\xedzt\xfbr\xf5</p></body></html>\r\n";

// Makes the missing parent folders first, so a test can write doc/python.html into a root that has
// no doc folder. The file is closed as the function returns, so the server then finds all its
// bytes on disk.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// A missing file reads as empty, just like an empty one. That is enough to fail a comparison with
// a page's bytes, but a test about absence has to ask QFile::exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A page of Debian's libxslt1-dev documentation, nobody's here: XHTML with an
// XML declaration, ISO-8859-1, LF lines, one Latin-1 letter ("St\xe9phane").
const char *const kRealPage = "/usr/share/doc/libxslt1-dev/html/python.html";

// Empty where the documentation package is not installed. The tests check for that and name the
// path, since an empty page would make their later searches meaningless.
QByteArray realPage()
{
    QFile f(QString::fromLatin1(kRealPage));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The same page in another form, made at run time.
QByteArray converted(const QByteArray &page, const QString &how)
{
    // A name that no branch knows, the empty one included, gives the page back unchanged; the
    // plain LF and Latin-1 rows count on that.
    QByteArray out = page;
    if (how == "latin-2") {
        // é is the same byte in both
        out.replace("ISO-8859-1", "ISO-8859-2");
    } else if (how == "undeclared utf-8") {
        // Each Latin-1 byte becomes one character and é then two bytes, C3 A9. The XML declaration
        // and the meta element both go, because either one would still declare a charset.
        QString text = QString::fromLatin1(page);
        text.remove(QRegularExpression(QStringLiteral("<\\?xml[^>]*>\\n?")));
        text.remove(QRegularExpression(QStringLiteral("<meta http-equiv=[^>]*>")));
        out = text.toUtf8();
    } else if (how == "utf-8 under a latin-1 declaration") {
        // Only the bytes change and the declaration stays, so a reader that believes it sees two
        // characters where é stood.
        out = QString::fromLatin1(page).toUtf8();
    } else if (how == "crlf") {
        out.replace("\n", "\r\n");
    } else if (how == "cr") {
        out.replace("\n", "\r");
    } else if (how == "no final line end") {
        out.chop(1);
    } else if (how == "crlf, no final line end") {
        // The order counts: once each LF has become CR LF, the final line end is two bytes long
        // and chop(2) takes it whole.
        out.replace("\n", "\r\n");
        out.chop(2);
    } else if (how == "mixed") {
        // every other line ends in CR LF, the rest in LF
        QByteArray mixed;
        // Counts the line ends met so far, not the characters: the right side of && is evaluated
        // for LF alone. The first LF finds 0 and stays, the second finds 1 and becomes CR LF, the
        // third finds 2 and stays.
        int n = 0;
        for (const char c : page)
            mixed += c == '\n' && n++ % 2 ? QByteArray("\r\n") : QByteArray(1, c);
        out = mixed;
    } else if (how == "utf-16be bom") {
        const QString text = QString::fromLatin1(page).replace("ISO-8859-1", "UTF-16");
        out = QByteArray("\xfe\xff");
        // The high byte goes first whatever the machine's own order: B, U+0042, is written as 00
        // 42.
        for (const QChar c : text) {
            out += char(c.unicode() >> 8);
            out += char(c.unicode() & 0xff);
        }
    } else if (how == "utf-8 bom") {
        out = "\xef\xbb\xbf" + QString::fromLatin1(page).toUtf8();
        out.replace("ISO-8859-1", "UTF-8");
    } else if (how == "utf-8 bom twice") {
        // a mark put before a file that had one already
        out = "\xef\xbb\xbf\xef\xbb\xbf" + QString::fromLatin1(page).toUtf8();
        out.replace("ISO-8859-1", "UTF-8");
    } else if (how == "utf-16 bom twice") {
        // The text's memory is copied as it is, two bytes for each UTF-16 unit, so the FF FE marks
        // are true on a little-endian machine. The utf-16 bom form below rests on the same.
        const QString text = QString::fromLatin1(page).replace("ISO-8859-1", "UTF-16");
        out = QByteArray("\xff\xfe\xff\xfe")
              + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    } else if (how == "utf-16 bom") {
        const QString text = QString::fromLatin1(page).replace("ISO-8859-1", "UTF-16");
        out = QByteArray("\xff\xfe")
              + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    }
    return out;
}

// A dev server of the test's own with one misbehaviour, serving index.html.
std::unique_ptr<test::DevServer> faultyServer(const QString &fault)
{
    // The fault is a name the server understands, such as stor-refused or http-404. A null result
    // means the server did not start, so callers must check the pointer before they use it.
    test::DevServer::Options o;
    o.faults = {fault};
    auto server = std::make_unique<test::DevServer>(o);
    QString error;
    if (!server->start(&error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    writeFile(server->root() + "/index.html", kUtf8);
    return server;
}

// One run of the program against a dev server, in a fresh program directory. The order of the
// members matters: the application is declared last and so destroyed first, while the prompter and
// the shell whose addresses it holds are still alive.
struct Run
{
    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    std::unique_ptr<Application> app;

    // Brings the program to the state in which a user can open a page. The session has to be in
    // the store before ChangeFTPConnect picks it by its name, Dev.
    Run(const test::DevServer &srv, const QString &mode = "auto")
    {
        const SessionRecord s = test::devSession(srv, "Dev", mode);
        app = std::make_unique<Application>(&prompter, &shell);
        app->start();
        m()->sessions().addSession(s);
        m()->options().OBS(Opt::LastAutoLoad, "0");
        // Backups are off unless a test turns them on, so that a save in the other tests has no
        // backup to make or to ask about.
        m()->options().OBS(Opt::BackUpMode, "0");
        m()->ChangeFTPConnect("Dev");
    }
    TfrmMain *m() { return app->main(); }
    QsciScintilla *synedit() { return &m()->codeViewEditor(); }
    // The caret put right after `word` in the edited page, then `typed` typed there.
    bool typeAfter(const QString &word, const QString &typed)
    {
        // runJavaScript returns before the script has run. The callback fills these two locals by
        // reference, and the wait below keeps the event loop turning until it has done so. A
        // script that found no such word leaves placed false, and nothing is typed.
        bool placed = false, done = false;
        // Walks the text nodes of the body and stops at the first that holds the word, so a word
        // split by a tag is not found. The quoted word replaces both %1 marks: for Bidoul the
        // offset becomes i plus 'Bidoul'.length, thus i + 6. A word with an apostrophe would break
        // the script.
        const QString script
            = QStringLiteral(
                  "(function(){var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT);"
                  "var n;while((n=w.nextNode())){var i=n.data.indexOf(%1);if(i>=0){"
                  "var r=document.createRange();r.setStart(n,i+%1.length);r.collapse(true);"
                  "var s=window.getSelection();s.removeAllRanges();s.addRange(r);return true;}}"
                  "return false;})()")
                  .arg(QStringLiteral("'") + word + QStringLiteral("'"));
        // The application world shares the page's DOM but not its script variables, so the helper
        // can set the selection without meeting the page's own scripts.
        m()->wb().page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
            placed = v.toBool();
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 30000) || !placed)
            return false;
        return m()->wb().execCommand("insertText", false, typed);
    }
    // One edit a user makes: `what` replaced by `with` at its first place.
    void replaceInCode(const QString &what, const QString &with)
    {
        // positions in the editor's own bytes: its text() drops a U+FEFF at the start
        const int length = int(synedit()->SendScintilla(QsciScintilla::SCI_GETLENGTH));
        const QByteArray bytes = synedit()->bytes(0, length).first(length);
        // The search runs over bytes, so the word has to be in the editor's UTF-8 as well; a
        // position counted in characters would be off after the first accented letter.
        const QByteArray found = what.toUtf8();
        const int at = int(bytes.indexOf(found));
        // In a helper a failed QVERIFY returns from the helper alone. The failure is recorded, but
        // the calling test runs on to its next line.
        QVERIFY(at >= 0);
        // setSelection wants a line and a character index, so both ends are converted. In the
        // windows-1250 page zt starts at byte 15 of its line in UTF-8 but at index 13, because Á
        // and í before it take two bytes each.
        int line = 0, index = 0;
        synedit()->lineIndexFromPosition(at, &line, &index);
        int endLine = 0, endIndex = 0;
        synedit()->lineIndexFromPosition(at + int(found.size()), &endLine, &endIndex);
        synedit()->setSelection(line, index, endLine, endIndex);
        // Leaves the caret right behind the new text, which newLineTakesTheFilesLineEnd needs for
        // its line break.
        synedit()->replaceSelectedText(with);
    }
    void openCode(const QString &address)
    {
        // The part after the bar picks the view: 2 opens the code view, 1 in openVisual the visual
        // one.
        m()->AddFileToList(address + "|2");
        m()->filesDblClick();
    }
    void openVisual(const QString &address)
    {
        // The page loads asynchronously. The spy's wait turns the event loop for up to 30 seconds
        // until the load is reported, so what follows in a test does not act on a half-loaded
        // page.
        QSignalSpy loaded(&m()->wb(), &HtmlView::downloadComplete);
        m()->AddFileToList(address + "|1");
        m()->filesDblClick();
        QVERIFY(loaded.wait(30000));
    }
};

} // namespace

// Each test drives the whole program through a Run of its own, while one server is shared by
// nearly all of them. A test whose server has to stop or misbehave starts its own. Results are
// read straight from the server's folder on disk, without going through the program's own download
// code.
class TstUpload : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;
    // Filled by the data function, which Qt Test runs before the rows of its test. An empty saved
    // column stands for these bytes.
    QByteArray m_visualReplacePage;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }
    // Runs before every data row too, so no row sees the page a former one saved. The leftover
    // test file is removed so that a later check for it speaks of the current save only. Other
    // files on the server are the business of the tests that write them.
    void init()
    {
        writeFile(m_server.root() + "/index.html", kUtf8);
        writeFile(m_server.root() + "/regi/cp.html", kCp1250);
        QFile::remove(m_server.root() + "/xet_test.tmp");
    }

    // Swaps the first ő of the page for ö. That is C5 91 to C3 B6 in UTF-8 and F5 to F6 in
    // windows-1250, so every other byte of the file has to come back from the save unchanged.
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
        // The whole text is put in anew, so the save cannot lean on parts of the buffer that were
        // never touched.
        r.synedit()->setText(text);
        QVERIFY(r.synedit()->isModified());
        r.m()->action("mi_save")->trigger();
        // Built from the original bytes and not from the editor's text. It replaces the first
        // match only, as the edit above did.
        QByteArray expected = original;
        expected.replace(expected.indexOf(was), was.size(), now);
        QCOMPARE(readFile(m_server.root() + "/" + file), expected);
        QVERIFY(!r.synedit()->isModified());
        QVERIFY(!QFile::exists(m_server.root() + "/xet_test.tmp"));
        QVERIFY(!r.dir.exists("xet_test.tmp")); // the local copy is gone too
        // The line names the file without its folder: cp.html for regi/cp.html.
        QCOMPARE(r.m()->log().lines().last(), Messages::GM(6, {QFileInfo(file).fileName()}));
        QVERIFY(r.prompter.records().isEmpty());
        // nothing left to ask when leaving the document
        QVERIFY(r.m()->pageEditor().CheckNeedSave());
    }

    // Makes the whole page bold in the visual view and saves it. The save must keep the page's
    // charset and line ends, and must clear the modified state so that CheckNeedSave lets the user
    // leave without a question.
    void visualEditIsSavedAndLeavesNothingToAsk()
    {
        Run r(m_server);
        r.openVisual("index.html");
        QVERIFY(r.m()->wb().execCommand("selectAll"));
        r.m()->action("mi_edit1")->trigger();
        // An edit reaches pageSource with a delay. A save triggered before the two sources differ
        // could find nothing to write.
        QTRY_VERIFY(r.m()->wb().pageSource() != r.m()->pageEditor().savedSource());
        r.m()->action("mi_save")->trigger();
        const QByteArray onServer = readFile(m_server.root() + "/index.html");
        QVERIFY2(onServer.contains("<b>"), onServer.constData());
        QVERIFY(onServer.contains("\xc3\x81rv\xc3\xadzt\xc5\xb1r\xc5\x91")); // still UTF-8
        QVERIFY(onServer.contains("\r\n"));
        QVERIFY(r.m()->pageEditor().CheckNeedSave());
        QVERIFY(r.prompter.records().isEmpty());
    }

    // The find bar's replace in the visual view, then Ctrl+Z in the page:
    // the save writes the file with only the matched words changed, and
    // after the undo the file exactly as it was.
    void visualReplaceSavesOnlyItsWordsAndUndoesWhole_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("undos");
        QTest::addColumn<QByteArray>("saved"); // empty: the file as it was
        // Capital tags, an unquoted attribute, entities and a double space: forms that a page
        // written out again by the engine would lose. The test passes only if the save puts the
        // new words into the original source.
        const QByteArray page
            = "<!DOCTYPE html>\r\n<HTML><HEAD><META CHARSET=utf-8><TITLE>alma</TITLE></HEAD>\r\n"
              "<BODY>\r\n<P CLASS=a>alma &amp; k&ouml;rte</P>\r\n"
              "<p>Egy <B>alma</B>,  k&eacute;t alma</p>\r\n</BODY></HTML>\r\n";
        // The patterns carry their surroundings because a bare alma would also match the title.
        // Three of the four places change, and the title, which is not part of the page's visible
        // text, keeps its word.
        QTest::newRow("all, saved") << true << 0
                                    << QByteArray(page)
                                           .replace("alma ", "szilva ")
                                           .replace("<B>alma</B>", "<B>szilva</B>")
                                           .replace("t alma<", "t szilva<");
        // Three replacements and a single Ctrl+Z: replacing all has to be one step for the undo.
        QTest::newRow("all, one Ctrl+Z") << true << 1 << QByteArray();
        QTest::newRow("one, Ctrl+Z") << false << 1 << QByteArray();
        m_visualReplacePage = page;
    }
    void visualReplaceSavesOnlyItsWordsAndUndoesWhole()
    {
        QFETCH(bool, all);
        QFETCH(int, undos);
        QFETCH(QByteArray, saved);
        writeFile(m_server.root() + "/csere.html", m_visualReplacePage);
        Run r(m_server);
        // Would press Cancel if the conflict dialog came up, and counts how often it did; the test
        // expects 0.
        ConflictAnswer cancel(r.m(), 3);
        r.openVisual("csere.html");
        // Editing is switched on only after the page has loaded, and the replace needs an editable
        // page.
        QTRY_COMPARE(r.m()->wb().designMode(), "On");
        r.m()->action("mi_edit10")->trigger();
        HtmlFindBar *bar = r.m()->wb().findBar();
        bar->edit()->setText("alma");
        bar->replaceEdit()->setText("szilva");
        // The buttons are found by their object names, so renaming them in the find bar breaks
        // this line.
        bar->findChild<QToolButton *>(all ? "btn_replaceall" : "btn_replace")->click();
        QTRY_VERIFY(r.m()->wb().pageText().contains("szilva"));
        QWidget *view = r.m()->wb().view();
        // A web view passes keyboard input to an inner widget, its focus proxy. A Ctrl+Z sent to
        // the outer widget might not reach the page.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        // Focus takes effect only in an active window, so the window is activated and waited for
        // before the keys are sent.
        QApplication::setActiveWindow(r.m());
        QVERIFY(QTest::qWaitForWindowActive(r.m()));
        target->setFocus();
        for (int i = 0; i < undos; ++i)
            QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        if (undos)
            QTRY_VERIFY(!r.m()->wb().pageText().contains("szilva"));
        r.m()->action("mi_save")->trigger();
        QCOMPARE(readFile(m_server.root() + "/csere.html"), saved.isEmpty() ? m_visualReplacePage : saved);
        QCOMPARE(cancel.shown, 0);
        QVERIFY(r.prompter.records().isEmpty());
    }

    // Leaves an edited page and answers yes to the question about saving. CheckNeedSave returns
    // true only once the upload is through, so the server's file can be read right after it.
    void saveCheckYesUploadsBeforeLeaving()
    {
        Run r(m_server);
        r.openVisual("index.html");
        QVERIFY(r.m()->wb().execCommand("selectAll"));
        r.m()->action("mi_edit2")->trigger();
        QTRY_VERIFY(r.m()->wb().pageSource() != r.m()->pageEditor().savedSource());
        // The answer has to be laid ready first, because the question is asked while CheckNeedSave
        // is still running.
        r.prompter.answerConfirm(true);
        QVERIFY(r.m()->pageEditor().CheckNeedSave());
        QVERIFY(readFile(m_server.root() + "/index.html").contains("<i>"));
    }

    // The save cannot succeed here, and it must say so: an alert in the status area, no line about
    // a saved file in the log, and the editor still marked as modified.
    void targetTurnedFolderIsAFailureNotASave()
    {
        Run r(m_server);
        r.openCode("index.html");
        r.synedit()->append("<!-- új -->");
        // the target turns into a folder with content: it can be neither replaced nor deleted
        QFile::remove(m_server.root() + "/index.html");
        // Creating the parent folders of benne.txt is what makes index.html a folder.
        writeFile(m_server.root() + "/index.html/benne.txt", "x");
        // Runs on an early return from a failed check too. Without it init could not write
        // index.html for the next test, as a folder would stand in its place.
        auto cleanup = qScopeGuard([this] { QDir(m_server.root() + "/index.html").removeRecursively(); });
        r.m()->action("mi_save")->trigger();
        QVERIFY(r.m()->statusArea()->isAlert());
        QCOMPARE(r.m()->statusArea()->captionText(), Messages::GM(30));
        QVERIFY(!r.m()->log().lines().contains(Messages::GM(6, {"index.html"})));
        QVERIFY(r.synedit()->isModified()); // the edit is still there to save again
        // The server copy cannot be read (a folder the listing shows): the save
        // stops before anything is uploaded.
        QVERIFY(!QFile::exists(m_server.root() + "/xet_test.tmp"));
        QVERIFY(QFileInfo(m_server.root() + "/index.html/benne.txt").isFile());
    }

    // The server goes away between opening and saving. The text is then written to actual_file.bak
    // and offered in an editor; the two rows differ in whether the shell manages to start one.
    void unreachableServerOffersTheTextInAnEditor_data()
    {
        QTest::addColumn<bool>("editorStarts");
        QTest::newRow("an editor starts") << true;
        QTest::newRow("no editor starts") << false;
    }
    void unreachableServerOffersTheTextInAnEditor()
    {
        QFETCH(bool, editorStarts);
        // This test stops its server, so it cannot use the one the other tests share.
        test::DevServer own;
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        writeFile(own.root() + "/index.html", kUtf8);
        Run r(own);
        r.openCode("index.html");
        r.synedit()->append("<!-- mentsd meg -->");
        // Stopped only after the page has been opened and edited, so that the save is the first
        // step to fail.
        own.stop();
        r.prompter.answerConfirm(true);
        // What the recording shell reports back for a launch; no real editor is started in either
        // row.
        r.shell.result = editorStarts;
        r.m()->action("mi_save")->trigger();
        QVERIFY(r.prompter.records().size() >= 1);
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(141) + "\r\n" + Messages::GM(142, {"\r\n\r\n"}));
        QCOMPARE(r.shell.calls.size(), 1);
        // The shell records the launch as a word and a path, and the path has to be the copy in
        // this run's program directory.
        QCOMPARE(r.shell.calls[0], "editor " + r.dir.file("actual_file.bak"));
        QVERIFY(r.dir.read("actual_file.bak").contains("<!-- mentsd meg -->"));
        QVERIFY(r.synedit()->isModified());
        // when nothing opens, the user is told so and where the text is
        bool told = false;
        for (const auto &rec : r.prompter.records())
            told = told || (rec.kind == "warning" && rec.text.contains(r.dir.file("actual_file.bak")));
        // The warning with the path must be there exactly when no editor started. With an editor
        // running it would be one message too many.
        QCOMPARE(told, !editorStarts);
    }

    // Upload must return false and leave the server's page alone while the connection counts as
    // busy.
    void busyClientRefusesASecondUpload()
    {
        Run r(m_server);
        r.openCode("index.html");
        r.synedit()->append("x");
        // Only marks the connection as busy; no bytes move, so the outcome does not depend on
        // timing.
        r.m()->connection().ftpWorkBegin(0); // a transfer is running
        QVERIFY(!r.m()->Upload());
        r.m()->connection().ftpWorkEnd();
        QCOMPARE(r.m()->log().lines().last(), Messages::GM(59));
        QCOMPARE(readFile(m_server.root() + "/index.html"), kUtf8);
    }

    // Saves twice with backups on. The first copy is the page as it was at the start, the second
    // is what the first save put on the server, so no state of the server's file is lost.
    void serversCopyIsBackedUpBeforeItIsReplaced()
    {
        Run r(m_server);
        r.m()->options().OBS(Opt::BackUpMode, "1");
        r.openCode("regi/cp.html");
        r.synedit()->append("<!-- 1 -->");
        r.m()->action("mi_save")->trigger();
        // The folder is made of backup, the session's name in small letters and the document's
        // folder on the server: Dev and regi/cp.html give backup/dev/regi/.
        const QString folder = r.dir.file("backup/dev/regi/");
        QCOMPARE(readFile(folder + "cp.html"), kCp1250); // the server's copy as it was
        QVERIFY(r.m()->log().lines().contains(Messages::GM(139, {folder + "cp.html"})));
        r.synedit()->append("<!-- 2 -->");
        r.m()->action("mi_save")->trigger();
        // cp.html is already taken by the first copy, so the second gets a number instead of
        // overwriting it.
        QVERIFY(readFile(folder + "cp_1.html").contains("<!-- 1 -->"));
        QVERIFY(readFile(m_server.root() + "/regi/cp.html").contains("<!-- 2 -->"));
        QVERIFY(r.prompter.records().isEmpty());
    }

    // A real page, one word changed in the code view: the server gets the
    // file back with exactly that word's bytes changed, whatever its line
    // ends, final line end, byte order mark or charset.
    void codeEditChangesOnlyItsBytes_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QByteArray>("was");
        QTest::addColumn<QByteArray>("now");
        QTest::newRow("LF") << "" << QByteArray("Bidoul") << QByteArray("Bidoule");
        QTest::newRow("LF, no final line end")
            << "no final line end" << QByteArray("Bidoul") << QByteArray("Bidoule");
        QTest::newRow("CR LF") << "crlf" << QByteArray("Bidoul") << QByteArray("Bidoule");
        QTest::newRow("CR") << "cr" << QByteArray("Bidoul") << QByteArray("Bidoule");
        QTest::newRow("latin-2") << "latin-2" << QByteArray("Bidoul") << QByteArray("Bidoul\xa9");
        QTest::newRow("utf-8 with its mark")
            << "utf-8 bom" << QByteArray("Bidoul") << QByteArray("Bidoul\xc5\x91");
        QTest::newRow("utf-8 with its mark twice")
            << "utf-8 bom twice" << QByteArray("Bidoul") << QByteArray("Bidoul\xc5\x91");
        // The lengths are needed because a NUL ends a plain C string: without the 12 this would be
        // the single byte B. Six letters of two bytes make 12, and the added e makes 14.
        QTest::newRow("utf-16 with its mark twice")
            << "utf-16 bom twice" << QByteArray("B\0i\0d\0o\0u\0l\0", 12)
            << QByteArray("B\0i\0d\0o\0u\0l\0e\0", 14);
        QTest::newRow("utf-16 with its mark") << "utf-16 bom" << QByteArray("B\0i\0d\0o\0u\0l\0", 12)
                                              << QByteArray("B\0i\0d\0o\0u\0l\0e\0", 14);
        // Here the NUL comes first in each pair, so without its length the array would be empty.
        QTest::newRow("utf-16 big-endian with its mark")
            << "utf-16be bom" << QByteArray("\0B\0i\0d\0o\0u\0l", 12)
            << QByteArray("\0B\0i\0d\0o\0u\0l\0e", 14);
        QTest::newRow("LF and CR LF mixed") << "mixed" << QByteArray("Bidoul") << QByteArray("Bidoule");
        QTest::newRow("CR LF, no final line end")
            << "crlf, no final line end" << QByteArray("Bidoul") << QByteArray("Bidoule");
    }
    void codeEditChangesOnlyItsBytes()
    {
        QFETCH(QString, form);
        QFETCH(QByteArray, was);
        QFETCH(QByteArray, now);
        const QByteArray original = converted(realPage(), form);
        // Fails with the page's path, so a machine without that documentation shows at once what
        // it lacks.
        QVERIFY2(!original.isEmpty(), kRealPage);
        writeFile(m_server.root() + "/doc/python.html", original);
        Run r(m_server);
        r.openCode("doc/python.html");
        // Each form gets a letter its charset can hold, matching the bytes in the now column. The
        // prefix test covers the form with the mark twice as well.
        const QString typed = form == "latin-2" ? "Š" : form.startsWith("utf-8 bom") ? "ő" : "e";
        r.replaceInCode("Bidoul", "Bidoul" + typed);
        QVERIFY(r.synedit()->isModified());
        r.m()->action("mi_save")->trigger();
        // Both the edit and the expected bytes take the first Bidoul, so they speak of the same
        // place in the file.
        QByteArray expected = original;
        expected.replace(expected.indexOf(was), was.size(), now);
        QCOMPARE(readFile(m_server.root() + "/doc/python.html"), expected);
        QCOMPARE(r.m()->log().lines().last(), Messages::GM(6, {"python.html"}));
        QVERIFY(r.prompter.records().isEmpty());
    }

    // A new line typed in the code view ends like the file's other lines.
    void newLineTakesTheFilesLineEnd_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("LF") << "" << QByteArray("\n");
        QTest::newRow("CR LF") << "crlf" << QByteArray("\r\n");
        QTest::newRow("CR") << "cr" << QByteArray("\r");
    }
    void newLineTakesTheFilesLineEnd()
    {
        QFETCH(QString, form);
        QFETCH(QByteArray, lineEnd);
        const QByteArray original = converted(realPage(), form);
        QVERIFY2(!original.isEmpty(), kRealPage);
        writeFile(m_server.root() + "/doc/python.html", original);
        Run r(m_server);
        r.openCode("doc/python.html");
        // Replacing the word with itself changes no text; it is done to leave the caret right
        // behind the word.
        r.replaceInCode("Bidoul", "Bidoul");
        // Scintilla inserts the line end of the editor's current mode and does not look at the
        // neighbouring lines. The test passes only if that mode was set from the file at opening.
        r.synedit()->SendScintilla(QsciScintilla::SCI_NEWLINE);
        r.m()->action("mi_save")->trigger();
        QByteArray expected = original;
        // Bidoul has 6 letters, so the new line end belongs 6 bytes after its start.
        expected.insert(expected.indexOf("Bidoul") + 6, lineEnd);
        QCOMPARE(readFile(m_server.root() + "/doc/python.html"), expected);
    }

    // Files the code view cannot hold as text are refused at opening, never
    // cut on the next save nor reported as saved.
    void filesThatAreNotTextStayWhole_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        const QString text = QStringLiteral("<html><body><p>Árvíztűrő tükörfúrógép</p></body></html>");
        // The bare UTF-16 bytes with no mark in front: every ASCII letter brings a zero byte, so
        // the file is refused with the same text as the one with a NUL in it.
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        for (const QString view : {"code", "visual"}) {
            // The literal has 19 characters, the NUL after abc among them. A length of 20 also
            // takes in its closing NUL, so this file has one in the middle and one at the end.
            QTest::addRow("%s, NUL byte", qPrintable(view))
                << view << QByteArray("<p>abc\0def</p>\n<p>x", 20) << Messages::GM(145);
            QTest::addRow("%s, utf-16 without its mark", qPrintable(view))
                << view << utf16 << Messages::GM(145);
            // The byte E9 cannot be read without knowing the charset, and nobody knows this one;
            // the refusal has to name it.
            QTest::addRow("%s, unknown charset", qPrintable(view))
                << view << QByteArray("<meta charset=\"x-nobody-7\"><p>\xe9</p>")
                << Messages::GM(146, {"x-nobody-7"});
        }
    }
    void filesThatAreNotTextStayWhole()
    {
        QFETCH(QString, view);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        writeFile(m_server.root() + "/adat.html", bytes);
        Run r(m_server);
        if (view == "code") {
            r.openCode("adat.html");
            // Typing after the refusal makes sure that the save has something to do, and even then
            // the file on the server must keep its bytes.
            r.synedit()->append("x");
        } else {
            r.openVisual("adat.html");
        }
        r.m()->action("mi_save")->trigger();
        QCOMPARE(readFile(m_server.root() + "/adat.html"), bytes);
        QVERIFY(!r.m()->log().lines().contains(Messages::GM(6, {"adat.html"})));
        QVERIFY2(r.prompter.hasText(refusal), qPrintable(r.prompter.texts().join('|')));
        // the automatic editing mode was refused as the page loaded
        if (view == "visual")
            QCOMPARE(r.m()->wb().designMode(), "Off");
    }

    // A character the file's charset cannot carry stops a code-view save
    // with the character and its line; the server keeps its copy.
    void characterTheCharsetCannotCarryIsNamed()
    {
        Run r(m_server);
        r.openCode("regi/cp.html");
        // Puts a Chinese character in the middle of a word; windows-1250 has no byte for it.
        r.replaceInCode("zt", "z中t");
        r.m()->action("mi_save")->trigger();
        // The expected text names the character with its code point, the line and the charset. The
        // line is 2 because the head takes up the first line of this page.
        QVERIFY2(r.prompter.hasText(Messages::GM(147, {"„中” (U+4E2D)", "2", "windows-1250"})),
                 qPrintable(r.prompter.texts().join('|')));
        QVERIFY(r.prompter.hasText("U+4E2D"));
        QCOMPARE(readFile(m_server.root() + "/regi/cp.html"), kCp1250);
        QVERIFY(!r.m()->log().lines().contains(Messages::GM(6, {"cp.html"})));
        QVERIFY(r.synedit()->isModified());
    }

    // A visual save writes the page in its own charset: what it cannot carry
    // travels as a numeric character reference, and a page that declares
    // none is read as the UTF-8 its bytes are.
    void visualSaveKeepsThePagesCharset_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("expected");
        // Latin-1 has neither character, so they travel as decimal references: ő is U+0151, 337,
        // and the dash is U+2013, 8211. The caret stands at the end of a link's text, and the rows
        // expect what is typed there behind the closing tag.
        QTest::newRow("latin-1, typed ő and –") << ""
                                                << "ő–" << QByteArray("St\xe9phane Bidoul</a>&#337;&#8211;");
        QTest::newRow("latin-2, typed Š") << "latin-2"
                                          << "Š" << QByteArray("St\xe9phane Bidoul</a>\xa9");
        // shown as Latin-1, as declared: the untouched é keeps its two bytes
        QTest::newRow("utf-8 under a latin-1 declaration")
            << "utf-8 under a latin-1 declaration"
            << "ő" << QByteArray("St\xc3\xa9phane Bidoul</a>&#337;");
        // With no charset declared the page counts as UTF-8, so ő goes out as its own two bytes,
        // C5 91, and needs no reference.
        QTest::newRow("undeclared utf-8") << "undeclared utf-8"
                                          << "ő" << QByteArray("St\xc3\xa9phane Bidoul</a>\xc5\x91");
    }
    void visualSaveKeepsThePagesCharset()
    {
        QFETCH(QString, form);
        QFETCH(QString, typed);
        QFETCH(QByteArray, expected);
        const QByteArray original = converted(realPage(), form);
        QVERIFY2(!original.isEmpty(), kRealPage);
        writeFile(m_server.root() + "/doc/python.html", original);
        Run r(m_server);
        r.openVisual("doc/python.html");
        QVERIFY(r.typeAfter("Bidoul", typed));
        // Typing reaches pageSource with a delay, so the save waits until there is a difference to
        // write.
        QTRY_VERIFY(r.m()->wb().pageSource() != r.m()->pageEditor().savedSource());
        r.m()->action("mi_save")->trigger();
        const QByteArray onServer = readFile(m_server.root() + "/doc/python.html");
        // On failure this prints 80 bytes around the word in hex, since a wrong charset is hard to
        // tell from the text alone.
        QVERIFY2(onServer.contains(expected),
                 onServer.mid(onServer.indexOf("Bidoul") - 40, 80).toHex(' ').constData());
        // no byte that the page's charset holds for control characters
        for (const char c : onServer)
            QVERIFY(uchar(c) < 0x80 || uchar(c) >= 0xA0 || form == "undeclared utf-8");
        QCOMPARE(r.m()->log().lines().last(), Messages::GM(6, {"python.html"}));
        QVERIFY(r.prompter.records().isEmpty());
    }

    // The test file lives in the program directory and on the server for the
    // moment of a save: a name that reaches elsewhere or names one of the
    // program's own files is refused before anything is written.
    void testFileNameThatIsAPathOrOurOwnFileIsRefused_data()
    {
        QTest::addColumn<QString>("testFile");
        QTest::addColumn<QString>("ownFile"); // a file of the program that must survive
        QTest::newRow("config.ini") << "config.ini"
                                    << "config.ini";
        // On a file system that ignores case this name would hit config.ini itself, so the refusal
        // must not depend on the case.
        QTest::newRow("config.ini in capitals") << "CONFIG.INI"
                                                << "config.ini";
        QTest::newRow("the log") << "xet.log"
                                 << "xet.log";
        QTest::newRow("the template file") << "htmltags_hu.cfg"
                                           << "htmltags_hu.cfg";
        QTest::newRow("the help file") << "Xetrovan.html"
                                       << "xetrovan.html";
        // Taken at run time, because here the running program is the test's own binary.
        QTest::newRow("the executable") << QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                        << QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QTest::newRow("the offline copy") << "actual_file.bak"
                                          << "actual_file.bak";
        // The name belongs to a folder, so there is no file whose content could be compared; an
        // empty ownFile skips those checks.
        QTest::newRow("the backup folder") << "backup"
                                           << "";
        QTest::newRow("a path upwards") << "../kint.tmp"
                                        << "";
        QTest::newRow("a path into a folder") << "regi/x.tmp"
                                              << "";
        // FTP commands end at a line break. Sent as it stands, this name would finish its own
        // command and start a second one that deletes the page.
        QTest::newRow("a line break") << "x.tmp\r\nDELE index.html"
                                      << "";
    }
    void testFileNameThatIsAPathOrOurOwnFileIsRefused()
    {
        QFETCH(QString, testFile);
        QFETCH(QString, ownFile);
        Run r(m_server);
        // Some of these files may already be there once the program has started. Only a missing
        // one is made up, so the bytes read next are there to be compared in either case.
        if (!ownFile.isEmpty() && !r.dir.exists(ownFile))
            r.dir.write(ownFile, "sajat\r\n");
        const QByteArray ownBefore = ownFile.isEmpty() ? QByteArray() : r.dir.read(ownFile);
        r.m()->FTPPar(SessionCol::TestFile, true, testFile);
        r.openCode("index.html");
        r.synedit()->append("<!-- uj -->");
        r.m()->action("mi_save")->trigger();
        // Exactly one message: the refusal comes before any step that could add a failure of its
        // own.
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].kind, QStringLiteral("error"));
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(MsgNo::TestFileRefused, {testFile}));
        QCOMPARE(readFile(m_server.root() + "/index.html"), kUtf8);
        // The place the upward path would reach, one folder above the server's root.
        QVERIFY(!QFile::exists(m_server.root() + "/../kint.tmp"));
        QVERIFY(!QFile::exists(m_server.root() + "/regi/x.tmp"));
        if (!ownFile.isEmpty()) {
            QVERIFY2(r.dir.exists(ownFile), qPrintable(ownFile));
            QCOMPARE(r.dir.read(ownFile), ownBefore);
        }
        QVERIFY(r.synedit()->isModified()); // the edit waits for a usable name
    }

    // A test file name that is the page's own (in any case, for a server
    // that ignores it) would carry the upload straight onto the page, and a
    // failure would leave it half: refused before anything is sent.
    void testFileNameOfThePageItselfIsRefused_data()
    {
        QTest::addColumn<QString>("testFile");
        QTest::newRow("the same name") << "index.html";
        QTest::newRow("in other case") << "INDEX.html";
    }
    void testFileNameOfThePageItselfIsRefused()
    {
        QFETCH(QString, testFile);
        Run r(m_server);
        r.m()->FTPPar(SessionCol::TestFile, true, testFile);
        r.openCode("index.html");
        r.synedit()->append("<!-- uj -->");
        r.m()->action("mi_save")->trigger();
        QCOMPARE(r.prompter.records().size(), 1);
        QCOMPARE(r.prompter.records()[0].kind, QStringLiteral("error"));
        // The message repeats the name as it was set, so INDEX.html keeps its capitals there.
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(MsgNo::TestFileIsPage, {testFile}));
        QCOMPARE(readFile(m_server.root() + "/index.html"), kUtf8);
        QVERIFY(r.synedit()->isModified());
    }

    // Without a backup folder there is no copy: the user is told and decides.
    void backupFolderThatCannotBeMadeAsksBeforeOverwriting_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("yes: overwrite without a copy") << true;
        QTest::newRow("no: keep the server's file") << false;
    }
    void backupFolderThatCannotBeMadeAsksBeforeOverwriting()
    {
        QFETCH(bool, goOn);
        Run r(m_server);
        r.m()->options().OBS(Opt::BackUpMode, "1");
        // A plain file occupies the name backup, so backup/dev/ cannot be created below it.
        r.dir.write("backup", "egy fájl a mappa helyén"); // the folder cannot be made
        r.openCode("index.html");
        r.synedit()->append("<!-- uj -->");
        r.prompter.answerConfirm(goOn);
        r.m()->action("mi_save")->trigger();
        QCOMPARE(r.prompter.records().size(), 1);
        const QString folder = r.dir.file("backup/dev/");
        QCOMPARE(r.prompter.records()[0].text,
                 Messages::GM(138, {"\r\n" + folder + "\r\n" + Messages::GM(88) + "\r\n" + Messages::GM(14)
                                        + " " + folder,
                                    "\r\n\r\n"}));
        // The two answers mirror each other: yes puts the edit on the server and leaves the editor
        // clean, no leaves the server's page alone and the editor modified.
        QCOMPARE(readFile(m_server.root() + "/index.html").contains("<!-- uj -->"), goOn);
        QCOMPARE(r.synedit()->isModified(), !goOn);
    }

    // A picture for regi/cp.html goes to regi/ on the server: that is the file
    // the conflict dialog shows as the one on the server.
    void conflictShowsTheFileInTheDocumentsFolder()
    {
        Run r(m_server);
        // Makes an upload look for a file of the same name first; the dialog below depends on it.
        r.m()->options().OBS(Opt::CheckExistsOnServer, "1");
        writeFile(m_server.root() + "/regi/kep.png", "regi kep");
        r.dir.write("kep.png", "uj kep");
        r.openCode("regi/cp.html");
        ConflictAnswer cancel(r.m(), 3);
        // The name has no folder. The upload has to take regi/ from the open document, and it
        // returns false because the dialog is cancelled.
        QVERIFY(!r.m()->Upload("kep.png"));
        QCOMPARE(cancel.shown, 1);
        QCOMPARE(cancel.serverPane, m_server.httpBase() + "regi/kep.png");
        QCOMPARE(readFile(m_server.root() + "/regi/kep.png"), QByteArray("regi kep"));
        // init puts back only the two pages, so the picture has to be removed here.
        QFile::remove(m_server.root() + "/regi/kep.png");
    }

    // Someone changed the page on the server after it was opened: the save
    // shows both and does what the answer says.
    void serverChangeSinceOpeningAsks_data()
    {
        QTest::addColumn<bool>("visual");
        QTest::addColumn<int>("answer"); // the conflict dialog's button: 1 keep, 2 replace, 3 cancel
        // Each view is paired with each answer, six rows in all, because the two views keep their
        // text and their modified state in different places.
        for (const bool visual : {false, true}) {
            const char *view = visual ? "visual" : "code";
            QTest::addRow("%s, replace", view) << visual << 2;
            QTest::addRow("%s, keep the server's", view) << visual << 1;
            QTest::addRow("%s, cancel", view) << visual << 3;
        }
    }
    void serverChangeSinceOpeningAsks()
    {
        QFETCH(bool, visual);
        QFETCH(int, answer);
        Run r(m_server);
        // Reads the modified state of the view under test afresh at each call, so the same check
        // serves before and after the save.
        auto edited
            = [&] { return visual ? r.m()->pageEditor().visualModified() : r.synedit()->isModified(); };
        if (visual) {
            r.openVisual("index.html");
            QVERIFY(r.m()->wb().execCommand("selectAll"));
            r.m()->action("mi_edit1")->trigger();
            QTRY_VERIFY(r.m()->wb().pageSource().contains("<b>"));
        } else {
            r.openCode("index.html");
            r.synedit()->append("<!-- az enyém -->");
        }
        const QByteArray theirs = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"></head>\r\n"
                                  "<body><p>Valaki más írta</p></body></html>\r\n";
        // Written after the page was opened, so the server's file no longer matches what the
        // editor started from.
        writeFile(m_server.root() + "/index.html", theirs);

        // Set up before the save, because the dialog has to be answered while the trigger is still
        // running.
        ConflictAnswer dialog(r.m(), answer);
        r.m()->action("mi_save")->trigger();
        QCOMPARE(dialog.shown, 1);
        QVERIFY(dialog.question.startsWith(Messages::GM(MsgNo::ServerCopyChanged)));
        const QByteArray onServer = readFile(m_server.root() + "/index.html");
        switch (answer) {
        case 2: // ours replaces theirs, theirs kept in the backup, and the next save has nothing to ask
            QVERIFY(onServer.contains(visual ? "<b>" : "<!-- az enyém -->"));
            // Run has turned the backup option off, yet this box must come ticked and their copy
            // must be kept: replacing someone else's change does not hang on that option.
            QVERIFY(
                dialog.main->findChild<TfrmConflict *>()->findChild<QCheckBox *>("chk_con1")->isChecked());
            QCOMPARE(readFile(r.dir.file("backup/dev/index.html")), theirs);
            QVERIFY(!edited());
            if (!visual)
                r.synedit()->append("<!-- még -->");
            // The count stays at 1: after the replacement the saved text is the one to compare
            // with, so our own upload is not taken for a foreign change.
            r.m()->action("mi_save")->trigger();
            QCOMPARE(dialog.shown, 1);
            break;
        case 1: // theirs stays and is what the editor shows now
            QCOMPARE(onServer, theirs);
            if (visual)
                QTRY_VERIFY(r.m()->wb().pageText().contains("Valaki más írta"));
            else
                QVERIFY(r.synedit()->text().contains("Valaki más írta"));
            QVERIFY(!edited());
            break;
        default: // nothing changes: ours waits in the editor, the next save asks again
            QCOMPARE(onServer, theirs);
            QVERIFY(edited());
            // Cancelling must not adopt the server's new copy as the known one. If it did, this
            // save would overwrite it without asking.
            r.m()->action("mi_save")->trigger();
            QCOMPARE(dialog.shown, 2);
            break;
        }
        QVERIFY(r.prompter.records().isEmpty());
    }

    // The usual case: nobody else touched the file, nothing is asked, in
    // either transfer mode and whatever line ends the file has.
    void unchangedServerCopyAsksNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("auto, CR LF") << "auto" << kUtf8;
        QTest::newRow("ascii, CR LF") << "ascii" << kUtf8;
        // An ASCII transfer sends lines with CR LF whatever the file has. The comparison must not
        // take that difference for someone's change.
        QTest::newRow("ascii, LF") << "ascii" << QByteArray(kUtf8).replace("\r\n", "\n");
        QTest::newRow("auto, LF") << "auto" << QByteArray(kUtf8).replace("\r\n", "\n");
    }
    void unchangedServerCopyAsksNothing()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, bytes);
        writeFile(m_server.root() + "/index.html", bytes);
        Run r(m_server, mode);
        ConflictAnswer cancel(r.m(), 3);
        r.openCode("index.html");
        // The second save is the telling one: it asks nothing only if the first has recorded what
        // it left on the server.
        for (const char *line : {"<!-- 1 -->", "<!-- 2 -->"}) {
            r.synedit()->append(line);
            r.m()->action("mi_save")->trigger();
            QVERIFY(readFile(m_server.root() + "/index.html").contains(line));
        }
        QCOMPARE(cancel.shown, 0);
        QVERIFY(r.prompter.records().isEmpty());
    }

    // Deleted on the server meanwhile: nothing of anyone's to lose, the save
    // writes the document again without a question.
    void serverCopyDeletedMeanwhileIsWrittenAgain()
    {
        Run r(m_server);
        ConflictAnswer cancel(r.m(), 3);
        r.openCode("index.html");
        r.synedit()->append("<!-- újra -->");
        QVERIFY(QFile::remove(m_server.root() + "/index.html"));
        r.m()->action("mi_save")->trigger();
        QCOMPARE(cancel.shown, 0);
        QVERIFY(readFile(m_server.root() + "/index.html").contains("<!-- újra -->"));
        // The save counts as a full one although there was no file to replace, so the editor ends
        // up clean.
        QVERIFY(!r.synedit()->isModified());
        QVERIFY(r.prompter.records().isEmpty());
    }

    // A store the server refuses saves nothing: the next save still compares
    // with what the document was opened from.
    void refusedStoreKeepsTheOpenedContent()
    {
        // Declared before the Run, so the server is still there when the program is taken down.
        const auto own = faultyServer(QStringLiteral("stor-refused"));
        QVERIFY(own);
        Run r(*own);
        r.openCode("index.html");
        // openedBytes may hold nothing; an empty array then fails the comparison.
        QCOMPARE(r.m()->pageEditor().openedBytes().value_or(QByteArray()), kUtf8);
        r.synedit()->append("<!-- az enyém -->");
        r.m()->action("mi_save")->trigger();
        QVERIFY(r.m()->statusArea()->isAlert());
        // The server's own reason has to reach the user, not only the fact that the save failed.
        QVERIFY2(
            test::toolTipShown(r.m()->statusArea()->toolTip()).contains("Storing files is not allowed here."),
            qPrintable(r.m()->statusArea()->toolTip()));
        QVERIFY(r.synedit()->isModified());
        QCOMPARE(r.m()->pageEditor().openedBytes().value_or(QByteArray()), kUtf8);
        QCOMPARE(readFile(own->root() + "/index.html"), kUtf8);
        QVERIFY(!r.m()->log().lines().contains(Messages::GM(6, {"index.html"})));
    }

    // The web address answers with an error page while the file is there:
    // what the view shows is not the document and is never saved over it.
    void errorPageInTheDocumentsPlaceIsNotSaved_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("404") << "http-404";
        QTest::newRow("500") << "http-500";
    }
    void errorPageInTheDocumentsPlaceIsNotSaved()
    {
        QFETCH(QString, fault);
        const auto own = faultyServer(fault);
        QVERIFY(own);
        Run r(*own);
        // The load is reported as complete for the error page too, so the wait in openVisual ends
        // in the usual way.
        r.openVisual("index.html");
        QTRY_VERIFY(r.m()->wb().pageText().contains("Hiba"));
        QVERIFY(r.m()->wb().execCommand("selectAll"));
        // An edit is tried on the error page, so that the save is not skipped merely because
        // nothing changed.
        r.m()->action("mi_edit1")->trigger();
        r.m()->action("mi_save")->trigger();
        // One message for the load, the attempted edit and the save together.
        QCOMPARE(r.prompter.records().size(), 1);
        // the load's failure in the engine's words
        QVERIFY(r.prompter.records()[0].text.startsWith(Messages::GM(12)));
        QVERIFY2(r.prompter.records()[0].text.contains(fault == "http-404" ? "HTTP 404" : "HTTP 500"),
                 qPrintable(r.prompter.records()[0].text));
        QCOMPARE(readFile(own->root() + "/index.html"), kUtf8);
    }

    // Characters that windows-1250 can hold stay as they are and the others become decimal
    // references: 中 is U+4E2D, which is 20013.
    void characterReferences_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("all in the code page") << "<p>őű€</p>"
                                              << "<p>őű€</p>";
        QTest::newRow("outside") << "<p>中ő</p>"
                                 << "<p>&#20013;ő</p>";
        // These four bytes are U+1F600, which a QString stores as two surrogates. They have to
        // give one reference, 128512, and not one for each half.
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
