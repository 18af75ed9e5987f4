#pragma once
// The small window that logs support-file downloads.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace xet {

class Shell;

class TfrmDownload : public QDialog
{
    Q_OBJECT
public:
    TfrmDownload(Shell &shell, QWidget *mainWindow);

    void report(const QString &text);
    void setBackupButton(bool visible, const QString &folder);
    QString logText() const;
    QPushButton *backupButton() const { return m_btn2; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Shell &m_shell;
    QWidget *m_main;
    QPlainTextEdit *m_info;
    QPushButton *m_btn2;
    QString m_folder;
};

} // namespace xet
