/*
 * Shows one status message at a time in a framed strip. ShowStatus2 asks statusAreaFor which look
 * fits its two texts, undoes an earlier alert look, then applies the new one to the caption, the
 * info label and the gauge. An alert keeps its detail in m_detail until the next visible message;
 * a left click on it goes through PanelClick, which hides the strip and hands the detail to the
 * viewer, if one is set.
 */
#include "app/statuspanel.h"
#include "app/statusstate.h"

#include <QTextDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>

namespace xet {

StatusPanel::StatusPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pload"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 0, 2, 0);
    lay->setSpacing(4);
    m_caption = new QLabel(this);
    // texts from servers and pages are shown as they are, never as markup
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setObjectName(QStringLiteral("ploadcaption"));
    m_info = new QLabel(this);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setObjectName(QStringLiteral("ploadinfo"));
    m_info->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("pbar"));
    m_gauge->setRange(0, 100);
    m_gauge->setTextVisible(false);
    m_gauge->setMaximumWidth(120);
    m_gauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #1e50c8; }"));
    lay->addWidget(m_caption, 1);
    lay->addWidget(m_info, 1);
    lay->addWidget(m_gauge);
    setAutoFillBackground(true);
    hide();
}

void StatusPanel::ShowStatus2(const QString &text, const QString &detail)
{
    const StatusAreaState s = statusAreaFor(text, detail);
    if (!s.visible) {
        // m_alert and m_detail keep their values while hidden; the next visible message clears
        // them.
        hide();
        return;
    }
    // reset to the plain look first; a style sheet set again restyles the
    // panel even when it stays the same
    QFont f = m_caption->font();
    if (m_alert) {
        m_alert = false;
        setCursor(Qt::ArrowCursor);
        setToolTip(QString());
        m_detail.clear();
        setStyleSheet(QString());
        m_caption->setStyleSheet(QString());
        f.setUnderline(false);
        m_caption->setFont(f);
    }
    m_info->setVisible(s.infoVisible);
    m_gauge->setVisible(s.gaugeVisible);
    m_caption->setAlignment((s.alignRight ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
    m_caption->setText(s.caption);
    // Caption and info label replace each other; they never show together.
    m_caption->setVisible(!s.infoVisible);
    m_info->setText(s.infoText);
    if (s.alert) {
        m_alert = true;
        // The type selector, with "--" standing for "::", keeps the red off the child widgets.
        setStyleSheet(QStringLiteral("xet--StatusPanel { background: #e02020; }"));
        m_caption->setStyleSheet(QStringLiteral("color: white;"));
        f.setUnderline(true);
        m_caption->setFont(f);
        setCursor(Qt::PointingHandCursor);
        // the detail quotes a server: a tool tip would render its markup
        m_detail = s.hint;
        setToolTip(Qt::convertFromPlainText(s.hint, Qt::WhiteSpaceNormal));
    }
    show();
    // on screen now, even while a blocking step follows
    repaint();
    m_info->repaint();
}

void StatusPanel::setProgress(int percent)
{
    // QProgressBar ignores a value outside its range, so 150 is cut to 100 instead of leaving the
    // old value.
    m_gauge->setValue(qBound(0, percent, 100));
    m_gauge->repaint();
}

void StatusPanel::PanelClick()
{
    // A copy, because a viewer that calls ShowStatus2 could clear m_detail while still reading it.
    const QString detail = m_detail;
    ShowStatus2(QString(), QString());
    if (m_viewer)
        m_viewer(detail);
}

QString StatusPanel::captionText() const
{
    return m_caption->text();
}

QString StatusPanel::infoText() const
{
    return m_info->text();
}

void StatusPanel::mousePressEvent(QMouseEvent *event)
{
    if (m_alert && event->button() == Qt::LeftButton) {
        PanelClick();
        return;
    }
    QFrame::mousePressEvent(event);
}

} // namespace xet
