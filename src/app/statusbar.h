#pragma once
// The status bar `Status`: two panels (55 px and the rest), or one text
// area while in single-text mode.
#include <QStatusBar>

class QLabel;

namespace xet {

class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);

    void setSingleTextMode(bool on);
    bool singleTextMode() const { return m_single; }
    void setSingleText(const QString &text);
    QString singleText() const;
    void setPanelText(int panel, const QString &text);
    QString panelText(int panel) const;

private:
    QLabel *m_panel0;
    QLabel *m_panel1;
    QLabel *m_simple;
    bool m_single = false;
};

} // namespace xet
