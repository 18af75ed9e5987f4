// The main window's part in sessions and documents: it wires the windows
// into the connection workflow and dispatches the document list's events.
#include "app/frmmain.h"

#include "app/mainactions.h"
#include "app/statusbar.h"
#include "app/statuspanel.h"
#include "documents/filesgrid.h"
#include "editing/pageeditor.h"
#include "dialog/frminput.h"
#include "sessions/clientfactory.h"
#include "sessions/connection.h"
#include "sessions/frmftpconnect.h"
#include "sessions/sessionpage.h"
#include "settings/optionspage.h"
#include "search/searchpage.h"
#include "remote/remotepage.h"
#include "update/updatechecker.h"
#include "app/frmcontact.h"
#include <QTextDocument>
#include <QMenu>
#include "editing/qscicodeeditor.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>

namespace xet {

// Gives the connection workflow its access to the window through hooks, and turns menu, toolbar
// and document list events into session and document actions. wireConnection sets the hooks and
// builds the shared menus, and wireDialogCommands ties further actions to pages of the common
// dialog. That dialog and its pages come into being together at the first call of input(), so the
// page accessors go through it and may return null. The document list's selected row is the shared
// state: filesClick, filesDblClick and the delete command act on it, so code that opens a document
// selects its row first. pUniFeltolt rebuilds one menu for several purposes, and pUniMenuClick
// carries out the chosen entry by its kind.
QString TfrmMain::FTPPar(int column, bool write, const QString &value)
{
    return sessions().FTPPar(column, write, value);
}

void TfrmMain::setTitles(const QString &document)
{
    setProperty("applicationTitle", QStringLiteral("XET - [ %1 ]").arg(document));
    setWindowTitle(QStringLiteral("Xetrovan - [ %1 ]").arg(document));
}

namespace {

// Fills a tool button's drop-down as the arrow is pressed; a press that would
// open an empty menu is swallowed.
class DropDownFiller : public QObject
{
public:
    // The button is the parent, so the filler lives as long as the button and needs no other
    // owner. As an event filter it sees a press before the button does.
    DropDownFiller(QToolButton *button, std::function<bool()> fill) : QObject(button), m_fill(std::move(fill))
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast holds because the constructor installs the filter on a QToolButton and nowhere
        // else.
        auto *button = static_cast<QToolButton *>(watched);
        // A quick second press arrives as a double click instead of a press; without this test it
        // would reach the button with the menu not refilled.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Returning true from an event filter swallows the event. A fill that yields entries
            // gives false here, and the button goes on to open its menu. Presses on the button's
            // face pass through untouched.
            if (me->button() == Qt::LeftButton && onArrow(button, me->position().toPoint()))
                return !m_fill();
        } else if (event->type() == QEvent::KeyPress) {
            auto *ke = static_cast<QKeyEvent *>(event);
            // Alt+Down and F4 are treated like a press on the arrow: the menu is filled first, and
            // the key is swallowed when there is nothing to show.
            if ((ke->key() == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier)) || ke->key() == Qt::Key_F4)
                return !m_fill();
        }
        return false;
    }

private:
    // Asks the style where it draws the arrow, since its width differs between styles. The point
    // is in the button's own coordinates.
    static bool onArrow(QToolButton *button, const QPoint &at)
    {
        QStyleOptionToolButton opt;
        opt.initFrom(button);
        // The style sets a separate arrow area apart when the option announces a menu button, so
        // the features are filled in by hand; initFrom covers just the general widget state.
        opt.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
        opt.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        const QRect arrow
            = button->style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, button);
        return arrow.contains(at);
    }
    // Rebuilds the button's menu and returns true when it has entries.
    std::function<bool()> m_fill;
};

} // namespace

// The hooks read the window's members when they are called, not now. The dialog, its session page
// and the connect window may not exist by then, hence the tests inside the hooks. The menus built
// here must exist before pUniFeltolt or filesDblClick runs.
void TfrmMain::wireConnection()
{
    ConnectionHooks &h = m_connection->hooks;
    h.showInfoPage = [this] { m_pg->setCurrentIndex(0); };
    h.infoPageShown = [this] { return m_pg->currentIndex() == 0; };
    h.sessionPanel = [this](const QString &caption, const QString &hint) {
        m_pftpsession->setText(caption);
        m_pftpsession->setToolTip(hint);
        m_pftpsession->setStatusTip(hint);
    };
    h.openActionsEnabled = [this](bool on) {
        action(QStringLiteral("mi_historynew"))->setEnabled(on);
        action(QStringLiteral("mi_historydel"))->setEnabled(on);
    };
    h.disconnectButton = [this](const QString &caption, bool enabled) {
        // Remembered as well as shown, because the session page is made later and attachInput then
        // sets its button from this pair.
        m_disconnectState = std::make_pair(caption, enabled);
        if (m_sessionPage) {
            m_sessionPage->disconnectButton()->setText(caption);
            m_sessionPage->disconnectButton()->setEnabled(enabled);
        }
    };
    h.titles = [this](const QString &doc) { setTitles(doc); };
    h.clearStatusBar = [this] {
        m_status->setPanelText(0, QString());
        m_status->setPanelText(1, QString());
    };
    // Showing creates the connect window when needed; closing looks at m_connectWindow directly,
    // so it does not build a window just to close it.
    h.showConnectWindow = [this](const QString &text) {
        if (TfrmFTPConnect *w = connectWindow())
            w->showWith(text);
    };
    h.closeConnectWindow = [this] {
        if (m_connectWindow)
            m_connectWindow->close();
    };
    h.turnDialogToSessionPage = [this] {
        if (m_input)
            m_input->setActivePage(DialogPage::Sessions);
    };
    h.clearCodeViewDocument = [this] {
        if (m_pageEditor)
            m_pageEditor->setCodeDocumentAddress(QString());
    };
    h.storeSessionPageFields = [this] {
        if (m_sessionPage)
            m_sessionPage->btn_wiz5Click();
    };
    h.openSessionManager = [this] { mi_ftpExecute(); };
    h.setActiveFile = [this] { SetActiveFile(); };
    // With no needToSave callback set the answer is true.
    h.checkNeedSave = [this] { return !needToSave || needToSave(); };
    h.showStatus = [this](const QString &t, const QString &d) { ShowStatus2(t, d); };
    h.progress = [this](int p) { m_pload->setProgress(p); };
    h.clearBrowserData = [this] {
        if (clearBrowserData)
            clearBrowserData();
    };
    // The dialog has a client of its own, which the remote page works with; it is closed through
    // the same connection object.
    h.closeDialogClient = [this] { m_connection->CloseFTP(*m_dialogFtp); };
    // The new client belongs to the caller through the unique_ptr.
    m_connection->newClient
        = [this]() -> std::unique_ptr<FtpClient> { return makeSessionClient(m_programDir, m_prompter); };

    // Puts the list's state together afresh at each call, so the session store gets the rows, the
    // current document and the selection as they are at that moment.
    sessions().documentList = [this] {
        DocumentListState s;
        for (int r = 0; r < m_files.rowCount(); ++r)
            s.files.setRow(r, m_files.table().row(r));
        s.currentDocument = currentDocument();
        s.selectedRow = m_files.selectedRow();
        return s;
    };

    connect(action(QStringLiteral("mi_ftp")), &QAction::triggered, this, [this] { mi_ftpExecute(); });
    connect(action(QStringLiteral("mi_historyadd")), &QAction::triggered, this,
            [this] { mi_historyaddExecute(); });
    connect(action(QStringLiteral("mi_historydel")), &QAction::triggered, this,
            [this] { mi_historydelExecute(); });
    // The cursor position makes pUniFeltolt open the menu itself, whereas the drop-down arrows
    // pass a null point and open their own menus.
    connect(action(QStringLiteral("mishowhighs")), &QAction::triggered, this,
            [this] { pUniFeltolt(DropDown::Highlighters, QCursor::pos()); });
    m_pUni = new QMenu(this);
    m_pUni->setObjectName(QStringLiteral("pUni"));
    m_pFiles = new QMenu(this);
    m_pFiles->setObjectName(QStringLiteral("pFiles"));
    m_pFiles->addAction(action(QStringLiteral("mi_editwysiwyg")));
    m_pFiles->addAction(action(QStringLiteral("mi_editcode")));
    m_pFiles->addSeparator();
    m_pFiles->addAction(action(QStringLiteral("mi_historyadd")));
    m_pFiles->addAction(action(QStringLiteral("mi_historydel")));
    m_pFiles->addSeparator();

    if (auto *tbMain = findChild<QToolBar *>(QStringLiteral("tbMain"))) {
        tbMain->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tbMain, &QWidget::customContextMenuRequested, this, [this](const QPoint &) {
            // Shows whatever the shared menu was last filled with; before the first fill there is
            // nothing to open.
            if (!m_pUni->isEmpty())
                m_pUni->popup(QCursor::pos());
        });
        // the drop-down arrows build their menus on demand
        const struct
        {
            const char *action;
            DropDown which;
        } drops[] = {{"mi_historynew", DropDown::Documents}, {"mi_ftp", DropDown::Sessions}};
        for (const auto &d : drops) {
            auto *button
                = qobject_cast<QToolButton *>(tbMain->widgetForAction(action(QString::fromLatin1(d.action))));
            // Null when the action has no tool button on this toolbar; that drop-down is then left
            // out.
            if (!button)
                continue;
            auto *menu = new QMenu(button);
            button->setMenu(menu);
            // A copy for the lambda to keep, since the loop's array is gone by the time an arrow
            // is pressed.
            const DropDown which = d.which;
            auto fill = [this, menu, which] {
                // Emptying this menu first matters: QMenu::clear deletes the actions a menu owns
                // if no other widget shows them, so the clear inside pUniFeltolt can then free the
                // old entries.
                menu->clear();
                // The null point means fill without opening. The entries stay owned by m_pUni and
                // are merely shown in the button's menu too, so their click handlers come along.
                pUniFeltolt(which, QPoint());
                for (QAction *a : m_pUni->actions())
                    menu->addAction(a);
                return !menu->isEmpty();
            };
            // filled before it would open, so that an empty list opens nothing
            new DropDownFiller(button, fill);
        }
    }

    m_filesGrid->clicked = [this] { filesClick(); };
    m_filesGrid->doubleClicked = [this] { filesDblClick(); };
    m_filesGrid->deletePressed = [this] { mi_historydelExecute(); };
    m_filesGrid->contextMenu = [this](const QPoint &at) { m_pFiles->popup(at); };
    // Covers selections made by code as well as by mouse, so the tool tip and the delete action
    // follow both.
    connect(&m_files, &DocumentList::selectionChanged, this, [this](int) { filesClick(); });
    connect(m_connection.get(), &SessionConnection::sessionChanged, this, [this](const QString &) {
        // With no row selected, the delete and open commands cannot act on a document that was
        // chosen under the previous session.
        m_files.select(-1);
        closeHistoryOfAnotherDocument();
    });
}

// Builds the dialog's pages around the given window. It dereferences the connection, the dialog's
// client, the code editor, the configuration and the downloader, so all of these must exist first;
// the downloader comes from buildHelpMenu.
void TfrmMain::attachInput(TfrmInput *input)
{
    m_input = input;
    input->connectWindowVisible = [this] { return m_connectWindow && m_connectWindow->isVisible(); };
    input->taskBarHeight = [this] { return TaskBarHeight(); };
    input->mainGeometry = [this] { return geometry(); };
    m_sessionPage = new SessionPage(input->page(DialogPage::Sessions), *input, sessions(), options(),
                                    *m_connection, m_reporter);
    m_sessionPage->setProgramDir(m_programDir);
    // the connection told the button its state before the page existed
    if (m_disconnectState) {
        m_sessionPage->disconnectButton()->setText(m_disconnectState->first);
        m_sessionPage->disconnectButton()->setEnabled(m_disconnectState->second);
    }
    m_optionsPage = new OptionsPage(*input, options(), m_reporter);
    m_optionsPage->applyCodeEditor = m_config->applyCodeEditor;
    m_searchPage = new SearchPage(*input, m_synedit->editor(), m_reporter);
    m_remotePage = std::make_unique<RemotePage>(*input, *m_dialogFtp, *m_connection, sessions(), options(),
                                                m_files, m_reporter, m_shell, m_programDir,
                                                [this](const QString &line) { Lg(line); });
    m_updates = std::make_unique<UpdateChecker>(*input, *m_downloader, options(), m_reporter, m_shell,
                                                m_programDir, m_versionText);
    m_updates->logLine = [this](const QString &line) { Lg(line); };
    m_updates->showAbout = [this] {
        if (TfrmContact *c = contact())
            c->exec();
    };
    makeWizards(input);
}

// Makes the dialog on first use. attachInput stores it in m_input, so later calls return the same
// one; without a factory the result is null.
TfrmInput *TfrmMain::input()
{
    if (!m_input && m_makers.input)
        attachInput(m_makers.input());
    return m_input;
}

// The call to input() is there for its side effect: it creates the pages if they are not there
// yet. Like the accessors below, this can return null when no dialog can be made, so callers test
// the result.
SessionPage *TfrmMain::sessionPage()
{
    input();
    return m_sessionPage;
}

OptionsPage *TfrmMain::optionsPage()
{
    input();
    return m_optionsPage;
}

SearchPage *TfrmMain::searchPage()
{
    input();
    return m_searchPage;
}

RemotePage *TfrmMain::remotePage()
{
    input();
    return m_remotePage.get();
}

UpdateChecker *TfrmMain::updates()
{
    input();
    return m_updates.get();
}

TagWizards *TfrmMain::wizards()
{
    input();
    return m_wizards.get();
}

// Creates no dialog: the handlers ask for their page when they run, which keeps it unbuilt until a
// command needs it. The help menu and the page editor must exist already.
void TfrmMain::wireDialogCommands()
{
    connect(action(QStringLiteral("mi_historynew")), &QAction::triggered, this, [this] {
        if (RemotePage *p = remotePage())
            p->pickDocuments(false, currentDocument());
    });
    // Just stored here; the check runs when startUpdateCheck is called.
    startUpdateCheck = [this] {
        if (UpdateChecker *u = updates())
            u->checkAtStart();
    };
    if (QAction *a = m_pHelp->findChild<QAction *>(QStringLiteral("mi_help10")))
        connect(a, &QAction::triggered, this, [this] {
            if (UpdateChecker *u = updates())
                u->mi_help10Click();
        });
    connect(action(QStringLiteral("mi_fileedit")), &QAction::triggered, this, [this] {
        if (RemotePage *p = remotePage())
            p->pickDocuments(true, currentDocument());
    });
    m_pageEditor->hooks.showSearch = [this] {
        if (SearchPage *p = searchPage())
            p->ShowSearch(action(QStringLiteral("mi_edit10"))->text());
    };
    for (const char *name : {"mi_searchnext", "mi_searchprev"}) {
        // Worked out per action and captured by value, so one handler serves both directions.
        const bool previous = QString::fromLatin1(name) == u"mi_searchprev";
        connect(action(QString::fromLatin1(name)), &QAction::triggered, this, [this, previous] {
            if (SearchPage *p = searchPage())
                p->mi_searchnextExecute(
                    previous, m_pg->currentIndex() == 2 && !m_pageEditor->codeDocumentAddress().isEmpty(),
                    action(QStringLiteral("mi_edit10"))->text());
        });
    }
    connect(action(QStringLiteral("mi_options")), &QAction::triggered, this, [this] {
        if (OptionsPage *p = optionsPage())
            p->mi_optionsExecute(action(QStringLiteral("mi_options"))->property("hint").toString());
    });
    wireWizardCommands();
}

TfrmFTPConnect *TfrmMain::connectWindow()
{
    if (!m_connectWindow && m_makers.connectWindow)
        attachConnectWindow(m_makers.connectWindow());
    return m_connectWindow;
}

// Cancelling disconnects the main client, m_ftp, not the dialog's. The splash window is looked up
// when asked for, so a later change of m_splash is seen.
void TfrmMain::attachConnectWindow(TfrmFTPConnect *window)
{
    m_connectWindow = window;
    window->cancel = [this] { m_ftp->disconnectFromServer(); };
    window->splash = [this]() -> QWidget * { return m_splash; };
}

void TfrmMain::restoreLastSession()
{
    // Read before the current session is emptied below, so that the name is still at hand for the
    // switch.
    const QString last = options().OKS(Opt::ActualSession);
    // the loader remembered it; the switch makes it current and applies it
    sessions().setCurrentSession(QString());
    // Applies the state without a session first; when no last session is stored, the window stays
    // in that state.
    m_connection->SetActualFTPConnect();
    if (!last.isEmpty())
        ChangeFTPConnect(last);
}

bool TfrmMain::OpenWiz(int page, int width, int height, const QString &caption)
{
    TfrmInput *dialog = input();
    return dialog && dialog->OpenWiz(page, width, height, caption);
}

bool TfrmMain::ChangeFTPConnect(const QString &name)
{
    return m_connection->ChangeFTPConnect(name);
}

bool TfrmMain::SessionSelected(bool ask, bool connect, bool showErrors)
{
    return m_connection->SessionSelected(ask, connect, showErrors);
}

void TfrmMain::mi_ftpExecute()
{
    OpenWiz(DialogPage::Sessions, 430, 571, GM(36));
}

void TfrmMain::pftpsessionClick()
{
    m_connection->pftpsessionClick();
}

// Reopens the document marked as current for this session, provided the LastAutoLoad option is 1.
// The first marked row decides: its address is sought in the list regardless of case, and if it is
// not listed nothing opens.
void TfrmMain::SetActiveFile()
{
    if (options().OKI(Opt::LastAutoLoad) != 1 || sessions().currentSession().isEmpty())
        return;
    const Table &docs = sessions().documents();
    for (int r = 0; r < docs.rowCount(); ++r) {
        if (!sameSessionName(docs.cell(r, DocCol::Session), sessions().currentSession())
            || docs.cell(r, DocCol::Current) != u"1")
            continue;
        const QString address = docs.cell(r, DocCol::Address);
        for (int row = 0; row < m_files.rowCount() && !m_files.isEmpty(); ++row) {
            if (m_files.cell(row, DocumentList::Shown).compare(address, Qt::CaseInsensitive) == 0) {
                // The row is selected first because filesDblClick opens the selected one.
                m_files.select(row);
                filesDblClick();
                return;
            }
        }
        return;
    }
}

// Brings the tips and the delete action in line with the selection. The address shown is the
// session's web base followed by the document's address. Without a selected row the old tips stay
// and just the action is updated.
void TfrmMain::filesClick()
{
    const int row = m_files.selectedRow();
    if (row >= 0) {
        const QString hint = FTPPar(SessionCol::WebBase) + m_files.address(row);
        // a listed name may hold markup: a tool tip would render it
        m_filesWidget->setToolTip(Qt::convertFromPlainText(hint, Qt::WhiteSpaceNormal));
        m_filesWidget->setStatusTip(hint);
    }
    // Deleting needs both a selected row and a session with a user name.
    action(QStringLiteral("mi_historydel"))->setEnabled(row >= 0 && !FTPPar(SessionCol::User).isEmpty());
}

// A row with a known kind opens directly in that kind. A row without one brings up the files menu,
// where the user picks the editor. No row, or a row with an empty address, gives a message
// instead.
void TfrmMain::filesDblClick()
{
    const int row = m_files.selectedRow();
    if (row >= 0 && !m_files.address(row).isEmpty()) {
        if (!m_files.kind(row).isEmpty()) {
            if (openDocument)
                openDocument(m_files.address(row), m_files.kind(row));
        } else {
            m_pFiles->popup(QCursor::pos());
        }
        return;
    }
    ShowM(QStringLiteral("i"), GM(12) + CRLF + GM(47));
}

// The row is read after the session and connection calls, so it is the selection as they left it.
// The question is skipped in advanced mode, and afterwards the window returns to page 0.
void TfrmMain::mi_historydelExecute()
{
    if (!SessionSelected(true, false, false))
        return;
    m_connection->isFtpConnect3();
    const int row = m_files.selectedRow();
    if (row < 0 || m_files.isEmpty())
        return;
    if (!options().OKB(Opt::AdvancedMode) && !Conf(action(QStringLiteral("mi_historydel"))->text()))
        return;
    m_files.FilesDelete(row);
    m_pg->setCurrentIndex(0);
}

void TfrmMain::mi_historyaddExecute()
{
    if (!SessionSelected(true, false, false))
        return;
    m_connection->isFtpConnect3();
    const QString doc = currentDocument();
    // Leaves out what is no listable document: an empty name, the offline copy "a" and the
    // browser's blank page.
    if (!doc.isEmpty() && doc != u"a" && doc != u"about:blank")
        m_files.AddFileToList(doc);
}

// Gathers what the menu can list, lets the free function of the same name choose the entries, and
// rebuilds m_pUni from them. A null point fills the menu without opening it.
void TfrmMain::pUniFeltolt(DropDown which, const QPoint &at)
{
    DropDownSources src;
    src.sessions = &sessions().sessions();
    src.currentSession = sessions().currentSession();
    src.disconnectCaption = m_connection->disconnectCaption();
    src.documents = &m_files;
    // Without a list of inserted codes the source text just stays empty.
    if (QsciScintilla *si = insertedList(false))
        src.insertedCode = si->text();
    // The qualifier is needed: inside the class the plain name would find this method, not the
    // free function.
    m_lastMenu = xet::pUniFeltolt(which, src);
    m_pUni->clear();
    for (const MenuItemSpec &entry : m_lastMenu) {
        if (entry.separator) {
            m_pUni->addSeparator();
            continue;
        }
        // A code's "&" is text, not a menu accelerator.
        QAction *a = m_pUni->addAction(entry.kind == MenuItemKind::InsertedCode
                                           ? QString(entry.caption).replace(u'&', QStringLiteral("&&"))
                                           : entry.caption);
        a->setToolTip(entry.hint);
        // Checkable just when checked, so the other entries carry no check mark and cannot be
        // toggled.
        a->setCheckable(entry.checked);
        a->setChecked(entry.checked);
        a->setData(int(entry.kind));
        // The handler keeps its own copy, because m_lastMenu is replaced at the next fill. The
        // copy also holds the caption without doubled ampersands: a code "a&b" is added to the
        // menu as "a&&b", reads "a&b" there and is inserted as "a&b".
        const MenuItemSpec copy = entry;
        connect(a, &QAction::triggered, this, [this, copy] { pUniMenuClick(copy); });
    }
    // An empty menu is not opened even when a position is given.
    if (!m_pUni->isEmpty() && !at.isNull())
        m_pUni->popup(at);
}

void TfrmMain::pUniMenuClick(const MenuItemSpec &item)
{
    // The cleaned caption serves as the session or highlighter name; inserted code uses the raw
    // caption instead.
    const QString text = menuItemText(item.caption);
    switch (item.kind) {
    case MenuItemKind::Session:
        // Picking the session that is already current does nothing, so it causes no reconnect.
        if (!sameSessionName(text, sessions().currentSession()))
            ChangeFTPConnect(text);
        break;
    case MenuItemKind::Disconnect:
        m_connection->disconnect(DisconnectSender::Menu);
        break;
    case MenuItemKind::InsertedCode:
        // The code exactly as it was inserted: its "&"s are part of it.
        if (SessionSelected(false, true, true)) {
            if (insertCode)
                insertCode(item.caption);
        } else if (Conf(Messages::GM(74, {CRLF}), true)) {
            // With no session to insert into, the code goes to the clipboard if the user agrees.
            QApplication::clipboard()->setText(item.caption);
        }
        break;
    case MenuItemKind::Document: {
        // Looked up by the entry's hint, not its caption. A document that has left the list since
        // the menu was filled gives a negative row, and the click does nothing.
        const int row = m_files.table().find(item.hint, DocumentList::Shown);
        if (row >= 0 && !m_files.isEmpty()) {
            m_files.select(row);
            filesDblClick();
        }
        break;
    }
    case MenuItemKind::Highlighter:
        if (chooseHighlighter) {
            const QString code = chooseHighlighter(text);
            // The chosen code is stored with the selected document; with no row selected the
            // choice is made but not recorded in the list.
            if (m_files.selectedRow() >= 0)
                m_files.setHighlighter(m_files.selectedRow(), code);
        }
        break;
    }
}

} // namespace xet
