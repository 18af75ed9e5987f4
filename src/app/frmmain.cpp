/*
 * Builds the main window and runs it from construction to shutdown. Construction makes the actions
 * first, then the widgets that show them, then the configuration, session clients and tag toolbar
 * that act on those widgets. The code view and the source pane are built by methods of their own,
 * so other methods look their widgets up by object name and allow for their absence. The operation
 * log fills a text panel through signals, and hints travel to the status bar as status-tip events.
 * Closing may first abort a transfer and try again later, then it stores the state and quits once
 * no nested event loop is left.
 */
#include "app/frmmain.h"

#include "app/mainactions.h"
#include "core/shell.h"
#include "core/siteconfig.h"
#include "app/statusbar.h"
#include "app/startupwarmup.h"
#include "app/statuspanel.h"
#include "dialog/frminput.h"
#include "documents/filesgrid.h"
#include "editing/highlighterlexers.h"
#include "editing/pageeditor.h"
#include "editing/qscicodeeditor.h"
#include "editing/recoveryfile.h"
#include "templates/tagtemplates.h"
#include "upload/serverbackup.h"
#include "update/downloader.h"
#include "remote/remotepage.h"
#include "update/updatechecker.h"
#include "templates/tagwizards.h"
#include "app/helpwindow.h"
#include "upload/uploader.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/clientfactory.h"
#include "sessions/connection.h"
#include "sessions/frmftpconnect.h"
#include "upload/tempregister.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace xet {

namespace {

// One hint text holds a short and a long part. The short one becomes the tool tip; the long one
// becomes the status tip, which reaches the status bar through TfrmMain::event and OnHint. The
// undivided text stays in the property.
void setHint(QWidget *w, const QString &hint)
{
    w->setProperty("hint", hint);
    w->setToolTip(Messages::shortHint(hint));
    w->setStatusTip(Messages::longHint(hint));
}

// Toolbar icons as large as the style's small icons, and never smaller than
// the text beside them: both grow with the screen's scale and font.
QSize toolIconSize(const QWidget *w)
{
    const int side
        = qMax(w->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, w), w->fontMetrics().height());
    return {side, side};
}

// The object name matters beyond styling: FormCreate and ReadHtmlTags find the tag toolbar by it.
// A caller can still change the button style afterwards, as buildLeftPanel does for its horizontal
// bar.
QToolBar *makeToolBar(const QString &name, QWidget *parent, Qt::Orientation o = Qt::Horizontal)
{
    auto *tb = new QToolBar(parent);
    tb->setObjectName(name);
    tb->setOrientation(o);
    // Measured on the new bar itself, so its own style and font decide the size.
    tb->setIconSize(toolIconSize(tb));
    // the top bar names its commands beside their icons; the narrow side bars show icons only
    tb->setToolButtonStyle(o == Qt::Vertical ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    tb->setMovable(false);
    tb->setFloatable(false);
    return tb;
}

QsciScintilla *makeCodeEditor(const QString &name, QWidget *parent)
{
    auto *ed = new QsciScintilla(parent);
    ed->setObjectName(name);
    ed->setUtf8(true);
    // Sets the ending for lines typed from now on; text already loaded keeps the endings it has.
    ed->setEolMode(QsciScintilla::EolWindows);
    return ed;
}

void applyWrapAndMargin(QsciScintilla *ed, bool wrap, bool margin)
{
    ed->setWrapMode(wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    // The width is measured from sample text in the editor's font, so numbers up to 99999 fit.
    ed->setMarginWidth(0, margin ? QStringLiteral("00000") : QString());
    ed->setMarginLineNumbers(0, margin);
}

// While the scroll bar is dragged, a hint names the line that comes to the top.
void showScrollHint(QsciScintilla *ed)
{
    QScrollBar *bar = ed->verticalScrollBar();
    // The editor is the context object, so the connection ends with it and the lambda never meets
    // a deleted editor.
    QObject::connect(bar, &QScrollBar::valueChanged, ed, [ed, bar] {
        // Wheel, keyboard and program scrolling change the value too; only a held slider gets the
        // hint.
        if (!bar->isSliderDown())
            return;
        const long visible = ed->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        const long line = ed->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, visible);
        const QString text = Messages::GM(104, {QString::number(line + 1)});
        ed->setProperty("scrollHint", text);
        // The hint stays at half the height of the bar, a little to its left, and does not follow
        // the slider.
        const QPoint at = bar->mapToGlobal(QPoint(0, bar->height() / 2));
        QToolTip::showText(at - QPoint(8, 0), text, bar);
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, ed, [] { QToolTip::hideText(); });
}

} // namespace

// The prompter and the shell are kept by reference and must outlive the window. The reporter works
// through the same prompter, so messages and questions take one route.
TfrmMain::TfrmMain(const QString &programDir, Prompter &prompter, Shell &shell, QWidget *parent)
    : QMainWindow(parent), m_programDir(programDir), m_prompter(prompter), m_shell(shell),
      m_reporter(prompter)
{
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // FormDestroy: the last quick-view file goes
    if (m_remotePage)
        m_remotePage->deleteQuickViewFile();
}

// Usable only after FormCreate has made m_actions. The build methods ask for their buttons here by
// name, which is why the actions come before the layout.
QAction *TfrmMain::action(const QString &name) const
{
    return m_actions->get(name);
}

// The order of the steps counts. The layout needs the actions, the grid and the configuration
// callbacks need the layout, and ReadHtmlTags needs the loaded options to find its file.
void TfrmMain::FormCreate()
{
    setObjectName(QStringLiteral("frmMain"));
    QHash<QString, QIcon> drawings;
    {
        // The browser engine starts first: it waits for its helper process,
        // and the helper thread loads what the widgets below need meanwhile.
        StartupWarmup warmup;
        claimRecoveryFile();
        startBrowserEngine();
        // Taken before the block ends, because the warmup object is gone after it while the
        // actions still need the drawings.
        drawings = warmup.takeDrawings();
    }
    m_actions = std::make_unique<MainActions>(this, drawings);
    // shortcuts work from the whole window, not only where a button shows them
    addActions(m_actions->all());
    buildLayout();

    // 2. the program's working objects
    m_config = std::make_unique<Configuration>(m_programDir, m_reporter, m_log);
    m_tmp = std::make_unique<TempRegister>(m_programDir, m_reporter);
    // both follow the current session's protocol (FTP, FTPS, SFTP)
    m_ftp = makeSessionClient(m_programDir, m_prompter);
    m_ftp->setObjectName(QStringLiteral("ftp"));
    // A separate client object: only the first one is handed to SessionConnection's constructor,
    // and FormClose has to close both.
    m_dialogFtp = makeSessionClient(m_programDir, m_prompter);
    m_dialogFtp->setObjectName(QStringLiteral("IdFTP"));
    m_connection = std::make_unique<SessionConnection>(sessions(), options(), m_files, *m_ftp, m_reporter);
    // Works on the table made by buildLeftPanel, so it cannot move above buildLayout.
    m_filesGrid = new FilesGrid(m_filesWidget, m_files);
    wireConnection();
    wireEditing();

    // 1. captions: the open document's address later takes the place of "-"
    setProperty("applicationTitle", QStringLiteral("XET - [ %1 ]").arg(QStringLiteral("-")));
    setWindowTitle(QStringLiteral("Xetrovan - [ %1 ]").arg(QStringLiteral("-")));

    // 6. initial texts
    setHint(m_mftp, GM(2));
    m_pg->setCurrentIndex(0);
    if (auto *tt = findChild<QToolBar *>(QStringLiteral("toolTools")))
        setHint(tt, GM(62));
    // These two have no hint of their own here; their caption serves as both short and long hint.
    for (const char *a : {"mi_editwysiwyg", "mi_editcode"}) {
        QAction *act = action(QString::fromLatin1(a));
        act->setToolTip(act->text());
        act->setStatusTip(act->text());
    }

    // 7. version text
    m_versionText = QStringLiteral(XET_VERSION_TEXT);

    // 8. configuration with geometry
    applyDefaultGeometry();
    // The callbacks are set before LoadConfig, so a call made during loading already reaches the
    // window.
    m_config->applyLogHeight = [this](int h) { setLogHeight(h); };
    m_config->applyCodeEditor = [this](bool wrap, bool margin) {
        // The values are kept as well as applied, because the code view may not exist yet;
        // buildCodeView reads them when it makes the editor.
        m_codeWrap = wrap;
        m_codeMargin = margin;
        if (auto *ed = findChild<QsciScintilla *>(QStringLiteral("synedit")))
            applyWrapAndMargin(ed, wrap, margin);
    };
    m_config->LoadConfig(true);
    // Replaces the default geometry applied above. It has to follow LoadConfig, which brings in
    // the stored values.
    applyGeometry(m_config->geometry());

    // 9. only column 0 of the document list shows, as wide as the left panel
    for (int c = 1; c <= 3; ++c)
        m_filesWidget->setColumnHidden(c, true);
    m_filesWidget->setColumnHidden(4, true);
    m_filesWidget->setColumnWidth(0, m_pgBal->width());

    // 10. the source toggle belongs to advanced mode
    action(QStringLiteral("mi_viewcode"))->setVisible(options().OKB(Opt::AdvancedMode));

    // 12. the tag template file and the tag toolbar
    m_tags = std::make_unique<TagTemplates>();
    // Only the text is set here. ReadHtmlTags decides whether the label shows, and eventFilter
    // handles the click on it.
    if (auto *info = findChild<QLabel *>(QStringLiteral("lbl_infoTools"))) {
        info->setText(QStringLiteral(
            "A program HTML sablonfájlja (htmltags.cfg) nem található! Kattints ide a letöltéshez"));
        setHint(info, info->text());
    }
    ReadHtmlTags();
    buildHelpMenu();
    wireDialogCommands();
    // TbBtnClick is tested at each click and not at connection time, so it can be set after
    // construction; until then the command does nothing.
    connect(action(QStringLiteral("mi_insert1")), &QAction::triggered, this, [this] {
        if (TbBtnClick)
            TbBtnClick(QStringLiteral("img"));
    });
    connect(action(QStringLiteral("mi_insert2")), &QAction::triggered, this, [this] {
        if (TbBtnClick)
            TbBtnClick(QStringLiteral("a"));
    });

    // 13, 14. help file, web site, update backup folder
    setProperty("helpFile", m_programDir + QStringLiteral("Xetrovan.html"));
    setProperty("updateBase", updateBaseAddress());
    setProperty("downloadBase", downloadBaseAddress());
    setProperty("updateBackupDir",
                m_programDir + OptionTable::DeletePathLastPer(options().OKS(Opt::BackUpDir), false) + u'/');
}

// Stacks the top bar over a horizontal splitter with the left panel and the pages. Must run after
// the actions exist and before anything that touches m_filesWidget, m_mftp or m_status.
void TfrmMain::buildLayout()
{
    setMinimumSize(200, 200);
    setFont(QFont(QStringLiteral("Arial"), 8));

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(buildTopBar());

    m_sp2 = new QSplitter(Qt::Horizontal, central);
    m_sp2->setObjectName(QStringLiteral("sp2"));
    m_sp2->setHandleWidth(5);
    // Neither side can be dragged away completely; each stops at its minimum width.
    m_sp2->setChildrenCollapsible(false);
    m_sp2->addWidget(buildLeftPanel());
    m_sp2->addWidget(buildPages());
    // Only the pages stretch, so a wider window gives its extra width to them and the left panel
    // keeps its own.
    m_sp2->setStretchFactor(1, 1);
    // The signal comes from dragging the handle, not from setSizes, so applyGeometry sets the
    // column width itself.
    connect(m_sp2, &QSplitter::splitterMoved, this, [this] { sp2Moved(); });
    v->addWidget(m_sp2, 1);
    setCentralWidget(central);

    m_status = new StatusBar(this);
    setStatusBar(m_status);
}

QWidget *TfrmMain::buildTopBar()
{
    auto *pTools = new QWidget(this);
    pTools->setObjectName(QStringLiteral("pTools"));
    // 25 px at the least; taller when the font and icons need it
    pTools->setMinimumHeight(25);
    auto *h = new QHBoxLayout(pTools);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);

    QToolBar *tbMain = makeToolBar(QStringLiteral("tbMain"), pTools);
    tbMain->addAction(action(QStringLiteral("mi_historynew")));
    tbMain->addSeparator();
    tbMain->addAction(action(QStringLiteral("mi_ftp")));
    tbMain->addSeparator();
    tbMain->addAction(action(QStringLiteral("mi_autosave")));
    tbMain->addAction(action(QStringLiteral("mi_save")));
    tbMain->addAction(action(QStringLiteral("mi_fileedit")));
    tbMain->addSeparator();
    tbMain->addAction(action(QStringLiteral("mi_history")));
    tbMain->addSeparator();
    tbMain->addAction(action(QStringLiteral("mi_options")));
    // These two get a split button: the main part triggers the action and the arrow beside it
    // opens the menu.
    for (const char *dropDown : {"mi_historynew", "mi_ftp"}) {
        if (auto *b
            = qobject_cast<QToolButton *>(tbMain->widgetForAction(action(QString::fromLatin1(dropDown)))))
            b->setPopupMode(QToolButton::MenuButtonPopup);
    }
    h->addWidget(tbMain);

    m_pload = new StatusPanel(pTools);
    // The panel does not show details itself; it passes them back here, and they appear as an
    // information message through the reporter.
    m_pload->setDetailViewer([this](const QString &detail) { ShowM(QStringLiteral("i"), detail); });
    // Takes all the spare width, which keeps the help bar at the right edge.
    h->addWidget(m_pload, 1);
    h->addStretch(0);

    QToolBar *tbHelp = makeToolBar(QStringLiteral("tbHelp"), pTools);
    tbHelp->addAction(action(QStringLiteral("mi_help")));
    h->addWidget(tbHelp);
    return pTools;
}

// Puts the session label and the file commands above a vertical splitter that holds the document
// list and the log. The log's signals are connected here too, so Lg can rely on the panel
// following the log.
QWidget *TfrmMain::buildLeftPanel()
{
    m_pgBal = new QWidget(this);
    m_pgBal->setObjectName(QStringLiteral("pgBal"));
    // Lets the user narrow the panel almost to nothing, while the splitter still refuses to
    // collapse it.
    m_pgBal->setMinimumWidth(1);
    auto *v = new QVBoxLayout(m_pgBal);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_pftpsession = new QLabel(m_pgBal);
    // texts from servers and pages are shown as they are, never as markup
    m_pftpsession->setTextFormat(Qt::PlainText);
    m_pftpsession->setObjectName(QStringLiteral("pftpsession"));
    m_pftpsession->setFixedHeight(19);
    m_pftpsession->setAlignment(Qt::AlignCenter);
    m_pftpsession->setFrameShape(QFrame::Panel);
    m_pftpsession->setFrameShadow(QFrame::Sunken);
    m_pftpsession->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal; eventFilter turns the mouse release into pftpsessionClick.
    m_pftpsession->installEventFilter(this);
    v->addWidget(m_pftpsession);

    QToolBar *tbFiles = makeToolBar(QStringLiteral("tbFiles"), m_pgBal);
    tbFiles->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbFiles->addAction(action(QStringLiteral("mi_editwysiwyg")));
    tbFiles->addAction(action(QStringLiteral("mi_editcode")));
    tbFiles->addSeparator();
    tbFiles->addAction(action(QStringLiteral("mi_historyadd")));
    tbFiles->addAction(action(QStringLiteral("mi_historydel")));
    v->addWidget(tbFiles);

    m_sp3 = new QSplitter(Qt::Vertical, m_pgBal);
    m_sp3->setObjectName(QStringLiteral("sp3"));
    // Five columns exist, but FormCreate hides 1 to 4, so only column 0 is seen.
    m_filesWidget = new QTableWidget(1, 5, m_sp3);
    m_filesWidget->setObjectName(QStringLiteral("files"));
    m_filesWidget->horizontalHeader()->hide();
    m_filesWidget->verticalHeader()->hide();
    m_filesWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_filesWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_filesWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_filesWidget->setShowGrid(false);
    m_filesWidget->verticalHeader()->setDefaultSectionSize(16);

    m_mftp = new QPlainTextEdit(m_sp3);
    m_mftp->setObjectName(QStringLiteral("mftp"));
    m_mftp->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_mftp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_mftp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_mftp->setMinimumHeight(20);
    m_sp3->addWidget(m_filesWidget);
    m_sp3->addWidget(m_mftp);
    m_sp3->setStretchFactor(0, 1);
    m_sp3->setChildrenCollapsible(false);
    // Stays hidden until Lg finds text in the log.
    m_mftp->hide();
    // A height is recorded only while the log shows, since a hidden widget's height says nothing
    // about the user's choice. showLogPanel brings this height back.
    connect(m_sp3, &QSplitter::splitterMoved, this, [this] {
        if (m_mftp->isVisible())
            m_logHeight = m_mftp->height();
    });
    v->addWidget(m_sp3, 1);

    // The flag marks the change as coming from the log. Without it the textChanged handler below
    // would write the panel's text back as a user's edit, and the cursor handler would treat the
    // new line as a click.
    connect(&m_log, &OperationLog::appended, this, [this](const QString &line) {
        m_logSync = true;
        m_mftp->appendPlainText(line);
        m_logSync = false;
    });
    connect(&m_log, &OperationLog::replaced, this, [this] {
        m_logSync = true;
        m_mftp->setPlainText(m_log.lines().join(u'\n'));
        m_logSync = false;
    });
    // What the user types or deletes in the panel goes back into the log, so both hold the same
    // text. The line under the cursor may have changed as well, hence the click handler.
    connect(m_mftp, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_logSync) {
            m_log.setTextFromUser(m_mftp->toPlainText());
            mftpClick();
        }
    });
    connect(m_mftp, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_logSync)
            mftpClick();
    });
    return m_pgBal;
}

// The order of the addWidget calls gives the page numbers: 0 and 1 are made here, and
// buildCodeView appends 2. A page put in between would shift the others.
QWidget *TfrmMain::buildPages()
{
    m_pg = new QStackedWidget(this);
    m_pg->setObjectName(QStringLiteral("pg"));

    // page 0: progress texts
    auto *tb1 = new QWidget(m_pg);
    tb1->setObjectName(QStringLiteral("tb1"));
    auto *l1 = new QVBoxLayout(tb1);
    auto *pinfo = new QLabel(tb1);
    pinfo->setTextFormat(Qt::PlainText);
    pinfo->setObjectName(QStringLiteral("pinfo"));
    pinfo->setAlignment(Qt::AlignCenter);
    pinfo->setWordWrap(true);
    l1->addWidget(pinfo);
    m_pg->addWidget(tb1);

    // page 1: the visual view
    auto *tb2 = new QWidget(m_pg);
    tb2->setObjectName(QStringLiteral("tb2"));
    auto *v2 = new QVBoxLayout(tb2);
    v2->setContentsMargins(0, 0, 0, 0);
    v2->setSpacing(0);
    // Starts hidden; it takes the place of the tag toolbar when ReadHtmlTags ends up with no
    // buttons.
    auto *info = new QLabel(tb2);
    info->setObjectName(QStringLiteral("lbl_infoTools"));
    info->hide();
    v2->addWidget(info);
    QToolBar *toolTools = makeToolBar(QStringLiteral("toolTools"), tb2);
    v2->addWidget(toolTools);
    auto *h2 = new QHBoxLayout;
    h2->setSpacing(0);
    QToolBar *tbEdit = makeToolBar(QStringLiteral("tbEdit"), tb2, Qt::Vertical);
    // groups of the visual view's commands; an empty name is a separator
    for (const char *a : {"mi_editpage", "",         "mi_viewcode", "mi_edit16", "",
                          "mi_edit5",    "mi_edit6", "mi_edit7",    "",          "mi_edit8",
                          "mi_edit9",    "",         "mi_edit10",   "",          "mi_edit11",
                          "mi_edit12",   "",         "mi_edit1",    "mi_edit2",  "mi_edit3",
                          "mi_edit4",    "",         "mi_test"}) {
        if (*a)
            tbEdit->addAction(action(QString::fromLatin1(a)));
        else
            tbEdit->addSeparator();
    }
    h2->addWidget(tbEdit);
    auto *sp = new QSplitter(Qt::Vertical, tb2);
    sp->setObjectName(QStringLiteral("sp"));
    // An empty frame that keeps the upper place in the splitter; buildSourcePane later adds its
    // pane below it.
    auto *wbHost = new QWidget(sp);
    wbHost->setObjectName(QStringLiteral("wbHost"));
    auto *wbLayout = new QVBoxLayout(wbHost);
    wbLayout->setContentsMargins(0, 0, 0, 0);
    sp->addWidget(wbHost);
    sp->setStretchFactor(0, 1);
    h2->addWidget(sp, 1);
    v2->addLayout(h2, 1);
    m_pg->addWidget(tb2);
    return m_pg;
}

// Appends its page to m_pg, so it must run once only and after buildPages for the page number to
// hold. The widgets belong to the page; callers get a reference and must not delete it.
QsciScintilla &TfrmMain::buildCodeView()
{
    // page 2, after the progress texts and the visual view

    auto *tb3 = new QWidget(m_pg);
    tb3->setObjectName(QStringLiteral("tb3"));
    auto *h3 = new QHBoxLayout(tb3);
    h3->setContentsMargins(0, 0, 0, 0);
    h3->setSpacing(0);
    QToolBar *tbSynEdit = makeToolBar(QStringLiteral("tbSynEdit"), tb3, Qt::Vertical);
    for (const char *a : {"mishowhighs", "", "mi_edit8", "mi_edit9", "", "mi_edit5", "mi_edit6", "mi_edit7",
                          "", "mi_edit10", "mi_searchnext", "mi_searchprev"}) {
        if (*a)
            tbSynEdit->addAction(action(QString::fromLatin1(a)));
        else
            tbSynEdit->addSeparator();
    }
    h3->addWidget(tbSynEdit);
    QsciScintilla *synedit = makeCodeEditor(QStringLiteral("synedit"), tb3);
    synedit->setMarginType(0, QsciScintilla::NumberMargin);
    // Applies the settings that arrived before this editor existed.
    applyWrapAndMargin(synedit, m_codeWrap, m_codeMargin);
    showScrollHint(synedit);
    h3->addWidget(synedit, 1);
    m_pg->addWidget(tb3);
    // Program changes to the text count too, not only typing, so loading a document also schedules
    // the recovery copy.
    connect(synedit, &QsciScintilla::textChanged, this, [this] { scheduleRecovery(); });
    return *synedit;
}

// Fills a stack in a fixed order: 0 is the source editor with its bar, 1 and 2 are the two tables,
// 3 is the list of inserted text. It needs the splitter from buildPages and must run once, since
// lookups by name expect a single pghtml.
QsciScintilla &TfrmMain::buildSourcePane()
{
    // below the browser in the visual view; hidden until the user opens it
    auto *sp = findChild<QSplitter *>(QStringLiteral("sp"));
    auto *pghtml = new QStackedWidget(sp);
    pghtml->setObjectName(QStringLiteral("pghtml"));
    pghtml->hide();
    auto *sourcePage = new QWidget(pghtml);
    auto *sourceLayout = new QHBoxLayout(sourcePage);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(0);
    QToolBar *sourceBar = makeToolBar(QStringLiteral("tbSynCode"), sourcePage, Qt::Vertical);
    sourceBar->addAction(action(QStringLiteral("mi_save1")));
    sourceBar->addAction(action(QStringLiteral("mi_edit15")));
    sourceLayout->addWidget(sourceBar);
    QsciScintilla *synCode = makeCodeEditor(QStringLiteral("SynCode"), sourcePage);
    sourceLayout->addWidget(synCode, 1);
    pghtml->addWidget(sourcePage);
    for (const char *grid : {"sgaft", "sgbef"}) {
        auto *g = new QTableWidget(1, 2, pghtml);
        g->setObjectName(QString::fromLatin1(grid));
        g->setHorizontalHeaderLabels({GM(17), GM(18)});
        pghtml->addWidget(g);
    }
    QsciScintilla *inserted = makeCodeEditor(QStringLiteral("synInserted"), pghtml);
    setHint(inserted, GM(24));
    pghtml->addWidget(inserted);
    sp->addWidget(pghtml);
    // the source pane always holds the page's HTML
    HighlighterLexers::SetGetHigh(*synCode, QStringLiteral("1"), QString());
    connect(synCode, &QsciScintilla::textChanged, this, [this] { scheduleRecovery(); });
    return *synCode;
}

QsciScintilla &TfrmMain::codeViewEditor()
{
    return m_synedit->editor();
}

QsciScintilla &TfrmMain::sourcePaneEditor()
{
    return m_synCode->editor();
}

// With make false the pane is only looked up, and the result is null as long as buildSourcePane
// has not run. Callers that pass false must allow for that.
QStackedWidget *TfrmMain::sourcePane(bool make)
{
    if (make)
        m_synCode->editor();
    return findChild<QStackedWidget *>(QStringLiteral("pghtml"));
}

// Null when the pane does not exist and make is false.
QsciScintilla *TfrmMain::insertedList(bool make)
{
    QStackedWidget *pane = sourcePane(make);
    return pane ? pane->findChild<QsciScintilla *>(QStringLiteral("synInserted")) : nullptr;
}

// Uses the default values of WindowGeometry, so the window has a usable layout before any
// configuration is read.
void TfrmMain::applyDefaultGeometry()
{
    applyGeometry(WindowGeometry{});
}

// Can be called again at any time after the configuration exists: it empties the toolbar, reads
// the file named in the options and builds the buttons anew.
void TfrmMain::ReadHtmlTags()
{
    auto *toolTools = findChild<QToolBar *>(QStringLiteral("toolTools"));
    auto *info = findChild<QLabel *>(QStringLiteral("lbl_infoTools"));
    // The loop runs over a copy of the action list, so removing actions does not disturb it.
    for (QAction *a : toolTools->actions()) {
        toolTools->removeAction(a);
        // Only actions owned by this bar are deleted, its separators among them; one that belongs
        // to another object is merely taken off. Deletion waits for the event loop, in case the
        // action is still handling its own click.
        if (a->parent() == toolTools)
            a->deleteLater();
    }
    m_tags->readFile(m_programDir + options().OKS(Opt::HtmlTAGFile));
    for (const TagButton &b : m_tags->buttons()) {
        if (b.separator) {
            toolTools->addSeparator();
            continue;
        }
        auto *a = new QAction(b.caption, toolTools);
        a->setToolTip(b.hint);
        a->setStatusTip(b.hint);
        // The lower-case caption is the tag name: a button "IMG" passes "img", the same word
        // mi_insert1 sends.
        const QString tag = b.caption.toLower();
        connect(a, &QAction::triggered, this, [this, tag] {
            if (TbBtnClick)
                TbBtnClick(tag);
        });
        toolTools->addAction(a);
    }
    // Toolbar and label exclude each other. Separators count as actions, so a file with nothing
    // but separators still shows the bar.
    toolTools->setVisible(!toolTools->actions().isEmpty());
    info->setVisible(toolTools->actions().isEmpty());
}

void TfrmMain::sp2Moved()
{
    m_filesWidget->setColumnWidth(0, m_pgBal->width());
}

// False while the configuration has not been made yet, so it can be asked early in construction.
bool TfrmMain::saveLogOption() const
{
    return m_config && m_config->options().OKI(Opt::SaveLog) == 1;
}

// Busy when either the window's own flag or the connection says so; before the connection exists
// only the flag counts.
bool TfrmMain::ftpBusy() const
{
    return m_ftpBusy || (m_connection && m_connection->ftpBusy());
}

bool TfrmMain::ShowM(const QString &kind, const QString &text, bool silent)
{
    return m_reporter.ShowM(kind, text, silent);
}

bool TfrmMain::Conf(const QString &text, bool noPrefix)
{
    return m_reporter.Conf(text, noPrefix);
}

void TfrmMain::ShowStatus2(const QString &text, const QString &detail)
{
    m_pload->ShowStatus2(text, detail);
}

void TfrmMain::PanelClick()
{
    m_pload->PanelClick();
}

// The status bar shows either one text or several panels. In the second case the hint goes to
// panel 1 and the others stay as they are.
void TfrmMain::OnHint(const QString &hint)
{
    const QString longPart = Messages::longHint(hint);
    if (m_status->singleTextMode())
        m_status->setSingleText(longPart);
    else
        m_status->setPanelText(1, longPart);
}

// The page's text remains only if the pointer is over no widget with a status tip; widgetAt gives
// null away from this program's windows.
void TfrmMain::wbStatusTextChange(const QString &text)
{
    m_status->setSingleText(text);
    // in single-text mode the current long hint replaces it at once
    if (QWidget *w = QApplication::widgetAt(QCursor::pos()); w && !w->statusTip().isEmpty())
        OnHint(w->statusTip());
}

// The log decides whether the panel shows: an empty log hides it, otherwise it is brought up at
// its stored height.
void TfrmMain::Lg(const QString &text)
{
    m_log.Lg(text, saveLogOption());
    if (m_log.isEmpty())
        m_mftp->hide();
    else
        showLogPanel();
}

// The floor of 20 matches the minimum height given to the panel in buildLeftPanel.
void TfrmMain::setLogHeight(int h)
{
    m_logHeight = qMax(20, h);
    if (m_mftp->isVisible())
        showLogPanel();
}

// Splits the height between list and log. With 400 px and a stored height of 100 the list gets
// 300; with a stored height of 500 the log is cut to 380, so the list keeps 20. The larger of two
// measures is used as the total, because the splitter may not have its final height yet.
void TfrmMain::showLogPanel()
{
    // isHidden tells whether the panel itself was hidden. isVisible would also be false when only
    // the main window is not on screen yet.
    const bool wasHidden = m_mftp->isHidden();
    m_mftp->show();
    if (!wasHidden && !m_applyLogHeight)
        return;
    // the panel comes back at its stored height, not at the one line the
    // splitter would give a widget that was hidden
    const int total = qMax(m_sp3->height(), m_filesWidget->height() + m_mftp->height());
    const int h = qMin(m_logHeight, qMax(20, total - 20));
    m_sp3->setSizes({qMax(1, total - h), h});
    // While the flag is set, the early return above is skipped and showEvent queues another call.
    m_applyLogHeight = m_sp3->height() < 40; // not laid out yet: again once it is
}

// Shows the line under the cursor in full, since the narrow panel does not wrap. It runs on cursor
// moves and edits by the user, not on lines the log adds.
void TfrmMain::mftpClick()
{
    const QString line = m_mftp->textCursor().block().text();
    m_mftp->setStatusTip(line);
    // a server's reply: a tool tip would render its markup
    m_mftp->setToolTip(line.isEmpty() ? QString() : Qt::convertFromPlainText(line, Qt::WhiteSpaceNormal));
    OnHint(line);
}

// Compares the bottom edges of the whole and the usable screen: 1079 and 1039 give 40. A bar at
// the top or at a side leaves the bottoms equal and gives 0.
int TfrmMain::TaskBarHeight() const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return 0;
    const QRect full = s->geometry();
    const QRect avail = s->availableGeometry();
    return qMax(0, full.bottom() - avail.bottom());
}

// Runs once, at the first show event. It only notes that a check is wanted; event() starts it, and
// the test for startUpdateCheck here is what lets event() call it unchecked.
void TfrmMain::FormShow()
{
    if (m_splash) {
        m_splash->hide();
        m_splash->deleteLater();
        m_splash = nullptr;
    }
    // the check's first request loads the system's certificates and starts
    // the network thread: it waits until the window has painted once
    m_checkAfterFirstPaint = options().OKI(Opt::CheckAtStart) == 1 && startUpdateCheck;
}

// False means "not now" and not always "no". After the user agrees to abort a transfer it returns
// false as well, and whenUnwound calls close() again, which then takes the first branch.
bool TfrmMain::FormCloseQuery()
{
    // A loop level of 1 is the main event loop alone; 2 or more means a waiting call is still on
    // the stack and would return into a closed window.
    if (m_closeState == CloseState::AfterUnwind) // the user chose to abort and close
        return !m_connection->clientBusy() && QThread::currentThread()->loopLevel() <= 1;
    if (ftpBusy()) {
        if (!Conf(Messages::GM(7, {CRLF}), true))
            return false;
        // No save check now: it would upload while the aborted transfer
        // unwinds. The document's text stays in the recovery file.
        m_closeState = CloseState::AfterUnwind;
        m_connection->setClosing(true);
        // The callback, when set, takes over the abort; otherwise the client is stopped directly.
        if (abortTransfer)
            abortTransfer();
        else
            m_ftp->abort();
        whenUnwound([this] { close(); });
        return false;
    }
    // The callback returns false to keep the window open. Without a callback the close goes ahead.
    if (needToSave && !needToSave())
        return false;
    return true;
}

// Returns at once and polls every 20 ms. The step runs a single time, when the client is idle and
// only the main loop is running. The timer belongs to the window, so the step is dropped if the
// window is destroyed first.
void TfrmMain::whenUnwound(std::function<void()> step)
{
    // Nested loops belong to the calls that wait: the step runs once the
    // last of them has returned, never inside one of them.
    auto *timer = new QTimer(this);
    timer->setInterval(20);
    // Shared with the lambda, which goes on using the clock after this method has returned.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    connect(timer, &QTimer::timeout, this, [this, timer, started, step] {
        const bool busy = m_connection->clientBusy();
        // The clock is not restarted, so after ten seconds each tick asks for the disconnect again
        // until the client is no longer busy. Waiting for nested loops has no such limit.
        if (busy && started->elapsed() > 10000) {
            // a server that does not answer the abort: end the call
            m_ftp->disconnectFromServer();
            return;
        }
        if (busy || QThread::currentThread()->loopLevel() > 1)
            return;
        // Stopped before the step, so the step cannot be started twice. Deleting the timer
        // directly would destroy this lambda while it runs, hence deleteLater.
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start();
}

// Called from closeEvent once closing is settled. With m_restoring set and no abort before it, the
// recovery text is neither kept anew nor dropped.
void TfrmMain::finishClose()
{
    // After an abort the text stays for the next start; after the save
    // check it is saved, unchanged or dropped.
    if (m_closeState == CloseState::AfterUnwind)
        keepRecovery();
    else if (!m_restoring)
        dropRecovery();
    // Set only after the test above, which needs the earlier state. From here on closeEvent
    // accepts without asking again.
    m_closeState = CloseState::Closed;
    m_connection->setClosing(true);
    FormClose();
    // The program ends with its main window, once every waiting call has
    // returned: a quit inside a nested loop would leave those loops unable to wait.
    whenUnwound([] { QCoreApplication::quit(); });
}

// The counterpart of applyGeometry. Both leave out the window frame, so the position does not
// creep by the frame's size from one start to the next.
WindowGeometry TfrmMain::currentGeometry() const
{
    const QRect g = geometry();
    // a log that never showed this run keeps the height it came with
    const int logHeight = m_mftp->isVisible() ? m_mftp->height() : m_logHeight;
    return {g.left(), g.top(), g.width(), g.height(), m_pgBal->width(), logHeight};
}

void TfrmMain::applyGeometry(const WindowGeometry &g)
{
    // stored geometry is applied as it is, on a screen or not
    setGeometry(g.left, g.top, g.width, g.height);
    // A width of 1000 with a left panel of 200 and a handle of 5 leaves 795 for the pages. The
    // floor of 1 keeps odd stored values from giving a side zero or less.
    m_sp2->setSizes({qMax(1, g.leftWidth), qMax(1, g.width - g.leftWidth - m_sp2->handleWidth())});
    // The splitter may not lay out its children before the window shows. Resizing the panel
    // directly makes its width right at once for code that reads it, such as the column width in
    // FormCreate.
    m_pgBal->resize(qMax(1, g.leftWidth), m_pgBal->height());
    setLogHeight(g.logHeight);
    m_filesWidget->setColumnWidth(0, qMax(1, g.leftWidth));
}

// Runs while the window is still open, so the sizes it reads are the ones on screen. The geometry
// must go into the configuration before SetOpt, or the previous one would be stored.
void TfrmMain::FormClose()
{
    // geometry into the options, then options, log, sessions and documents
    m_config->setGeometry(currentGeometry());
    m_config->SetOpt();
    // temporary copies of this run; a failure shows message 22
    m_tmp->Tmp(QString(), true);
    m_connection->CloseFTP(*m_ftp);
    m_connection->CloseFTP(*m_dialogFtp);
    // Sent last, so listeners find the options stored and CloseFTP already called for both
    // clients.
    emit closed();
}

bool TfrmMain::event(QEvent *event)
{
    if (event->type() == QEvent::Paint && m_checkAfterFirstPaint) {
        // Cleared first, so further paint events do not start a second check.
        m_checkAfterFirstPaint = false;
        // Queued, so the check begins only after this paint event has been dealt with.
        QMetaObject::invokeMethod(
            this, [this] { startUpdateCheck(); }, Qt::QueuedConnection);
    }
    // Taken here because QMainWindow would show the tip as a message of its own over the status
    // bar's texts. An empty tip, sent when the pointer leaves, passes through as well and clears
    // the hint.
    if (event->type() == QEvent::StatusTip) {
        OnHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // a key or a click in this window may have changed the document
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonRelease)
        && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this)
        scheduleRecovery();
    // Comes after the recovery call: a key that is consumed here may still have changed the
    // document, and nothing below would see it.
    if (keyFilter(watched, event))
        return true;
    if (watched == m_pftpsession && event->type() == QEvent::MouseButtonRelease) {
        pftpsessionClick();
        return true;
    }
    // Recognised by its name, as the window keeps no pointer to this label.
    if (watched->objectName() == u"lbl_infoTools" && event->type() == QEvent::MouseButtonRelease) {
        lbl_infoToolsClick(QStringLiteral("mi_help4"));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    // The base class goes first, so the window's own show handling is done before the log or the
    // splash is touched.
    QMainWindow::showEvent(event);
    if (m_applyLogHeight && !m_mftp->isHidden())
        QMetaObject::invokeMethod(
            this, [this] { showLogPanel(); }, Qt::QueuedConnection);
    // Show events come again after the window was hidden; the start-up work belongs to the first
    // one only.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // The work is already done by finishClose; doing it again would store the state and close the
    // connections a second time.
    if (m_closeState == CloseState::Closed) {
        event->accept();
        return;
    }
    // Either the user declined or an abort is still unwinding. In the second case close() is
    // called again by the timer, so nothing more is needed here.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Before the event is accepted, because FormClose reads the sizes of widgets that must still
    // be visible.
    finishClose();
    event->accept();
}

} // namespace xet
