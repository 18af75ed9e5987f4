// The main window's part in editing: the two views, the edit commands and
// the application-wide keys.
#include "app/frmmain.h"

#include "app/mainactions.h"
#include "app/statusbar.h"
#include "app/statuspanel.h"
#include "dialog/frminput.h"
#include "editing/highlighters.h"
#include "editing/pageeditor.h"
#include "editing/qscicodeeditor.h"
#include "platform/browser/htmlfindbar.h"
#include "platform/browser/webenginehtmlview.h"
#include "search/textsearch.h"
#include "search/visualreplace.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "history/frmbrowsers.h"
#include "editing/addressmap.h"
#include "upload/frmconflict.h"
#include "templates/tagwizards.h"
#include "templates/tagtemplates.h"
#include "upload/tempregister.h"
#include "upload/serverbackup.h"
#include "upload/uploader.h"
#include "documents/dropdownmenus.h"

#include <QAction>
#include <QAbstractSpinBox>
#include <QTextEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace xet {

namespace {
// Translates the conflict dialog's decision into the uploader's own type, so neither needs to know
// the other. Any kind that is neither Keep nor Replace becomes Cancel, so a kind added to the
// dialog later arrives as Cancel until it gets a branch here.
UploadConflict toUpload(const ConflictDecision &d)
{
    UploadConflict c;
    c.kind = d.kind == ConflictDecision::Keep      ? UploadConflict::Keep
             : d.kind == ConflictDecision::Replace ? UploadConflict::Replace
                                                   : UploadConflict::Cancel;
    c.backupWanted = d.backupWanted;
    c.openBackupFolder = d.openBackupFolder;
    return c;
}
} // namespace

// Empty until wireEditing has made the page editor, so it can already be asked during start-up.
QString TfrmMain::currentDocument() const
{
    return m_pageEditor ? m_pageEditor->currentDocument() : QString();
}

// Must run before wireEditing, which puts this view's widget into the layout and hands the view by
// reference to the page editor.
void TfrmMain::startBrowserEngine()
{
    // the view goes into its place in the visual view page once that is built
    m_wb = std::make_unique<WebEngineHtmlView>(this);
    m_wb->setObjectName(QStringLiteral("wb"));
    m_wb->widget()->setObjectName(QStringLiteral("wb"));
    // the page being edited runs none of its own scripts: nothing they
    // make can reach the saved file
    m_wb->setPageScriptsEnabled(false);
}

// Builds the editing objects and joins them through hooks, so that the page editor and the
// uploader reach the window only by these functions. The browser view, the connection, the
// actions, the status widgets and a wbHost widget with a layout must exist by now, as they are
// used without a check. The page editor comes before the uploader, which takes a reference to it.
// The application-wide filter goes in last because keyFilter relies on the objects made here.
void TfrmMain::wireEditing()
{
    QWidget *host = findChild<QWidget *>(QStringLiteral("wbHost"));
    host->layout()->addWidget(m_wb->widget());
    // Each wrapper gets a function instead of an editor, so the Scintilla widget is built when it
    // is first asked for. Code that must not cause that checks hasEditor() first, as
    // mi_saveExecute does.
    m_synedit = std::make_unique<QsciCodeEditor>([this]() -> QsciScintilla & { return buildCodeView(); });
    m_synCode = std::make_unique<QsciCodeEditor>([this]() -> QsciScintilla & { return buildSourcePane(); });
    m_pageEditor = std::make_unique<PageEditor>(*m_wb, *m_synedit, *m_synCode, *m_connection, sessions(),
                                                options(), m_files, m_reporter);

    PageEditorHooks &h = m_pageEditor->hooks;
    h.activePage = [this] { return m_pg->currentIndex(); };
    // Page 1 is the visual view and page 2 the code view. Asking for the editor before switching
    // to page 2 makes sure it has been built by the time the page shows.
    h.showPage = [this](int p) {
        if (p == 2)
            m_synedit->editor();
        m_pg->setCurrentIndex(p);
    };
    h.infoText = [this](const QString &t) {
        if (auto *pinfo = findChild<QLabel *>(QStringLiteral("pinfo")))
            pinfo->setText(t);
    };
    h.titles = [this](const QString &doc) { setTitles(doc); };
    h.singleTextStatus = [this](bool on) { m_status->setSingleTextMode(on); };
    h.clearStatusBar = [this] {
        m_status->setPanelText(0, QString());
        m_status->setPanelText(1, QString());
        m_status->setSingleText(QString());
    };
    h.showStatus = [this](const QString &t, const QString &d) { ShowStatus2(t, d); };
    h.progress = [this](int p) { m_pload->setProgress(p); };
    // The pane is made only when it is to be shown. Hiding one that was never made finds no widget
    // and returns. On showing, the height is halved and the lower part takes the odd pixel: 601
    // gives 300 and 301.
    h.sourcePaneVisible = [this](bool on) {
        auto *sp = findChild<QSplitter *>(QStringLiteral("sp"));
        QStackedWidget *pghtml = sourcePane(on);
        if (!sp || !pghtml)
            return;
        pghtml->setCurrentIndex(0);
        pghtml->setVisible(on);
        if (on) {
            const int total = sp->height();
            sp->setSizes({total / 2, total - total / 2});
        }
    };
    h.editModeAction = [this](bool on) {
        QAction *a = action(QStringLiteral("mi_editpage"));
        a->setCheckable(true);
        a->setChecked(on);
    };
    h.addCurrentToList = [this] { mi_historyaddExecute(); };
    // savePage, when set, takes the place of the plain upload. It is looked up at each call, so it
    // may be assigned after this wiring.
    h.uploadPage = [this] { return savePage ? savePage() : Upload(); };
    h.uploadSourcePane = [this] { return mi_save1Execute(); };
    // Lets paints, timers and network events through during a long step but keeps clicks and keys
    // queued, so the user cannot start another command in the middle of it.
    h.processEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    h.mainVisible = [this] { return isVisible(); };
    h.highlighterHint = [this](const QString &hint) {
        action(QStringLiteral("mishowhighs"))->setStatusTip(hint);
        action(QStringLiteral("mishowhighs"))->setToolTip(hint);
    };

    // The history window is checked after the page has opened, because the check compares its
    // bound document with currentDocument(), which must already be the new one.
    openDocument = [this](const QString &address, const QString &kind) {
        m_pageEditor->OpenPage(address, kind);
        closeHistoryOfAnotherDocument();
    };
    needToSave = [this] { return m_pageEditor->CheckNeedSave(); };
    clearBrowserData = [this] { m_wb->clearCache(); };
    chooseHighlighter
        = [this](const QString &text) { return m_pageEditor->SetGetHigh(text, QString()).code; };
    connect(m_wb.get(), &HtmlView::statusTextChanged, this, &TfrmMain::wbStatusTextChange);
    HtmlFindBar *findBar = m_wb->findBar();
    // The find bar sends only the request. The search text, the options and the replacement are
    // read from it at that moment, after the check that the current document may be edited.
    connect(findBar, &HtmlFindBar::replaceRequested, this, [this, findBar](bool all) {
        if (!m_pageEditor->ActFileisReal(QString(), true))
            return;
        TextSearchRequest r;
        r.needle = findBar->edit()->text();
        r.matchCase = findBar->matchCase();
        r.regex = findBar->regex();
        replaceInPage(*m_wb, m_reporter, r, findBar->replaceEdit()->text(), all);
    });

    connect(action(QStringLiteral("mi_editwysiwyg")), &QAction::triggered, this,
            [this] { m_pageEditor->mi_editwysiwygExecute(QStringLiteral("1")); });
    connect(action(QStringLiteral("mi_editcode")), &QAction::triggered, this,
            [this] { m_pageEditor->mi_editwysiwygExecute(QStringLiteral("2")); });
    connect(action(QStringLiteral("mi_editpage")), &QAction::triggered, this, [this] {
        // the switch shows the workflow's state, not Qt's own toggling
        m_pageEditor->mi_editpageExecute();
        action(QStringLiteral("mi_editpage"))->setChecked(m_pageEditor->editMode());
    });
    connect(action(QStringLiteral("mi_viewcode")), &QAction::triggered, this,
            [this] { m_pageEditor->mi_viewcodeExecute(); });
    // Several actions share a handler and are told apart by the name passed to it: mi_edit2 calls
    // mi_edit1Execute("mi_edit2"). An action added here therefore also needs its name known to the
    // handler. mi_edit16 is not in the table because wireWizardCommands connects it.
    const struct
    {
        const char *name;
        void (PageEditor::*handler)(const QString &);
    } commands[] = {{"mi_edit1", &PageEditor::mi_edit1Execute},  {"mi_edit2", &PageEditor::mi_edit1Execute},
                    {"mi_edit3", &PageEditor::mi_edit1Execute},  {"mi_edit4", &PageEditor::mi_edit1Execute},
                    {"mi_edit5", &PageEditor::mi_edit5Execute},  {"mi_edit6", &PageEditor::mi_edit5Execute},
                    {"mi_edit7", &PageEditor::mi_edit5Execute},  {"mi_edit8", &PageEditor::mi_edit8Execute},
                    {"mi_edit9", &PageEditor::mi_edit8Execute},  {"mi_edit10", &PageEditor::mi_edit8Execute},
                    {"mi_edit11", &PageEditor::mi_edit8Execute}, {"mi_edit12", &PageEditor::mi_edit8Execute},
                    {"mi_edit15", &PageEditor::mi_edit8Execute}};
    for (const auto &c : commands) {
        const QString name = QString::fromLatin1(c.name);
        // The connection outlives the table, which is local to this method, so the lambda keeps
        // its own copies of the name and the member pointer.
        auto handler = c.handler;
        connect(action(name), &QAction::triggered, this,
                [this, name, handler] { (m_pageEditor.get()->*handler)(name); });
    }
    // A bar separates the short form, used for the tooltip, from the long one for the status bar.
    // Some entries have a single text without a bar. The whole string is also kept in the action's
    // "hint" property.
    static const char *const hints[][2] = {
        {"mi_edit8", "Visszavonás|Az előző művelet visszavonása"},
        {"mi_edit9", "Mégis|Újból végrehajt egy már visszavont műveletet"},
        {"mi_edit10", "Keresés|Szöveg keresése"},
        {"mi_edit11", "Frissítés|A betöltött weblap frissítése (újbóli betöltés)"},
        {"mi_edit12", "Leállítás|A weblap betöltődésének megszakítása (Leállítás)"},
        {"mi_edit15", "Forráskód frissítése (A fenti szerkesztőfelület forrásának újbóli lekérése)"},
        {"mi_edit5", "Másolás|A lapon kijelölt szöveg/objektum másolása a Vágólapra"},
        {"mi_edit6",
         "Kivágás|A lapon kijelölt szöveg/objektum áthelyezése a Vágólapra (az eredeti helyéről törlődik)"},
        {"mi_edit7", "Beillesztés|A Vágólapon lévő szöveges adat beillesztése az aktuális kurzorpozícióba"},
        {"mi_edit1", "Félkövér|Félkövér betűtípus ki/be"},
        {"mi_edit2", "Dőlt|Dőlt betűtípus ki/be"},
        {"mi_edit3", "Aláhúzott|Aláhúzott betűtípus ki/be"},
        {"mi_edit4", "Áthúzott|Áthúzott betűtípus ki/be"},
        {"mi_searchnext", "Következő találat keresése"},
        {"mi_searchprev", "Előző találat keresése"}};
    for (const auto &hint : hints) {
        QAction *a = action(QString::fromLatin1(hint[0]));
        const QString text = QString::fromUtf8(hint[1]);
        a->setProperty("hint", text);
        a->setToolTip(Messages::shortHint(text));
        a->setStatusTip(Messages::longHint(text));
    }
    m_uploader = std::make_unique<Uploader>(m_programDir, *m_connection, sessions(), options(), m_files,
                                            *m_pageEditor, m_log, m_reporter, m_shell);
    UploadHooks &u = m_uploader->hooks;
    u.activePage = [this] { return m_pg->currentIndex(); };
    u.showStatus = [this](const QString &t, const QString &d) { ShowStatus2(t, d); };
    u.statusPanel1 = [this](const QString &t) { m_status->setPanelText(1, t); };
    u.showLog = [this] { showLogPanel(); };
    u.lg = [this](const QString &line) { Lg(line); };
    u.processEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    u.focusView = [this] {
        if (m_pg->currentIndex() == 1)
            m_pageEditor->wbSetfocus();
        else if (m_pg->currentIndex() == 2)
            m_synedit->focus();
    };
    m_serverBackup
        = std::make_unique<ServerBackup>(*m_ftp, m_reporter, [this](const QString &line) { Lg(line); });
    // Collects what locates a document's backup folder. The session and the folder option are read
    // at each call, so a later change of either counts. The hooks below hold copies of this
    // lambda, as the local one ends with the method.
    auto placeOf = [this](const QString &documentAddress) {
        BackupPlace place;
        place.programDir = m_programDir;
        place.backupLocalDir = options().OKS(Opt::BackUpLocalDir);
        place.sessionName = sessions().currentSession();
        place.documentAddress = documentAddress;
        return place;
    };
    u.backUp
        = [this, placeOf](const QString &target, const QString &documentAddress, const QByteArray *copy) {
              return m_serverBackup->backUp(placeOf(documentAddress), target, copy);
          };
    u.openBackupFolder = [this, placeOf](const QString &documentAddress) {
        openBackupFolder(m_shell, placeOf(documentAddress));
    };
    // The dialog is made at the first conflict. With no dialog to ask, the uploader gets a
    // default-constructed UploadConflict, so the defaults of that type decide what happens then.
    u.conflict = [this](const QString &serverWeb, const QString &localPath) {
        TfrmConflict *dialog = conflict();
        return dialog ? toUpload(dialog->decide(serverWeb, localPath)) : UploadConflict{};
    };
    u.serverCopyChanged = [this](const QByteArray &serverCopy, const QByteArray &ours, bool asPage,
                                 const QString &webAddress, bool known) {
        TfrmConflict *dialog = conflict();
        return dialog ? toUpload(dialog->decideChanged(serverCopy, ours, asPage, webAddress, known))
                      : UploadConflict{};
    };
    connect(action(QStringLiteral("mi_save")), &QAction::triggered, this, [this] { mi_saveExecute(); });
    wireRecovery();
    connect(action(QStringLiteral("mi_save1")), &QAction::triggered, this, [this] { mi_save1Execute(); });

    // Ctrl+S and Ctrl+O work from every window but the multi-page dialog
    qApp->installEventFilter(this);
}

// Made at the first call and kept. The answer is null while there is no maker, so callers must
// check it; a later call tries again once makers are set.
TfrmConflict *TfrmMain::conflict()
{
    if (!m_conflict && m_makers.conflict)
        m_conflict = m_makers.conflict();
    return m_conflict;
}

// The new window goes through attachBrowsers, so it never gets out without its restore function.
// The maker must return a window, because attachBrowsers uses it at once. Without a maker the
// answer is null.
TfrmBrowsers *TfrmMain::browsers()
{
    if (!m_browsers && m_makers.browsers)
        attachBrowsers(m_makers.browsers());
    return m_browsers;
}

// Gives the tag wizards their view of the main window. The context refers to the dialog, the
// templates, the browser view and the temporary files, so these must exist first. Its functions
// start empty and are filled by name below, before the wizards are constructed from it.
void TfrmMain::makeWizards(TfrmInput *input)
{
    TagWizards::Context c{*input, *m_tags, *m_wb, m_reporter, options(), sessions(), *m_tmp, m_programDir,
                          {},     {},      {},    {},         {},        {},         {}};
    c.visualViewShown = [this] { return m_pg->currentIndex() == 1; };
    c.editingCheck
        = [this](const QString &name, bool report) { return m_pageEditor->ActFileisReal(name, report); };
    c.upload = [this](const QString &name) { return Upload(name); };
    c.savePage = [this] { return Upload(); };
    c.autoSave = [this] { return action(QStringLiteral("mi_autosave"))->isChecked(); };
    c.refreshPage = [this] { m_wb->refresh(); };
    c.codeInserted = [this](const QString &code) {
        // newest first, no duplicates
        if (code.isEmpty())
            return;
        QsciScintilla *list = insertedList(true);
        if (!list)
            return;
        // The list is stored with CRLF line ends. Splitting at LF leaves a CR on the lines, which
        // has to go or the duplicate check below would never match an entry that has one.
        QStringList lines = list->text().split(u'\n', Qt::SkipEmptyParts);
        for (QString &l : lines)
            if (l.endsWith(u'\r'))
                l.chop(1);
        // One line of the list is one entry, so code of several lines is flattened. CRLF is
        // replaced before the single LF so that no CR stays behind: "<b>", CRLF, "x" becomes "<b>
        // x". An entry already in the list keeps its place and does not move to the top.
        const QString one
            = QString(code).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
        if (!lines.contains(one)) {
            lines.prepend(one);
            list->setText(lines.join(QStringLiteral("\r\n")));
        }
        updateInsertedCodesButton();
    };
    c.sessionSelected = [this](bool ask, bool connect, bool showErrors) {
        return SessionSelected(ask, connect, showErrors);
    };
    m_wizards = std::make_unique<TagWizards>(c);
}

// Connects the commands that need the tag wizards without making them: each command calls
// wizards() when it runs and does nothing if that answers null.
void TfrmMain::wireWizardCommands()
{
    // The inserted codes drop down from their button on the editing toolbar.
    if (auto *tbEdit = findChild<QToolBar *>(QStringLiteral("tbEdit"))) {
        if (auto *button
            = qobject_cast<QToolButton *>(tbEdit->widgetForAction(action(QStringLiteral("mi_edit16"))))) {
            auto *menu = new QMenu(button);
            menu->setObjectName(QStringLiteral("mi_edit16menu"));
            // The menu is refilled each time it opens, from the shared m_pUni that pUniFeltolt has
            // just filled. The actions still belong to m_pUni; adding them here only shows them,
            // and clear() deletes only actions the menu itself owns.
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                menu->clear();
                pUniFeltolt(DropDown::InsertedCodes, QPoint());
                for (QAction *a : m_pUni->actions())
                    menu->addAction(a);
            });
            m_insertedMenu = menu;
            m_insertedButton = button;
        }
    }
    // The button has a menu only while there are inserted codes, see updateInsertedCodesButton;
    // without one there is nothing to open.
    connect(action(QStringLiteral("mi_edit16")), &QAction::triggered, this, [this] {
        if (m_insertedButton && m_insertedButton->menu())
            m_insertedButton->showMenu();
    });
    updateInsertedCodesButton();
    TbBtnClick = [this](const QString &tag) {
        if (TagWizards *w = wizards())
            w->TbBtnClick(tag);
    };
    insertCode = [this](const QString &code) {
        if (TagWizards *w = wizards())
            w->PasteCode(code);
    };
    connect(action(QStringLiteral("mi_modify")), &QAction::triggered, this, [this] {
        if (m_pageEditor->editMode())
            if (TagWizards *w = wizards())
                w->mi_modifyExecute(pointerInPage());
    });
}

// Has to be called after each change of the inserted codes. It passes false so that merely asking
// does not build the source pane: no list, or one with only white space, counts as empty and
// disables the command.
void TfrmMain::updateInsertedCodesButton()
{
    QsciScintilla *list = insertedList(false);
    const bool any = list && !list->text().trimmed().isEmpty();
    action(QStringLiteral("mi_edit16"))->setEnabled(any);
    // The arrow shows only while there is something to drop down.
    if (m_insertedButton) {
        // Setting a null menu only detaches it. The button does not own a menu set this way, and
        // m_insertedMenu keeps hold of it for the next time there are codes.
        m_insertedButton->setMenu(any ? m_insertedMenu.data() : nullptr);
        m_insertedButton->setPopupMode(any ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    }
}

QPoint TfrmMain::pointerInPage() const
{
    return m_wb->widget()->mapFromGlobal(QCursor::pos());
}

void TfrmMain::attachBrowsers(TfrmBrowsers *window)
{
    m_browsers = window;
    // Puts a chosen state back into the open document and answers true only when the text was
    // placed. The window can stay open while the user moves on, so both the document and the
    // session are compared again here. The code view takes the text as an edit, the visual view as
    // its new source.
    window->restore = [this](const QString &session, const QString &document, const QString &text) {
        // the states of one document never go into another
        if (document != currentDocument() || !sameSessionName(session, sessions().currentSession())) {
            ShowM(QStringLiteral("i"), Messages::GM(MsgNo::HistoryOtherDoc, {document, currentDocument()}));
            return false;
        }
        if (m_pg->currentIndex() == 2) {
            // one step that Ctrl+Z takes back
            QsciScintilla &ed = m_synedit->editor();
            ed.beginUndoAction();
            ed.selectAll();
            ed.replaceSelectedText(text);
            ed.endUndoAction();
            return true;
        }
        // The whole state becomes the page, head and all, and the source the
        // next save starts from.
        if (!m_pageEditor->setVisualSource(text)) {
            ShowM(QStringLiteral("e"), GM(0));
            return false;
        }
        return true;
    };
}

// Only a visible window that shows a history is closed; one used for the test view stays. The
// session is compared too, because the same address may exist in two sessions.
void TfrmMain::closeHistoryOfAnotherDocument()
{
    if (m_browsers && m_browsers->isVisible() && m_browsers->historyShown()
        && (m_browsers->boundDocument() != currentDocument()
            || !sameSessionName(m_browsers->boundSession(), sessions().currentSession())))
        m_browsers->close();
}

void TfrmMain::mi_historyExecute()
{
    // Asking for the window first also sets m_browsers, which is used below without a check.
    // Selecting a session may change the current one, so the document and the session name are
    // read only after it.
    if (!browsers() || !SessionSelected(true, true, true))
        return;
    const QString doc = currentDocument();
    if (doc.isEmpty() || doc == u"a") {
        // no document, or the offline copy: there is no history to show
        ShowM(QStringLiteral("i"), GM(12));
        return;
    }
    BackupPlace place;
    place.programDir = m_programDir;
    place.backupLocalDir = options().OKS(Opt::BackUpLocalDir);
    place.sessionName = sessions().currentSession();
    place.documentAddress = doc;
    const QString folder = backupFolder(place);
    const QString name = AddressMap::split(doc).fileName;
    // The binding comes before showing, as closeHistoryOfAnotherDocument judges the window by its
    // bound session and document. The folder and the file name travel as one string joined by a
    // bar.
    m_browsers->bindTo(sessions().currentSession(), doc);
    m_browsers->ShowWebBrowser(folder + u'|' + name, TfrmBrowsers::History,
                               action(QStringLiteral("mi_history"))->statusTip(),
                               GM(21).replace(QStringLiteral("%s"), QStringLiteral("F1")));
}

void TfrmMain::mi_testExecute()
{
    if (!browsers())
        return;
    // The two views keep their own addresses, so the test shows the document of the one in front:
    // the code view's on page 2, otherwise the page loaded in the browser.
    const QString address
        = m_pg->currentIndex() == 2 ? m_pageEditor->codeDocumentAddress() : m_wb->locationAddress();
    m_browsers->ShowWebBrowser(address, TfrmBrowsers::TestView,
                               action(QStringLiteral("mi_test"))->statusTip(),
                               GM(21).replace(QStringLiteral("%s"), QStringLiteral("F1")));
}

// Every save of the window ends here. Only a successful save of the document itself updates the
// recovery copy; with a referenced name another file was uploaded and the document's own unsaved
// text still needs its copy. keepRecovery decides by the modified state, so it runs after the
// pane's flag is cleared.
bool TfrmMain::Upload(const QString &referencedName, bool fromSourcePane)
{
    const bool saved = m_uploader->Upload(referencedName, fromSourcePane);
    // a saved document needs no copy; one changed meanwhile gets its new text
    if (saved && referencedName.isEmpty()) {
        if (fromSourcePane)
            m_synCode->setModified(false);
        keepRecovery();
    }
    return saved;
}

// Saves the side the user is working in. With the focus in the source pane, its text is uploaded
// and the visual view is then reloaded; otherwise the page is uploaded and the pane is fetched
// again from it. Whether both are open is settled before the upload, so the later steps go by the
// state the command started in.
void TfrmMain::mi_saveExecute()
{
    const bool visualWithPane
        = [this] { return m_pg->currentIndex() == 1 && m_pageEditor->sourcePaneOpen(); }();
    // A refresh after a failed upload would replace the text that did not
    // reach the server and hide the alert that says so.
    if (m_synCode->hasEditor() && m_synCode->editor().hasFocus()) {
        if (mi_save1Execute() && visualWithPane) {
            // Reloads the visual view so it shows what was just saved, then gives the focus back
            // to the pane, where the user was typing.
            action(QStringLiteral("mi_edit11"))->trigger();
            m_synCode->focus();
            m_synCode->setModified(false);
        }
        return;
    }
    if (!Upload() || !visualWithPane)
        return;
    // The pane holds changes that the upload of the page did not include, and the refresh below
    // overwrites them. Refusing leaves the pane's text and its modified flag as they are.
    if (m_synCode->isModified() && !Conf(Messages::GM(156, {CRLF}), true))
        return;
    action(QStringLiteral("mi_edit15"))->trigger();
    m_synCode->setModified(false);
}

bool TfrmMain::mi_save1Execute()
{
    // The caret is noted before the upload, while the pane still holds the text the position
    // belongs to.
    m_pageEditor->setCaretMark(m_synCode->caretPosition());
    return Upload(QString(), true);
}

void TfrmMain::elementUnderMouse(QWidget *watched, const QPoint &pos)
{
    // only while the page is being edited, and never under a dialog
    if (!m_pageEditor->editMode() || (m_input && m_input->isVisible()) || m_pg->currentIndex() != 1)
        return;
    QWidget *view = m_wb->widget();
    // Mouse events arrive at child widgets inside the browser view, which is why the test is for a
    // descendant and the position is mapped to the view below.
    if (!view->isAncestorOf(watched) || !m_wb->hasDocument() || FTPPar(SessionCol::User).isEmpty()
        || m_wb->locationAddress() == u"about:blank")
        return;
    const QPoint at = watched->mapTo(view, pos);
    m_status->setPanelText(0, QString());
    // While a button is held the pointer can leave the view to the left or above, which gives
    // negative coordinates. The tag panel has been emptied by then, so no old element stays shown.
    if (at.x() < 0 || at.y() < 0)
        return;
    m_wb->lookupElementAt(at, this, [this](const HtmlView::Element &e) {
        // The answer comes through a callback, and the user may have switched views by then, so
        // the page is checked again. simplified() turns line breaks and runs of spaces into single
        // spaces, so the element fits on one line of the status bar.
        if (!e.found || m_pg->currentIndex() != 1)
            return;
        m_status->setPanelText(0, e.tagName);
        m_status->setPanelText(1, e.outerHtml.simplified());
    });
}

// Sees events of the whole application before their widgets do; true means that the event goes no
// further. The order matters: mouse events in the edited page, then the element display, then the
// text fields' own keys, then the window's shortcuts, and last Ctrl+S and Ctrl+O.
bool TfrmMain::keyFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
         || event->type() == QEvent::ContextMenu)
        && watched->isWidgetType() && (m_wizards || m_makers.input) && m_pageEditor->editMode()
        && m_pg->currentIndex() == 1 && !(m_input && m_input->isVisible())
        && m_wb->widget()->isAncestorOf(static_cast<QWidget *>(watched))) {
        if (event->type() == QEvent::ContextMenu)
            return true; // no context menu of the browser's own
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::RightButton) {
            // Press and release of the right button are both swallowed, so the page sees neither
            // half of the click, but the wizard opens on the release only and so runs once. Left
            // clicks pass through and still move the caret.
            if (event->type() == QEvent::MouseButtonRelease) {
                const QPoint at
                    = static_cast<QWidget *>(watched)->mapTo(m_wb->widget(), me->position().toPoint());
                if (TagWizards *w = wizards())
                    w->mi_modifyExecute(at);
            }
            return true;
        }
    }
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        elementUnderMouse(static_cast<QWidget *>(watched),
                          static_cast<QMouseEvent *>(event)->position().toPoint());
        return false;
    }
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The main window sees keys before its controls: a command's shortcut wins
    // over the page or an editor that would take the key for itself.
    // ...except the editing keys in a text field (the find bar, the log): they
    // copy, paste and select there, not in the page
    if (event->type() == QEvent::ShortcutOverride && isTextField(watched)
        && (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)
            || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll)
            || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)))
        return false;
    // Restricted to widgets of this window, so other windows keep their own keys. S and O are left
    // out because the code below handles them for all windows. A disabled action does not match,
    // and its key goes to the control.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this && key->key() != Qt::Key_S
        && key->key() != Qt::Key_O) {
        const QKeySequence pressed(key->keyCombination());
        for (QAction *a : m_actions->all()) {
            if (a->isEnabled() && a->shortcut() == pressed) {
                // An ignored ShortcutOverride lets Qt run the matching shortcut. Returning true
                // keeps the event from the focused control, which could otherwise accept it and
                // have the key as plain input.
                event->ignore();
                return true;
            }
        }
    }
    if (!(key->modifiers() & Qt::ControlModifier))
        return false;
    if (key->key() != Qt::Key_S && key->key() != Qt::Key_O)
        return false;
    if (m_input && m_input->isVisible())
        return false;
    // Accepting makes Qt deliver the key as an ordinary KeyPress. That one comes through this
    // filter again and runs the command below.
    if (event->type() == QEvent::ShortcutOverride) {
        // take the key ourselves, so that no shortcut runs it a second time
        event->accept();
        return true;
    }
    // Holding the keys down sends repeats; they are swallowed so that one press gives one save or
    // one open.
    if (key->isAutoRepeat())
        return true;
    if (key->key() == Qt::Key_S)
        action(QStringLiteral("mi_save"))->trigger();
    else if (key->modifiers() & Qt::ShiftModifier)
        action(QStringLiteral("mi_fileedit"))->trigger();
    else if (action(QStringLiteral("mi_historynew"))->isEnabled())
        action(QStringLiteral("mi_historynew"))->trigger();
    else if (SessionSelected(true, false, false))
        mi_ftpExecute(); // a session without a user name: its settings come up
    return true;
}

// The Scintilla editors match none of these classes, so in them the editing keys still go to the
// window's commands. Spin boxes are listed because they can have the focus themselves, as well as
// the line edit inside them.
bool TfrmMain::isTextField(QObject *o)
{
    return qobject_cast<QLineEdit *>(o) || qobject_cast<QPlainTextEdit *>(o) || qobject_cast<QTextEdit *>(o)
           || qobject_cast<QAbstractSpinBox *>(o);
}

} // namespace xet
