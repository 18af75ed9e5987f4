/*
 * Picks one of five looks from which of the two texts are empty, with a detail of exactly one
 * space as the marker for a plain message without an alert; drawing is left to the caller.
 */
#include "app/statusstate.h"

namespace xet {

StatusAreaState statusAreaFor(const QString &text, const QString &detail)
{
    StatusAreaState s;
    if (text.isEmpty() && detail.isEmpty())
        return s;
    s.visible = true;
    s.infoVisible = detail.isEmpty();
    s.gaugeVisible = detail.isEmpty();
    if (text.isEmpty()) {
        s.mode = StatusAreaState::Mode::Message;
        s.caption = detail;
        s.gaugeVisible = false;
        s.infoVisible = false;
    } else if (detail.isEmpty()) {
        s.mode = StatusAreaState::Mode::Progress;
        // The added space keeps the right-aligned text off the gauge.
        s.infoText = text + u' ';
        s.alignRight = true;
    } else if (detail == u" ") {
        s.mode = StatusAreaState::Mode::Plain;
        s.caption = text;
        s.alignRight = true;
    } else {
        s.mode = StatusAreaState::Mode::Alert;
        s.caption = text;
        s.alert = true;
        s.hint = detail;
    }
    return s;
}

} // namespace xet
