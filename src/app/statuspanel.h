#pragma once
// The status message area `pload` of the top bar: plain messages, progress
// with the gauge, and red alerts whose click shows their detail.
#include <QFrame>
#include <functional>

class QLabel;
class QProgressBar;

namespace xet {

class StatusPanel : public QFrame
{
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    void ShowStatus2(const QString &text, const QString &detail);
    void setProgress(int percent);
    // The alert's click: hide, then show the detail in an information box.
    void PanelClick();
    void setDetailViewer(std::function<void(const QString &)> viewer) { m_viewer = std::move(viewer); }

    bool isAlert() const { return m_alert; }
    QString detail() const { return m_detail; }
    QString captionText() const;
    QString infoText() const;
    QLabel *infoLabel() const { return m_info; }
    QProgressBar *gauge() const { return m_gauge; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_caption;
    QLabel *m_info;
    QProgressBar *m_gauge;
    bool m_alert = false;
    QString m_detail; // the alert's detail as given; the tool tip holds it escaped
    std::function<void(const QString &)> m_viewer;
};

} // namespace xet
