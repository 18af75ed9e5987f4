/*
 * Runs one modal frame for all the dialog's pages: OpenWiz resets the state, sets the captions,
 * calls the page's prepare hook and blocks in exec(). The show event then leads to FormShow, which
 * sizes and places the window and calls the shown hook. Keys are caught by an application-wide
 * filter and end in the same click methods as the buttons. Closing by button, Esc or window frame
 * goes through closeEvent, which can refuse; after that afterClose clears the wizard page and
 * calls the finished hook. The active page can differ from the opened one, because Wait switches
 * pages during an opening.
 */
#include "dialog/frminput.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "dialog/dialogrules.h"

#include <QTextDocument>
#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace xet {

namespace {
constexpr int MinWidth = 230;
constexpr int MinHeight = 100;
const QString TestButtonCaption = QStringLiteral("Tesztelés");

QPushButton *frameButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // at least the original 60 x 25, wider when the caption and font need it
    b->setMinimumSize(60, 25);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Enter is decided by the dialog's own key rules, not by a default button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
} // namespace

TfrmInput::TfrmInput(Reporter &reporter, QWidget *mainWindow)
    : QDialog(mainWindow), m_reporter(reporter), m_mainWindow(mainWindow)
{
    FormCreate();
}

TfrmInput::~TfrmInput()
{
    // Covers destruction while the dialog is still on screen, when hideEvent has not yet taken the
    // filter off the application.
    qApp->removeEventFilter(this);
}

void TfrmInput::FormCreate()
{
    setObjectName(QStringLiteral("TfrmInput"));
    setFont(QFont(QStringLiteral("Arial"), 8));
    setSizeGripEnabled(true);

    m_pg = new QStackedWidget(this);
    m_pg->setObjectName(QStringLiteral("pg"));
    // Pages are added in index order, so a DialogPage value is also the stack's index, which
    // activePage and setActivePage rely on. Object names count from one: page 0 is "pg1".
    for (int i = 0; i < DialogPage::Count; ++i) {
        auto *p = new QWidget(m_pg);
        p->setObjectName(QStringLiteral("pg%1").arg(i + 1));
        m_pg->addWidget(p);
        m_pages[i] = p;
    }

    // Waiting display.
    m_lblinfo = new QLabel(m_pages[DialogPage::Waiting]);
    // texts from servers and pages are shown as they are, never as markup
    m_lblinfo->setTextFormat(Qt::PlainText);
    m_lblinfo->setObjectName(QStringLiteral("lblinfo"));
    m_lblinfo->setAlignment(Qt::AlignCenter);
    m_lblinfo->setWordWrap(true);
    auto *waitLayout = new QVBoxLayout(m_pages[DialogPage::Waiting]);
    waitLayout->addWidget(m_lblinfo);

    // Code page.
    QWidget *code = m_pages[DialogPage::Code];
    m_syn = new QsciScintilla(code);
    m_syn->setObjectName(QStringLiteral("syn"));
    const QFont mono(QStringLiteral("Courier New"), 10);
    m_syn->setFont(mono);
    for (int margin = 0; margin < 5; ++margin)
        m_syn->setMarginWidth(margin, 0);
    m_syn->setWrapMode(QsciScintilla::WrapWord);
    m_chkWiz11 = new QCheckBox(QStringLiteral("Sortörés"), code);
    m_chkWiz11->setObjectName(QStringLiteral("chk_wiz11"));
    m_chkWiz11->setChecked(true);
    // toggled also fires when code changes the box, so the wrap mode follows it either way. The
    // box below uses clicked instead, so setting it from code does not call directCodeToggled.
    connect(m_chkWiz11, &QCheckBox::toggled, this, [this] { chk_wiz11Click(); });
    m_chkWiz12 = new QCheckBox(QStringLiteral("Közvetlen kódszerkesztés"), code);
    m_chkWiz12->setObjectName(QStringLiteral("chk_wiz12"));
    connect(m_chkWiz12, &QCheckBox::clicked, this, [this] { chk_wiz12Click(); });
    auto *codeLayout = new QVBoxLayout(code);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->addWidget(m_syn, 1);
    m_codeBoxes = new QHBoxLayout;
    m_codeBoxes->addWidget(m_chkWiz11);
    m_codeBoxes->addWidget(m_chkWiz12);
    m_codeBoxes->addStretch(1);
    codeLayout->addLayout(m_codeBoxes);

    // The wizard page (pg6) is laid out by its builder; it only lends the source group.
    m_grpbrowse = new QGroupBox(this);
    m_grpbrowse->setObjectName(QStringLiteral("grpbrowse"));
    m_grpbrowse->hide();

    m_btnwiz9 = frameButton("btnwiz9", QStringLiteral("general"), this);
    m_btnwiz1 = frameButton("btnwiz1", Messages::GM(92), this);
    m_btnwiz2 = frameButton("btnwiz2", Messages::GM(93), this);
    connect(m_btnwiz9, &QPushButton::clicked, this, [this] { btnwiz9Click(); });
    connect(m_btnwiz1, &QPushButton::clicked, this, [this] { btnwiz1Click(); });
    connect(m_btnwiz2, &QPushButton::clicked, this, [this] { btnwiz2Click(); });

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setSizeGripEnabled(false);
    m_statusText = new QLabel(m_status);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setObjectName(QStringLiteral("StatusText"));
    m_status->addWidget(m_statusText, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addStretch(1);
    buttons->addWidget(m_btnwiz9);
    buttons->addWidget(m_btnwiz1);
    buttons->addWidget(m_btnwiz2);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Keeps the layout from imposing its own minimum on the window; the limits come from MinWidth,
    // MinHeight and growToContents instead.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->addWidget(m_pg, 1);
    root->addLayout(buttons);
    root->addWidget(m_status);

    ShowStatus(Messages::GM(21, {QStringLiteral("F1")}));
    setMinimumSize(MinWidth, MinHeight);
    resize(543, 557);
}

TfrmInput::PageHooks &TfrmInput::hooks(int page)
{
    // Callers get a reference even for a bad page. It is emptied on each such request, so a hook
    // assigned to it earlier is not found there later.
    static PageHooks none;
    if (!DialogPage::isValid(page)) {
        none = PageHooks{};
        return none;
    }
    return m_hooks[page];
}

QWidget *TfrmInput::page(int index) const
{
    return DialogPage::isValid(index) ? m_pages[index] : nullptr;
}

int TfrmInput::activePage() const
{
    return m_pg->currentIndex();
}

void TfrmInput::setActivePage(int page)
{
    if (DialogPage::isValid(page))
        m_pg->setCurrentIndex(page);
}

// Placement does not happen here but inside exec(), through showEvent and FormShow. The answer
// comes from m_confirmed, which btnwiz1Click sets, and not from the result of exec().
bool TfrmInput::OpenWiz(int page, int width, int height, const QString &caption)
{
    if (!DialogPage::isValid(page) || isVisible())
        return false;
    if (connectWindowVisible && connectWindowVisible())
        return false;

    m_confirmed = false;
    m_replace = false;
    m_openedPage = page;
    setWindowTitle(caption);
    setActivePage(page);
    m_statusText->clear();
    // An earlier opening with a fixed border left minimum and maximum at one size; without lifting
    // both, the resize below would have no effect.
    setMinimumSize(MinWidth, MinHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(openingSize(width, height));

    const DialogButtons b = dialogButtons(page);
    m_btnwiz9->setVisible(page != DialogPage::RemoteBrowser);
    // With no caption of its own, the page keeps whatever text the previous opening left on the
    // button.
    if (!b.third.isEmpty())
        m_btnwiz9->setText(b.third);
    m_btnwiz1->setText(b.ok);
    m_btnwiz2->setText(b.cancel);
    // A waiting display left over from an earlier opening must not hide them.
    m_btnwiz1->setVisible(true);
    m_btnwiz2->setVisible(true);
    m_fixedBorder = page == DialogPage::Update;

    // Called after the resets above, so that a status text or page switch made by the hook
    // survives into the opening.
    if (m_hooks[page].prepare)
        m_hooks[page].prepare();

    // Tells showEvent that this show belongs to an opening; a show() from elsewhere is neither
    // placed nor announced.
    m_opening = true;
    exec();
    m_opening = false;

    // Takes the page that was opened, since the active one may have changed meanwhile.
    afterClose(page);
    return m_confirmed;
}

QRect TfrmInput::screenFor(QPoint pointer) const
{
    // An injected geometry wins, then the screen under the pointer, then the primary screen. The
    // fixed rectangle is used only when there is no screen at all.
    if (screenGeometry)
        return screenGeometry();
    QScreen *s = QGuiApplication::screenAt(pointer);
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// The order matters: the remembered size comes first, growth may enlarge it, applyBorder may then
// freeze it, and placement needs the final outer size.
void TfrmInput::FormShow()
{
    const int p = m_openedPage;
    // On these pages a remembered size replaces the one the caller asked for; wizard pages open at
    // the caller's size.
    if (!DialogPage::isWizard(p)) {
        if (const auto remembered = m_sizes.size(p))
            resize(*remembered);
    }
    growToContents();
    applyBorder();

    // Placement works on the outer size, frame included where the platform knows it.
    const QSize own = frameGeometry().size().expandedTo(size());
    if (DialogPage::isWizard(p)) {
        const QPoint pointer = pointerPosition ? pointerPosition() : QCursor::pos();
        const QRect screen = screenFor(pointer);
        int bar = 0;
        if (taskBarHeight) {
            bar = taskBarHeight();
        } else if (QScreen *s = QGuiApplication::screenAt(pointer)) {
            // Measures only a bar at the bottom edge: with a screen bottom of 1079 and an
            // available bottom of 1039 the height is 40. A bar at the top or side gives 0.
            bar = s->geometry().bottom() - s->availableGeometry().bottom();
        }
        move(placeAtPointer(pointer, own, screen, bar));
        m_btnwiz9->setVisible(true);
    } else {
        QRect main;
        if (mainGeometry)
            main = mainGeometry();
        else if (m_mainWindow)
            main = m_mainWindow->frameGeometry();
        else
            main = screenFor(QCursor::pos());
        move(centreOn(main, own));
        // Overrides the visibility set in OpenWiz: outside the wizard pages, only these two show
        // the third button.
        m_btnwiz9->setVisible(p == DialogPage::Options || p == DialogPage::Search);
    }

    if (DialogPage::isWizard(p) && m_hooks[p].shown)
        m_hooks[p].shown();
    if (p == DialogPage::Code)
        m_syn->setFocus();
    // Reported on every opening, so opening another page after the remote browser switches the
    // actions off again.
    if (browserActionsEnabled)
        browserActionsEnabled(p == DialogPage::RemoteBrowser);
    if (p == DialogPage::RemoteBrowser) {
        if (auto *w = findChild<QWidget *>(QStringLiteral("lstftpfiles")))
            w->setFocus();
    } else if (p == DialogPage::Search) {
        if (auto *w = findChild<QWidget *>(QStringLiteral("lstsearch1")))
            w->setFocus();
    }
    // Runs after the focus has been set above, so the hook can still move it. On wizard pages the
    // hook ran before the focus step.
    if (!DialogPage::isWizard(p) && m_hooks[p].shown)
        m_hooks[p].shown();
}

void TfrmInput::growToContents()
{
    // The sizes callers ask for are the design's pixels; the fonts here may
    // need more, and a page never gets less room than its controls need.
    if (layout())
        layout()->activate();
    QWidget *page = m_pg ? m_pg->currentWidget() : nullptr;
    if (!page)
        return;
    // the least the page's layout can give each control without squeezing it
    // below its hint (text fields and buttons do not shrink below theirs)
    const QSize need = page->minimumSizeHint().isValid() ? page->minimumSizeHint() : page->sizeHint();
    // The window grows by what the page lacks and never shrinks: a 500 x 400 page that needs 540 x
    // 380 adds 40 to the width and nothing to the height. Activating the layout first makes the
    // page's current size reliable for this.
    const QSize have = page->size();
    QSize grown
        = size() + QSize(qMax(0, need.width() - have.width()), qMax(0, need.height() - have.height()));
    if (grown != size())
        resize(grown);
}

void TfrmInput::applyBorder()
{
    if (m_fixedBorder) {
        // Pins the window at the size it has now, which is why growToContents must have run
        // before.
        setFixedSize(size());
        setSizeGripEnabled(false);
    } else {
        setMinimumSize(MinWidth, MinHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setSizeGripEnabled(true);
    }
}

void TfrmInput::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. Going on would move and resize a dialog that is already open.
    if (event->spontaneous())
        return;
    // Key events go to the focused child, so a filter on the application is what lets the dialog
    // see them first.
    qApp->installEventFilter(this);
    if (m_opening) {
        FormShow();
        emit shown(m_openedPage);
    }
}

void TfrmInput::hideEvent(QHideEvent *event)
{
    // A minimised dialog keeps its filter, matching showEvent, which does not install it again on
    // restore.
    if (!event->spontaneous())
        qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

// The page's own canClose is asked first. The waiting page then refuses every close and says so on
// the page and through the reporter; leaving it takes a switch to another page.
bool TfrmInput::FormCloseQuery()
{
    const int p = activePage();
    if (DialogPage::isValid(p) && m_hooks[p].canClose && !m_hooks[p].canClose())
        return false;
    if (p != DialogPage::Waiting)
        return true;
    QString caption = TestButtonCaption;
    // The message opens with the button's caption without its markers, so "&Test" gives "Test..."
    // followed by the message text.
    if (auto *b = findChild<QAbstractButton *>(QStringLiteral("btn_wiz4")))
        caption = plainCaption(b->text());
    const QString text = caption + QStringLiteral("...") + Messages::GM(20);
    m_lblinfo->setText(text);
    m_reporter.ShowM(QStringLiteral("i"), text);
    return false;
}

void TfrmInput::FormClose()
{
    m_sizes.remember(activePage(), size());
}

void TfrmInput::closeEvent(QCloseEvent *event)
{
    if (!isVisible()) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // While this is set, a nested done() goes straight to the base class instead of asking to
    // close once more.
    m_closeApproved = true;
    // The result is Rejected even after OK, which does no harm because OpenWiz ignores it.
    QDialog::done(QDialog::Rejected);
    m_closeApproved = false;
}

void TfrmInput::done(int result)
{
    // Every way out (Esc, reject(), accept()) passes the close check and
    // the size memory.
    if (m_closeApproved || !isVisible())
        QDialog::done(result);
    else
        close();
}

bool TfrmInput::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    // The filter sees the whole application's events, so keys for other windows must be let
    // through. An open combo box list is a window of its own and keeps its Enter and Esc.
    if ((t == QEvent::KeyPress || t == QEvent::ShortcutOverride) && watched->isWidgetType() && isVisible()
        && static_cast<QWidget *>(watched)->window() == this) {
        auto *key = static_cast<QKeyEvent *>(event);
        const DialogKey verdict = dialogKey(activePage(), key->key(), key->modifiers());
        if (verdict != DialogKey::PassOn) {
            if (t == QEvent::ShortcutOverride) {
                // Keep shortcuts from taking the key; the press follows.
                event->accept();
                return true;
            }
            return handleKey(key->key(), key->modifiers());
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmInput::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (dialogKey(activePage(), key, modifiers)) {
    case DialogKey::Ok:
        btnwiz1Click();
        return true;
    case DialogKey::Cancel:
        btnwiz2Click();
        return true;
    case DialogKey::Help:
        F1();
        return true;
    case DialogKey::PassOn:
        break;
    }
    return false;
}

void TfrmInput::F1()
{
    const int p = activePage();
    const QString topic = dialogHelpTopic(p);
    // A page with a help topic never falls through to the tag description, even when showHelp is
    // not set.
    if (!topic.isEmpty()) {
        if (showHelp)
            showHelp(topic);
        return;
    }
    if (DialogPage::isWizard(p) && tagDescription) {
        const QString description = tagDescription();
        if (!description.isEmpty())
            m_reporter.ShowM(QStringLiteral("i"), description);
    }
}

void TfrmInput::ShowStatus(const QString &text)
{
    m_statusText->setText(text);
    // page code: a tool tip would render it
    const QString tip = text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
    m_statusText->setToolTip(tip);
    m_status->setToolTip(tip);
}

// The label doubles as the carrier of generated code: btnwiz1Click reads it back through here
// right after GenCode. A status text written in between would be taken for the code.
QString TfrmInput::statusText() const
{
    return m_statusText->text();
}

void TfrmInput::Wait(const QString &text, int page, int otherPage)
{
    // An empty text ends the wait: the buttons come back and the given page becomes active.
    const bool idle = text.isEmpty();
    m_btnwiz1->setVisible(idle);
    m_btnwiz2->setVisible(idle);
    setActivePage(page != -1 ? page : otherPage);
    m_lblinfo->setText(text);
    // On screen now: a blocking call follows.
    m_pg->repaint();
}

void TfrmInput::btnwiz1Click()
{
    // Read once, because the callbacks below may switch the active page while the rest must still
    // act for the page where OK was pressed.
    const int p = activePage();
    if (p == DialogPage::Wizard) {
        if (GenCode)
            GenCode();
        const QString code = statusText();
        m_syn->setText(code);
        if (codeConfirmed)
            codeConfirmed(code);
    }
    // On the remaining pages OK does its work in the accept hook, and OpenWiz still returns false.
    if (p == DialogPage::Code || p == DialogPage::Wizard || p == DialogPage::RemoteBrowser
        || p == DialogPage::Search)
        m_confirmed = true;
    if (p == DialogPage::Search) {
        for (const char *name : {"lstsearch1", "lstsearch2"}) {
            auto *box = findChild<QComboBox *>(QLatin1String(name));
            if (!box)
                continue;
            // The typed text joins the history only when new: "c" typed over "a", "b" gives "c",
            // "a", "b", while "b" leaves the order alone. The list is a copy that lets
            // addToFrontOnce decide; the box itself is changed below.
            const QString text = box->currentText();
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            if (addToFrontOnce(items, text)) {
                box->insertItem(0, text);
                // Inserting an item can disturb the edit line, so the typed text is put back.
                if (box->isEditable())
                    box->setEditText(text);
            }
        }
    }
    if (DialogPage::isValid(p) && m_hooks[p].accept && !m_hooks[p].accept())
        return;
    close();
}

void TfrmInput::btnwiz9Click()
{
    const int p = activePage();
    // Set before the hook runs so that it can read ReplaceFlag(). The flag holds until the next
    // opening resets it.
    if (p == DialogPage::Search)
        m_replace = true;
    if (p == DialogPage::Options || p == DialogPage::Search) {
        if (m_hooks[p].third)
            m_hooks[p].third();
        return;
    }
    if (GenCode)
        GenCode();
}

void TfrmInput::btnwiz2Click()
{
    // Cancel passes the same close check as every other way out, so it can be refused.
    close();
}

void TfrmInput::chk_wiz11Click()
{
    m_syn->setWrapMode(m_chkWiz11->isChecked() ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

void TfrmInput::chk_wiz12Click()
{
    if (directCodeToggled)
        directCodeToggled();
}

void TfrmInput::afterClose(int page)
{
    if (page != DialogPage::RemoteBrowser) {
        // Borrowed widgets must leave the wizard page before its children are deleted below, or
        // they would be destroyed with them and leave dangling members.
        if (m_chkWiz12->parentWidget() != m_pages[DialogPage::Code]) {
            m_chkWiz12->setParent(m_pages[DialogPage::Code]);
            m_codeBoxes->insertWidget(1, m_chkWiz12);
            // Changing the parent hides a widget, so it has to be shown again. Position 1 puts it
            // back between the wrap box and the stretch.
            m_chkWiz12->show();
        }
        if (m_grpbrowse->parentWidget() != this)
            m_grpbrowse->setParent(this);
        m_grpbrowse->hide();
        QWidget *wizard = m_pages[DialogPage::Wizard];
        const auto controls = wizard->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        qDeleteAll(controls);
        // A widget holds one layout at a time; the old one must go before the page can be laid out
        // anew.
        delete wizard->layout();
        if (settleSourceUpload)
            settleSourceUpload();
    }
    // Comes last, when the window is closed and the borrowed widgets are back in place.
    if (m_hooks[page].finished)
        m_hooks[page].finished();
}

} // namespace xet
