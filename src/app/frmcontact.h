/*
 * Declares a dialog that holds on to the caller's Shell by reference, so that object must outlive
 * it, and hands out its web address as a copy to its callers.
 */
#pragma once
// The about window.
#include <QDialog>

namespace xet {

class Shell;

class TfrmContact : public QDialog
{
    Q_OBJECT
public:
    TfrmContact(Shell &shell, const QString &version, const QString &programDir, const QString &languageCode,
                QWidget *mainWindow);
    QString webLink() const { return m_webLink; }

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Shell &m_shell;
    QWidget *m_main;
    QString m_webLink;
};

} // namespace xet
