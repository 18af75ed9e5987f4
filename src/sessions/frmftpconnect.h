#pragma once
// The small connect window: what is being connected to, and a button that
// really ends a pending connect.
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace xet {

class TfrmFTPConnect : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmFTPConnect(QWidget *mainWindow);

    void showWith(const QString &text);
    QString text() const;
    QPushButton *button() const { return m_button; }

    // The button's work: disconnect the client (a waiting connect then fails).
    std::function<void()> cancel;
    // The splash window, closed when this window shows first.
    std::function<QWidget *()> splash;
    std::function<QRect()> workArea;

    void btnftpClick();

private:
    void place();

    QWidget *m_main;
    QLabel *m_info;
    QPushButton *m_button;
};

} // namespace xet
