#pragma once
// The question asked before a referenced file replaces one of the same name
// on the server: both files side by side, keep / replace / cancel, and
// whether to copy the server's file into the local backup first.
#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace xet {

class WebEngineHtmlView;

struct ConflictDecision
{
    enum Kind { Keep, Replace, Cancel } kind = Cancel;
    bool backupWanted = false;
    bool openBackupFolder = false;
};

class TfrmConflict : public QDialog
{
    Q_OBJECT
public:
    TfrmConflict(bool backupModeOn, QWidget *parent);

    // Shows both files and waits (modal); closing the window counts as Cancel.
    ConflictDecision decide(const QString &serverWebAddress, const QString &localPath);
    // The server's copy of the open document changed since it was opened:
    // both contents side by side (`asPage`: rendered against `baseAddress`,
    // else as text), the same three ways out. `known` false: what it was
    // opened from is not known, so it may have changed.
    ConflictDecision decideChanged(const QByteArray &serverCopy, const QByteArray &ours, bool asPage,
                                   const QString &baseAddress, bool known = true);

    std::function<void(const QString &topic)> showHelp;

    WebEngineHtmlView *wbl() const { return m_wbl; }
    WebEngineHtmlView *wbr() const { return m_wbr; }

    // Shared by the three buttons: the button's tag becomes the result code.
    void btn_con1Click();
    void mihelpExecute();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *addButton(const QString &name, const QString &caption, int tag);
    ConflictDecision run();

    WebEngineHtmlView *m_wbl = nullptr;
    WebEngineHtmlView *m_wbr = nullptr;
    QSplitter *m_sp = nullptr;
    QCheckBox *m_chkCon1 = nullptr;
    QCheckBox *m_chkCon2 = nullptr;
    QLabel *m_question = nullptr;
    int m_resultCode = 3;
    bool m_placed = false;
};

} // namespace xet
