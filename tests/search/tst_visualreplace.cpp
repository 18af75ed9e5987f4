// Replacing in the visual view's text, in the real browser: only the
// matched characters change, the markup around them stays.
#include "core/messages.h"
#include "core/reporter.h"
#include "platform/browser/webenginehtmlview.h"
#include "search/textsearch.h"
#include "search/visualreplace.h"
#include "support/guitestenv.h"
#include "support/scriptedprompter.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace xet;

namespace {

// The first paragraph is three text nodes, before, inside and after the bold word, which gives the
// matches that cross nodes. The pre has two lines in a single node. "alma" also occurs in the
// style and the script, where a replacement must not reach.
const QByteArray kPage = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                         "<style>.alma { color: red }</style></head><body>"
                         "<p id=\"a\">alma Kiss <b>Anna</b> és Nagy Béla</p>\n"
                         "<p id=\"b\">alma körte</p>\n"
                         "<pre id=\"c\">egy\nkettő</pre>\n"
                         "<script>var alma = 1;</script>\n"
                         "</body></html>\n";

// One page in a real view, with a prompter that records what the user would be shown. Every test
// builds its own, so undo history, selection and records start fresh.
struct Fixture
{
    QTemporaryDir dir;
    test::ScriptedPrompter prompter;
    // Built from the prompter, which therefore has to be declared above it.
    Reporter reporter{prompter};
    WebEngineHtmlView wb;

    // Writes the page to a temporary file, opens it and turns on design mode. False means that one
    // of these steps failed, and the tests stop there.
    bool load(bool scriptsOff)
    {
        // The visual view may run with the page's scripts off; ours still work.
        wb.page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, !scriptsOff);
        QFile f(dir.filePath("page.html"));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(kPage);
        // Closing flushes the buffered text, so the browser finds the whole page on disk.
        f.close();
        // The spy has to exist before navigate, or a quick load could finish unnoticed and the
        // wait would run out.
        QSignalSpy done(&wb, &HtmlView::documentComplete);
        wb.navigate(QUrl::fromLocalFile(f.fileName()).toString());
        return done.wait(30000) && wb.setDesignMode(true);
    }

    // Runs a script and waits for its value, making the asynchronous call look like a plain one.
    // The application world sees the same document as the page but has its own script variables.
    // If no answer comes within 10 seconds, a warning is logged and an invalid QVariant returned,
    // which the comparisons then read as an empty string or false.
    QVariant js(const QString &script)
    {
        QVariant result;
        bool finished = false;
        wb.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
            result = v;
            finished = true;
        });
        if (!QTest::qWaitFor([&] { return finished; }, 10000))
            qWarning("script gave no answer");
        return result;
    }
    // innerHTML shows the markup as well as the text, so a lost or added tag is noticed. It also
    // escapes: a > in the text reads as &gt; in the expected values.
    QString html(const char *id)
    {
        return js(QStringLiteral("document.getElementById('%1').innerHTML").arg(QLatin1String(id)))
            .toString();
    }
};

} // namespace

class TstVisualReplace : public QObject
{
    Q_OBJECT
private slots:
    // An empty expected list stands for "nothing found": replaces() then wants the page unchanged
    // and one message.
    void replaces_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<QString>("with");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("scriptsOff");
        QTest::addColumn<QStringList>("expected"); // #a, #b, #c
        QTest::newRow("all, plain, not in scripts or styles")
            << "alma" << false << "szilva" << true << false
            << QStringList{"szilva Kiss <b>Anna</b> és Nagy Béla", "szilva körte", "egy\nkettő"};
        // In #a only the last two words reach the end of the paragraph, so only they change
        // places. The lines of the pre hold one word each and do not match.
        QTest::newRow("groups at line ends, page scripts off")
            << "(\\w+) (\\w+)$" << true << "$2 $1" << true << true
            << QStringList{"alma Kiss <b>Anna</b> és Béla Nagy", "körte alma", "egy\nkettő"};
        QTest::newRow("line starts: a paragraph, a line of pre, not a bold word")
            << "^" << true << "> " << true << false
            << QStringList{"&gt; alma Kiss <b>Anna</b> és Nagy Béla", "&gt; alma körte",
                           "&gt; egy\n&gt; kettő"};
        // The caret is put at the start of #b, so the "alma" in #a lies before it and stays.
        QTest::newRow("one, from the caret")
            << "alma" << false << "X" << false << false
            << QStringList{"alma Kiss <b>Anna</b> és Nagy Béla", "X körte", "egy\nkettő"};
        // the engine's editing: an element the replacement empties goes, as when typed over
        QTest::newRow("a match over two nodes")
            << "Kiss Anna" << false << "K. A." << true << false
            << QStringList{"alma K. A. és Nagy Béla", "alma körte", "egy\nkettő"};
        QTest::newRow("line ends") << "$" << true << ";" << true << false
                                   << QStringList{"alma Kiss <b>Anna</b> és Nagy Béla;", "alma körte;",
                                                  "egy;\nkettő;"};
        // Each gap between letters gets one hyphen, also where two nodes meet: the gap before the
        // bold word is filled at the end of the node in front of it, and not again inside the b.
        // The two lines of the pre have separate ends and starts, hence -\n- there.
        QTest::newRow("empty matches around accents")
            << "x*" << true << "-" << true << false
            << QStringList{"-a-l-m-a- -K-i-s-s- -<b>A-n-n-a-</b> -é-s- -N-a-g-y- -B-é-l-a-",
                           "-a-l-m-a- -k-ö-r-t-e-", "-e-g-y-\n-k-e-t-t-ő-"};
        QTest::newRow("a match over three nodes")
            << "Kiss Anna és" << false << "K" << true << false
            << QStringList{"alma K Nagy Béla", "alma körte", "egy\nkettő"};
        // After C++ unescaping the replacement is %1\\&$1$ and gives %1, one backslash, an
        // ampersand, the group and a dollar. The last $ has nothing after it and stands for
        // itself, and %1 must not be taken for a QString::arg placeholder.
        QTest::newRow("placeholders, backslashes and ampersands in a replacement")
            << "(körte)" << true << "%1\\\\&$1$" << true << false
            << QStringList{"alma Kiss <b>Anna</b> és Nagy Béla", "alma %1\\&amp;körte$", "egy\nkettő"};
        // The end of #b and the start of the pre are separate lines of text, and \s+ must not join
        // them into one match.
        QTest::newRow("no match over a line break")
            << "körte\\s+egy" << true << "x" << true << false << QStringList{};
    }
    void replaces()
    {
        QFETCH(QString, needle);
        QFETCH(bool, regex);
        QFETCH(QString, with);
        QFETCH(bool, all);
        QFETCH(bool, scriptsOff);
        QFETCH(QStringList, expected);
        Fixture f;
        QVERIFY(f.load(scriptsOff));
        // Read before the replacement, for the rows that expect no change.
        const QStringList before{f.html("a"), f.html("b"), f.html("c")};
        // The caret at the start of the second paragraph.
        f.js("var r = document.createRange(); r.setStart(document.getElementById('b').firstChild, 0);"
             "r.collapse(true); var s = getSelection(); s.removeAllRanges(); s.addRange(r); true;");
        TextSearchRequest r;
        r.needle = needle;
        r.regex = regex;
        const int count = replaceInPage(f.wb, f.reporter, r, with, all);
        if (expected.isEmpty()) {
            QCOMPARE(count, 0);
            QCOMPARE(f.prompter.records().size(), 1);
            QCOMPARE(f.prompter.records()[0].text, Messages::GM(102));
            // From here on both kinds of row share the same comparison.
            expected = before;
        } else {
            QVERIFY(count > 0);
            QVERIFY(f.prompter.records().isEmpty());
        }
        QCOMPARE(QStringList({f.html("a"), f.html("b"), f.html("c")}), expected);
        // The text of script and style elements is in the document too, so it is checked apart
        // from the three paragraphs.
        QCOMPARE(f.js("document.scripts[0].text").toString(), QStringLiteral("var alma = 1;"));
        QVERIFY(f.js("document.querySelector('style').textContent").toString().contains(".alma"));
        // After a single replacement the new text is left selected, which is where the next one
        // carries on.
        if (!all && count)
            QCOMPARE(f.js("getSelection().toString()").toString(), with);
    }

    // A replacement is the engine's own edit: one undo takes a whole
    // replace-all back, redo puts it again, and edits typed before or after
    // it undo in their order, every text as it was.
    void undoTakesTheReplacementBack_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<QString>("with");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("typed");    // "before" or "after" the replacement, at the end of #b
        QTest::addColumn<QString>("replaced"); // #b's text after the replacement (and no typing)
        QTest::newRow("all, one undo") << "alma" << false << "szilva" << true << ""
                                       << "szilva körte";
        QTest::newRow("one") << "alma" << false << "X" << false << ""
                             << "X körte";
        // The Q typed first is already in #b when the replacement runs, so it shows in the
        // expected text.
        QTest::newRow("typed before") << "alma" << false << "szilva" << true << "before"
                                      << "szilva körteQ";
        QTest::newRow("typed after") << "alma" << false << "szilva" << true << "after"
                                     << "szilva körte";
        // The new text ends in a space and the old text goes on with one. Editing engines tend to
        // turn one of such a pair into a no-break space; the comparison wants two ordinary ones.
        QTest::newRow("spaces beside a match stay spaces") << "alma" << false << "szilva " << true << ""
                                                           << "szilva  körte";
        // As a regex replacement, \n and \t become a real line break and tab, and they have to
        // stay characters in the text rather than turn into markup.
        QTest::newRow("a line break and a tab in the new text") << "körte" << true << "k\\n\\tö" << true << ""
                                                                << "alma k\n\tö";
        // The match is in #a, so #b keeps its text. What this row adds is the undo: the b element
        // emptied by the replacement has to come back.
        QTest::newRow("a match over two nodes") << "Kiss Anna" << false << "K" << true << ""
                                                << "alma körte";
    }
    void undoTakesTheReplacementBack()
    {
        QFETCH(QString, needle);
        QFETCH(bool, regex);
        QFETCH(QString, with);
        QFETCH(bool, all);
        QFETCH(QString, typed);
        QFETCH(QString, replaced);
        Fixture f;
        QVERIFY(f.load(true));
        const QString original = f.wb.bodyInnerHtml();
        // Puts the caret after the last character of #b and types a Q through the engine's own
        // editing command, so that it becomes an undo step of its own.
        auto typeAtTheEnd = [&] {
            f.js(
                "var t = document.getElementById('b').lastChild, r = document.createRange();"
                "r.setStart(t, t.length); var s = getSelection(); s.removeAllRanges(); s.addRange(r); true;");
            QVERIFY(f.wb.execCommand("insertText", false, "Q"));
        };
        if (typed == "before")
            typeAtTheEnd();
        // The state the undo has to return to. With typing "before" it includes the Q and so
        // differs from original.
        const QString before = f.wb.bodyInnerHtml();
        f.js("var r = document.createRange(); r.setStart(document.getElementById('b').firstChild, 0);"
             "r.collapse(true); var s = getSelection(); s.removeAllRanges(); s.addRange(r); true;");
        TextSearchRequest r;
        r.needle = needle;
        r.regex = regex;
        QVERIFY(replaceInPage(f.wb, f.reporter, r, with, all) > 0);
        QVERIFY(f.prompter.records().isEmpty());
        QCOMPARE(f.js("document.getElementById('b').textContent").toString(), replaced);
        const QString after = f.wb.bodyInnerHtml();
        // The first undo may take back only the Q typed last; the replacement has to survive it.
        if (typed == "after") {
            typeAtTheEnd();
            f.wb.controlCommand(HtmlView::Command::Undo);
            QCOMPARE(f.wb.bodyInnerHtml(), after);
        }
        // A single step has to restore the page even when several matches were replaced, such as
        // the "alma" in #a and in #b.
        f.wb.controlCommand(HtmlView::Command::Undo);
        QCOMPARE(f.wb.bodyInnerHtml(), before);
        f.wb.controlCommand(HtmlView::Command::Redo);
        QCOMPARE(f.wb.bodyInnerHtml(), after);
        // Undone again after the redo, to show that the redone replacement is still one step.
        f.wb.controlCommand(HtmlView::Command::Undo);
        QCOMPARE(f.wb.bodyInnerHtml(), before);
        // One step further back lies the Q typed before the replacement, and without it the page
        // is as loaded.
        if (typed == "before") {
            f.wb.controlCommand(HtmlView::Command::Undo);
            QCOMPARE(f.wb.bodyInnerHtml(), original);
        }
        // If Undo is still offered here, the __xetChanged flag in the application world has to be
        // true.
        QVERIFY(!f.wb.queryCommandEnabled("Undo") || f.js("window.__xetChanged === true").toBool());
    }

    // More matches than the engine's undo keeps: the user is told that this
    // one cannot be undone and decides.
    void tooManyMatchesForTheUndoAskFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void tooManyMatchesForTheUndoAskFirst()
    {
        QFETCH(bool, yes);
        Fixture f;
        QVERIFY(f.load(false));
        // One match more than the undo depth, the smallest number that must bring up the question.
        const int n = HtmlView::UndoDepth + 1;
        // No other text in the page has a q, so the matches are exactly n. The data is set
        // directly on the node, not by an editing command.
        f.js(QStringLiteral("document.getElementById('b').firstChild.data = 'q '.repeat(%1); true;").arg(n));
        TextSearchRequest r;
        r.needle = QStringLiteral("q");
        // The answer has to be waiting before the call, because the question is asked inside it.
        f.prompter.answerConfirm(yes);
        QCOMPARE(replaceInPage(f.wb, f.reporter, r, QStringLiteral("Q"), true), yes ? n : 0);
        // The question is the only thing shown, whichever way it is answered.
        QCOMPARE(f.prompter.records().size(), 1);
        QCOMPARE(f.prompter.records()[0].text, Messages::GM(MsgNo::ReplaceNotUndoable, {QString::number(n)}));
        QCOMPARE(f.js("document.getElementById('b').textContent").toString(),
                 QString(yes ? "Q " : "q ").repeated(n));
    }

    // The new text contains the needle twice, so a second call that searched it again would never
    // leave #a. The search has to go on behind the inserted text and reach the "alma" of #b.
    void replacingAgainMovesOn()
    {
        Fixture f;
        QVERIFY(f.load(false));
        TextSearchRequest r;
        r.needle = QStringLiteral("alma");
        QCOMPARE(replaceInPage(f.wb, f.reporter, r, QStringLiteral("almaalma"), false), 1);
        QCOMPARE(replaceInPage(f.wb, f.reporter, r, QStringLiteral("almaalma"), false), 1);
        QCOMPARE(f.html("a"), QStringLiteral("almaalma Kiss <b>Anna</b> és Nagy Béla"));
        QCOMPARE(f.html("b"), QStringLiteral("almaalma körte"));
    }

    void invalidPatternIsNamedAndNothingChanges()
    {
        Fixture f;
        QVERIFY(f.load(false));
        const QString before = f.wb.bodyInnerHtml();
        TextSearchRequest r;
        r.needle = QStringLiteral("(alma");
        r.regex = true;
        QCOMPARE(replaceInPage(f.wb, f.reporter, r, QStringLiteral("x"), true), 0);
        QCOMPARE(f.prompter.records().size(), 1);
        // Only the engine's reason is looked for, so the words around it may change.
        QVERIFY(f.prompter.records()[0].text.contains(QRegularExpression(r.needle).errorString()));
        QCOMPARE(f.wb.bodyInnerHtml(), before);
    }

    // The same runaway pattern as in the plain text test, here across the text of a page. The
    // paragraphs with "aaa" would match by themselves, yet none of them may change once the engine
    // gives up on the middle one.
    void engineGivingUpChangesNothing()
    {
        Fixture f;
        QVERIFY(f.load(false));
        f.js("document.body.insertAdjacentHTML('afterbegin', '<p>aaa</p><p>' + 'a'.repeat(30) + "
             "'b</p><p>aaa</p>');"
             "true;");
        // Read after the extra paragraphs went in, so that they belong to the state that has to
        // stay.
        const QString before = f.wb.bodyInnerHtml();
        TextSearchRequest r;
        r.needle = QStringLiteral("(a+)+$");
        r.regex = true;
        QCOMPARE(replaceInPage(f.wb, f.reporter, r, QStringLiteral("x"), true), 0);
        QCOMPARE(f.prompter.records().size(), 1);
        QVERIFY2(f.prompter.records()[0].text.contains(Messages::GM(162, {r.needle})),
                 qPrintable(f.prompter.records()[0].text));
        QCOMPARE(f.wb.bodyInnerHtml(), before);
    }

    // The page's own script changes a text between reading and writing it
    // (a ticker, a clock): the edit made for the old text is not applied to
    // the new one.
    void textChangedMeanwhileIsNotEdited()
    {
        Fixture f;
        QVERIFY(f.load(false));
        const HtmlView::TextNodes nodes = f.wb.textNodes();
        // Edits address a text by its index in the list just read. indexOf compares whole texts
        // and gives -1 if there is no such node, which the next line catches.
        const int node = int(nodes.texts.indexOf(QStringLiteral("alma körte")));
        QVERIFY(node >= 0);
        // Setting data keeps the node itself, so its index and the number of texts still fit and
        // only the content is different.
        f.js("document.getElementById('b').firstChild.data = 'körte alma'; true;");
        // An edit names the node, the offset, the length, the new text and the old text expected
        // there. The first four characters are now "kört" and not "alma", so the call has to fail
        // and leave the text alone.
        QVERIFY(!f.wb.editTextNodes({{node, 0, 4, QStringLiteral("X"), QStringLiteral("alma")}},
                                    int(nodes.texts.size()), false));
        QCOMPARE(f.html("b"), QStringLiteral("körte alma"));
        // unchanged, the same edit goes through
        QVERIFY(f.wb.editTextNodes({{node, 6, 4, QStringLiteral("X"), QStringLiteral("alma")}},
                                   int(nodes.texts.size()), false));
        QCOMPARE(f.html("b"), QStringLiteral("körte X"));
    }

    void replacementTextIsTakenLiterally()
    {
        // Markup and placeholders in the replacement are text, not code.
        Fixture f;
        QVERIFY(f.load(false));
        TextSearchRequest r;
        r.needle = QStringLiteral("körte");
        QCOMPARE(replaceInPage(f.wb, f.reporter, r, QStringLiteral("<i>%1 %2</i>"), true), 1);
        // An inserted i element would read back as a tag. The escaped form shows that the brackets
        // went in as characters, with %1 and %2 left as they were.
        QCOMPARE(f.html("b"), QStringLiteral("alma &lt;i&gt;%1 %2&lt;/i&gt;"));
    }
};

XET_GUI_TEST_MAIN(TstVisualReplace)
#include "tst_visualreplace.moc"
