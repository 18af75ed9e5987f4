// The main window's help: the help file, the help menu, the about window,
// the start window's buttons and the support-file downloads.
#include "app/frmmain.h"

#include "app/frmcontact.h"
#include "app/frmstart.h"
#include "app/helpwindow.h"
#include "core/shell.h"
#include "dialog/frminput.h"
#include "sessions/connection.h"
#include "update/downloader.h"
#include "update/frmdownload.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace xet {

namespace {
// Shows the local help page, fetches support files through the downloader and ties both to the
// help menu, the toolbar button and the start window. buildHelpMenu creates m_help, m_downloader
// and m_pHelp, which the other methods use without a null test, so it has to run before them.
// Download requests meet in lbl_infoToolsClick, where an item name picks the file and what follows
// its arrival. The download and about windows are made on first request from the factories given
// to setWindowMakers, and stay null without one.
const QString kHelpFile = QStringLiteral("Xetrovan.html");
} // namespace

// The object names are part of the wiring: pHelpPopup and wireDialogCommands find their items by
// them, so a renamed item silently loses its handling there.
void TfrmMain::buildHelpMenu()
{
    m_help = new HelpWindow(this);
    m_downloader = std::make_unique<Downloader>(m_programDir, options());
    m_pHelp = new QMenu(this);
    m_pHelp->setObjectName(QStringLiteral("pHelp"));
    auto item = [this](QMenu *menu, const char *name, const char *caption) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QAction *help3 = item(m_pHelp, "mi_help3", "Súgó");
    m_pHelp->addSeparator()->setObjectName(QStringLiteral("N1"));
    QAction *help7 = item(m_pHelp, "mi_help7", "Példa munkakörnyezet fájl letöltése");
    QMenu *templates = m_pHelp->addMenu(QStringLiteral("HTML sablonfájl (htmltags.cfg) ..."));
    templates->menuAction()->setObjectName(QStringLiteral("mi_help2"));
    QAction *help4 = item(templates, "mi_help4", "Letöltése (Fájl letöltése a program kiszolgálójáról)");
    QAction *help5
        = item(templates, "mi_help5", "Frissítése (A fájl újbóli beolvasása > Eszköztár frissítése)");
    QAction *help6 = item(templates, "mi_help6",
                          "Szerkesztése (Szerkesztés után mentsd el, majd \"Frissítése\" menüpont)");
    m_pHelp->addSeparator()->setObjectName(QStringLiteral("N5"));
    // No handler is connected here: wireDialogCommands finds this item by name and ties it to the
    // update checker.
    item(m_pHelp, "mi_help10", "Program frissítés");
    m_pHelp->addSeparator()->setObjectName(QStringLiteral("N4"));
    QAction *help8 = item(m_pHelp, "mi_help8", "Névjegy");
    connect(help3, &QAction::triggered, this, [this] { lbl_infoToolsClick(QStringLiteral("mi_help3")); });
    connect(help4, &QAction::triggered, this, [this] { lbl_infoToolsClick(QStringLiteral("mi_help4")); });
    connect(help7, &QAction::triggered, this, [this] { lbl_infoToolsClick(QStringLiteral("mi_help7")); });
    connect(help5, &QAction::triggered, this, [this] { ReadHtmlTags(); });
    connect(help6, &QAction::triggered, this, [this] { mi_help6Click(); });
    connect(help8, &QAction::triggered, this, [this] {
        if (TfrmContact *c = contact())
            c->exec();
    });
    // Checked again at each opening, so a template file fetched or deleted in the meantime is
    // noticed.
    connect(m_pHelp, &QMenu::aboutToShow, this, [this] { pHelpPopup(); });

    if (auto *tbHelp = findChild<QToolBar *>(QStringLiteral("tbHelp"))) {
        if (auto *b
            = qobject_cast<QToolButton *>(tbHelp->widgetForAction(action(QStringLiteral("mi_help"))))) {
            b->setMenu(m_pHelp);
            // With this mode the button's face still triggers mi_help, and just the arrow part
            // opens the menu.
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
        tbHelp->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the toolbar's own coordinates, while popup expects screen
        // coordinates.
        connect(tbHelp, &QWidget::customContextMenuRequested, this,
                [this, tbHelp](const QPoint &p) { m_pHelp->popup(tbHelp->mapToGlobal(p)); });
    }
    connect(action(QStringLiteral("mi_help")), &QAction::triggered, this, [this] { mi_helpExecute(false); });
    if (auto *info = findChild<QLabel *>(QStringLiteral("lbl_infoTools"))) {
        info->setCursor(Qt::PointingHandCursor);
        // A QLabel has no click signal, so its mouse events are led through this window's
        // eventFilter.
        info->installEventFilter(this);
    }
}

// Call it once, after buildHelpMenu: a second call with browsers set would connect the two actions
// again and run their handlers twice, and the download hooks are written into m_downloader.
void TfrmMain::setWindowMakers(WindowMakers makers)
{
    m_makers = std::move(makers);
    if (m_makers.browsers) {
        connect(action(QStringLiteral("mi_history")), &QAction::triggered, this,
                [this] { mi_historyExecute(); });
        connect(action(QStringLiteral("mi_test")), &QAction::triggered, this, [this] { mi_testExecute(); });
    }
    if (m_makers.download) {
        // Set just when a download factory exists, because most of these hooks use the result of
        // downloadWindow() without testing it. closeWindow goes by m_download instead, so closing
        // does not create a window first.
        DownloadHooks &h = m_downloader->hooks;
        h.showWindow = [this] { downloadWindow()->show(); };
        h.closeWindow = [this] {
            if (m_download)
                m_download->close();
        };
        h.report = [this](const QString &t) { downloadWindow()->report(t); };
        h.progress = [this](qint64 received, qint64 total) { downloadWindow()->progress(received, total); };
        h.backupButton = [this](bool visible, const QString &folder) {
            downloadWindow()->setBackupButton(visible, folder);
        };
    }
}

TfrmDownload *TfrmMain::downloadWindow()
{
    if (!m_download && m_makers.download)
        m_download = m_makers.download();
    return m_download;
}

TfrmContact *TfrmMain::contact()
{
    if (!m_contact && m_makers.contact)
        m_contact = m_makers.contact();
    return m_contact;
}

void TfrmMain::attachStart(TfrmStart *window)
{
    // With the help file missing, the first call fetches it without asking and the second shows
    // it, or asks about a download if it still is not there.
    window->onDocumentation = [this] {
        mi_helpExecute(true);
        mi_helpExecute(false);
    };
    window->onSampleSession = [this] { lbl_infoToolsClick(QStringLiteral("mi_help7")); };
    window->onAbout = [this] {
        if (TfrmContact *c = contact())
            c->exec();
    };
}

void TfrmMain::showHelpTopic(const QString &topic)
{
    m_help->showHelp(m_programDir + kHelpFile, topic);
}

// An existing file is shown at once. A missing one is downloaded straight away for the start
// window; otherwise the user is asked, and after a refusal the help window still gets the path.
void TfrmMain::mi_helpExecute(bool fromStartWindow)
{
    const QString file = m_programDir + kHelpFile;
    if (QFileInfo::exists(file)) {
        m_help->showHelp(file);
        return;
    }
    if (fromStartWindow) {
        lbl_infoToolsClick(QStringLiteral("mi_help3"));
        return;
    }
    if (Conf(Messages::GM(73, {kHelpFile, CRLF + CRLF}), true))
        lbl_infoToolsClick(QStringLiteral("mi_help3"));
    else
        m_help->showHelp(file);
}

void TfrmMain::lbl_infoToolsClick(const QString &item)
{
    // The sample replaces the loaded configuration and switches the session, so it is refused
    // while a session is selected.
    if (item == u"mi_help7" && SessionSelected(false, false, false)) {
        ShowM(QStringLiteral("w"), GM(113));
        return;
    }
    if (item == u"mi_help3") {
        // fetched under the name it is read by
        m_downloader->DownloadFiles({QStringLiteral("xetrovan.html")}, false, {kHelpFile});
    } else if (item == u"mi_help7") {
        m_downloader->DownloadFiles({QStringLiteral("config.ini")}, false);
        // The fetched config.ini is loaded first, then the current session is emptied, so that the
        // switch to XET_test starts from no session.
        m_config->LoadConfig(false);
        sessions().setCurrentSession(QString());
        ChangeFTPConnect(QStringLiteral("XET_test"));
    } else {
        m_downloader->DownloadFiles({QStringLiteral("htmltags_hu.cfg")}, false);
        ReadHtmlTags();
    }
}

void TfrmMain::pHelpPopup()
{
    const bool present = QFileInfo::exists(m_programDir + options().OKS(Opt::HtmlTAGFile));
    // Both items sit in the submenu; findChild reaches them because it searches recursively.
    for (const char *name : {"mi_help5", "mi_help6"})
        if (QAction *a = m_pHelp->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(present);
}

// Saving in the editor changes nothing here by itself: the template is read again through
// mi_help5. A warning with the file's path appears when no editor could be started.
void TfrmMain::mi_help6Click()
{
    const QString file = m_programDir + options().OKS(Opt::HtmlTAGFile);
    if (!m_shell.textEditor(file))
        ShowM(QStringLiteral("w"), Messages::desktop(DesktopText::NoTextEditor, {CRLF, file, CRLF + CRLF}));
}

} // namespace xet
