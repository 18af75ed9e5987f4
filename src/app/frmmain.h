#pragma once
// The main window: layout, commands, reporting and the lifecycle steps.
// Data and workflows live in the objects it holds; it delegates to them.
#include "core/messages.h"
#include "core/operationlog.h"
#include "core/reporter.h"
#include "documents/documentlist.h"
#include "documents/dropdownmenus.h"
#include "settings/configuration.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QToolBar;
class QTimer;
class QToolButton;
class QWidget;
class QsciScintilla;

namespace xet {

class FilesGrid;
class OptionsPage;
class PageEditor;
class TagWizards;
class UpdateChecker;
class RemotePage;
class Downloader;
class HelpWindow;
class TfrmContact;
class TfrmDownload;
class TfrmStart;
class TfrmBrowsers;
class SearchPage;
class ServerBackup;
class TfrmConflict;
class TagTemplates;
class Uploader;
class QsciCodeEditor;
class WebEngineHtmlView;
class FtpClient;
class MainActions;
class SessionConnection;
class SessionPage;
class Shell;
class StatusBar;
class StatusPanel;
class TempRegister;
class TfrmFTPConnect;
class TfrmInput;
class RecoveryFile;

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    TfrmMain(const QString &programDir, Prompter &prompter, Shell &shell, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // program-wide values
    QString programDir() const { return m_programDir; }
    void setLanguageCode(const QString &code) { m_languageCode = code; }
    QString versionText() const { return m_versionText; }
    bool ftpBusy() const;
    void setFtpBusy(bool busy) { m_ftpBusy = busy; }

    // what the main window holds
    Configuration &config() { return *m_config; }
    // the code view's and the source pane's editors, made on their first use
    QsciScintilla &codeViewEditor();
    QsciScintilla &sourcePaneEditor();
    OptionTable &options() { return m_config->options(); }
    SessionStore &sessions() { return m_config->sessions(); }
    QString FTPPar(int column, bool write = false, const QString &value = QString());
    DocumentList &files() { return m_files; }
    FtpClient &ftp() { return *m_ftp; }
    SessionConnection &connection() { return *m_connection; }
    // The multi-page dialog and its pages, made at the first use of any.
    TfrmInput *input();
    TfrmFTPConnect *connectWindow();
    SessionPage *sessionPage();
    TagWizards *wizards();
    // The current document's address (empty: none; "a": offline code view).
    QString currentDocument() const;
    PageEditor &pageEditor() { return *m_pageEditor; }
    bool Upload(const QString &referencedName = QString(), bool fromSourcePane = false);
    WebEngineHtmlView &wb() { return *m_wb; }
    // Runs the save command (the upload); true when the page was saved.
    std::function<bool()> savePage;

    // Windows made after the main window, handed over by the start-up.
    void attachInput(TfrmInput *input);
    void attachStart(TfrmStart *window);
    // The windows not shown at start are made on their first use; the
    // start-up says how. Without a maker the window is missing.
    struct WindowMakers
    {
        std::function<TfrmInput *()> input;
        std::function<TfrmConflict *()> conflict;
        std::function<TfrmFTPConnect *()> connectWindow;
        std::function<TfrmBrowsers *()> browsers;
        std::function<TfrmDownload *()> download;
        std::function<TfrmContact *()> contact;
    };
    void setWindowMakers(WindowMakers makers);
    void showHelpTopic(const QString &topic);
    TfrmDownload *downloadWindow();
    HelpWindow *helpWindow() const { return m_help; }
    TfrmBrowsers *browsers();
    TfrmConflict *conflict();
    TfrmContact *contact();
    // Start-up step: the last current session becomes current again.
    void restoreLastSession();
    bool OpenWiz(int page, int width, int height, const QString &caption);

    // the tag template file and its toolbar
    void ReadHtmlTags();
    // A tag button (or the picture and link actions) asks for its wizard.
    std::function<void(const QString &tag)> TbBtnClick;

    // sessions and documents
    bool ChangeFTPConnect(const QString &name);
    bool SessionSelected(bool ask, bool connect, bool showErrors);
    void AddFileToList(const QString &entry, const QString &highlighter = QString())
    {
        m_files.AddFileToList(entry, highlighter);
    }
    void filesDblClick();
    void pUniFeltolt(DropDown which, const QPoint &at);
    void updateInsertedCodesButton();
    void pUniMenuClick(const MenuItemSpec &item);
    QList<MenuItemSpec> lastMenu() const { return m_lastMenu; }

    bool ShowM(const QString &kind, const QString &text, bool silent = false);
    bool Conf(const QString &text, bool noPrefix = false);
    void ShowStatus2(const QString &text, const QString &detail);
    void OnHint(const QString &hint);
    void Lg(const QString &text);

    Reporter &reporter() { return m_reporter; }
    Prompter &prompter() { return m_prompter; }
    Shell &shell() { return m_shell; }
    OperationLog &log() { return m_log; }
    QAction *action(const QString &name) const;
    StatusPanel *statusArea() const { return m_pload; }
    StatusBar *statusBarPanels() const { return m_status; }

    void setSplash(QWidget *splash) { m_splash = splash; }
    // Start-up: a document's text kept from a run that did not end normally
    // is offered back.
    void offerRecovery();

    // Hooks filled in by the subsystems that own these steps.
    std::function<bool()> needToSave;    // the unsaved-changes check; true = go on
    std::function<void()> abortTransfer; // abort the running FTP transfer (default: ftp's ABOR)

signals:
    void closed();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Commands, menus and steps the window runs itself.
    QString languageCode() const { return m_languageCode; }
    FtpClient &dialogFtp() { return *m_dialogFtp; }
    TempRegister &temporaryFiles() { return *m_tmp; }
    OptionsPage *optionsPage();
    SearchPage *searchPage();
    RemotePage *remotePage();
    UpdateChecker *updates();
    // The commands served by the multi-page dialog's pages; wired at start,
    // the pages made when one runs.
    void wireDialogCommands();
    // The element under the mouse pointer, in the visual view's coordinates.
    QPoint pointerInPage() const;
    Uploader &uploader() { return *m_uploader; }
    void mi_saveExecute();
    bool mi_save1Execute();
    // help, the help menu and the support files
    void mi_helpExecute(bool fromStartWindow = false);
    void lbl_infoToolsClick(const QString &item);
    void pHelpPopup();
    void mi_help6Click();
    Downloader &downloader() { return *m_downloader; }
    QMenu *helpMenu() const { return m_pHelp; }
    void mi_historyExecute();
    // The history window shows one document's states: it goes when another is open.
    void closeHistoryOfAnotherDocument();
    void mi_testExecute();
    TagTemplates &tagTemplates() { return *m_tags; }
    void mi_ftpExecute();
    void pftpsessionClick();
    void SetActiveFile();
    void filesClick();
    void mi_historyaddExecute();
    void mi_historydelExecute();
    // Opens a document in its view; the editing views hook in here.
    std::function<void(const QString &address, const QString &kind)> openDocument;
    std::function<void(const QString &code)> insertCode;
    // The code view takes the highlighter named by a menu text; answers its code.
    std::function<QString(const QString &text)> chooseHighlighter;
    std::function<void()> clearBrowserData;
    // reporting
    static QString GM(int index) { return Messages::GM(index); }
    void PanelClick();
    void wbStatusTextChange(const QString &text);
    void mftpClick();
    bool saveLogOption() const;
    // lifecycle
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    int TaskBarHeight() const;
    WindowGeometry currentGeometry() const;
    void applyGeometry(const WindowGeometry &g);
    std::function<void()> startUpdateCheck;

    void FormCreate();
    void buildLayout();
    QWidget *buildTopBar();
    QWidget *buildLeftPanel();
    QWidget *buildPages();
    // Made on first use, as nothing shows them at the start: the code view
    // (its editor is returned) and the visual view's source pane with the
    // inserted codes.
    QsciScintilla &buildCodeView();
    QsciScintilla &buildSourcePane();
    QStackedWidget *sourcePane(bool make);
    QsciScintilla *insertedList(bool make);
    // the code view's wrapping and line numbers, kept for an editor made later
    bool m_codeWrap = false;
    bool m_codeMargin = true;
    void applyDefaultGeometry();
    void sp2Moved();

    QString m_programDir;
    QString m_languageCode;
    QString m_versionText;
    bool m_ftpBusy = false;
    bool m_shown = false;
    bool m_checkAfterFirstPaint = false;
    // Open; waiting for an aborted transfer to unwind before closing; closed.
    enum class CloseState { Open, AfterUnwind, Closed } m_closeState = CloseState::Open;
    // Runs `step` once no server call waits and no nested event loop runs.
    void whenUnwound(std::function<void()> step);
    void finishClose();

    // unsaved text kept in the program directory
    std::unique_ptr<RecoveryFile> m_recovery;
    std::future<std::unique_ptr<RecoveryFile>> m_recoveryClaim;
    void claimRecoveryFile();
    void takeRecoveryClaim(); // waits for the claim once; m_recovery is set after it
    QTimer *m_recoveryTimer = nullptr;
    QString m_recoveryWritten;
    bool m_restoring = false; // the copy of the last run is being put back
    bool m_recoveryFailureShown = false;
    void wireRecovery();
    void scheduleRecovery();
    // Writes the open document's text when it is modified, removes the file when not.
    void keepRecovery();
    void dropRecovery();

    Prompter &m_prompter;
    Shell &m_shell;
    Reporter m_reporter;
    OperationLog m_log;
    std::unique_ptr<MainActions> m_actions;

    QWidget *m_splash = nullptr;
    StatusPanel *m_pload = nullptr;
    StatusBar *m_status = nullptr;
    QWidget *m_pgBal = nullptr;
    QSplitter *m_sp2 = nullptr;
    QSplitter *m_sp3 = nullptr;
    QTableWidget *m_filesWidget = nullptr;
    QPlainTextEdit *m_mftp = nullptr;
    QStackedWidget *m_pg = nullptr;
    QLabel *m_pftpsession = nullptr;
    bool m_logSync = false;
    int m_logHeight = 100;
    bool m_applyLogHeight = false;
    void setLogHeight(int h);
    void showLogPanel();

    std::unique_ptr<Configuration> m_config;
    std::unique_ptr<TempRegister> m_tmp;
    DocumentList m_files;
    std::unique_ptr<FtpClient> m_ftp;
    std::unique_ptr<FtpClient> m_dialogFtp;
    std::unique_ptr<SessionConnection> m_connection;
    FilesGrid *m_filesGrid = nullptr;
    TfrmInput *m_input = nullptr;
    TfrmFTPConnect *m_connectWindow = nullptr;
    SessionPage *m_sessionPage = nullptr;
    OptionsPage *m_optionsPage = nullptr;
    SearchPage *m_searchPage = nullptr;
    std::unique_ptr<WebEngineHtmlView> m_wb;
    std::unique_ptr<QsciCodeEditor> m_synedit;
    std::unique_ptr<QsciCodeEditor> m_synCode;
    std::unique_ptr<PageEditor> m_pageEditor;
    std::unique_ptr<Uploader> m_uploader;
    std::unique_ptr<TagTemplates> m_tags;
    std::unique_ptr<ServerBackup> m_serverBackup;
    TfrmConflict *m_conflict = nullptr;
    TfrmBrowsers *m_browsers = nullptr;
    std::unique_ptr<Downloader> m_downloader;
    std::unique_ptr<RemotePage> m_remotePage;
    std::unique_ptr<UpdateChecker> m_updates;
    std::unique_ptr<TagWizards> m_wizards;
    void makeWizards(TfrmInput *input);
    void wireWizardCommands();
    // What the session page's disconnect button was last told, for a page
    // made later.
    std::optional<std::pair<QString, bool>> m_disconnectState;
    TfrmDownload *m_download = nullptr;
    WindowMakers m_makers;
    void attachConnectWindow(TfrmFTPConnect *window);
    void attachBrowsers(TfrmBrowsers *window);
    TfrmContact *m_contact = nullptr;
    HelpWindow *m_help = nullptr;
    QMenu *m_pHelp = nullptr;
    void buildHelpMenu();
    QList<MenuItemSpec> m_lastMenu;
    QMenu *m_pUni = nullptr;
    QPointer<QMenu> m_insertedMenu;
    QPointer<QToolButton> m_insertedButton;
    QMenu *m_pFiles = nullptr;

    void wireConnection();
    // the visual view's browser, made before the widgets around it
    void startBrowserEngine();
    void wireEditing();
    bool keyFilter(QObject *watched, QEvent *event);
    static bool isTextField(QObject *o);
    // The tag and HTML of the element under the mouse go to the status bar.
    void elementUnderMouse(QWidget *watched, const QPoint &pos);
    void setTitles(const QString &document);
};

} // namespace xet
