/*
 * Builds the widgets of the options page and moves values between them and the option table. A
 * control is tied to its table row by object name alone, which must equal the row's control cell;
 * names without a match are skipped silently. Choosing a category turns its text back into a
 * message number, which is also the tag of the page to show. The dialog's hooks call SetGetOptions
 * to store the controls or to show the current page's defaults.
 */
#include "settings/optionspage.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/frminput.h"
#include "settings/optionsnumber.h"
#include "settings/optiontable.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace xet {

namespace {

// Each number is both the message that names the category in the list and the tag of its page. The
// order must follow pageNames and the page indexes used below, and 137 is also tested in
// SetGetOptions.
constexpr int kTags[] = {96, 97, 123, 124, 137};

void hint(QWidget *w, const char *text)
{
    if (*text) {
        w->setToolTip(QString::fromUtf8(text));
        w->setStatusTip(QString::fromUtf8(text));
    }
}

QCheckBox *check(QWidget *page, QVBoxLayout *lay, const char *name, const char *caption, const char *tip = "")
{
    auto *c = new QCheckBox(QString::fromUtf8(caption), page);
    // SetGetOptions looks the widget up by this name, so it has to be the control name in the
    // option table.
    c->setObjectName(QString::fromLatin1(name));
    hint(c, tip);
    lay->addWidget(c);
    return c;
}

QLineEdit *edit(QWidget *page, QVBoxLayout *lay, const char *name, const char *label, const char *tip = "")
{
    auto *l = new QLabel(QString::fromUtf8(label), page);
    auto *e = new QLineEdit(page);
    e->setObjectName(QString::fromLatin1(name));
    // SetGetOptions finds the label through this suffix, to name the field by its caption when a
    // number is rejected.
    l->setObjectName(QString::fromLatin1(name) + QStringLiteral("_label"));
    l->setBuddy(e);
    hint(e, tip);
    hint(l, tip);
    lay->addWidget(l);
    lay->addWidget(e);
    return e;
}

} // namespace

OptionsPage::OptionsPage(TfrmInput &dialog, OptionTable &options, Reporter &reporter)
    : QObject(&dialog), m_dialog(dialog), m_options(options), m_reporter(reporter)
{
    m_root = dialog.page(DialogPage::Options);
    auto *h = new QHBoxLayout(m_root);
    h->setContentsMargins(4, 4, 4, 4);
    m_list = new QListWidget(m_root);
    m_list->setObjectName(QStringLiteral("lstopt1"));
    m_list->setFixedWidth(121);
    h->addWidget(m_list);
    auto *right = new QVBoxLayout;
    m_title = new QLabel(m_root);
    m_title->setObjectName(QStringLiteral("popt"));
    m_title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    right->addWidget(m_title);
    m_pages = new QStackedWidget(m_root);
    m_pages->setObjectName(QStringLiteral("pgopt"));
    right->addWidget(m_pages, 1);
    h->addLayout(right, 1);

    const char *pageNames[] = {"optprogram", "optinsert", "optcodeedit", "optupdate", "optbackup"};
    QVBoxLayout *lay[5];
    for (int i = 0; i < 5; ++i) {
        auto *p = new QWidget(m_pages);
        p->setObjectName(QString::fromLatin1(pageNames[i]));
        // pageForTag compares this number, so a page is found by its tag and not by its list row.
        p->setProperty("tag", kTags[i]);
        lay[i] = new QVBoxLayout(p);
        m_pages->addWidget(p);
        // the list shows the message of each category's number
        m_list->addItem(Messages::GM(kTags[i]));
    }
    auto page = [this](int i) { return m_pages->widget(i); };
    check(page(0), lay[0], "chk_opt1", "Dokumentum megnyitása rögtön szerkesztő-módban");
    check(page(0), lay[0], "chk_opt2", "A program naplójának elmentése bezáráskor (xet.log)",
          "Bejelölése esetén bezáráskor készül egy \"xet.log\" fájl, melyet induláskor beolvas és továbbír");
    check(page(0), lay[0], "chk_opt3", "Haladó-mód engedélyezve");
    check(page(0), lay[0], "chk_opt4", "Szerkesztéskor automatikus felvétel a Kedvencek közé",
          "Mikor egy dokumentumot szerkeszeni szeretnénk, és nem szerepel a Kedvencek között, felvesszük");
    check(page(0), lay[0], "chk_opt6", "Munkakörnyezet betöltésekor az utoljára szerkesztett megnyitása",
          "A legutoljára szerkesztett dokumentum automatikusan megjelenik a munkakörnyezet betöltése után");
    edit(page(0), lay[0], "edt_opt1", "Varázslóablakok sablonfájlja",
         "A szerkesztőfelület \"Beszúrható elemek\" eszköztárát és ezek varázslóit melyik külső fájl alapján "
         "állítsa össze");
    edit(page(0), lay[0], "edt_opt2num", "Alapértelmezett FTP port",
         "Értéke munkakörnyezenként megadható az FTP kapcsolat ablakban");
    edit(page(0), lay[0], "edt_opt3num", "Alapértelmezett várakozási idő (mp.)",
         "Értéke munkakörnyezenként megadható az FTP kapcsolat ablakban");
    check(page(1), lay[1], "chk_opt9", "Meglévő fájl védelme a szerveren (felülírás megerősítés kérése)",
          "Ha egy olyan nevű fájlt töltenénk fel a szerverre, ami már létezik ott, egy segédablak "
          "segítségével dönthetünk felülíródjon-e");
    edit(page(1), lay[1], "edt_opt5", "Aposztróf karakter",
         "Szóközöket is tartalmazó tulajdonság-értékek beszúrásakor milyen karakter zárja azt közre")
        ->setMaxLength(1);
    check(page(2), lay[2], "chk_opt7", "Hosszú sorok tördelése");
    check(page(2), lay[2], "chk_opt8", "Bal oldali margó megjelenítése");
    check(page(3), lay[3], "chk_opt10", "Frissítések automatikus keresése induláskor");
    check(page(4), lay[4], "chk_opt5", "Biztonsági másolat készítése programfájlok frissítésekor",
          "Ha olyan programfájlt frissítünk ami már létezik a gépen, frissítés előtt elmenti a régi "
          "állapotát a \"Biztonsági másolat alkönyvtárba\"");
    edit(page(4), lay[4], "edt_opt4", "Biztonsági másolat alkönyvtár neve",
         "Fájlfrissítéskor a frissítendő fájlok régi állapotát ide menti");
    auto *grp = new QGroupBox(QStringLiteral("Feltöltés előtt biztonsági mentés a szerveren lévő fájlról"),
                              page(4));
    grp->setObjectName(QStringLiteral("grp_opt1"));
    auto *g = new QVBoxLayout(grp);
    // These buttons are children of the group box, not of the page, so the direct-child search for
    // defaults passes them by. Their shared parent makes them exclusive.
    for (const auto &[name, caption] : {std::pair{"chk_opt11", "Nem kérek biztonsági másolatot"},
                                        std::pair{"chk_opt12", "Helyi számítógépre"},
                                        std::pair{"chk_opt13", "Távoli kiszolgálóra (szerver)"}}) {
        auto *r = new QRadioButton(QString::fromUtf8(caption), grp);
        r->setObjectName(QString::fromLatin1(name));
        g->addWidget(r);
    }
    grp->findChild<QRadioButton *>(QStringLiteral("chk_opt13"))->setEnabled(false);
    lay[4]->addWidget(grp);
    edit(page(4), lay[4], "edt_opt6", "Helyi mentések könyvtára (feltöltés előtt)");
    edit(page(4), lay[4], "edt_opt7", "Mentések könyvtára a kiszolgálón")->setEnabled(false);
    for (auto *l : lay)
        l->addStretch(1);

    // Connected before the first row is selected, so that selection can already run the handler;
    // the direct call below only sets the same title and page again.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { lstopt1Click(); });
    m_list->setCurrentRow(0);
    lstopt1Click();

    auto &hooks = m_dialog.hooks(DialogPage::Options);
    hooks.accept = [this] { return SetGetOptions(true, 0); };
    // This puts defaults into the controls only; the table keeps its values until the accept hook
    // stores them.
    hooks.third = [this] { SetGetOptions(false, shownTag()); };
}

// Compares the tags of all pages but the last and falls back to the last, so 137 gets there
// without a comparison, and so does an unknown tag such as -1.
QWidget *OptionsPage::pageForTag(int tag) const
{
    for (int i = 0; i < m_pages->count() - 1; ++i)
        if (m_pages->widget(i)->property("tag").toInt() == tag)
            return m_pages->widget(i);
    return m_pages->widget(m_pages->count() - 1);
}

int OptionsPage::shownTag() const
{
    return m_pages->currentWidget() ? m_pages->currentWidget()->property("tag").toInt() : 0;
}

void OptionsPage::lstopt1Click()
{
    QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    // Finds the first message whose text equals the item's, ignoring case. The item text must
    // therefore stay the unchanged message: without a match the number stays -1 and pageForTag
    // gives the last page.
    int number = -1;
    for (int i = 0; i < Messages::Count && number < 0; ++i)
        if (Messages::GM(i).compare(item->text(), Qt::CaseInsensitive) == 0)
            number = i;
    m_title->setText(item->text() + u' ');
    m_pages->setCurrentWidget(pageForTag(number));
}

bool OptionsPage::SetGetOptions(bool store, int tag)
{
    if (!store && tag != 0) {
        QWidget *page = pageForTag(tag);
        // Direct children are enough, because check() and edit() make the page the parent of their
        // widgets. Labels and the layout turn up here too, but match no row.
        for (QObject *child : page->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly)) {
            const int row = OptionTable::rowOfControl(child->objectName());
            if (row < 0)
                continue;
            const QString def = m_options.cell(row, OptCol::Default);
            if (auto *c = qobject_cast<QCheckBox *>(child))
                c->setChecked(def == u"1");
            else if (auto *e = qobject_cast<QLineEdit *>(child))
                e->setText(def);
        }
        // 137 is the page with the backup radio buttons. No row names them as its control, so
        // their default is set here: chk_opt12 stands for mode 1, the default of BackUpMode.
        if (tag == 137)
            m_root->findChild<QRadioButton *>(QStringLiteral("chk_opt12"))->setChecked(true);
        return true;
    }
    bool result = true;
    for (int row = 0; row < m_options.rowCount(); ++row) {
        const QString name = m_options.cell(row, OptCol::Control);
        // Rows without a control, such as the window position, keep their values. BackUpMode is
        // one of them and is stored after the loop.
        if (name.isEmpty())
            continue;
        QWidget *w = m_root->findChild<QWidget *>(name);
        if (!w)
            continue;
        auto *c = qobject_cast<QCheckBox *>(w);
        auto *e = qobject_cast<QLineEdit *>(w);
        if (!store) {
            if (c)
                c->setChecked(m_options.cell(row, OptCol::Value) == u"1");
            else if (e)
                e->setText(m_options.cell(row, OptCol::Value));
            continue;
        }
        if (c) {
            m_options.OBS(row, c->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (e) {
            if (name.endsWith(QStringLiteral("num"))) {
                auto *label = m_root->findChild<QLabel *>(name + QStringLiteral("_label"));
                // The loop goes on after a bad number, so each one is reported and a single one
                // makes the result false. The number Num returns is not used, only its validity.
                if (!Num(e->text(), m_options.cell(row, OptCol::Default), true, label ? label->text() : name,
                         m_reporter)
                         .valid)
                    result = false;
            }
            // The text is stored as typed even when the check failed: "abc" as the port lands in
            // the table, and OKI then reads the row's default.
            m_options.OBS(row, e->text());
        }
    }
    if (!store)
        return true;
    // Runs after the loop so that OKB sees the new values, and only when a callback has been set.
    if (applyCodeEditor)
        applyCodeEditor(m_options.OKB(Opt::WordWrap), m_options.OKB(Opt::LeftMargin));
    m_options.OBS(Opt::BackUpMode, m_root->findChild<QRadioButton *>(QStringLiteral("chk_opt11"))->isChecked()
                                       ? QStringLiteral("0")
                                       : QStringLiteral("1"));
    // Has to follow the loop, which stores the field as typed: "backup/" becomes "backup" here.
    // Just one separator goes.
    m_options.OBS(Opt::BackUpLocalDir,
                  OptionTable::DeletePathLastPer(m_options.OKS(Opt::BackUpLocalDir), false));
    m_options.OBS(Opt::BackUpRemoteDir,
                  OptionTable::DeletePathLastPer(m_options.OKS(Opt::BackUpRemoteDir), false));
    return result;
}

void OptionsPage::mi_optionsExecute(const QString &title)
{
    SetGetOptions(false, 0);
    // Checked first as the choice for mode 1 and for numbers other than 0 and 2; the buttons are
    // exclusive, so a check below replaces it.
    m_root->findChild<QRadioButton *>(QStringLiteral("chk_opt12"))->setChecked(true);
    const int mode = m_options.OKI(Opt::BackUpMode);
    if (mode == 0)
        m_root->findChild<QRadioButton *>(QStringLiteral("chk_opt11"))->setChecked(true);
    else if (mode == 2)
        m_root->findChild<QRadioButton *>(QStringLiteral("chk_opt13"))->setChecked(true);
    m_dialog.OpenWiz(DialogPage::Options, 500, 400, title);
}

} // namespace xet
