/*
 * Builds a small frameless window around one centred label and gets it painted without the caller
 * having to return to the event loop.
 */
#include "app/frmsplash.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace xet {

TfrmSplash::TfrmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(261, 71);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QLabel(QStringLiteral("A Xetrovan betöltése folyamatban..."), this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    v->addWidget(panel);
}

void TfrmSplash::showNow()
{
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        // On a 1920x1080 screen at the origin the centre is (959, 539), so the window goes to
        // (829, 504).
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    repaint();
    // Pending window-system events are handled here, but clicks and keys are held back until
    // later.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace xet
