#pragma once
#include <QDialog>
#include <functional>

class QPlainTextEdit;

namespace xet {

// The first run's welcome window; stays on top, the user closes it.
class TfrmStart : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmStart(QWidget *mainWindow);

    std::function<void()> onDocumentation; // first button
    std::function<void()> onSampleSession; // second button
    std::function<void()> onAbout;         // third button

    QString text() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_main;
    QPlainTextEdit *m_text;
};

} // namespace xet
