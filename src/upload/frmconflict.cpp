/*
 * Builds a modal dialog with two browser panes above a question, and turns the button pressed into
 * a decision. Both public entry points load the panes, set the tooltips and the question, then
 * hand over to run(), which resets the result code, blocks in exec() and translates the code left
 * behind. The widgets are built once and refilled on each call, so an entry point must overwrite
 * whatever the other may have set.
 */
#include "upload/frmconflict.h"

#include "core/messages.h"
#include "platform/browser/webenginehtmlview.h"

#include <QTextDocument>
#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

namespace xet {

namespace {

constexpr char TagProperty[] = "tag";

// Returns the pane and hands the view back through `view`, so that the caller can load it later.
// The stretch factor of 1 gives spare height to the view, while the caption keeps its own.
QWidget *makePane(QWidget *parent, const QString &name, const QString &infoName, const QString &header,
                  WebEngineHtmlView **view, const QString &viewName)
{
    auto *pane = new QWidget(parent);
    pane->setObjectName(name);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *info = new QLabel(header, pane);
    info->setObjectName(infoName);
    layout->addWidget(info);
    *view = new WebEngineHtmlView(pane);
    (*view)->setObjectName(viewName);
    (*view)->widget()->setObjectName(viewName);
    layout->addWidget((*view)->widget(), 1);
    return pane;
}

} // namespace

TfrmConflict::TfrmConflict(bool backupModeOn, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConflict"));
    setWindowTitle(Messages::GM(35));
    setModal(true);
    resize(820, 560);

    auto *layout = new QVBoxLayout(this);
    m_sp = new QSplitter(Qt::Horizontal, this);
    m_sp->setObjectName(QStringLiteral("sp"));
    m_sp->addWidget(makePane(m_sp, QStringLiteral("lp"), QStringLiteral("plinfo"), Messages::GM(33), &m_wbl,
                             QStringLiteral("wbl")));
    m_sp->addWidget(makePane(m_sp, QStringLiteral("pr"), QStringLiteral("prinfo"), Messages::GM(34), &m_wbr,
                             QStringLiteral("wbr")));
    // Neither file can be dragged out of sight while the user is asked to compare them.
    m_sp->setChildrenCollapsible(false);
    layout->addWidget(m_sp, 1);

    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("lblcon1"));
    m_question->setWordWrap(true);
    m_question->setText(Messages::GM(144) + QStringLiteral("  (") + Messages::GM(21, {QStringLiteral("F1")})
                        + u')');
    layout->addWidget(m_question);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addButton(QStringLiteral("btn_con1"), QStringLiteral("Meghagyom"), 1));
    buttons->addWidget(addButton(QStringLiteral("btn_con2"), QStringLiteral("Lecserélem"), 2));
    buttons->addWidget(addButton(QStringLiteral("btn_con3"), QStringLiteral("Mégse"), 3));
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_chkCon1 = new QCheckBox(
        QStringLiteral("A szerveren lévő fájl lementése erre a gépre felülírás előtt (Backup alkönyvtár)"),
        this);
    m_chkCon1->setObjectName(QStringLiteral("chk_con1"));
    m_chkCon1->setChecked(backupModeOn);
    layout->addWidget(m_chkCon1);
    m_chkCon2 = new QCheckBox(QStringLiteral("Művelet után a Backup könyvtár megnyitása"), this);
    m_chkCon2->setObjectName(QStringLiteral("chk_con2"));
    layout->addWidget(m_chkCon2);

    auto *help = new QAction(this);
    help->setObjectName(QStringLiteral("mihelp"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    connect(help, &QAction::triggered, this, &TfrmConflict::mihelpExecute);
    addAction(help);
}

QPushButton *TfrmConflict::addButton(const QString &name, const QString &caption, int tag)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(name);
    // The number travels with the button, so one slot serves all three; run() must know the same
    // values: 1 keep, 2 replace, 3 cancel.
    b->setProperty(TagProperty, tag);
    // Enter must not pick a button the user did not choose.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, &TfrmConflict::btn_con1Click);
    return b;
}

void TfrmConflict::btn_con1Click()
{
    // Without a sending button, as in a direct call, the code stays as it was, which after the
    // reset in run() means cancel.
    if (const QObject *b = sender())
        m_resultCode = b->property(TagProperty).toInt();
    accept();
}

void TfrmConflict::mihelpExecute()
{
    if (showHelp)
        showHelp(QStringLiteral("conflict.html"));
}

void TfrmConflict::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The sizes are set on the first show, when the splitter has its real width, and not again, so
    // a divider the user has moved stays put. With a width of 820 and a handle of 6, the left pane
    // gets 410 - 3 = 407.
    if (m_placed)
        return;
    m_placed = true;
    const int half = width() / 2 - m_sp->handleWidth() / 2;
    m_sp->setSizes({half, qMax(1, m_sp->width() - half - m_sp->handleWidth())});
}

ConflictDecision TfrmConflict::decide(const QString &serverWebAddress, const QString &localPath)
{
    m_wbl->navigate(serverWebAddress);
    // A tooltip that looks like markup would be rendered as rich text; converting the address
    // first shows its characters literally.
    m_wbl->widget()->setToolTip(Qt::convertFromPlainText(serverWebAddress, Qt::WhiteSpaceNormal));
    m_wbr->navigate(QUrl::fromLocalFile(localPath).toString());
    m_wbr->widget()->setToolTip(Qt::convertFromPlainText(localPath, Qt::WhiteSpaceNormal));
    // Set again on each call, because decideChanged() may have left its own wording in the label.
    m_question->setText(Messages::GM(144) + QStringLiteral("  (") + Messages::GM(21, {QStringLiteral("F1")})
                        + u')');
    return run();
}

ConflictDecision TfrmConflict::decideChanged(const QByteArray &serverCopy, const QByteArray &ours,
                                             bool asPage, const QString &baseAddress, bool known)
{
    // As plain text the views show the markup itself instead of the page it describes.
    const QString mime = asPage ? QStringLiteral("text/html") : QStringLiteral("text/plain;charset=UTF-8");
    m_wbl->showContent(serverCopy, mime, baseAddress);
    m_wbl->widget()->setToolTip(Qt::convertFromPlainText(baseAddress, Qt::WhiteSpaceNormal));
    m_wbr->showContent(ours, mime, baseAddress);
    // Our side comes from memory and has no path; clearing the tooltip removes one left by
    // decide().
    m_wbr->widget()->setToolTip(QString());
    m_question->setText(Messages::GM(known ? MsgNo::ServerCopyChanged : MsgNo::ServerCopyUnknown)
                        + QStringLiteral("  (") + Messages::GM(21, {QStringLiteral("F1")}) + u')');
    return run();
}

ConflictDecision TfrmConflict::run()
{
    // Preset to cancel, since Escape or the window's close button ends exec() without passing
    // through btn_con1Click(). The return value of exec() is therefore not needed.
    m_resultCode = 3;
    exec();

    ConflictDecision d;
    switch (m_resultCode) {
    case 1:
        d.kind = ConflictDecision::Keep;
        break;
    case 2:
        d.kind = ConflictDecision::Replace;
        // The two check boxes count only for a replacement; with keep or cancel both flags stay
        // false, whatever is ticked.
        d.backupWanted = m_chkCon1->isChecked();
        d.openBackupFolder = m_chkCon2->isChecked();
        break;
    default:
        d.kind = ConflictDecision::Cancel;
        break;
    }
    return d;
}

} // namespace xet
