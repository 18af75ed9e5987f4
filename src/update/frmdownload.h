#pragma once
// The small window that logs support-file downloads.
#include <QDialog>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace xet {

class Shell;

// A download's bytes on a bar: a busy bar while the length is unknown.
void showDownloadProgress(QProgressBar *bar, qint64 received, qint64 total);

class TfrmDownload : public QDialog
{
    Q_OBJECT
public:
    TfrmDownload(Shell &shell, QWidget *mainWindow);

    void report(const QString &text);
    void setBackupButton(bool visible, const QString &folder);
    // Bytes of the running download; total -1 when the site gives no length.
    void progress(qint64 received, qint64 total);
    QString logText() const;
    QPushButton *backupButton() const { return m_btn2; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Shell &m_shell;
    QWidget *m_main;
    QPlainTextEdit *m_info;
    QPushButton *m_btn2;
    QProgressBar *m_progress;
    QString m_folder;
};

} // namespace xet
