#pragma once
// The window of the backup history (earlier states of the open document,
// shown and restored) and of the test view (the page in a browser of its own).
#include "history/backuphistory.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QStatusBar;
class QToolBar;

namespace xet {

class Reporter;
class Shell;
class WebEngineHtmlView;

class TfrmBrowsers : public QDialog
{
    Q_OBJECT
public:
    TfrmBrowsers(Reporter &reporter, Shell &shell, QWidget *parent);
    ~TfrmBrowsers() override;

    enum Kind { TestView = 1, History = 2 };
    // kind 1: the address in `argument`; kind 2: "folder|file name". False when nothing was shown.
    bool ShowWebBrowser(const QString &argument, Kind kind, const QString &caption, const QString &f1Hint);

    // The history shown belongs to this document of this session; a restore
    // goes to that document only.
    void bindTo(const QString &session, const QString &document);
    QString boundSession() const { return m_session; }
    QString boundDocument() const { return m_document; }

    // Restoring puts the text into the editor that is shown, for the bound
    // document; false when that failed or another document is open.
    std::function<bool(const QString &session, const QString &document, const QString &text)> restore;
    std::function<void(const QString &topic)> showHelp;

    void lst_his1Change();
    void mi_restoreExecute();
    QList<BackupState> states() const { return m_states; }
    QComboBox *stateList() const { return m_states_list; }
    QComboBox *addressLine() const { return m_address; }
    WebEngineHtmlView &testBrowser() { return *m_wb; }
    WebEngineHtmlView &backupBrowser() { return *m_wb2; }
    bool historyShown() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Reporter &m_reporter;
    Shell &m_shell;
    std::unique_ptr<WebEngineHtmlView> m_wb;
    std::unique_ptr<WebEngineHtmlView> m_wb2;
    QWidget *m_pnl1;
    QWidget *m_pnl2;
    QComboBox *m_address;
    QComboBox *m_states_list;
    QStatusBar *m_status;
    QList<BackupState> m_states;
    QString m_folder;
    QString m_session;
    QString m_document;
};

} // namespace xet
