#include "app/application.h"

#include "app/desktopshell.h"
#include "app/frmmain.h"
#include "app/frmsplash.h"
#include "app/frmstart.h"
#include "app/placeholderwindows.h"
#include "core/programdir.h"
#include "app/qtprompter.h"
#include "app/startupwarmup.h"
#include "dialog/frminput.h"
#include "sessions/frmftpconnect.h"
#include "settings/optiontable.h"
#include "upload/frmconflict.h"
#include "history/frmbrowsers.h"
#include "app/frmcontact.h"
#include "update/frmdownload.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace xet {

Application::Application(Prompter *prompter, Shell *shell)
{
    if (!prompter) {
        m_ownPrompter = std::make_unique<QtPrompter>();
        prompter = m_ownPrompter.get();
    }
    if (!shell) {
        m_ownShell = std::make_unique<DesktopShell>();
        shell = m_ownShell.get();
    }
    m_prompter = prompter;
    m_shell = shell;
}

bool Application::loadQtTranslations()
{
    // Qt's own texts (standard buttons, context menus, socket errors) in the
    // program's language; once per process
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

Application::~Application()
{
    // the dialogs are children of the main window
    m_windows.clear();
    m_main.reset();
    delete m_splash;
}

void Application::created(QWidget *w)
{
    m_windows << w;
    m_order << w->objectName();
}

TfrmStart *Application::startWindow()
{
    if (!m_start && m_main) {
        m_start = new TfrmStart(m_main.get());
        m_main->attachStart(m_start);
        created(m_start);
    }
    return m_start;
}

QWidget *Application::window(const QString &name)
{
    for (QWidget *w : m_windows)
        if (w->objectName() == name)
            return w;
    if (!m_main)
        return nullptr;
    // asked for by name: its first use
    if (name == u"frmInput")
        return m_main->input();
    if (name == u"frmConflict")
        return m_main->conflict();
    if (name == u"frmFTPConnect")
        return m_main->connectWindow();
    if (name == u"frmBrowsers")
        return m_main->browsers();
    if (name == u"frmDownload")
        return m_main->downloadWindow();
    if (name == u"frmStart")
        return startWindow();
    if (name == u"frmContact")
        return m_main->contact();
    return nullptr;
}

void Application::start(bool show)
{
    // 1. application title
    QApplication::setApplicationName(QStringLiteral("XET"));
    // The main window ends the program itself, once no call waits in a
    // nested loop; a quit from the last window's closing could come inside one.
    QApplication::setQuitOnLastWindowClosed(false);
    loadQtTranslations();
    // 2. program directory
    m_programDir = programDirectory();
    // 3. a left-over update script goes; failures are ignored
    deleteLeftoverUpdateScript(m_programDir);
    // 4. language code
    m_languageCode = languageCodeFor(systemLanguageName());
    // 5. splash, painted at once
    finishFontConfigLoad();
    m_splash = new TfrmSplash;
    m_splash->showNow();

    // 6. the main window; the other windows are made on their first use
    m_main = std::make_unique<TfrmMain>(m_programDir, *m_prompter, *m_shell);
    m_order << m_main->objectName();
    m_main->setSplash(m_splash);
    m_main->setLanguageCode(m_languageCode);
    if (auto *qp = dynamic_cast<QtPrompter *>(m_prompter))
        qp->setParent(m_main.get());
    // The conflict dialog's backup box starts from the option as it was at
    // the start, as when the dialog was made then.
    const bool backUpMode = m_main->options().OKI(Opt::BackUpMode) != 0;
    TfrmMain::WindowMakers makers;
    makers.input = [this] {
        auto *input = new TfrmInput(m_main->reporter(), m_main.get());
        input->setObjectName(QStringLiteral("frmInput"));
        input->showHelp = [this](const QString &topic) { m_main->showHelpTopic(topic); };
        created(input);
        return input;
    };
    makers.conflict = [this, backUpMode] {
        auto *conflict = new TfrmConflict(backUpMode, m_main.get());
        conflict->showHelp = [this](const QString &topic) { m_main->showHelpTopic(topic); };
        created(conflict);
        return conflict;
    };
    makers.connectWindow = [this] {
        auto *connectWindow = new TfrmFTPConnect(m_main.get());
        created(connectWindow);
        return connectWindow;
    };
    makers.browsers = [this] {
        auto *browsers = new TfrmBrowsers(m_main->reporter(), *m_shell, m_main.get());
        browsers->showHelp = [this](const QString &topic) { m_main->showHelpTopic(topic); };
        created(browsers);
        return browsers;
    };
    makers.download = [this] {
        auto *download = new TfrmDownload(*m_shell, m_main.get());
        created(download);
        return download;
    };
    makers.contact = [this] {
        auto *contact
            = new TfrmContact(*m_shell, m_main->versionText(), m_programDir, m_languageCode, m_main.get());
        created(contact);
        return contact;
    };
    m_main->setWindowMakers(std::move(makers));

    // 7. the last current session, before the main window shows
    m_main->restoreLastSession();

    // 8. the very first run greets the user
    const bool firstRun = !QFileInfo::exists(m_programDir + QStringLiteral("config.ini"));
    if (show)
        m_main->show();
    if (firstRun)
        startWindow()->show();
    // a run that ended without closing may have left a document's text
    m_main->offerRecovery();
}

} // namespace xet
