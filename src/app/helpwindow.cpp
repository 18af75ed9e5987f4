#include "app/helpwindow.h"

#include "platform/browser/webenginehtmlview.h"

#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QVBoxLayout>

namespace xet {

HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent), m_home(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Súgó"));
    setModal(false);
    resize(760, 560);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::showHelp(const QString &file, const QString &topic)
{
    QUrl url = QUrl::fromLocalFile(file);
    if (!topic.isEmpty())
        url.setFragment(QString(topic).remove(QStringLiteral(".html")));
    m_address = url.toString();
    // the browser is made when help is first asked for, not at start-up
    if (!m_view) {
        m_view = std::make_unique<WebEngineHtmlView>(this);
        // The help file is downloaded from the web site unsigned: it is read,
        // never run (it needs no scripts; ours still work in their own world).
        m_view->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        layout()->addWidget(m_view->widget());
    }
    m_view->navigate(m_address);
    // A modal dialog blocks every window outside its own family; help asked
    // for from it joins that family, so it can be scrolled and clicked.
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *owner = modal && modal != this && !isAncestorOf(modal) ? modal : m_home.data();
    if (owner && parentWidget() != owner) {
        const QRect where = geometry();
        setParent(owner, windowFlags());
        if (!where.isEmpty())
            setGeometry(where);
    }
    show();
    raise();
    activateWindow();
}

} // namespace xet
