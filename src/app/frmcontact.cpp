/*
 * Builds the contact dialog in its constructor: a title, web and mail links, the program directory
 * and language, and an author row with a flag. Links and the folder button go out through the
 * Shell reference, which must outlive the dialog. Labels have no click signal, so the title and
 * the flag report their clicks through eventFilter, while presses that reach the dialog itself
 * close it. Each showing centres the dialog on the main window again.
 */
#include "app/frmcontact.h"

#include "core/messages.h"
#include "core/shell.h"
#include "core/siteconfig.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace xet {

TfrmContact::TfrmContact(Shell &shell, const QString &version, const QString &programDir,
                         const QString &languageCode, QWidget *mainWindow)
    : QDialog(mainWindow), m_shell(shell), m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmContact"));
    setWindowTitle(QStringLiteral("Névjegy"));
    auto *v = new QVBoxLayout(this);
    auto *p1 = new QLabel(QStringLiteral("Xetrovan v%1").arg(version), this);
    p1->setObjectName(QStringLiteral("p1"));
    p1->setFont(QFont(QStringLiteral("Courier New"), 14, QFont::Bold));
    p1->installEventFilter(this);
    v->addWidget(p1);

    // Any language code other than "hu" asks for the English page, so the query is then
    // "?ny=en&p=xet"; edt_lng below still shows the code as it was given.
    const QString ny = languageCode == u"hu" ? QStringLiteral("hu") : QStringLiteral("en");
    m_webLink = programWebSite() + QStringLiteral("?ny=") + ny + QStringLiteral("&p=xet");
    auto *web = new QGroupBox(QStringLiteral("Web"), this);
    auto *wl = new QVBoxLayout(web);
    // The link contains '&', so it is escaped for the label's HTML. The click handler opens
    // m_webLink itself and ignores the address in the markup.
    auto *lbl1 = new QLabel(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(m_webLink.toHtmlEscaped(), Messages::GM(72, {QStringLiteral("Xetrovan")}).toHtmlEscaped()),
        web);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setToolTip(m_webLink);
    // The href "mail" is only there to make the text clickable; the handler takes the real address
    // from makerMailAddress().
    auto *lbl2 = new QLabel(QStringLiteral("<a href=\"mail\">E-mail</a>"), web);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setToolTip(makerMailAddress());
    connect(lbl1, &QLabel::linkActivated, this, [this] { m_shell.openAddress(m_webLink); });
    connect(lbl2, &QLabel::linkActivated, this, [this] { m_shell.newMail(makerMailAddress()); });
    wl->addWidget(lbl1);
    wl->addWidget(lbl2);
    v->addWidget(web);

    auto *service = new QGroupBox(QStringLiteral("Szervíz"), this);
    auto *g = new QGridLayout(service);
    QString dir = programDir;
    // Trailing slashes are removed for display and opening, but a lone "/" stays: "/opt/xet//"
    // becomes "/opt/xet".
    while (dir.endsWith(u'/') && dir.size() > 1)
        dir.chop(1);
    auto *path = new QLineEdit(dir, service);
    path->setObjectName(QStringLiteral("edt_path"));
    path->setReadOnly(true);
    path->setToolTip(dir);
    // Shows a long path from its beginning instead of its end.
    path->setCursorPosition(0);
    auto *btn1 = new QPushButton(QStringLiteral("..."), service);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setFlat(true);
    // dir is captured by value because the local variable is gone by the time the button is
    // clicked.
    connect(btn1, &QPushButton::clicked, this, [this, dir] { m_shell.openFolder(dir); });
    auto *lng = new QLineEdit(languageCode, service);
    lng->setObjectName(QStringLiteral("edt_lng"));
    lng->setReadOnly(true);
    g->addWidget(new QLabel(QStringLiteral("Programkönyvtár:"), service), 0, 0);
    g->addWidget(path, 0, 1);
    g->addWidget(btn1, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Nyelv:"), service), 1, 0);
    g->addWidget(lng, 1, 1);
    v->addWidget(service);

    auto *row = new QGridLayout;
    auto *iam = new QLineEdit(authorName(), this);
    iam->setObjectName(QStringLiteral("edtiam"));
    iam->setReadOnly(true);
    row->addWidget(new QLabel(Messages::GM(120), this), 0, 0);
    row->addWidget(iam, 0, 1);
    auto *img = new QLabel(QStringLiteral("🇭🇺"), this);
    img->setObjectName(QStringLiteral("img"));
    img->setToolTip(QStringLiteral("Hungary ;-)"));
    img->setCursor(Qt::PointingHandCursor);
    img->installEventFilter(this);
    row->addWidget(img, 0, 2);
    v->addLayout(row);
}

void TfrmContact::showEvent(QShowEvent *event)
{
    if (m_main) {
        const QRect g = m_main->geometry();
        // With the main window at left 100 and 800 wide, a dialog 300 wide goes to 100 + 400 - 150
        // = 350. Without a main window the position is left to the system.
        move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);
    }
    QDialog::showEvent(event);
}

void TfrmContact::mousePressEvent(QMouseEvent *event)
{
    // a click on the background closes the window
    QDialog::mousePressEvent(event);
    close();
}

// Only the title and the flag have this filter installed, so anything not named "img" is the
// title, and releasing the mouse there closes the dialog. Another widget given this filter would
// close it too, unless it gets its own branch.
bool TfrmContact::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched->objectName() == u"img")
            m_shell.openAddress(flagAddress());
        else
            close();
        // Consumes the release so that the label doesn't handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace xet
