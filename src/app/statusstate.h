#pragma once
// What the status message area shows for a ShowStatus2(text, detail) call.
#include <QString>

namespace xet {

struct StatusAreaState
{
    enum class Mode { Hidden, Message, Progress, Plain, Alert };
    Mode mode = Mode::Hidden;
    bool visible = false;
    QString caption;  // the area's own caption
    QString infoText; // ploadinfo, progress mode only
    bool infoVisible = false;
    bool gaugeVisible = false;
    bool alignRight = false;
    bool alert = false; // underlined, red, hand cursor, clickable
    QString hint;       // the alert's detail
};

StatusAreaState statusAreaFor(const QString &text, const QString &detail);

} // namespace xet
