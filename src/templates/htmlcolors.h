#pragma once
// HTML colour names and the colour value of the system colour dialog
// (red in the lowest byte), in both directions.
#include <QList>
#include <QString>

namespace xet {

struct RColor
{
    QString name;
    int value; // 0xRRGGBB
};

// The CSS colour keywords, "gray" spellings only (but "lightgrey"), in
// alphabetical order: the first match wins, so aqua beats cyan.
const QList<RColor> &htmlColorTable();

int SwapRedBlue(int value);
QString ColorToHtml(int colour);
int HtmlToColor(const QString &text);
int HtmlNameToColor(const QString &name);

// The colour picker's "#RRGGBB" form and back; an unreadable text is black.
QString colorToPickerText(int colour);
int pickerTextToColor(const QString &text);

} // namespace xet
