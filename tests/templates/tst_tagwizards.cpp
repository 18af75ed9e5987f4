// The wizards in the real dialog over a real WebEngine page (a local file).
#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/dialoggeometry.h"
#include "dialog/frminput.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/passwordvault.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"
#include "support/guitestenv.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"
#include "templates/tagtemplates.h"
#include "templates/tagwizards.h"
#include "upload/tempregister.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <Qsci/qsciscintilla.h>

using namespace xet;

namespace {

const QByteArray kPage
    = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>"
      "<p id=\"p\">Start <span id=\"caret\">here</span> end</p>"
      "<a id=\"k\" href=\"x.html\" target=\"_blank\" style=\"position:absolute;left:20px;top:60px\">Home</a>"
      "<a id=\"o\" href=\"other.html\" style=\"position:absolute;left:20px;top:120px\">Other</a>"
      "<img src=\"used.png\" style=\"position:absolute;left:200px;top:60px;width:30px;height:30px\">"
      "<div style=\"position:absolute;left:20px;top:200px\"><em id=\"e\" class=\"c\">x</em> "
      "<s id=\"s\">y</s></div>"
      "</body></html>\n";

struct Fixture
{
    test::TempProgramDir dir;
    QTemporaryDir outside;
    test::ScriptedPrompter prompter;
    Reporter reporter{prompter};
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
    bool autoSave = false;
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
        options.OBS(Opt::ApostrofChar, "\"");
        dialog.pointerPosition = [] { return QPoint(400, 300); };
        dialog.screenGeometry = [] { return QRect(0, 0, 1280, 1024); };
        dialog.taskBarHeight = [] { return 0; };
        wizards = std::make_unique<TagWizards>(
            TagWizards::Context{dialog, templates, wb, reporter, options, store, temps, dir.path(),
                                [] { return true; }, [](const QString &, bool) { return true; },
                                [this](const QString &name) {
                                    uploads << name;
                                    return true;
                                },
                                [this] {
                                    ++saves;
                                    return true;
                                },
                                [this] { return autoSave; }, [this] { ++refreshes; },
                                [this](const QString &code) { inserted << code; }});
        wb.view()->resize(800, 600);
        wb.view()->show();
    }

    bool load()
    {
        const QString path = outside.filePath("page.html");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(kPage);
        f.close();
        QSignalSpy done(&wb, &HtmlView::documentComplete);
        wb.navigate(QUrl::fromLocalFile(path).toString());
        return done.wait(30000) && wb.setDesignMode(true);
    }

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

    void caretAfterHere()
    {
        js("var r = document.createRange(); var t = document.getElementById('caret').firstChild;"
           "r.setStart(t, 4); r.collapse(true); var s = window.getSelection();"
           "s.removeAllRanges(); s.addRange(r); true;");
    }

    // Runs `fill` once the wizard is on screen, then confirms (or cancels).
    void onShown(std::function<void()> fill, bool confirm = true)
    {
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = QObject::connect(&dialog, &TfrmInput::shown, &dialog, [this, fill, confirm, conn] {
            QObject::disconnect(*conn);
            QTimer::singleShot(0, &dialog, [this, fill, confirm] {
                fill();
                if (confirm)
                    dialog.btnwiz1Click();
                else
                    dialog.btnwiz2Click();
            });
        });
    }

    template<typename T>
    T *field(const char *name)
    {
        return dialog.page(DialogPage::Wizard)->findChild<T *>(QLatin1String(name));
    }

    QPoint centreOf(const char *id)
    {
        const QVariantList r
            = js(QStringLiteral("var b = document.getElementById('%1').getBoundingClientRect();"
                                "[b.left + b.width / 2, b.top + b.height / 2];")
                     .arg(QLatin1String(id)))
                  .toList();
        return r.size() == 2 ? QPoint(r[0].toInt(), r[1].toInt()) : QPoint(-1, -1);
    }
};

} // namespace

class TstTagWizards : public QObject
{
    Q_OBJECT
private slots:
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
            QVERIFY(!f.field<QWidget>("autsrc"));
            groupShown = f.dialog.grpbrowse()->isVisible();
            caption = f.dialog.windowTitle();
            auto *used1 = f.dialog.findChild<QComboBox *>("lstbrowse1");
            for (int i = 0; i < used1->count(); ++i)
                used << used1->itemText(i);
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
        QCOMPARE(used.size(), 1);
        QVERIFY2(used.first().endsWith("/used.png"), qPrintable(used.first()));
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
        f.js("var r = document.createRange(); r.selectNode(document.getElementById('caret'));"
             "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true;");
        QString text;
        f.onShown([&] {
            text = f.field<QLineEdit>("autshow__text")->text();
            f.dialog.findChild<QComboBox *>("lstbrowse3")->setEditText("new.html");
            f.field<QComboBox>("auttarget")->setEditText("_self (ugyanaz az ablak)");
        });
        f.wizards->TbBtnClick("a");
        QCOMPARE(text, QStringLiteral("<span id=\"caret\">here</span>"));
        QCOMPARE(f.inserted, QStringList{"<a href=new.html target=_self><span id=\"caret\">here</span></a>"});
        QVERIFY2(f.wb.pageSource().contains(
                     "Start <a href=\"new.html\" target=\"_self\"><span id=\"caret\">here</span></a> end"),
                 qPrintable(f.wb.pageSource()));
        QCOMPARE(f.saves, 1); // automatic saving
        QCOMPARE(f.refreshes, 1);
    }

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
        const QPoint at = f.centreOf(id.toLatin1().constData());
        if (id == "s")
            f.js("document.getElementById('s').removeAttribute('id'); true;");
        int shownPage = -1;
        QString codeShown;
        f.onShown([&] {
            shownPage = f.dialog.activePage();
            codeShown = f.dialog.syn()->text();
            QCOMPARE(f.dialog.chkWiz12()->isVisible(), shownPage == DialogPage::Wizard);
            if (shownPage == DialogPage::Wizard) {
                QCOMPARE(f.field<QLineEdit>("autid")->text(), QStringLiteral("e"));
                f.field<QLineEdit>("autclass")->setText("d");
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
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("inProgramDir");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<bool>("registered");
        QTest::newRow("normalised copy") << "My Kép.png" << false << "my_kep.png" << true;
        QTest::newRow("already there") << "in.png" << true << "in.png" << false;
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
        f.dir.write("config.ini", "[Program]\r\n");
        const QString source = inProgramDir ? f.dir.file(fileName) : f.outside.filePath(fileName);
        QImage picture(7, 5, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(source, "PNG"));
        f.prompter.answerOpenFile(source);
        QString width, height, code;
        f.onShown([&] {
            f.dialog.findChild<QPushButton *>("btnbrowse1")->click();
            width = f.field<QLineEdit>("autwidth")->text();
            height = f.field<QLineEdit>("autheight")->text();
        });
        f.wizards->TbBtnClick("img");
        QVERIFY(f.prompter.unexpected().isEmpty());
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
            f.field<QLineEdit>("autbgcolor")->setText("red");
            QPushButton *button = nullptr;
            for (auto *b : f.dialog.page(DialogPage::Wizard)->findChildren<QPushButton *>())
                if (b->toolTip().endsWith("|autbgcolor"))
                    button = b;
            QVERIFY(button);
            button->click();
        });
        f.wizards->TbBtnClick("td");
        QVERIFY(f.prompter.unexpected().isEmpty());
        QCOMPARE(f.inserted, QStringList{"<td bgcolor=aqua></td>"});
    }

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
        QSize closedAt;
        auto conn
            = QObject::connect(&f.dialog, &QDialog::finished, &f.dialog, [&] { closedAt = f.dialog.size(); });
        f.wizards->TbBtnClick("b");
        QObject::disconnect(conn);
        int page = -1;
        QSize size;
        bool boxShown = false;
        f.onShown(
            [&] {
                page = f.dialog.activePage();
                size = f.dialog.size();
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
        f.prompter.answerConfirm(false);
        const QString before = f.wb.pageSource();
        f.onShown([] {});
        f.wizards->TbBtnClick(tag);
        QCOMPARE(f.prompter.count("confirm"), confirms);
        if (confirms)
            QVERIFY2(f.prompter.texts().last().endsWith(question), qPrintable(f.prompter.texts().last()));
        QCOMPARE(f.wb.pageSource(), before);
        QCOMPARE(f.saves, 0);
    }
};

XET_GUI_TEST_MAIN(TstTagWizards)
#include "tst_tagwizards.moc"
