/*
 * Holds two panels and a single-text label in one bar and swaps them by visibility alone, so a
 * hidden label keeps its text and can be written in either mode.
 */
#include "app/statusbar.h"

#include <QLabel>

namespace xet {

StatusBar::StatusBar(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("Status"));
    setSizeGripEnabled(true);
    m_panel0 = new QLabel(this);
    // texts from servers and pages are shown as they are, never as markup
    m_panel0->setTextFormat(Qt::PlainText);
    m_panel0->setObjectName(QStringLiteral("Status_panel0"));
    m_panel0->setFixedWidth(55);
    m_panel1 = new QLabel(this);
    m_panel1->setTextFormat(Qt::PlainText);
    m_panel1->setObjectName(QStringLiteral("Status_panel1"));
    // An explicit minimum lets a long text be cut off rather than widen the window.
    m_panel1->setMinimumWidth(1);
    m_simple = new QLabel(this);
    m_simple->setTextFormat(Qt::PlainText);
    m_simple->setObjectName(QStringLiteral("Status_single"));
    m_simple->setMinimumWidth(1);
    addWidget(m_panel0);
    addWidget(m_panel1, 1);
    addWidget(m_simple, 1);
    // Matches m_single, which starts false: the two panels show first.
    m_simple->hide();
}

void StatusBar::setSingleTextMode(bool on)
{
    m_single = on;
    m_panel0->setVisible(!on);
    m_panel1->setVisible(!on);
    m_simple->setVisible(on);
}

void StatusBar::setSingleText(const QString &text)
{
    m_simple->setText(text);
}

QString StatusBar::singleText() const
{
    return m_simple->text();
}

// Panel 0 is the narrow one; any other number, even a negative one, means the stretching panel.
void StatusBar::setPanelText(int panel, const QString &text)
{
    (panel == 0 ? m_panel0 : m_panel1)->setText(text);
}

QString StatusBar::panelText(int panel) const
{
    return (panel == 0 ? m_panel0 : m_panel1)->text();
}

} // namespace xet
