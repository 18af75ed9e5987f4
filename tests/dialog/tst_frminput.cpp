#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/frminput.h"
#include "support/guitestenv.h"
#include "support/scriptedprompter.h"
#include "support/tooltiptext.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>

using namespace xet;
using xet::test::ScriptedPrompter;

namespace {

const QRect Screen(0, 0, 1024, 768);
const int TaskBar = 40;
const QRect MainWindow(100, 80, 800, 600);

struct Fixture
{
    ScriptedPrompter prompter;
    Reporter reporter{prompter};
    TfrmInput dlg{reporter};
    QPoint pointer{500, 400};

    Fixture()
    {
        dlg.screenGeometry = [] { return Screen; };
        dlg.taskBarHeight = [] { return TaskBar; };
        dlg.mainGeometry = [] { return MainWindow; };
        dlg.pointerPosition = [this] { return pointer; };
    }

    // Opens `page`, runs `script` inside the open dialog and returns
    // OpenWiz's answer. A script that leaves the dialog open is a failure
    // (`leftOpen`); the dialog is then closed so the test cannot hang.
    bool open(int page, int w, int h, const std::function<void()> &script,
              const QString &caption = QStringLiteral("Ablak"))
    {
        leftOpen = false;
        ran = false;
        auto c = QObject::connect(
            &dlg, &TfrmInput::shown, &dlg,
            [this, script] {
                ran = true;
                if (script)
                    script();
                if (dlg.isVisible()) {
                    leftOpen = true;
                    dlg.Wait(QString(), dlg.openedPage(), 3);
                    dlg.setActivePage(dlg.openedPage());
                    dlg.close();
                }
            },
            Qt::QueuedConnection);
        const bool result = dlg.OpenWiz(page, w, h, caption);
        QObject::disconnect(c);
        return result;
    }

    // The key as the user types it: to whatever holds the focus in the dialog.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != &dlg)
            target = &dlg;
        QTest::keyClick(target, Qt::Key(k), mods);
    }

    bool leftOpen = false;
    bool ran = false;
};

} // namespace

class TstFrmInput : public QObject
{
    Q_OBJECT
private slots:
    void pagesAreAStackWithoutTabs()
    {
        Fixture f;
        auto *pg = f.dlg.findChild<QStackedWidget *>(QStringLiteral("pg"));
        QVERIFY(pg);
        QCOMPARE(pg->count(), 10);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(pg->widget(i), f.dlg.page(i));
            QCOMPARE(f.dlg.page(i)->objectName(), QStringLiteral("pg%1").arg(i + 1));
        }
        QVERIFY(f.dlg.findChildren<QTabBar *>().isEmpty());
        QCOMPARE(f.dlg.findChild<QLabel *>(QStringLiteral("lblinfo"))->parentWidget(), f.dlg.page(3));
        QCOMPARE(f.dlg.syn()->parentWidget(), f.dlg.page(4));
        QVERIFY(f.dlg.grpbrowse()->isHidden());
        QCOMPARE(f.dlg.statusText(), QStringLiteral("F1 gomb megnyomása: Súgó megjelenítése"));
    }

    void buttonsPerPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("thirdVisible");
        QTest::addColumn<QString>("third");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("cancel");
        const QString ok = QStringLiteral("Rendben");
        const QString cancel = QStringLiteral("Mégse");
        QTest::newRow("sessions") << 2 << false << QString() << ok << cancel;
        QTest::newRow("code") << 4 << true << QStringLiteral("Generál") << ok << cancel;
        QTest::newRow("wizard") << 5 << true << QStringLiteral("Generál") << ok << cancel;
        QTest::newRow("remote browser") << 6 << false << QString() << ok << cancel;
        QTest::newRow("options") << 7 << true << QStringLiteral("Alapérték") << ok << cancel;
        QTest::newRow("search") << 8 << true << QStringLiteral("Cserél") << QStringLiteral("Keresés")
                                << cancel;
        QTest::newRow("update") << 9 << false << QString() << QStringLiteral("Telepítés") << cancel;
    }
    void buttonsPerPage()
    {
        QFETCH(int, page);
        QFETCH(bool, thirdVisible);
        QFETCH(QString, third);
        QFETCH(QString, ok);
        QFETCH(QString, cancel);
        Fixture f;
        // Open the search page first so stale captions would show.
        f.open(8, 400, 270, [&] { f.dlg.btnwiz2Click(); });
        bool seenThird = false;
        QString seenThirdText, seenOk, seenCancel, seenTitle, seenStatus;
        f.dlg.ShowStatus(QStringLiteral("old status"));
        f.open(
            page, 400, 300,
            [&] {
                auto *b9 = f.dlg.findChild<QPushButton *>(QStringLiteral("btnwiz9"));
                seenThird = b9->isVisible();
                seenThirdText = b9->text();
                seenOk = f.dlg.findChild<QPushButton *>(QStringLiteral("btnwiz1"))->text();
                seenCancel = f.dlg.findChild<QPushButton *>(QStringLiteral("btnwiz2"))->text();
                seenTitle = f.dlg.windowTitle();
                seenStatus = f.dlg.statusText();
                f.dlg.btnwiz2Click();
            },
            QStringLiteral("Saját cím"));
        QVERIFY(f.ran);
        QVERIFY(!f.leftOpen);
        QCOMPARE(seenThird, thirdVisible);
        if (thirdVisible)
            QCOMPARE(seenThirdText, third);
        QCOMPARE(seenOk, ok);
        QCOMPARE(seenCancel, cancel);
        QCOMPARE(seenTitle, QStringLiteral("Saját cím"));
        QCOMPARE(seenStatus, QString());
    }

    // Callers decide on the confirmed flag after the dialog closed; every
    // opening starts from a clear flag.
    void confirmedFlag_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("code OK") << 4 << "ok" << true;
        QTest::newRow("wizard OK") << 5 << "ok" << true;
        QTest::newRow("browser OK") << 6 << "ok" << true;
        QTest::newRow("search OK") << 8 << "ok" << true;
        QTest::newRow("sessions OK does not confirm") << 2 << "ok" << false;
        QTest::newRow("options OK does not confirm") << 7 << "ok" << false;
        QTest::newRow("code Cancel") << 4 << "cancel" << false;
        QTest::newRow("wizard window closed") << 5 << "close" << false;
        QTest::newRow("search reject") << 8 << "reject" << false;
        QTest::newRow("search replace only") << 8 << "third" << false;
    }
    void confirmedFlag()
    {
        QFETCH(int, page);
        QFETCH(QString, how);
        QFETCH(bool, confirmed);
        Fixture f;
        QVERIFY(f.open(4, 300, 200, [&] { f.dlg.btnwiz1Click(); }));
        QVERIFY(f.dlg.Confirmed());

        bool flagInside = true;
        const bool result = f.open(page, 300, 200, [&] {
            flagInside = f.dlg.Confirmed();
            if (how == u"ok")
                f.dlg.btnwiz1Click();
            else if (how == u"cancel")
                f.dlg.btnwiz2Click();
            else if (how == u"close")
                f.dlg.close();
            else if (how == u"reject")
                f.dlg.reject();
            else if (how == u"third") {
                f.dlg.btnwiz9Click();
                f.dlg.btnwiz2Click();
            }
        });
        QVERIFY(!f.leftOpen);
        QVERIFY(!flagInside);
        QCOMPARE(f.dlg.Confirmed(), confirmed);
        QCOMPARE(result, confirmed);
        QCOMPARE(f.dlg.ReplaceFlag(), how == u"third");
    }

    void connectWindowBlocksOpening()
    {
        Fixture f;
        QVERIFY(f.open(6, 300, 200, [&] { f.dlg.btnwiz1Click(); }));
        bool prepared = false;
        f.dlg.hooks(4).prepare = [&] { prepared = true; };
        f.dlg.connectWindowVisible = [] { return true; };
        QVERIFY(!f.open(4, 300, 200, [&] { f.dlg.btnwiz2Click(); }));
        QVERIFY(!f.ran);
        QVERIFY(!prepared);
        QVERIFY(!f.dlg.isVisible());
        QVERIFY(f.dlg.Confirmed()); // left as it was
        QCOMPARE(f.dlg.openedPage(), 6);
    }

    void sizeMemory()
    {
        Fixture f;
        QSize first;
        f.open(7, 500, 400, [&] {
            first = f.dlg.size();
            f.dlg.resize(600, 500);
            f.dlg.btnwiz2Click();
        });
        QCOMPARE(first, QSize(500, 415));
        QCOMPARE(f.dlg.sizeMemory().entry(7), QStringLiteral("600|500"));

        QSize second, other;
        f.open(7, 500, 400, [&] {
            second = f.dlg.size();
            f.dlg.btnwiz1Click();
        });
        QCOMPARE(second, QSize(600, 500));
        f.open(8, 400, 270, [&] {
            other = f.dlg.size();
            f.dlg.btnwiz2Click();
        });
        QCOMPARE(other, QSize(400, 285));

        // Wizards keep the size they are opened with.
        QSize wizard;
        f.open(5, 300, 200, [&] {
            f.dlg.resize(700, 550);
            f.dlg.btnwiz2Click();
        });
        QCOMPARE(f.dlg.sizeMemory().entry(5), QStringLiteral("700|550"));
        f.open(5, 320, 210, [&] {
            wizard = f.dlg.size();
            f.dlg.btnwiz2Click();
        });
        QCOMPARE(wizard, QSize(320, 225));

        // Not below the minimum.
        QSize tiny;
        f.open(2, 100, 20, [&] {
            tiny = f.dlg.size();
            f.dlg.btnwiz2Click();
        });
        QCOMPARE(tiny, QSize(230, 100));
    }

    void updatePageHasFixedBorder()
    {
        Fixture f;
        QSize min, max;
        f.open(9, 300, 295, [&] {
            min = f.dlg.minimumSize();
            max = f.dlg.maximumSize();
            f.dlg.btnwiz2Click();
        });
        QCOMPARE(min, QSize(300, 310));
        QCOMPARE(max, QSize(300, 310));
        QSize after;
        f.open(7, 500, 400, [&] {
            f.dlg.resize(640, 480);
            after = f.dlg.size();
            f.dlg.btnwiz2Click();
        });
        QCOMPARE(after, QSize(640, 480));
    }

    void placement_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("size"); // passed to OpenWiz
        QTest::addColumn<QString>("where");
        QTest::newRow("wizard near the bottom right corner")
            << 5 << QPoint(1020, 760) << QSize(300, 200) << "corner";
        QTest::newRow("code page near the top left") << 4 << QPoint(10, 10) << QSize(300, 200) << "origin";
        QTest::newRow("wizard in the middle") << 5 << QPoint(500, 400) << QSize(300, 200) << "pointer";
        QTest::newRow("options centred on the main window")
            << 7 << QPoint(1020, 760) << QSize(500, 400) << "main";
    }
    void placement()
    {
        QFETCH(int, page);
        QFETCH(QPoint, pointer);
        QFETCH(QSize, size);
        QFETCH(QString, where);
        Fixture f;
        f.pointer = pointer;
        QRect frame;
        QSize client;
        f.open(page, size.width(), size.height(), [&] {
            frame = f.dlg.frameGeometry();
            client = f.dlg.size();
            f.dlg.btnwiz2Click();
        });
        QVERIFY(f.ran);
        QCOMPARE(client, QSize(size.width(), size.height() + 15));
        if (where == u"corner") {
            QCOMPARE(frame.x() + frame.width(), Screen.width());
            QCOMPARE(frame.y() + frame.height(), Screen.height() - TaskBar);
        } else if (where == u"origin") {
            QCOMPARE(frame.topLeft(), QPoint(0, 0));
        } else if (where == u"pointer") {
            QCOMPARE(frame.x(), pointer.x() - frame.width() / 2);
            QCOMPARE(frame.y(), pointer.y() - frame.height() / 2);
        } else {
            QCOMPARE(frame.x(), MainWindow.x() + MainWindow.width() / 2 - frame.width() / 2);
            QCOMPARE(frame.y(), MainWindow.y() + MainWindow.height() / 2 - frame.height() / 2);
        }
    }

    void keys_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("confirmed");
        const int ret = Qt::Key_Return;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Enter in the search field searches") << 8 << ret << 0 << true << true;
        QTest::newRow("Enter on the wizard confirms") << 5 << ret << 0 << true << true;
        QTest::newRow("Enter on the options page is OK") << 7 << ret << 0 << true << false;
        QTest::newRow("Enter on the code page breaks the line") << 4 << ret << 0 << false << false;
        QTest::newRow("Ctrl+Enter on the code page confirms") << 4 << ret << ctrl << true << true;
        QTest::newRow("Ctrl+Shift+Enter on the code page does not")
            << 4 << ret << (ctrl | int(Qt::ShiftModifier)) << false << false;
        QTest::newRow("Enter in the remote browser goes to the list") << 6 << ret << 0 << false << false;
        QTest::newRow("Esc on the code page cancels") << 4 << int(Qt::Key_Escape) << 0 << true << false;
        QTest::newRow("Esc on the search page cancels") << 8 << int(Qt::Key_Escape) << 0 << true << false;
    }
    void keys()
    {
        QFETCH(int, page);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, closes);
        QFETCH(bool, confirmed);
        Fixture f;
        auto *search = new QComboBox(f.dlg.page(8));
        search->setObjectName(QStringLiteral("lstsearch1"));
        search->setEditable(true);
        auto *files = new QLineEdit(f.dlg.page(6));
        files->setObjectName(QStringLiteral("lstftpfiles"));
        QSignalSpy filesEnter(files, &QLineEdit::returnPressed);
        f.dlg.syn()->setText(QStringLiteral("ab"));

        bool open = false;
        QWidget *focused = nullptr;
        f.open(page, 400, 300, [&] {
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &f.dlg);
            focused = QApplication::focusWidget();
            f.key(key, Qt::KeyboardModifiers(modifiers));
            open = f.dlg.isVisible();
            if (open)
                f.dlg.btnwiz2Click();
        });
        QVERIFY(f.ran);
        QCOMPARE(!open, closes);
        QCOMPARE(f.dlg.Confirmed(), confirmed);
        if (page == 4) {
            QCOMPARE(focused, static_cast<QWidget *>(f.dlg.syn()));
            const bool plainEnter = key == Qt::Key_Return && modifiers == 0;
            QCOMPARE(f.dlg.syn()->text().contains(u'\n') || f.dlg.syn()->text().contains(u'\r'), plainEnter);
        }
        if (page == 6) {
            QCOMPARE(focused, static_cast<QWidget *>(files));
            QCOMPARE(filesEnter.count(), 1);
        }
        if (page == 8)
            QCOMPARE(focused, static_cast<QWidget *>(search));
    }

    // Enter keeps the search history: new texts first, repeats once.
    void searchHistory()
    {
        Fixture f;
        auto *search = new QComboBox(f.dlg.page(8));
        search->setObjectName(QStringLiteral("lstsearch1"));
        search->setEditable(true);
        auto *replace = new QComboBox(f.dlg.page(8));
        replace->setObjectName(QStringLiteral("lstsearch2"));
        replace->setEditable(true);
        const auto items = [](QComboBox *b) {
            QStringList out;
            for (int i = 0; i < b->count(); ++i)
                out << b->itemText(i);
            return out;
        };
        for (const QString &text :
             {QStringLiteral("alma"), QStringLiteral("körte"), QStringLiteral("alma")}) {
            f.open(8, 400, 270, [&] {
                search->setEditText(text);
                f.key(Qt::Key_Return);
            });
            QVERIFY(!f.leftOpen);
        }
        QCOMPARE(items(search), (QStringList{"körte", "alma"}));
        QCOMPARE(search->currentText(), QStringLiteral("alma"));
        QVERIFY(items(replace).isEmpty());
    }

    void waitingDisplayRefusesToClose_data()
    {
        QTest::addColumn<QString>("testCaption"); // empty: no test button on the page
        QTest::addColumn<QString>("expected");
        QTest::newRow("session page's test button")
            << QStringLiteral("&Tesztelés") << QStringLiteral("Tesztelés...Kis türelmet.");
        QTest::newRow("other caption") << QStringLiteral("Próba") << QStringLiteral("Próba...Kis türelmet.");
        QTest::newRow("no test button") << QString() << QStringLiteral("Tesztelés...Kis türelmet.");
    }
    void waitingDisplayRefusesToClose()
    {
        QFETCH(QString, testCaption);
        QFETCH(QString, expected);
        Fixture f;
        if (!testCaption.isEmpty()) {
            auto *b = new QPushButton(testCaption, f.dlg.page(2));
            b->setObjectName(QStringLiteral("btn_wiz4"));
        }
        auto *ok = f.dlg.findChild<QPushButton *>(QStringLiteral("btnwiz1"));
        auto *cancel = f.dlg.findChild<QPushButton *>(QStringLiteral("btnwiz2"));
        auto *info = f.dlg.findChild<QLabel *>(QStringLiteral("lblinfo"));
        bool hiddenWhileWaiting = false, stillOpen = false, backOnPage = false, okBack = false;
        int boxesBeforeEnd = 0;
        QString waitingText, labelAfter;
        f.open(2, 430, 571, [&] {
            f.dlg.Wait(QStringLiteral("Kapcsolódás..."), -1, 3);
            hiddenWhileWaiting = !ok->isVisible() && !cancel->isVisible() && f.dlg.activePage() == 3;
            waitingText = info->text();
            f.key(Qt::Key_Escape);
            f.dlg.close();
            f.dlg.reject();
            f.dlg.btnwiz2Click();
            stillOpen = f.dlg.isVisible();
            labelAfter = info->text();
            boxesBeforeEnd = f.prompter.count(QStringLiteral("info"));
            f.dlg.Wait(QString(), 2, 3);
            backOnPage = f.dlg.activePage() == 2;
            okBack = ok->isVisible() && cancel->isVisible();
            f.key(Qt::Key_Escape);
        });
        QVERIFY(f.ran);
        QVERIFY(!f.leftOpen);
        QVERIFY(hiddenWhileWaiting);
        QCOMPARE(waitingText, QStringLiteral("Kapcsolódás..."));
        QVERIFY(stillOpen);
        QCOMPARE(labelAfter, expected);
        QCOMPARE(boxesBeforeEnd, 4);
        for (const auto &r : f.prompter.records()) {
            QCOMPARE(r.kind, QStringLiteral("info"));
            QCOMPARE(r.text, expected);
        }
        QCOMPARE(f.prompter.count(QStringLiteral("info")), 4);
        QVERIFY(backOnPage);
        QVERIFY(okBack);
        QVERIFY(f.prompter.unexpected().isEmpty());
        // Nothing was remembered for the waiting page.
        QCOMPARE(f.dlg.sizeMemory().entry(3), QStringLiteral("|"));
    }

    void help_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("box");
        QTest::newRow("sessions") << 2 << "Leírás"
                                  << "ftp.html"
                                  << "";
        QTest::newRow("update") << 9 << "Leírás"
                                << "update.html"
                                << "";
        QTest::newRow("wizard with a description") << 5 << "A kép."
                                                   << ""
                                                   << "A kép.";
        QTest::newRow("code page with a description") << 4 << "Bekezdés"
                                                      << ""
                                                      << "Bekezdés";
        QTest::newRow("wizard without one") << 5 << ""
                                            << ""
                                            << "";
        QTest::newRow("options page") << 7 << "Leírás"
                                      << ""
                                      << "";
    }
    void help()
    {
        QFETCH(int, page);
        QFETCH(QString, description);
        QFETCH(QString, topic);
        QFETCH(QString, box);
        Fixture f;
        QStringList topics;
        f.dlg.showHelp = [&](const QString &t) { topics << t; };
        f.dlg.tagDescription = [&] { return description; };
        bool open = false;
        f.open(page, 400, 300, [&] {
            f.key(Qt::Key_F1);
            open = f.dlg.isVisible();
            f.dlg.btnwiz2Click();
        });
        QVERIFY(open);
        QCOMPARE(topics, topic.isEmpty() ? QStringList() : QStringList{topic});
        if (box.isEmpty()) {
            QVERIFY(f.prompter.records().isEmpty());
        } else {
            QCOMPARE(f.prompter.records().size(), 1);
            QCOMPARE(f.prompter.records().first().kind, QStringLiteral("info"));
            QCOMPARE(f.prompter.records().first().text, box);
        }
    }

    void wizardOkTakesTheGeneratedCode()
    {
        Fixture f;
        QStringList confirmedCodes;
        int generated = 0;
        f.dlg.GenCode = [&] {
            ++generated;
            f.dlg.ShowStatus(QStringLiteral("<img src=\"a.png\">"));
            return true;
        };
        f.dlg.codeConfirmed = [&](const QString &c) { confirmedCodes << c; };

        // Preview: the third button only fills the status bar.
        QString preview, tip;
        f.open(5, 300, 200, [&] {
            f.dlg.btnwiz9Click();
            preview = f.dlg.statusText();
            tip = f.dlg.findChild<QStatusBar *>(QStringLiteral("Status"))->toolTip();
            f.dlg.btnwiz2Click();
        });
        QCOMPARE(preview, QStringLiteral("<img src=\"a.png\">"));
        // page code in a tool tip reads as code, never as a picture
        QCOMPARE(test::toolTipShown(tip), preview);
        QVERIFY(!f.dlg.Confirmed());
        QVERIFY(confirmedCodes.isEmpty());

        QVERIFY(f.open(5, 300, 200, [&] { f.dlg.btnwiz1Click(); }));
        QCOMPARE(generated, 2);
        QCOMPARE(f.dlg.syn()->text(), QStringLiteral("<img src=\"a.png\">"));
        QCOMPARE(confirmedCodes, QStringList{QStringLiteral("<img src=\"a.png\">")});

        // The code page is confirmed without generating or reporting code.
        QVERIFY(f.open(4, 300, 200, [&] { f.dlg.btnwiz1Click(); }));
        QCOMPARE(generated, 2);
        QCOMPARE(confirmedCodes.size(), 1);
    }

    void pageWorkCanKeepTheDialogOpen()
    {
        Fixture f;
        int tries = 0;
        f.dlg.hooks(7).accept = [&] { return ++tries > 1; };
        bool openAfterFirst = false;
        f.open(7, 500, 400, [&] {
            f.dlg.btnwiz1Click();
            openAfterFirst = f.dlg.isVisible();
            f.dlg.btnwiz1Click();
        });
        QVERIFY(openAfterFirst);
        QVERIFY(!f.leftOpen);
        QCOMPARE(tries, 2);
    }

    void followUpAfterClosing_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("cleaned");
        QTest::newRow("wizard") << 5 << true;
        QTest::newRow("code page") << 4 << true;
        QTest::newRow("options") << 7 << true;
        QTest::newRow("remote browser") << 6 << false;
    }
    void followUpAfterClosing()
    {
        QFETCH(int, page);
        QFETCH(bool, cleaned);
        Fixture f;
        QWidget *wizard = f.dlg.page(5);
        QPointer<QLineEdit> control = new QLineEdit(wizard);
        // What a wizard's builder does: borrow the box and the source group.
        f.dlg.chkWiz12()->setParent(wizard);
        f.dlg.grpbrowse()->setParent(wizard);
        f.dlg.grpbrowse()->show();
        int settled = 0;
        f.dlg.settleSourceUpload = [&] { ++settled; };
        int finished = 0;
        bool confirmedSeen = false;
        f.dlg.hooks(page).finished = [&] {
            ++finished;
            confirmedSeen = f.dlg.Confirmed();
        };
        f.open(page, 300, 200, [&] { f.dlg.btnwiz1Click(); });
        QCOMPARE(finished, 1);
        QCOMPARE(confirmedSeen, page != 7);
        QCOMPARE(control.isNull(), cleaned);
        QCOMPARE(settled, cleaned ? 1 : 0);
        if (cleaned) {
            QCOMPARE(f.dlg.chkWiz12()->parentWidget(), f.dlg.page(4));
            QCOMPARE(f.dlg.grpbrowse()->parentWidget(), static_cast<QWidget *>(&f.dlg));
            QVERIFY(f.dlg.grpbrowse()->isHidden());
            QVERIFY(wizard->findChildren<QWidget *>().isEmpty());
        } else {
            QCOMPARE(f.dlg.chkWiz12()->parentWidget(), wizard);
        }
    }

    void wordWrapFollowsItsBox()
    {
        Fixture f;
        QCOMPARE(f.dlg.syn()->wrapMode(), QsciScintilla::WrapWord);
        f.dlg.chkWiz11()->click();
        QCOMPARE(f.dlg.syn()->wrapMode(), QsciScintilla::WrapNone);
        f.dlg.chkWiz11()->click();
        QCOMPARE(f.dlg.syn()->wrapMode(), QsciScintilla::WrapWord);
    }

    void openingTwiceAtOnceIsRefused()
    {
        Fixture f;
        bool inner = true;
        f.open(2, 300, 200, [&] {
            inner = f.dlg.OpenWiz(7, 300, 200, QStringLiteral("x"));
            f.dlg.btnwiz2Click();
        });
        QVERIFY(!inner);
        QVERIFY(!f.leftOpen);
        QCOMPARE(f.dlg.openedPage(), 2);
    }
};

XET_GUI_TEST_MAIN(TstFrmInput)
#include "tst_frminput.moc"
