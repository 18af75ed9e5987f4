/*
 * Decides what the dialog's buttons say, what its keys mean and which help topic a page has, and
 * tidies list and caption text, all without touching a widget. The functions keep no state between
 * calls: the caller passes in a page, key or text and applies the answer itself. A page or key
 * without a rule of its own gets the default, which is the common OK and Cancel captions, a key
 * passed on, or an empty topic.
 */
#include "dialog/dialogrules.h"

#include "core/messages.h"
#include "dialog/dialoggeometry.h"

namespace xet {

DialogButtons dialogButtons(int page)
{
    DialogButtons b;
    b.ok = Messages::GM(92);
    b.cancel = Messages::GM(93);
    switch (page) {
    case DialogPage::Code:
    case DialogPage::Wizard:
        b.thirdVisible = true;
        b.third = Messages::GM(94);
        break;
    case DialogPage::Options:
        b.thirdVisible = true;
        b.third = Messages::GM(99);
        break;
    case DialogPage::Search:
        b.thirdVisible = true;
        b.third = Messages::GM(101);
        b.ok = SearchCommandCaption;
        break;
    case DialogPage::Update:
        b.ok = Messages::GM(127);
        break;
    default:
        break;
    }
    return b;
}

DialogKey dialogKey(int activePage, int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (activePage == DialogPage::Waiting || activePage == DialogPage::RemoteBrowser)
            return DialogKey::PassOn;
        // Plain Enter stays with the focused control here, and only Ctrl by itself turns it into
        // OK; Ctrl+Shift+Enter is passed on too.
        if (activePage == DialogPage::Code) {
            // The keypad's Enter carries the keypad flag; it is not a held modifier.
            const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
            return held == Qt::ControlModifier ? DialogKey::Ok : DialogKey::PassOn;
        }
        return DialogKey::Ok;
    }
    case Qt::Key_Escape:
        return DialogKey::Cancel;
    case Qt::Key_F1:
        return DialogKey::Help;
    default:
        return DialogKey::PassOn;
    }
}

QString dialogHelpTopic(int page)
{
    if (page == DialogPage::Sessions)
        return QStringLiteral("ftp.html");
    if (page == DialogPage::Update)
        return QStringLiteral("update.html");
    return {};
}

bool addToFrontOnce(QStringList &items, const QString &text)
{
    if (text.isEmpty() || items.contains(text))
        return false;
    items.prepend(text);
    return true;
}

QString plainCaption(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            // A doubled marker stands for one real ampersand, a single one is dropped: "A && &B"
            // becomes "A & B". A lone marker at the very end is dropped as well.
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

} // namespace xet
