/*
 * Shows a small frameless window with one text and one button, centred over the main window, or on
 * the work area when it takes over from a visible splash. showWith() sets the text, positions the
 * window through place() and paints it at once. A click runs the cancel callback and then closes
 * the window. The callbacks are optional, and each is tested before it is called.
 */
#include "sessions/frmftpconnect.h"
#include "core/messages.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace xet {

TfrmFTPConnect::TfrmFTPConnect(QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmFTPConnect"));
    // 261 x 71 by design; more when the font needs it (see the end)
    setFont(QFont(QStringLiteral("Arial"), 8));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 6, 4, 6);
    m_info = new QLabel(this);
    // texts from servers and pages are shown as they are, never as markup
    m_info->setTextFormat(Qt::PlainText);
    m_info->setObjectName(QStringLiteral("linfo"));
    m_info->setAlignment(Qt::AlignCenter);
    v->addWidget(m_info);
    m_button = new QPushButton(Messages::GM(93), this);
    m_button->setObjectName(QStringLiteral("btnftp"));
    m_button->setMinimumSize(75, 25);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    v->addWidget(m_button, 0, Qt::AlignHCenter | Qt::AlignBottom);
    setAutoFillBackground(true);
    connect(m_button, &QPushButton::clicked, this, &TfrmFTPConnect::btnftpClick);
    setFixedSize(QSize(261, 71).expandedTo(v->sizeHint()));
}

QString TfrmFTPConnect::text() const
{
    return m_info->text();
}

void TfrmFTPConnect::showWith(const QString &text)
{
    m_info->setText(text);
    place();
    show();
    raise();
    m_button->setFocus();
    // Paints now instead of at the next pass of the event loop, so the text is visible even if the
    // caller goes straight into blocking work.
    repaint();
}

void TfrmFTPConnect::place()
{
    QWidget *s = splash ? splash() : nullptr;
    const QScreen *screen = m_main && m_main->screen() ? m_main->screen() : QGuiApplication::primaryScreen();
    const QRect area = workArea ? workArea() : (screen ? screen->availableGeometry() : QRect());
    if (s && s->isVisible()) {
        s->close();
        move(area.center() - QPoint(width() / 2, height() / 2));
        return;
    }
    if (!m_main)
        return;
    const QRect g = m_main->geometry();
    int left = g.left() + g.width() / 2 - width() / 2;
    int top = g.top() + g.height() / 2 - height() / 2;
    // QRect::right() is left + width - 1, hence the + 1 here and below. With an area from 0 to
    // 1919 and a width of 261, the largest left is 1919 + 1 - 261 = 1659.
    if (left < area.left())
        left = area.left();
    else if (left + width() > area.right() + 1)
        left = area.right() + 1 - width();
    if (top < area.top())
        top = area.top();
    else if (top + height() > area.bottom() + 1)
        top = area.bottom() + 1 - height();
    move(left, top);
}

void TfrmFTPConnect::btnftpClick()
{
    if (cancel)
        cancel();
    close();
}

} // namespace xet
