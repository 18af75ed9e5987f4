// Searching the code editor from the search page.
#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/frminput.h"
#include "search/searchpage.h"
#include "support/guitestenv.h"
#include "support/scriptedprompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

using namespace xet;

namespace {
// Drives the search page against a real editor widget and input dialog, with a prompter that
// records messages so the tests can read them. Each test builds its own Fixture, so text, caret,
// options and records start fresh. A test either calls the page's search and replace methods
// directly, or opens the page and presses its buttons from a handler that runs while the page is
// shown. Results are read from the editor's selection and text. Most expected positions rest on
// the two lines set in the constructor.
struct Fixture
{
    // Members are built in this order and destroyed in reverse. Each is handed references to
    // earlier ones, so the order must stay: prompter, reporter, dialog and editor, then the page.
    test::ScriptedPrompter prompter;
    Reporter reporter{prompter};
    TfrmInput dlg{reporter};
    QsciScintilla ed;
    SearchPage page{dlg, ed, reporter};
    Fixture()
    {
        // Has to come before the text, which is then stored as UTF-8. There "ö" takes two bytes,
        // so the second "alma" is at character 11 but at byte 12; a mix-up of the two shows in the
        // tests.
        ed.setUtf8(true);
        ed.setText("alma körte alma\nAlma szilva\n");
        ed.setCursorPosition(0, 0);
    }
    // The tests use 2 for match case, 3 for searching from the caret, 4 for only in the selection,
    // 5 for whole words and 6 for regular expressions.
    QCheckBox *chk(int i) { return dlg.findChild<QCheckBox *>(QStringLiteral("chk_search%1").arg(i)); }
    QComboBox *field() { return dlg.findChild<QComboBox *>("lstsearch1"); }
    QString selection() { return ed.selectedText(); }
    int selLine()
    {
        int l0, i0, l1, i1;
        ed.getSelection(&l0, &i0, &l1, &i1);
        return l0;
    }
    int selIndex()
    {
        int l0, i0, l1, i1;
        ed.getSelection(&l0, &i0, &l1, &i1);
        return i0;
    }
    // Opens the page and confirms it with `text` in the search field.
    void searchFromPage(const QString &text, const std::function<void()> &more = {})
    {
        auto c = QObject::connect(&dlg, &TfrmInput::shown, &dlg, [&, text, more](int) {
            // The zero timer puts the input off until the event loop runs again, when the handler
            // of the shown signal has returned.
            QTimer::singleShot(0, [&, text, more] {
                // A null text leaves the field as the page filled it, which is what the tests of
                // the prefilled field need. An empty but not null text would clear it.
                if (!text.isNull())
                    field()->setEditText(text);
                if (more)
                    more();
                dlg.btnwiz1Click();
            });
        });
        page.ShowSearch("Keresés");
        // The handler must go, or a later opening of the page in the same test would be filled in
        // and confirmed by it too.
        QObject::disconnect(c);
    }
};
} // namespace

class TstSearch : public QObject
{
    Q_OBJECT
private slots:
    void forwardsThroughTheTextThenNotFound()
    {
        Fixture f;
        f.searchFromPage("alma");
        QCOMPARE(f.selLine(), 0);
        QCOMPARE(f.selIndex(), 0);
        // The search goes on behind the selected match, so it reaches the second "alma" and not
        // the first again.
        QVERIFY(f.page.DoSearchReplaceText("alma", "alma", false));
        QCOMPARE(f.selIndex(), 11);
        QVERIFY(f.page.DoSearchReplaceText("alma", "alma", false));
        QCOMPARE(f.selLine(), 1); // "Alma": case does not matter
        // No wrapping round to the top: after the third match the search fails, and this is the
        // first message recorded.
        QVERIFY(!f.page.DoSearchReplaceText("alma", "alma", false));
        QCOMPARE(f.prompter.records().size(), 1);
        QCOMPARE(f.prompter.records()[0].text, Messages::GM(102));
        QCOMPARE(f.field()->itemText(0), QStringLiteral("alma")); // into the history
    }

    void options_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("option"); // 0: none
        QTest::addColumn<int>("finds");
        QTest::newRow("plain") << "alma" << 0 << 3;
        QTest::newRow("match case") << "alma" << 2 << 2;
        QTest::newRow("whole word") << "alm" << 5 << 0;
        // The dot has to take "ö" as one character; matched byte by byte, "k.rte" would miss it.
        // The other half finds "szilva".
        QTest::newRow("regex") << "k.rte|sz[a-z]+" << 6 << 2;
        // Ignoring case has to work for accented letters as well, not just for ASCII.
        QTest::newRow("accented text") << "KÖRTE" << 0 << 1;
    }
    void options()
    {
        QFETCH(QString, text);
        QFETCH(int, option);
        QFETCH(int, finds);
        Fixture f;
        if (option)
            f.chk(option)->setChecked(true);
        int n = 0;
        // The limit ends the loop if a search keeps finding the same place. It is above the
        // highest expected count of 3, so such a fault shows as 10.
        while (n < 10 && f.page.DoSearchReplaceText(text, text, false))
            ++n;
        QCOMPARE(n, finds);
    }

    void backwardsAndFromTheStart()
    {
        Fixture f;
        // The end of the second line, so both backward searches have their matches before the
        // caret.
        f.ed.setCursorPosition(1, 11);
        QVERIFY(f.page.DoSearchReplaceText("alma", "alma", true));
        QCOMPARE(f.selLine(), 1);
        QVERIFY(f.page.DoSearchReplaceText("alma", "alma", true));
        QCOMPARE(f.selIndex(), 11);
        // not from the caret: every search finds the first match again
        f.chk(3)->setChecked(false);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(f.page.DoSearchReplaceText("alma", "alma", false));
            QCOMPARE(f.selLine(), 0);
            QCOMPARE(f.selIndex(), 0);
        }
    }

    void selectionOnOneLineFillsTheFieldAndLimitsTheSearch()
    {
        Fixture f;
        f.ed.setSelection(0, 5, 0, 10); // "körte"
        f.searchFromPage(QString());
        QCOMPARE(f.page.searchText(), QStringLiteral("körte"));
        QVERIFY(f.chk(4)->isChecked());
        QVERIFY(f.chk(4)->isEnabled());
        QCOMPARE(f.selection(), QStringLiteral("körte")); // the first search finds the selection itself
        QVERIFY(f.prompter.records().isEmpty());
        // The only match inside the selection is already used up, so the limited search ends with
        // a message.
        QVERIFY(!f.page.DoSearchReplaceText("körte", "körte", false));
        QCOMPARE(f.prompter.records().size(), 1);
    }

    void selectionOverLinesTakesTheWordAtTheCaret()
    {
        Fixture f;
        f.ed.setSelection(0, 5, 1, 2);
        f.ed.setCursorPosition(1, 6);
        f.searchFromPage(QString(), [&] {
            // Index 6 lies inside "szilva", which starts at 5. The checks run while the page is
            // open; one that fails returns from this lambda only, so the page is still confirmed
            // and the test does not hang.
            QCOMPARE(f.page.searchText(), QStringLiteral("szilva"));
            QVERIFY(!f.chk(4)->isChecked());
            QVERIFY(!f.chk(4)->isEnabled());
        });
    }

    void f3WithAnEmptyFieldOpensThePage()
    {
        Fixture f;
        bool opened = false;
        auto c = QObject::connect(&f.dlg, &TfrmInput::shown, &f.dlg, [&](int page) {
            opened = page == DialogPage::Search;
            // The page is cancelled from the event loop, or the call that opened it would keep
            // waiting.
            QTimer::singleShot(0, [&] { f.dlg.btnwiz2Click(); });
        });
        f.ed.setCursorPosition(0, 4); // after "alma": no word is taken... the caret word is "alma"
        f.field()->setEditText(QString());
        f.page.mi_searchnextExecute(false, true, "Keresés");
        QObject::disconnect(c);
        QVERIFY(opened);
        // the visual view, or no code document: nothing happens
        f.field()->setEditText("alma");
        // There is an "alma" behind the caret, so a search that ran in spite of the false would
        // leave a selection.
        f.page.mi_searchnextExecute(false, false, "Keresés");
        QVERIFY(!f.ed.hasSelectedText());
    }

    void replaceButtonReplacesThenTheSearchGoesOn()
    {
        Fixture f;
        auto c = QObject::connect(&f.dlg, &TfrmInput::shown, &f.dlg, [&](int) {
            QTimer::singleShot(0, [&] {
                f.field()->setEditText("szilva");
                f.dlg.findChild<QComboBox *>("lstsearch2")->setEditText("barack");
                f.dlg.btnwiz9Click(); // "Cserél"
                f.dlg.btnwiz2Click(); // then Cancel
            });
        });
        f.page.ShowSearch("Keresés");
        QObject::disconnect(c);
        QCOMPARE(f.ed.text(), QStringLiteral("alma körte alma\nAlma barack\n"));
        // the search after closing finds no more
        QCOMPARE(f.prompter.records().size(), 1);
        QCOMPARE(f.prompter.records()[0].text, Messages::GM(102));
    }

    // Replace one takes the selected match (or the next one) and selects
    // what it wrote; replace all is one step for undo.
    void replacing_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("with");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        // Caret 3 is inside the first "alma", whose start is already passed, so the second one is
        // replaced.
        QTest::newRow("one, after the caret")
            << "alma"
            << "szilva" << false << false << 3 << "alma körte szilva\nAlma szilva\n";
        QTest::newRow("all, from the caret") << "alma"
                                             << "ÁFA" << false << true << 3 << "alma körte ÁFA\nÁFA szilva\n";
        // "$" matches at the end of each line, so both lines have their last two words swapped.
        // The replacement mixes "\2" and "$1" to show that both forms name a group.
        QTest::newRow("all with groups") << "(\\w+) (\\w+)$"
                                         << "\\2 $1" << true << true << 0 << "alma alma körte\nszilva Alma\n";
        QTest::newRow("line starts") << "^"
                                     << "# " << true << true << 0
                                     << "# alma körte alma\n# Alma szilva\n"; // not the empty end
        // After an empty match the search must step on by a whole character. A step of one byte
        // would land inside "ö". Unlike "^" above, this pattern also matches at the empty end of
        // the text.
        QTest::newRow("empty matches between accented letters")
            << "x*"
            << "-" << true << true << 0 << "-a-l-m-a- -k-ö-r-t-e- -a-l-m-a-\n-A-l-m-a- -s-z-i-l-v-a-\n-";
        // As a regex replacement, the double backslash gives one, "$1" gives the group, and "%1",
        // "&" and the last "$" stay as they are.
        QTest::newRow("placeholders, backslashes and ampersands")
            << "(körte)"
            << "%1\\\\&$1$" << true << true << 0 << "alma %1\\&körte$ alma\nAlma szilva\n";
        QTest::newRow("plain text keeps them all")
            << "körte"
            << "%1\\1$0&" << false << true << 0 << "alma %1\\1$0& alma\nAlma szilva\n";
    }
    void replacing()
    {
        QFETCH(QString, needle);
        QFETCH(QString, with);
        QFETCH(bool, regex);
        QFETCH(bool, all);
        QFETCH(int, caret);
        QFETCH(QString, result);
        Fixture f;
        const QString before = f.ed.text();
        f.chk(6)->setChecked(regex);
        f.ed.setCursorPosition(0, caret);
        QVERIFY(f.page.ReplaceText(needle, with, all));
        QVERIFY(f.prompter.records().isEmpty());
        QCOMPARE(f.ed.text(), result);
        // The written text equals the replacement as typed only without group references, which
        // holds for the single row that replaces one.
        if (!all)
            QCOMPARE(f.selection(), with);
        f.ed.undo();
        QCOMPARE(f.ed.text(), before); // one step back
    }

    // A U+FEFF at the start (a file with two byte order marks) is a
    // character: the replacement lands on the match, not one character off.
    void replacingAfterAMarkAtTheStart_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("one") << false;
        QTest::newRow("all") << true;
    }
    void replacingAfterAMarkAtTheStart()
    {
        QFETCH(bool, all);
        Fixture f;
        f.ed.setText(QString(QChar(0xFEFF)) + "alma körte\n");
        f.ed.setCursorPosition(0, 0);
        QVERIFY(f.page.ReplaceText("körte", "szilva", all));
        const int length = int(f.ed.SendScintilla(QsciScintilla::SCI_GETLENGTH));
        // Compared as raw bytes, so the check does not depend on how a leading mark is decoded.
        // The literal is split because "a" is a hex digit and would be read as part of the escape
        // before it.
        QCOMPARE(f.ed.bytes(0, length).first(length), QByteArray("\xef\xbb\xbf"
                                                                 "alma szilva\n"));
    }

    void selectedMatchIsTheOneReplaced()
    {
        Fixture f;
        f.ed.setSelection(0, 11, 0, 15); // the second "alma"
        QVERIFY(f.page.ReplaceText("alma", "x", false));
        QCOMPARE(f.ed.text(), QStringLiteral("alma körte x\nAlma szilva\n"));
        QVERIFY(f.page.ReplaceText("alma", "x", false)); // from the new text on
        QCOMPARE(f.ed.text(), QStringLiteral("alma körte x\nx szilva\n"));
        // The first "alma" is still there, but it lies before the caret and replacing does not
        // wrap round either.
        QVERIFY(!f.page.ReplaceText("alma", "x", false));
        QCOMPARE(f.prompter.records().last().text, Messages::GM(102));
    }

    // Only in the selection: "$" is still a line end, not the selection's end.
    void lineEndInASelectionIsTheLinesEnd()
    {
        Fixture f;
        f.chk(6)->setChecked(true);    // regex
        f.chk(4)->setChecked(true);    // only in the selection
        f.ed.setSelection(0, 0, 0, 4); // "alma" of "alma körte alma"
        const QString before = f.ed.text();
        // The selection ends at index 4, where a space follows, so "$" has no match inside it.
        QVERIFY(!f.page.ReplaceText("$", ";", true));
        QCOMPARE(f.ed.text(), before);
        QCOMPARE(f.prompter.records().last().text, Messages::GM(102));
        // Now the line end at index 15 is inside. The semicolon goes before the line break, and
        // the second line is left alone.
        f.ed.setSelection(0, 0, 1, 0); // the first line with its line break
        QVERIFY(f.page.ReplaceText("$", ";", true));
        QCOMPARE(f.ed.text(), QStringLiteral("alma körte alma;\nAlma szilva\n"));
    }

    void replacingAgainMovesOn()
    {
        // The text written contains what is searched: the next replace
        // takes the next place, not the same one again.
        Fixture f;
        QVERIFY(f.page.ReplaceText("alma", "almaalma", false));
        // The text just written covers 0 to 8 and holds two matches of its own. Going on behind it
        // leads to the last word of the line.
        QVERIFY(f.page.ReplaceText("alma", "almaalma", false));
        QCOMPARE(f.ed.text(), QStringLiteral("almaalma körte almaalma\nAlma szilva\n"));
    }

    void invalidPatternNamesTheError_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("search") << false;
        QTest::newRow("replace") << true;
    }
    void invalidPatternNamesTheError()
    {
        QFETCH(bool, replace);
        Fixture f;
        f.chk(6)->setChecked(true);
        const QString before = f.ed.text();
        const bool ok = replace ? f.page.ReplaceText("(alma", "x", true)
                                : f.page.DoSearchReplaceText("(alma", "", false);
        QVERIFY(!ok);
        QCOMPARE(f.prompter.records().size(), 1);
        const QString text = f.prompter.records()[0].text;
        // The expected reason is asked from QRegularExpression itself, so the test does not depend
        // on the wording of the Qt version.
        QVERIFY2(text.contains(QRegularExpression("(alma").errorString()), qPrintable(text));
        QVERIFY(text != Messages::GM(102));
        QCOMPARE(f.ed.text(), before);
    }

    // A pattern the engine gives up on part-way: replace all changes nothing
    // (not only the places before the one it gave up at) and says why.
    void engineGivingUpReplacesNothing()
    {
        Fixture f;
        f.chk(6)->setChecked(true);
        // The first "aaa" matches at once, so replacing while searching would already have changed
        // it. On the 30 letters before "b" the nested repeats can be split in a huge number of
        // ways, and the engine reaches its match limit before it has tried them all.
        f.ed.setText("aaa\n" + QString(30, u'a') + "b\naaa\n");
        const QString before = f.ed.text();
        QVERIFY(!f.page.ReplaceText("(a+)+$", "x", true));
        QCOMPARE(f.ed.text(), before);
        QCOMPARE(f.prompter.records().size(), 1);
        QVERIFY2(f.prompter.records()[0].text.contains(Messages::GM(162, {"(a+)+$"})),
                 qPrintable(f.prompter.records()[0].text));
    }
};

XET_GUI_TEST_MAIN(TstSearch)
#include "tst_search.moc"
