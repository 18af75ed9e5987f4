#pragma once
// Window placement rules that do not need a window to check.
#include <QPoint>

namespace xet {

// The start window: centred horizontally on the main window, just above it;
// a top above -1 becomes 1.
QPoint startWindowPosition(int mainLeft, int mainTop, int mainWidth, int ownWidth, int ownHeight);

} // namespace xet
