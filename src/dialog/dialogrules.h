#pragma once
// What the multi-page dialog's buttons say and what its keys do, per page.
#include <QString>
#include <QStringList>
#include <Qt>

namespace xet {

struct DialogButtons
{
    bool thirdVisible = false;
    QString third; // empty: the caption stays as it was
    QString ok;
    QString cancel;
};

// Captions and the third button's visibility for an opening of `page`.
DialogButtons dialogButtons(int page);

// The search page's OK caption is the search command's caption.
inline const QString SearchCommandCaption = QStringLiteral("Keresés");

enum class DialogKey {
    PassOn, // to the focused control
    Ok,
    Cancel,
    Help,
};

// The dialog sees every key before the focused control.
DialogKey dialogKey(int activePage, int key, Qt::KeyboardModifiers modifiers);

// F1's help topic for a page; empty when the page has none.
QString dialogHelpTopic(int page);

// Puts `text` first unless it is empty or already among `items` (exact
// comparison); true when the list changed.
bool addToFrontOnce(QStringList &items, const QString &text);

// A button caption as the user reads it: mnemonic markers removed.
QString plainCaption(const QString &caption);

} // namespace xet
