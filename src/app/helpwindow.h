#pragma once
// The program's own help window: the HTML help file, opened at a topic.
#include <QDialog>
#include <QPointer>
#include <memory>

namespace xet {

class WebEngineHtmlView;

class HelpWindow : public QDialog
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent);
    ~HelpWindow() override;
    // `topic` like "ftp.html" becomes the anchor "#ftp"; empty: the start.
    void showHelp(const QString &file, const QString &topic = QString());
    QString shownAddress() const { return m_address; }

private:
    std::unique_ptr<WebEngineHtmlView> m_view;
    QPointer<QWidget> m_home; // the owner when no modal dialog asks
    QString m_address;
};

} // namespace xet
