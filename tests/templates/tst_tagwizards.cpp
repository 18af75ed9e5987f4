// The wizards in the real dialog over a real WebEngine page (a local file).
#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/dialoggeometry.h"
#include "dialog/frminput.h"
#include "platform/browser/pagescripts.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/passwordvault.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"
#include "documents/documentlist.h"
#include "platform/ftp/qtftpclient.h"
#include "sessions/connection.h"
#include "support/guitestenv.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "templates/tagtemplates.h"
#include "templates/tagwizards.h"
#include "upload/tempregister.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

using namespace xet;

namespace {

// Shared by the tests that pass no page of their own. The links, the picture and the last block
// have fixed places so that centreOf() hits them without scrolling. "k" has a target and "o" has
// none; "e" has a class besides its id, while "s" is bare once its id is removed. The one picture
// is what the picture wizard can offer as already used.
const QByteArray kPage
    = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>"
      "<p id=\"p\">Start <span id=\"caret\">here</span> end</p>"
      "<a id=\"k\" href=\"x.html\" target=\"_blank\" style=\"position:absolute;left:20px;top:60px\">Home</a>"
      "<a id=\"o\" href=\"other.html\" style=\"position:absolute;left:20px;top:120px\">Other</a>"
      "<img src=\"used.png\" style=\"position:absolute;left:200px;top:60px;width:30px;height:30px\">"
      "<div style=\"position:absolute;left:20px;top:200px\"><em id=\"e\" class=\"c\">x</em> "
      "<s id=\"s\">y</s></div>"
      "</body></html>\n";

// A complete wizard set-up around a real dialog and a real page, with the calls to the rest of the
// program replaced by recorders. Members are built in the order written and later ones take
// earlier ones (the reporter needs the prompter, the connection needs store, options, files, ftp
// and reporter), so the order must be kept. Every test makes its own Fixture, which keeps
// settings, sizes and offered addresses from leaking between tests.
struct Fixture
{
    test::TempProgramDir dir;
    // Stands for any place outside the program directory: a file picked from here has to be copied
    // in before it can be uploaded.
    QTemporaryDir outside;
    test::ScriptedPrompter prompter;
    Reporter reporter{prompter};
    // The lambda is called on the spot, and it uses dir, which is already built by then. The key
    // file lands in the temporary program directory.
    PasswordVault vault{[this] {
        std::vector<std::unique_ptr<KeyStore>> stores;
        stores.push_back(std::make_unique<FileKeyStore>(dir.file("keys/key")));
        return stores;
    }()};
    SessionStore store{dir.file("config.ini"), reporter, vault};
    OptionTable options;
    TempRegister temps{dir.path(), reporter};
    TagTemplates templates;
    TfrmInput dialog{reporter};
    WebEngineHtmlView wb;
    QStringList uploads;
    QStringList inserted;
    int saves = 0;
    int refreshes = 0;
    // Read through a callback when the wizard asks, so a test may set it after the Fixture is
    // built.
    bool autoSave = false;
    DocumentList files;
    QtFtpClient ftp;
    SessionConnection conn{store, options, files, ftp, reporter};
    int managerOpened = 0;
    // The session checks asked for ("ask connect showErrors" as 0/1) and the
    // page as it was at the first one.
    QStringList sessionChecks;
    QString pageAtCheck;
    // Declared last and so destroyed first, while everything its callbacks reach through the
    // captured Fixture still exists.
    std::unique_ptr<TagWizards> wizards;

    Fixture()
    {
        templates.readFile(QStringLiteral(XET_SOURCE_DIR "/tools/demo/htmltags_hu.cfg"));
        SessionRecord s;
        s.name = "Dev";
        s.user = "u";
        s.host = "127.0.0.1";
        store.addSession(s);
        store.setCurrentSession("Dev");
        // The expected codes below rely on this double quote: it is what surrounds a value with a
        // blank in it, as in src="pics/a b.png".
        options.OBS(Opt::ApostrofChar, "\"");
        // Pointer, screen and task bar are pinned, so the place and size of the dialog do not
        // depend on the machine running the test.
        dialog.pointerPosition = [] { return QPoint(400, 300); };
        dialog.screenGeometry = [] { return QRect(0, 0, 1280, 1024); };
        dialog.taskBarHeight = [] { return 0; };
        // The context is filled by position. Several of the callbacks look alike, so a change in
        // the order of its members has to be followed here with care.
        wizards = std::make_unique<TagWizards>(TagWizards::Context{
            dialog, templates, wb, reporter, options, store, temps, dir.path(), [] { return true; },
            [](const QString &, bool) { return true; },
            [this](const QString &name) {
                // Notes the name and reports success, so nothing leaves the machine and the wizard
                // goes on as after a good upload.
                uploads << name;
                return true;
            },
            [this] {
                ++saves;
                return true;
            },
            [this] { return autoSave; }, [this] { ++refreshes; },
            [this](const QString &code) { inserted << code; },
            [this](bool ask, bool connect, bool showErrors) {
                // Only the first check takes the page, since a later one could already see the
                // pasted code.
                if (sessionChecks.isEmpty())
                    pageAtCheck = wb.pageSource();
                // The flags are written as digits: ask = true, connect = false, showErrors = true
                // gives "101".
                sessionChecks << QStringLiteral("%1%2%3").arg(ask).arg(connect).arg(showErrors);
                // No server here: the connect itself is not what is tested.
                return conn.SessionSelected(ask, false, showErrors);
            }});
        conn.hooks.openSessionManager = [this] { ++managerOpened; };
        // The page needs a visible view of known size: centreOf() and pointOn() work in viewport
        // coordinates, and an element outside the viewport cannot be hit.
        wb.view()->resize(800, 600);
        wb.view()->show();
    }

    // For pages that already exist on disk. The spy is made before navigate(), so a quick load
    // cannot slip past it, and design mode is switched on only after the load has completed. False
    // means either step failed or 30 seconds went by.
    bool loadFile(const QString &path)
    {
        QSignalSpy done(&wb, &HtmlView::documentComplete);
        wb.navigate(QUrl::fromLocalFile(path).toString());
        return done.wait(30000) && wb.setDesignMode(true);
    }

    // Writes the bytes as given, so the page must declare its own charset when it holds accented
    // letters. The file goes to the outside directory and therefore is not taken for one of the
    // program's own.
    bool load(const QByteArray &page = kPage)
    {
        const QString path = outside.filePath("page.html");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(page);
        // Closing flushes the text to disk; without it the browser could read an incomplete page.
        f.close();
        QSignalSpy done(&wb, &HtmlView::documentComplete);
        wb.navigate(QUrl::fromLocalFile(path).toString());
        return done.wait(30000) && wb.setDesignMode(true);
    }

    // Makes the asynchronous runJavaScript() look like a plain call: events are processed until
    // the callback sets the flag, for at most 10 seconds. Without an answer it warns and returns
    // an invalid QVariant, which turns into an empty string, an empty list or 0 in the callers.
    QVariant js(const QString &script)
    {
        QVariant result;
        bool finished = false;
        wb.view()->page()->runJavaScript(script, [&](const QVariant &v) {
            result = v;
            finished = true;
        });
        if (!QTest::qWaitFor([&] { return finished; }, 10000))
            qWarning("script gave no answer");
        return result;
    }

    // Offset 4 is the end of the four letters of "here", still inside the span. A collapsed range
    // is a caret, so code pasted now must appear between "here" and </span>.
    void caretAfterHere()
    {
        js("var r = document.createRange(); var t = document.getElementById('caret').firstChild;"
           "r.setStart(t, 4); r.collapse(true); var s = window.getSelection();"
           "s.removeAllRanges(); s.addRange(r); true;");
    }

    // Runs `fill` once the wizard is on screen, then confirms (or cancels).
    void onShown(std::function<void()> fill, bool confirm = true)
    {
        // The handle exists only once connect() has returned, yet the lambda must be able to cut
        // that very connection. The shared pointer lets both see it and keeps it alive as long as
        // the lambda.
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = QObject::connect(&dialog, &TfrmInput::shown, &dialog, [this, fill, confirm, conn] {
            // One use only: otherwise the next wizard of the same test would run this fill as well
            // as its own.
            QObject::disconnect(*conn);
            // Put off to the next turn of the event loop, so the code that emitted shown() can
            // finish before the fields are filled and the dialog is closed.
            QTimer::singleShot(0, &dialog, [this, fill, confirm] {
                fill();
                if (confirm)
                    dialog.btnwiz1Click();
                else
                    dialog.btnwiz2Click();
            });
        });
    }

    // Wizard fields are named "aut" plus the attribute, such as autalt. The result is null when
    // the page has no such field or it is of another widget type, so tests use this both to reach
    // a field and to prove that it is absent.
    template<typename T>
    T *field(const char *name)
    {
        return dialog.page(DialogPage::Wizard)->findChild<T *>(QLatin1String(name));
    }

    // The middle of the bounding box in viewport coordinates. It neither scrolls nor checks what
    // lies on top, so it suits the fixed places of kPage; for other pages there is pointOn(). An
    // unknown id makes the script fail and gives (-1, -1).
    QPoint centreOf(const char *id)
    {
        const QVariantList r
            = js(QStringLiteral("var b = document.getElementById('%1').getBoundingClientRect();"
                                "[b.left + b.width / 2, b.top + b.height / 2];")
                     .arg(QLatin1String(id)))
                  .toList();
        return r.size() == 2 ? QPoint(r[0].toInt(), r[1].toInt()) : QPoint(-1, -1);
    }

    // A point where the element `selector` finds is the topmost element
    // (not a child of it), after scrolling it into view; the element is
    // kept as window.__t. (-1, -1) when there is none.
    QPoint pointOn(const QString &selector)
    {
        // Looks through each client rectangle, as a link broken over two lines has two boxes and
        // the middle of their common bounds may belong to neither. Each box is cut to the viewport
        // and tried every 2 pixels. Comparing with === turns down points covered by a child, such
        // as the picture inside a link. The selector is passed as a script literal, so quotes in
        // it do no harm.
        const QVariantList at
            = js(QStringLiteral("(function (sel) { var e = document.querySelector(sel); if (!e) return null;"
                                "  window.__t = e; e.scrollIntoView({block: 'center', inline: 'nearest'});"
                                "  var rs = e.getClientRects();"
                                "  for (var k = 0; k < rs.length; ++k) { var b = rs[k];"
                                "    for (var y = Math.ceil(Math.max(b.top, 0)); y < Math.min(b.bottom, "
                                "innerHeight); y += 2)"
                                "      for (var x = Math.ceil(Math.max(b.left, 0)); x < Math.min(b.right, "
                                "innerWidth); x += 2)"
                                "        if (document.elementFromPoint(x, y) === e) return [x, y]; }"
                                "  return null; })(%1)")
                     .arg(detail::PageScripts::literal(selector)))
                  .toList();
        return at.size() == 2 ? QPoint(at[0].toInt(), at[1].toInt()) : QPoint(-1, -1);
    }
};

} // namespace

// The pattern of nearly every test: load a page, place the caret, arm onShown() with what the user
// would do, then call TbBtnClick() for a new tag or mi_modifyExecute() for an element at a point.
// Those calls come back after the dialog has closed, which is why onShown() must be armed first
// and the results can be checked right after. An empty prompter.unexpected() shows that no
// question came up that the test had not prepared.
class TstTagWizards : public QObject
{
    Q_OBJECT
private slots:
    // Follows a new picture from the button to the page, looking at the form of the dialog on the
    // way as well as at the code.
    void pictureWizardInsertsAtTheCaret()
    {
        Fixture f;
        QVERIFY(f.load());
        f.caretAfterHere();
        QStringList names, used;
        bool groupShown = false;
        QString caption;
        f.onShown([&] {
            for (const char *n : {"autalt", "autwidth", "autheight", "autborder"})
                QVERIFY2(f.field<QLineEdit>(n), n);
            QVERIFY(f.field<QComboBox>("autalign"));
            // The address has no field of its own: it is edited in the browse group, which must
            // therefore be visible.
            QVERIFY(!f.field<QWidget>("autsrc"));
            groupShown = f.dialog.grpbrowse()->isVisible();
            caption = f.dialog.windowTitle();
            auto *used1 = f.dialog.findChild<QComboBox *>("lstbrowse1");
            for (int i = 0; i < used1->count(); ++i)
                used << used1->itemText(i);
            // The third choice, an address typed by hand, must be the preselected one, as the test
            // types into its list without choosing it.
            QVERIFY(f.dialog.findChild<QRadioButton *>("chkbrowse3")->isChecked());
            f.dialog.findChild<QComboBox *>("lstbrowse3")->setEditText("pics/a b.png");
            f.field<QLineEdit>("autalt")->setText("Logo");
            f.field<QLineEdit>("autwidth")->setText("80");
            f.field<QComboBox>("autalign")->setCurrentIndex(0);
        });
        f.wizards->TbBtnClick("img");
        QVERIFY(f.prompter.unexpected().isEmpty());
        QVERIFY(groupShown);
        QCOMPARE(caption, Messages::GM(52, {"Kép"}) + " (" + Messages::GM(60) + ")");
        // kPage holds a single picture, so the list has one entry. It appears as a full address,
        // hence the check of its end only.
        QCOMPARE(used.size(), 1);
        QVERIFY2(used.first().endsWith("/used.png"), qPrintable(used.first()));
        // The wizard's own code quotes just the value with the blank in it; alt=Logo and width=80
        // stay bare. The page source checked next comes from the browser, which puts quotes round
        // every value.
        const QString code = "<img src=\"pics/a b.png\" alt=Logo width=80 align=left>";
        QCOMPARE(f.inserted, QStringList{code});
        QVERIFY2(f.wb.pageSource().contains(
                     "here<img src=\"pics/a b.png\" alt=\"Logo\" width=\"80\" align=\"left\"></span> end"),
                 qPrintable(f.wb.pageSource()));
        QVERIFY(f.uploads.isEmpty()); // an internet address needs no upload
        QCOMPARE(f.saves, 0);
    }

    void linkWizardWrapsTheSelection()
    {
        Fixture f;
        QVERIFY(f.load());
        f.autoSave = true;
        // selectNode() takes in the span itself and not just its text, so the wizard must receive
        // the selection as markup.
        f.js("var r = document.createRange(); r.selectNode(document.getElementById('caret'));"
             "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true;");
        QString text;
        f.onShown([&] {
            text = f.field<QLineEdit>("autshow__text")->text();
            f.dialog.findChild<QComboBox *>("lstbrowse3")->setEditText("new.html");
            // Only _self may reach the code: the text in brackets explains the entry to the user
            // and is no part of the value.
            f.field<QComboBox>("auttarget")->setEditText("_self (ugyanaz az ablak)");
        });
        f.wizards->TbBtnClick("a");
        // The selection is offered as the link text, so confirming it unchanged wraps exactly what
        // was selected.
        QCOMPARE(text, QStringLiteral("<span id=\"caret\">here</span>"));
        QCOMPARE(f.inserted, QStringList{"<a href=new.html target=_self><span id=\"caret\">here</span></a>"});
        QVERIFY2(f.wb.pageSource().contains(
                     "Start <a href=\"new.html\" target=\"_self\"><span id=\"caret\">here</span></a> end"),
                 qPrintable(f.wb.pageSource()));
        QCOMPARE(f.saves, 1); // automatic saving
        QCOMPARE(f.refreshes, 1);
    }

    // Changes one of two links through its middle point and then checks the neighbours as well.
    // The text field must be missing here, because modifying leaves the content of an element
    // alone.
    void modifyingReplacesExactlyThatElement()
    {
        Fixture f;
        QVERIFY(f.load());
        QString shownAddress, target;
        bool textField = true;
        f.onShown([&] {
            auto *list = f.dialog.findChild<QComboBox *>("lstbrowse3");
            shownAddress = list->currentText();
            target = f.field<QComboBox>("auttarget")->currentText();
            textField = f.field<QLineEdit>("autshow__text") != nullptr;
            list->setEditText("y.html");
        });
        // The element is found by the point, not by the selection; no caret has been placed in
        // this test.
        f.wizards->mi_modifyExecute(f.centreOf("k"));
        QVERIFY(f.prompter.unexpected().isEmpty());
        QCOMPARE(shownAddress, QStringLiteral("x.html"));
        QCOMPARE(target, QStringLiteral("_blank"));
        QVERIFY(!textField);
        const QString source = f.wb.pageSource();
        QVERIFY2(source.contains("<a id=\"k\" href=\"y.html\" target=\"_blank\" "
                                 "style=\"position:absolute;left:20px;top:60px\">Home</a>"),
                 qPrintable(source));
        QVERIFY(source.contains("<a id=\"o\" href=\"other.html\""));
        QVERIFY(!source.contains("x.html"));
        QVERIFY(source.contains("Start <span id=\"caret\">here</span> end"));

        // The next link wizard offers the address it had.
        QStringList offered;
        f.onShown(
            [&] {
                // The exact comparison below also shows that the new address, y.html, is not in
                // the list.
                auto *list = f.dialog.findChild<QComboBox *>("lstbrowse3");
                for (int i = 0; i < list->count(); ++i)
                    offered << list->itemText(i);
            },
            false);
        f.wizards->TbBtnClick("A");
        QCOMPARE(offered, QStringList{"x.html"});
    }

    // Elements the template has no line for: their own attributes make the
    // wizard, a bare one opens the code page with its code.
    void elementsWithoutLine_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("attributes") << "e" << int(DialogPage::Wizard)
                                    << "<em id=\"e\" class=\"d\" title=\"t\">x</em>";
        QTest::newRow("bare") << "s" << int(DialogPage::Code) << "<s>z</s>";
    }
    void elementsWithoutLine()
    {
        QFETCH(QString, id);
        QFETCH(int, page);
        QFETCH(QString, expected);
        Fixture f;
        QVERIFY(f.load());
        // The point has to be taken first: the next step removes the id of "s", and centreOf()
        // finds elements by id.
        const QPoint at = f.centreOf(id.toLatin1().constData());
        // Without its id the element has no attribute left, which is the case that must open the
        // code page.
        if (id == "s")
            f.js("document.getElementById('s').removeAttribute('id'); true;");
        int shownPage = -1;
        QString codeShown;
        f.onShown([&] {
            shownPage = f.dialog.activePage();
            codeShown = f.dialog.syn()->text();
            // The box that switches to the code belongs to the field page alone. An element that
            // opens straight on the code page must not show it.
            QCOMPARE(f.dialog.chkWiz12()->isVisible(), shownPage == DialogPage::Wizard);
            if (shownPage == DialogPage::Wizard) {
                QCOMPARE(f.field<QLineEdit>("autid")->text(), QStringLiteral("e"));
                f.field<QLineEdit>("autclass")->setText("d");
                // Text in this field adds an attribute the element did not have: together with the
                // class this gives class="d" title="t", with the id still in front.
                f.field<QLineEdit>("autother__properties")->setText("title=t");
            } else {
                f.dialog.syn()->setText("<s>z</s>");
            }
        });
        f.wizards->mi_modifyExecute(at);
        QVERIFY(f.prompter.unexpected().isEmpty());
        QCOMPARE(shownPage, page);
        if (page == DialogPage::Code)
            QCOMPARE(codeShown, QStringLiteral("<s>y</s>"));
        QVERIFY2(f.wb.pageSource().contains(expected), qPrintable(f.wb.pageSource()));
    }

    // Opens the wizard on a link and cancels with nothing typed: even then the page must keep its
    // source to the letter, with no code handed on.
    void cancelledWizardChangesNothing()
    {
        Fixture f;
        QVERIFY(f.load());
        const QString before = f.wb.pageSource();
        f.onShown([] {}, false);
        f.wizards->mi_modifyExecute(f.centreOf("o"));
        QCOMPARE(f.wb.pageSource(), before);
        QVERIFY(f.inserted.isEmpty());
    }

    void pickedFileIsCopiedAndUploaded_data()
    {
        // "listed" is the name the file has in the program directory afterwards, or empty if it is
        // refused. "registered" tells whether that name must be in the register of temporary
        // files: yes for a copy the wizard made, no for a file that was there before.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("inProgramDir");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<bool>("registered");
        // The name is made fit for a web address: small letters, no accent, and an underscore for
        // the blank.
        QTest::newRow("normalised copy") << "My Kép.png" << false << "my_kep.png" << true;
        QTest::newRow("already there") << "in.png" << true << "in.png" << false;
        // Copying this file in would overwrite the program's own settings, so the pick must end in
        // an error message.
        QTest::newRow("program's own file refused") << "config.ini" << false << "" << false;
    }
    void pickedFileIsCopiedAndUploaded()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, inProgramDir);
        QFETCH(QString, listed);
        QFETCH(bool, registered);
        Fixture f;
        QVERIFY(f.load());
        f.caretAfterHere();
        // Gives the settings file known bytes, so the refused row can prove that it was not
        // touched.
        f.dir.write("config.ini", "[Program]\r\n");
        const QString source = inProgramDir ? f.dir.file(fileName) : f.outside.filePath(fileName);
        // Unequal sides, so that width and height cannot be mixed up unnoticed.
        QImage picture(7, 5, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The format is named explicitly, since one row saves the picture under a name ending in
        // .ini.
        QVERIFY(picture.save(source, "PNG"));
        f.prompter.answerOpenFile(source);
        QString width, height, code;
        f.onShown([&] {
            // The click copies the file and fills in the size at once, so both fields can be read
            // before the wizard is confirmed.
            f.dialog.findChild<QPushButton *>("btnbrowse1")->click();
            width = f.field<QLineEdit>("autwidth")->text();
            height = f.field<QLineEdit>("autheight")->text();
        });
        f.wizards->TbBtnClick("img");
        QVERIFY(f.prompter.unexpected().isEmpty());
        // For the refused row the name is empty; the register holds no such name, which matches
        // the expected false.
        QCOMPARE(f.temps.names().contains(listed), registered);
        if (listed.isEmpty()) {
            QCOMPARE(f.prompter.count("error"), 1);
            QCOMPARE(f.dir.read("config.ini"), QByteArray("[Program]\r\n"));
            QVERIFY(f.uploads.isEmpty());
            return;
        }
        QVERIFY(f.dir.exists(listed));
        QCOMPARE(width, QStringLiteral("7"));
        QCOMPARE(height, QStringLiteral("5"));
        QCOMPARE(f.inserted, QStringList{"<img src=" + listed + " width=7 height=5>"});
        // A file that was already in the program directory goes up as well, just as a fresh copy
        // does, and exactly once.
        QCOMPARE(f.uploads, QStringList{listed});
        QCOMPARE(f.saves, 1);
    }

    void colourButtonWritesTheName()
    {
        Fixture f;
        QVERIFY(f.load());
        f.caretAfterHere();
        f.prompter.answerColour(QStringLiteral("#00FFFF"));
        f.onShown([&] {
            // A value is already there, so the test also shows that the chosen colour replaces it
            // and is not added to it.
            f.field<QLineEdit>("autbgcolor")->setText("red");
            QPushButton *button = nullptr;
            // The colour button has no fixed name to look for. Its tool tip ends with a bar and
            // the name of the field it writes to, and that ties the two together.
            for (auto *b : f.dialog.page(DialogPage::Wizard)->findChildren<QPushButton *>())
                if (b->toolTip().endsWith("|autbgcolor"))
                    button = b;
            QVERIFY(button);
            button->click();
        });
        f.wizards->TbBtnClick("td");
        QVERIFY(f.prompter.unexpected().isEmpty());
        // #00FFFF has the HTML name aqua, and the name is what must be written.
        QCOMPARE(f.inserted, QStringList{"<td bgcolor=aqua></td>"});
    }

    // Opens the same wizard twice. Both are cancelled, so the size and the choice of the code page
    // must survive without a confirmation.
    void secondWizardKeepsSizeAndCodePage()
    {
        Fixture f;
        QVERIFY(f.load());
        f.caretAfterHere();
        f.onShown(
            [&] {
                f.dialog.resize(600, 380);
                f.dialog.chkWiz12()->click();
                QCOMPARE(f.dialog.activePage(), DialogPage::Code);
            },
            false);
        // The size is taken as the dialog closes, because it may be taller by then than the 380
        // asked for. The second wizard is compared with this and not with the numbers above.
        QSize closedAt;
        auto conn
            = QObject::connect(&f.dialog, &QDialog::finished, &f.dialog, [&] { closedAt = f.dialog.size(); });
        f.wizards->TbBtnClick("b");
        // Cut before the second wizard opens; its own closing would overwrite the size to compare
        // with.
        QObject::disconnect(conn);
        int page = -1;
        QSize size;
        bool boxShown = false;
        f.onShown(
            [&] {
                page = f.dialog.activePage();
                size = f.dialog.size();
                // Visible and ticked: the user must be able to get back to the fields, unlike with
                // a bare element that has no fields at all.
                boxShown = f.dialog.chkWiz12()->isVisible() && f.dialog.chkWiz12()->isChecked();
            },
            false);
        f.wizards->TbBtnClick("b");
        QCOMPARE(page, DialogPage::Code);
        QVERIFY(closedAt.width() == 600 && closedAt.height() >= 380);
        QCOMPARE(size, closedAt);
        QVERIFY(boxShown);
    }

    void refusedInsertions_data()
    {
        // "confirms" is the number of questions expected, and "question" is how the last of them
        // must end. The caret stands in a paragraph when a page is loaded, so a table row has no
        // fitting place and is turned down without a question.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("session");
        QTest::addColumn<int>("confirms");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("question");
        QTest::newRow("no session") << "b" << false << 1 << true << Messages::GM(38, {"\r\n\r\n"});
        QTest::newRow("table row") << "tr" << true << 0 << true << QString();
        QTest::newRow("no page to paste into") << "b" << true << 1 << false << Messages::GM(74, {"\r\n"});
    }
    void refusedInsertions()
    {
        QFETCH(QString, tag);
        QFETCH(bool, session);
        QFETCH(int, confirms);
        QFETCH(bool, loaded);
        QFETCH(QString, question);
        Fixture f;
        if (loaded) {
            QVERIFY(f.load());
            f.caretAfterHere();
        }
        if (!session)
            f.store.setCurrentSession(QString());
        // Prepared for every row, though the table row must not use it. Answering no has to leave
        // everything as it was.
        f.prompter.answerConfirm(false);
        const QString before = f.wb.pageSource();
        f.onShown([] {});
        f.wizards->TbBtnClick(tag);
        QCOMPARE(f.prompter.count("confirm"), confirms);
        // Without a question there is no text to compare, so the last prompt is looked at only
        // where one is expected.
        if (confirms)
            QVERIFY2(f.prompter.texts().last().endsWith(question), qPrintable(f.prompter.texts().last()));
        QCOMPARE(f.wb.pageSource(), before);
        QCOMPARE(f.saves, 0);
    }

    // Modify and OK without a change: the element stays exactly as it was;
    // one changed field changes that attribute only. Elements the shipped
    // template describes, written the ways pages write them.
    void modifyChangesOnlyWhatChanged_data()
    {
        // Each element carries the id "t". "field" and "value" say what the user changes,
        // "changed" is the expected outerHTML, of which the part up to the first ">" is compared.
        // An empty "changed" means that the row only runs the pass without a change.
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("changed");
        // The word align also occurs inside the style. Only the real attribute may change, and of
        // the list entry only "right" may be written.
        QTest::newRow("align beside a style's text-align")
            << QByteArray("<p id=\"t\" style=\"text-align:center\" align=\"left\">Hello world</p>")
            << "autalign"
            << "right (jobbra)"
            << "<p id=\"t\" style=\"text-align:center\" align=\"right\">Hello world</p>";
        // An attribute whose name merely ends in align must not be taken for align; the new class
        // goes to the end.
        QTest::newRow("data- attribute beside align")
            << QByteArray("<div id=\"t\" data-align=\"x\" align=\"center\">d</div>") << "autclass"
            << "k"
            << "<div id=\"t\" data-align=\"x\" align=\"center\" class=\"k\">d</div>";
        // A search for the first ">" would end the start tag in the middle of the title.
        QTest::newRow("gt inside a value")
            << QByteArray("<a id=\"t\" title=\"1 > 0\" href=\"x.html\">T</a>") << "autshow__text"
            << ""
            << "";
        QTest::newRow("title changed, gt kept")
            << QByteArray("<a id=\"t\" title=\"1 > 0\" href=\"x.html\">T</a>") << "auttitle"
            << "2 > 1"
            << "<a id=\"t\" title=\"2 > 1\" href=\"x.html\">T</a>";
        // The browser writes a valueless attribute as nowrap="", so that is how it appears after
        // another attribute was changed.
        QTest::newRow("bare boolean")
            << QByteArray("<table><tr><td id=\"t\" nowrap>c</td></tr></table>") << "autbgcolor"
            << "red"
            << "<td id=\"t\" nowrap=\"\" bgcolor=\"red\">c</td>";
        // "0" unticks the box. The attribute must then go altogether, since nowrap="" still counts
        // as set.
        QTest::newRow("boolean as the browser writes it")
            << QByteArray("<table><tr><td id=\"t\" nowrap=\"\" class=\"c\">c</td></tr></table>")
            << "autnowrap"
            << "0"
            << "<td id=\"t\" class=\"c\">c</td>";
        QTest::newRow("id, class and style of a picture")
            << QByteArray(
                   "<img id=\"t\" class=\"c\" style=\"width:40px;height:40px\" src=\"p.png\" alt=\"A\">")
            << "autalt"
            << "B"
            << "<img id=\"t\" class=\"c\" style=\"width:40px;height:40px\" src=\"p.png\" alt=\"B\">";
        // The browser settles the quoting when it reads the page, so the bare and single-quoted
        // values come back in double quotes. A double quote inside a value has to be written as
        // &quot;.
        QTest::newRow("odd quoting")
            << QByteArray("<a id=\"t\" href=x.html title='it\"s' data-x=a=b class = \"k\">L</a>")
            << "auttitle"
            << "say \"hi\""
            << "<a id=\"t\" href=\"x.html\" title=\"say &quot;hi&quot;\" data-x=\"a=b\" class=\"k\">L</a>";
        // Writing all attributes again would fail on these names. They survive only if the change
        // is limited to the class.
        QTest::newRow("names a page may hold but a script may not set")
            << QByteArray("<div id=\"t\" @click=\"go()\" [x]=\"y\" foo:bar=\"1\">d</div>") << "autclass"
            << "k"
            << "<div id=\"t\" @click=\"go()\" [x]=\"y\" foo:bar=\"1\" class=\"k\">d</div>";
        // Values that look like the place markers of QString::arg() would be replaced if the code
        // were put together by chained arg() calls.
        QTest::newRow("placeholders in values")
            << QByteArray("<span id=\"t\" class=\"%1\" style=\"%2\">s</span>") << "autstyle"
            << "%1"
            << "<span id=\"t\" class=\"%1\" style=\"%1\">s</span>";
        // 200000 characters in one value must pass through the wizard and the scripts without
        // being cut.
        QTest::newRow("a very long value")
            << QByteArray("<img id=\"t\" alt=\"" + QByteArray(200000, 'x')
                          + "\" src=\"p.png\" style=\"width:20px;height:20px\">")
            << "autwidth"
            << "5"
            << "<img id=\"t\" alt=\"" + QString(200000, u'x')
                   + "\" src=\"p.png\" style=\"width:20px;height:20px\" width=\"5\">";
        // 3000 rows make a large content, which must neither be altered nor get in the way.
        // Emptying the border field removes that attribute.
        QByteArray rows;
        for (int i = 0; i < 3000; ++i)
            rows += "<tr><td>" + QByteArray::number(i) + "</td><td>sor</td></tr>";
        QTest::newRow("a huge table")
            << QByteArray("<table id=\"t\" border=\"1\" cellspacing=\"6\">" + rows + "</table>")
            << "autborder"
            << ""
            << "<table id=\"t\" cellspacing=\"6\">";
        // The field name is in small letters, but the attribute has to keep its mixed case: in
        // SVG, viewbox would be a different attribute from viewBox.
        QTest::newRow("an svg picture, its names in mixed case")
            << QByteArray("<svg id=\"t\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"none\" width=\"40\" "
                          "height=\"40\" style=\"background:red\"></svg>")
            << "autviewbox"
            << "0 0 20 20"
            << "<svg id=\"t\" viewBox=\"0 0 20 20\" preserveAspectRatio=\"none\" width=\"40\" height=\"40\" "
               "style=\"background:red\">";
        QTest::newRow("a formula") << QByteArray(
            "<p><math id=\"t\" display=\"block\"><mi>x</mi><mo>=</mo><mn>1</mn></math></p>")
                                   << "autdisplay"
                                   << "inline"
                                   << "<math id=\"t\" display=\"inline\">";
        // The parser turns HTML names into small letters, but leaves values as they are; LEFT is
        // replaced here only because the test changes it.
        QTest::newRow("upper-case names")
            << QByteArray("<P ID=\"t\" CLASS=\"c\" STYLE=\"color:red\" ALIGN=\"LEFT\">x</P>") << "autalign"
            << "right (jobbra)"
            << "<p id=\"t\" class=\"c\" style=\"color:red\" align=\"right\">";
        // Of two attributes with the same name the parser keeps the first, so class="b" is gone
        // before the wizard sees the element.
        QTest::newRow("an attribute written twice")
            << QByteArray("<p id=\"t\" class=\"a\" class=\"b\" title=\"x\">x</p>") << "autalign"
            << "center (középre)"
            << "<p id=\"t\" class=\"a\" title=\"x\" align=\"center\">";
        // What is typed into a field is plain text and not markup, so a typed "&" has to end up as
        // &amp; in the page.
        QTest::newRow("entities of markup in values")
            << QByteArray(
                   "<a id=\"t\" href=\"x.html?a=&lt;b&gt;\" title=\"&lt;b&gt; &amp;amp; &#39;&#x22;\">L</a>")
            << "auttitle"
            << "új & <más>"
            << "<a id=\"t\" href=\"x.html?a=<b>\" title=\"új &amp; <más>\">";
        QTest::newRow("valueless attributes of a form field")
            << QByteArray("<form><input id=\"t\" type=\"checkbox\" checked disabled name=\"n\"></form>")
            << "autname"
            << "m"
            << "<input id=\"t\" type=\"checkbox\" checked=\"\" disabled=\"\" name=\"m\">";
        // The "-" is never looked up, because the empty last column leaves out the pass with the
        // change.
        QTest::newRow("a list item with its number")
            << QByteArray("<ol start=\"4\"><li id=\"t\" value=\"7\" class=\"c\">item</li></ol>") << "-"
            << ""
            << "";
        // The field shows and takes the decoded value: C&D is typed and C&amp;D is found in the
        // page.
        QTest::newRow("a header cell") << QByteArray(
            "<table><tr><th id=\"t\" scope=\"col\" abbr=\"A&amp;B\" colspan=\"2\">h</th></tr></table>")
                                       << "autabbr"
                                       << "C&D"
                                       << "<th id=\"t\" scope=\"col\" abbr=\"C&amp;D\" colspan=\"2\">";
        QTest::newRow("entity in a value")
            << QByteArray("<a id=\"t\" href=\"a?x=1&amp;y=2\" title=\"&quot;q&quot;\">L</a>")
            << "autshow__text"
            << ""
            << "";
    }
    void modifyChangesOnlyWhatChanged()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, changed);
        // First OK without a change, then with one. Both passes start from a new Fixture and a
        // newly loaded page, so the second does not build on the first.
        for (const bool change : {false, true}) {
            if (change && changed.isEmpty())
                continue;
            Fixture f;
            QVERIFY(f.load("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + element
                           + "</body></html>"));
            // Taken from the browser after loading and not from the row, as the browser has
            // already brought names and quotes into its own form.
            const QString before = f.js("document.getElementById('t').outerHTML").toString();
            const QString content = f.js("document.getElementById('t').innerHTML").toString();
            QVERIFY(!before.isEmpty());
            bool missing = false;
            f.onShown([&] {
                if (!change)
                    return;
                // The field is looked up as a plain widget and then handled by its kind: text for
                // a line, the edit text for a list, and "1" to tick a box. A missing field is
                // remembered and reported after the dialog has closed.
                QWidget *w = f.dialog.page(DialogPage::Wizard)->findChild<QWidget *>(field);
                missing = !w;
                if (auto *e = qobject_cast<QLineEdit *>(w))
                    e->setText(value);
                else if (auto *b = qobject_cast<QComboBox *>(w))
                    b->setEditText(value);
                else if (auto *c = qobject_cast<QCheckBox *>(w))
                    c->setChecked(value == "1");
            });
            const QPoint at = f.pointOn(QStringLiteral("#t"));
            QVERIFY(at.x() >= 0);
            f.wizards->mi_modifyExecute(at);
            QVERIFY(f.prompter.unexpected().isEmpty());
            QVERIFY2(!missing, qPrintable(field));
            const QString after = f.js("document.getElementById('t').outerHTML").toString();
            if (!change)
                QCOMPARE(after, before);
            else
                QVERIFY2(after.startsWith(changed.left(changed.indexOf('>') + 1)), qPrintable(after));
            // The content is never touched.
            QCOMPARE(f.js("document.getElementById('t').innerHTML").toString(), content);
        }
    }

    // A name the page cannot take stops the whole change: nothing half done,
    // and the code is offered for the clipboard.
    void linkWithoutAddressKeepsHavingNone()
    {
        // The second link is a bare anchor with a name and no href. Confirming its wizard
        // unchanged must not give it the address left over from the first link, although the list
        // offers that address.
        Fixture f;
        QVERIFY(f.load("<!DOCTYPE html><html><body><p><a id=\"k\" href=\"x.html\">link</a> x "
                       "<a id=\"t\" name=\"n\">anchor</a></p></body></html>"));
        // An earlier wizard left an address to offer.
        f.onShown([] {}, false);
        // Opening the wizard on the first link is enough to have its address remembered; that
        // wizard is cancelled.
        const QPoint link = f.pointOn(QStringLiteral("#k"));
        QVERIFY(link.x() >= 0);
        f.wizards->mi_modifyExecute(link);
        const QString before = f.js("document.getElementById('t').outerHTML").toString();
        QStringList offered;
        f.onShown([&] {
            auto *list = f.dialog.findChild<QComboBox *>("lstbrowse3");
            for (int i = 0; i < list->count(); ++i)
                offered << list->itemText(i);
        });
        const QPoint at = f.pointOn(QStringLiteral("#t"));
        QVERIFY(at.x() >= 0);
        f.wizards->mi_modifyExecute(at);
        QVERIFY(f.prompter.unexpected().isEmpty());
        QCOMPARE(offered, QStringList{"x.html"});
        QCOMPARE(f.js("document.getElementById('t').outerHTML").toString(), before);
    }

    // Only one of the attributes typed here cannot be set, yet none may be changed.
    void unsettableNameChangesNothing()
    {
        Fixture f;
        QVERIFY(f.load("<!DOCTYPE html><html><body><p id=\"t\" class=\"c\">text</p></body></html>"));
        const QString before = f.js("document.getElementById('t').outerHTML").toString();
        f.prompter.answerConfirm(false);
        // class="d" could be set on its own and comes before [x]. Setting the attributes one after
        // the other would leave the new class behind when [x] fails, and the last comparison would
        // show it.
        f.onShown([&] { f.field<QLineEdit>("autother__properties")->setText("id=\"t\" class=\"d\" [x]=1"); });
        const QPoint at = f.pointOn(QStringLiteral("#t"));
        QVERIFY(at.x() >= 0);
        f.wizards->mi_modifyExecute(at);
        QVERIFY(f.prompter.unexpected().isEmpty());
        QCOMPARE(f.prompter.count("confirm"), 1);
        QVERIFY(f.prompter.texts().last().endsWith(Messages::GM(126)));
        QCOMPARE(f.js("document.getElementById('t').outerHTML").toString(), before);
    }

    void newLinkAtTheEndOfALinkGoesAfterIt_data()
    {
        QTest::addColumn<QByteArray>("page");
        // These scripts are fragments: they use the range r, which the test declares in front of
        // them and collapses behind them.
        QTest::addColumn<QString>("caret"); // script placing the caret
        QTest::addColumn<QString>("expected");
        QTest::newRow("end of a link")
            << QByteArray("<p id=\"p\"><a id=\"k\" href=\"index.html\">Vissza a kezdőlapra</a> x</p>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, t.length);"
            << "<a id=\"k\" href=\"index.html\">Vissza a kezdőlapra</a><a "
               "href=\"kapcsolat.htm\">Kapcsolat</a> x";
        // Two levels have to be left here, the bold text and the link round it; otherwise the new
        // link would be nested.
        QTest::newRow("inside bold inside a link")
            << QByteArray("<p id=\"p\"><a id=\"k\" href=\"index.html\">Vissza <b id=\"b\">ide</b></a></p>")
            << "var t=document.getElementById('b').firstChild; r.setStart(t, 1);"
            << "<a id=\"k\" href=\"index.html\">Vissza <b id=\"b\">ide</b></a><a "
               "href=\"kapcsolat.htm\">Kapcsolat</a>";
        // At offset 0 the new link goes in front of the old one, so the text keeps the order the
        // caret suggests.
        QTest::newRow("start of a link")
            << QByteArray("<p id=\"p\">x <a id=\"k\" href=\"index.html\">Vissza</a></p>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, 0);"
            << "x <a href=\"kapcsolat.htm\">Kapcsolat</a><a id=\"k\" href=\"index.html\">Vissza</a>";
        // Offset 3 lies between "Vis" and "sza". The old link is not split; the new one goes after
        // it.
        QTest::newRow("middle of a link")
            << QByteArray("<p id=\"p\"><a id=\"k\" href=\"index.html\">Vissza</a></p>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, 3);"
            << "<a id=\"k\" href=\"index.html\">Vissza</a><a href=\"kapcsolat.htm\">Kapcsolat</a>";
        // The caret is set in the link element itself: offset 1 counts child nodes and so means
        // behind the picture.
        QTest::newRow("after the picture of a picture link")
            << QByteArray("<p id=\"p\"><a id=\"k\" href=\"index.html\"><img src=\"i.png\" alt=\"i\"></a></p>")
            << "r.setStart(document.getElementById('k'), 1);"
            << "<a id=\"k\" href=\"index.html\"><img src=\"i.png\" alt=\"i\"></a><a "
               "href=\"kapcsolat.htm\">Kapcsolat</a>";
        // Leaving the link must not mean leaving the list item: the new link stays in the same
        // <li>.
        QTest::newRow("end of a link in a list item")
            << QByteArray("<ul id=\"p\"><li><a id=\"k\" href=\"index.html\">Egy</a></li><li>Kettő</li></ul>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, t.length);"
            << "<li><a id=\"k\" href=\"index.html\">Egy</a><a "
               "href=\"kapcsolat.htm\">Kapcsolat</a></li><li>Kettő</li>";
        // The caret is already outside both links, behind the first child of the paragraph, so the
        // code goes exactly there.
        QTest::newRow("between two links")
            << QByteArray("<p id=\"p\"><a id=\"k\" href=\"a.html\">A</a><a href=\"b.html\">B</a></p>")
            << "r.setStart(document.getElementById('p'), 1);"
            << "<a id=\"k\" href=\"a.html\">A</a><a href=\"kapcsolat.htm\">Kapcsolat</a><a "
               "href=\"b.html\">B</a>";
        QTest::newRow("inside a table cell's link")
            << QByteArray("<table id=\"p\"><tbody><tr><td><a id=\"k\" "
                          "href=\"a.html\">A</a></td></tr></tbody></table>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, 1);"
            << "<tbody><tr><td><a id=\"k\" href=\"a.html\">A</a><a "
               "href=\"kapcsolat.htm\">Kapcsolat</a></td></tr></tbody>";
    }
    void newLinkAtTheEndOfALinkGoesAfterIt()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, caret);
        QFETCH(QString, expected);
        Fixture f;
        QVERIFY(f.load("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + page
                       + "</body></html>"));
        // collapse(true) reduces the range to its start, so each fragment needs to set only
        // setStart().
        f.js("var r = document.createRange();" + caret
             + "r.collapse(true); var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true;");
        f.onShown([&] {
            f.dialog.findChild<QComboBox *>("lstbrowse3")->setEditText("kapcsolat.htm");
            f.field<QLineEdit>("autshow__text")->setText("Kapcsolat");
        });
        f.wizards->TbBtnClick("a");
        QVERIFY(f.prompter.unexpected().isEmpty());
        QCOMPARE(f.js("document.getElementById('p').innerHTML").toString(), expected);
        // Looks over the whole page, where no link may sit inside another, wherever the new one
        // went.
        QCOMPARE(f.js("document.querySelectorAll('a a').length").toInt(), 0);
    }

    // A paragraph or list item typed with the caret inside one of its kind
    // lands beside it, in the same list.
    void newBlockNeverLandsInItsOwnKind_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("caret");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("item at an item's end")
            << QByteArray("<ul id=\"p\"><li id=\"k\">Egy</li><li>Kettő</li></ul>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, t.length);"
            << "li"
            << "<li id=\"k\">Egy</li><li>Új</li><li>Kettő</li>";
        // The nearest item counts: the new one belongs to the inner ordered list and not to the
        // outer one.
        QTest::newRow("item inside a nested list stays there")
            << QByteArray("<ul id=\"p\"><li>Egy<ol><li id=\"k\">Belső</li></ol></li></ul>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, 2);"
            << "li"
            << "<li>Egy<ol><li id=\"k\">Belső</li><li>Új</li></ol></li>";
        // The link has to be left as well as the item, or the new item would end up inside the
        // link.
        QTest::newRow("item in a link in an item")
            << QByteArray("<ul id=\"p\"><li><a id=\"k\" href=\"a.html\">Egy</a></li></ul>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, 1);"
            << "li"
            << "<li><a id=\"k\" href=\"a.html\">Egy</a></li><li>Új</li>";
        // At the very start the new paragraph goes in front, as with links.
        QTest::newRow("paragraph at a paragraph's start")
            << QByteArray("<div id=\"p\"><p id=\"k\">Egy</p></div>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, 0);"
            << "p"
            << "<p>Új</p><p id=\"k\">Egy</p>";
        // The bold text is no paragraph, but the one round it is. The new paragraph goes behind
        // the whole of it, and the text is not split at the caret.
        QTest::newRow("paragraph in bold in a paragraph")
            << QByteArray("<div id=\"p\"><p id=\"k\">Egy <b id=\"b\">kettő</b> három</p></div>")
            << "var t=document.getElementById('b').firstChild; r.setStart(t, 2);"
            << "p"
            << "<p id=\"k\">Egy <b id=\"b\">kettő</b> három</p><p>Új</p>";
        // No paragraph surrounds the caret here, so nothing has to be left and the new one goes
        // into the item at offset 3, the end of "Egy".
        QTest::newRow("paragraph in a list item in a paragraph-free list")
            << QByteArray("<ul id=\"p\"><li id=\"k\">Egy</li></ul>")
            << "var t=document.getElementById('k').firstChild; r.setStart(t, 3);"
            << "p"
            << "<li id=\"k\">Egy<p>Új</p></li>";
    }
    void newBlockNeverLandsInItsOwnKind()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, caret);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        Fixture f;
        QVERIFY(f.load("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + page
                       + "</body></html>"));
        f.js("var r = document.createRange();" + caret
             + "r.collapse(true); var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true;");
        f.onShown([&] { f.field<QLineEdit>("autshow__text")->setText(QStringLiteral("Új")); });
        f.wizards->TbBtnClick(tag);
        QVERIFY(f.prompter.unexpected().isEmpty());
        QCOMPARE(f.js("document.getElementById('p').innerHTML").toString(), expected);
        // "li > li" asks for direct children only, because an item in a nested list rightly lies
        // inside another item.
        QCOMPARE(f.js("document.querySelectorAll('p p, li > li, a a').length").toInt(), 0);
    }

    // The same rule on the shared page, with the caret inside a span: the new paragraph must
    // follow the closing tag of the old one and not split it after "here".
    void paragraphInAParagraphGoesAfterIt()
    {
        Fixture f;
        QVERIFY(f.load());
        f.caretAfterHere();
        f.onShown([&] { f.field<QLineEdit>("autshow__text")->setText("New"); });
        f.wizards->TbBtnClick("p");
        QCOMPARE(f.js("document.querySelectorAll('p p').length").toInt(), 0);
        QVERIFY2(f.wb.pageSource().contains("Start <span id=\"caret\">here</span> end</p><p>New</p>"),
                 qPrintable(f.wb.pageSource()));
    }

    // Yes to "no session" opens the session manager; with a session the
    // connection check runs first, connecting when a picked file must go up.
    void sessionCheckBeforePasting_data()
    {
        // "answer" matters only without a session, as only then is a question expected.
        // "connectAsked" is the connect flag the check must receive, which is true only for the
        // row with a picked file.
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("pickFile");
        QTest::addColumn<int>("managerOpened");
        QTest::addColumn<bool>("connectAsked");
        QTest::newRow("no session, yes") << false << true << false << 1 << false;
        QTest::newRow("no session, no") << false << false << false << 0 << false;
        QTest::newRow("session, nothing to upload") << true << false << false << 0 << false;
        QTest::newRow("session, a picked file") << true << false << true << 0 << true;
    }
    void sessionCheckBeforePasting()
    {
        QFETCH(bool, session);
        QFETCH(bool, answer);
        QFETCH(bool, pickFile);
        QFETCH(int, managerOpened);
        QFETCH(bool, connectAsked);
        Fixture f;
        QVERIFY(f.load());
        f.caretAfterHere();
        if (!session)
            f.store.setCurrentSession(QString());
        else
            f.options.OBS(Opt::AdvancedMode, "1");
        if (!session)
            f.prompter.answerConfirm(answer);
        const QString picked = f.outside.filePath("pic.png");
        QImage picture(3, 3, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(picked, "PNG"));
        if (pickFile)
            f.prompter.answerOpenFile(picked);
        // The page before the wizard serves twice: for the moment of the check and for the final
        // result.
        const QString before = f.wb.pageSource();
        f.onShown([&] {
            if (pickFile)
                f.dialog.findChild<QPushButton *>("btnbrowse1")->click();
            else
                f.dialog.findChild<QComboBox *>("lstbrowse3")->setEditText("x.png");
        });
        f.wizards->TbBtnClick("img");
        QVERIFY(f.prompter.unexpected().isEmpty());
        QCOMPARE(f.managerOpened, managerOpened);
        // The check must come exactly once, also without a session. A picked file gives "111" and
        // a typed address gives "101".
        QCOMPARE(f.sessionChecks, QStringList{"1" + QString::number(int(connectAsked)) + "1"});
        QCOMPARE(f.pageAtCheck, before); // nothing pasted yet
        // The page may differ only if there was a session. Opening the session manager does not
        // paste the code afterwards.
        QCOMPARE(f.wb.pageSource() != before, session);
    }

    // Checks the layout without a picture of it: each widget must lie within the page at the size
    // the wizard opens with.
    void wizardLooksRightAtItsDefaultSize_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("advanced");
        QTest::newRow("picture") << "img" << false;
        QTest::newRow("link, advanced user") << "a" << true;
        QTest::newRow("cell") << "td" << false;
    }
    void wizardLooksRightAtItsDefaultSize()
    {
        QFETCH(QString, tag);
        QFETCH(bool, advanced);
        Fixture f;
        QVERIFY(f.load());
        f.caretAfterHere();
        f.options.OBS(Opt::AdvancedMode, advanced ? "1" : "0");
        QStringList outside;
        QString hint2, hint3;
        int width = 0;
        bool browseShown = false;
        QString lexer;
        f.onShown(
            [&] {
                width = f.dialog.width();
                QWidget *page = f.dialog.page(DialogPage::Wizard);
                const QRect inside = page->rect();
                // Collects the widgets that stick out, with name, place and size, so one failure
                // lists them all.
                for (QWidget *w : page->findChildren<QWidget *>()) {
                    if (!w->isVisibleTo(page) || qobject_cast<QWidget *>(w->parent()) == nullptr)
                        continue;
                    // Only direct children of the page and of the browse group are measured. The
                    // inner parts of a widget, such as the line edit of a list, are left to that
                    // widget.
                    if (w->parentWidget() != page && w->parentWidget() != f.dialog.grpbrowse())
                        continue;
                    // Widgets in the group have coordinates relative to it; mapping them to the
                    // page makes one rectangle fit for all.
                    const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
                    if (!inside.contains(r))
                        outside << w->objectName()
                                       + QStringLiteral(" %1,%2 %3x%4")
                                             .arg(r.x())
                                             .arg(r.y())
                                             .arg(r.width())
                                             .arg(r.height());
                }
                if (auto *b = f.dialog.findChild<QPushButton *>("btnbrowse1"))
                    browseShown = b->isVisibleTo(&f.dialog);
                hint2 = f.dialog.findChild<QComboBox *>("lstbrowse2")->toolTip();
                hint3 = f.dialog.findChild<QComboBox *>("lstbrowse3")->toolTip();
                if (QsciLexer *l = f.dialog.syn()->lexer())
                    lexer = QString::fromLatin1(l->language());
            },
            false);
        f.wizards->TbBtnClick(tag);
        QCOMPARE(width, 451);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join("; ")));
        QCOMPARE(lexer, QStringLiteral("HTML"));
        // The cell wizard is left out of these checks on the browse group. For the others the
        // hints on the lists show for ordinary users and are empty for advanced ones.
        if (tag != "td") {
            QVERIFY(browseShown);
            QCOMPARE(hint2, advanced ? QString() : Messages::GM(125));
            QCOMPARE(hint3, hint2);
        }
    }

    // Real pages nobody here wrote: modify + OK leaves every element as it
    // was, and one changed field changes that attribute and nothing else.
    void realElementsKeepWhatIsNotChanged_data()
    {
        // The rows come from a text file with four cells to a line, split at " | ": page,
        // selector, field and value. Empty lines and lines starting with "#" are passed over. A
        // new case needs only a new line there.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QFile list(QStringLiteral(XET_SOURCE_DIR "/tests/templates/data/realelements.txt"));
        QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
        while (!list.atEnd()) {
            const QString line = QString::fromUtf8(list.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const QStringList cells = line.split(QStringLiteral(" | "));
            QVERIFY2(cells.size() == 4, qPrintable(line));
            // File name plus selector names the row, so a failure points to the page and the
            // element.
            QTest::newRow(qPrintable(QFileInfo(cells[0]).fileName() + u' ' + cells[1]))
                << cells[0] << cells[1] << cells[2] << cells[3];
        }
    }
    void realElementsKeepWhatIsNotChanged()
    {
        QFETCH(QString, page);
        QFETCH(QString, selector);
        QFETCH(QString, field);
        QFETCH(QString, value);
        // The pages are not made by the test; a missing one fails here with a hint on how to get
        // it and not later as a failed load.
        QVERIFY2(QFile::exists(page), qPrintable(page + " is missing: run tools/install-deps.sh"));
        for (const bool change : {false, true}) {
            // A "-" in the field cell means that the element is only tested for staying as it was.
            if (change && field == u"-")
                continue;
            Fixture f;
            QVERIFY(f.loadFile(page));
            const QPoint at = f.pointOn(selector);
            QVERIFY2(at.x() >= 0, qPrintable(selector + " not found or not reachable"));
            // Reads the attributes as name=value in the order the element holds them. It goes
            // through window.__t, which pointOn() has set, so it must be called after that.
            const auto attributes = [&] {
                return f
                    .js("Array.from(window.__t.attributes, function (a) { return a.name + '=' + a.value; })")
                    .toStringList();
            };
            const QString outerBefore = f.js("window.__t.outerHTML").toString();
            const QString innerBefore = f.js("window.__t.innerHTML").toString();
            const QStringList before = attributes();
            QString browseAttribute;
            bool missing = false;
            f.onShown([&] {
                // Read while the wizard is open, so that it belongs to this element. It tells
                // which attribute the browse list stands for, such as an address.
                browseAttribute = f.wizards->definition().browseAttribute;
                if (!change)
                    return;
                QWidget *w = f.dialog.findChild<QWidget *>(field);
                missing = !w;
                if (auto *e = qobject_cast<QLineEdit *>(w))
                    e->setText(value);
                else if (auto *b = qobject_cast<QComboBox *>(w))
                    b->setEditText(value);
                else if (auto *c = qobject_cast<QCheckBox *>(w))
                    c->setChecked(value == u"1");
            });
            f.wizards->mi_modifyExecute(at);
            QVERIFY(f.prompter.unexpected().isEmpty());
            QVERIFY2(!missing, qPrintable(field + " is not on the wizard"));
            // If the element had been replaced by new code, the one kept in window.__t would no
            // longer be part of the page.
            QCOMPARE(f.js("window.__t.isConnected").toBool(), true); // the same element, not a copy
            QCOMPARE(f.js("window.__t.innerHTML").toString(), innerBefore);
            if (!change) {
                QCOMPARE(f.js("window.__t.outerHTML").toString(), outerBefore);
                continue;
            }
            // The one attribute takes its new value in its place (or comes last).
            const QString name = field == u"lstbrowse3" ? browseAttribute : field.mid(3);
            // A ticked nowrap is stored with an empty value and not with "1". Other values go
            // through listEntryValue(), as an entry may carry an explanation that is not written
            // to the page.
            const QString written
                = value == u"1" && field == u"autnowrap" ? QString() : listEntryValue(value);
            // Starts from the attributes before the change and alters just one, so the comparison
            // at the end covers values, order and any attribute lost or added.
            QStringList expected = before;
            bool replaced = false;
            // Only the part before the first "=" is the name, so a value with "=" in it causes no
            // trouble. With the field autalt and the value B, "alt=A" becomes "alt=B" in its
            // place. Case is ignored in the comparison but kept in the result, for names like
            // viewBox.
            for (QString &a : expected) {
                if (a.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) {
                    a = a.section(u'=', 0, 0) + u'=' + written;
                    replaced = true;
                }
            }
            // An attribute the element did not have is expected at the end of the list.
            if (!replaced)
                expected << name + u'=' + written;
            QCOMPARE(attributes(), expected);
        }
    }
};

XET_GUI_TEST_MAIN(TstTagWizards)
#include "tst_tagwizards.moc"
