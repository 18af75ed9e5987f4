/*
 * Offers three buttons above a read-only text box, and swaps the box's text as the pointer passes
 * over a button. Each button carries its message number as a property, which the event filter
 * reads back. Clicks are handed to callbacks that the creator of the dialog assigns. The position
 * is worked out from the main window at show time.
 */
#include "app/frmstart.h"
#include "core/messages.h"
#include "app/placement.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace xet {

namespace {
QString withBreaks(int message)
{
    // "%s" marks a line break in these messages, not an argument: "a%sb" becomes two lines.
    return QString(Messages::GM(message)).replace(QStringLiteral("%s"), QStringLiteral("\n"));
}
} // namespace

TfrmStart::TfrmStart(QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowStaysOnTopHint), m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmStart"));
    setWindowTitle(Messages::GM(114));
    setFixedSize(286, 224);
    setModal(false);
    auto *v = new QVBoxLayout(this);
    auto *head = new QLabel(QStringLiteral("Az alábbi gombok segítenek az indulásban"), this);
    head->setAlignment(Qt::AlignCenter);
    v->addWidget(head);
    const struct
    {
        const char *name;
        const char *caption;
        int message;
    } buttons[] = {{"btn_start1", "Kezdd itt! (Dokumentáció)", 115},
                   {"btn_start2", "Példa munkakörnyezet beállítása", 116},
                   {"btn_start3", "A program névjegye", 118}};
    for (const auto &b : buttons) {
        auto *btn = new QPushButton(QString::fromUtf8(b.caption), this);
        btn->setObjectName(QString::fromLatin1(b.name));
        // With the number kept on the button, one eventFilter serves all three.
        btn->setProperty("message", b.message);
        // Without tracking, MouseMove would arrive only while a mouse button is held down.
        btn->setMouseTracking(true);
        btn->installEventFilter(this);
        v->addWidget(btn);
    }
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("mstart"));
    m_text->setReadOnly(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // This text stays until a button is first hovered; leaving a button does not bring it back.
    m_text->setPlainText(withBreaks(117));
    v->addWidget(m_text, 1);

    // The callback is tested at click time, so it can be set after construction, and an unset one
    // makes the click do nothing.
    connect(findChild<QPushButton *>(QStringLiteral("btn_start1")), &QPushButton::clicked, this, [this] {
        if (onDocumentation)
            onDocumentation();
    });
    connect(findChild<QPushButton *>(QStringLiteral("btn_start2")), &QPushButton::clicked, this, [this] {
        if (onSampleSession)
            onSampleSession();
    });
    connect(findChild<QPushButton *>(QStringLiteral("btn_start3")), &QPushButton::clicked, this, [this] {
        if (onAbout)
            onAbout();
    });
}

QString TfrmStart::text() const
{
    return m_text->toPlainText();
}

void TfrmStart::showEvent(QShowEvent *event)
{
    // Recomputed on each show, so the dialog follows a main window that has moved; with no main
    // window the position is left alone.
    if (m_main) {
        const QRect g = m_main->geometry();
        move(startWindowPosition(g.left(), g.top(), g.width(), width(), height()));
    }
    QDialog::showEvent(event);
}

bool TfrmStart::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        const QVariant m = watched->property("message");
        // An object without the property yields an invalid QVariant and leaves the text unchanged.
        if (m.isValid())
            m_text->setPlainText(withBreaks(m.toInt()));
    }
    // The events are only observed; returning true for them would keep them from the button.
    return QDialog::eventFilter(watched, event);
}

} // namespace xet
