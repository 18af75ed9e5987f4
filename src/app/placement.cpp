/*
 * Works out a window position from plain numbers, without touching a window.
 */
#include "app/placement.h"

namespace xet {

QPoint startWindowPosition(int mainLeft, int mainTop, int mainWidth, int ownWidth, int ownHeight)
{
    const int left = mainLeft + mainWidth / 2 - ownWidth / 2;
    int top = mainTop - ownHeight;
    // With a height of 224, a main top of 223 gives -1, which is kept; 100 gives -124, which
    // becomes 1.
    if (top < -1)
        top = 1;
    return {left, top};
}

} // namespace xet
