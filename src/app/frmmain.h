#pragma once
// The main window: layout, commands, reporting and the lifecycle steps.
// Data and workflows live in the objects it holds; it delegates to them.
#include "app/messages.h"
#include "app/operationlog.h"
#include "app/reporter.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QToolBar;
class QWidget;

namespace xet {

class MainActions;
class Shell;
class StatusBar;
class StatusPanel;

// Main window geometry as the options keep it.
struct WindowGeometry
{
    int left = 200;
    int top = 300;
    int width = 650;
    int height = 450;
    int leftWidth = 150;
    int logHeight = 100;
};

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    TfrmMain(const QString &programDir, Prompter &prompter, Shell &shell, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // program-wide values
    QString programDir() const { return m_programDir; }
    QString languageCode() const { return m_languageCode; }
    void setLanguageCode(const QString &code) { m_languageCode = code; }
    QString versionText() const { return m_versionText; }
    bool ftpBusy() const { return m_ftpBusy; }
    void setFtpBusy(bool busy) { m_ftpBusy = busy; }

    // reporting
    static QString GM(int index) { return Messages::GM(index); }
    bool ShowM(const QString &kind, const QString &text, bool silent = false);
    bool Conf(const QString &text, bool noPrefix = false);
    void ShowStatus2(const QString &text, const QString &detail);
    void PanelClick();
    void OnHint(const QString &hint);
    void wbStatusTextChange(const QString &text);
    void Lg(const QString &text);
    void mftpClick();

    Reporter &reporter() { return m_reporter; }
    Prompter &prompter() { return m_prompter; }
    Shell &shell() { return m_shell; }
    OperationLog &log() { return m_log; }
    QAction *action(const QString &name) const;
    StatusPanel *statusArea() const { return m_pload; }
    StatusBar *statusBarPanels() const { return m_status; }
    bool saveLogOption() const;

    // lifecycle
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    int TaskBarHeight() const;
    void setSplash(QWidget *splash) { m_splash = splash; }
    WindowGeometry currentGeometry() const;
    void applyGeometry(const WindowGeometry &g);

    // Hooks filled in by the subsystems that own these steps.
    std::function<bool()> needToSave;      // the unsaved-changes check; true = go on
    std::function<void()> abortTransfer;   // abort the running FTP transfer
    std::function<void()> closeConnections;
    std::function<void(const WindowGeometry &)> saveConfiguration;
    std::function<void()> deleteTemporaryFiles;
    std::function<void()> startUpdateCheck;

signals:
    void closed();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void buildLayout();
    QWidget *buildTopBar();
    QWidget *buildLeftPanel();
    QWidget *buildPages();
    void applyDefaultGeometry();
    void sp2Moved();

    QString m_programDir;
    QString m_languageCode;
    QString m_versionText;
    bool m_ftpBusy = false;
    bool m_shown = false;
    bool m_closing = false;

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
    QTableWidget *m_files = nullptr;
    QPlainTextEdit *m_mftp = nullptr;
    QStackedWidget *m_pg = nullptr;
    QLabel *m_pftpsession = nullptr;
    bool m_logSync = false;
};

} // namespace xet
