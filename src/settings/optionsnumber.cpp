/*
 * Accepts a text only as plain decimal digits with an optional sign, and otherwise hands back the
 * default marked invalid.
 */
#include "settings/optionsnumber.h"

#include "core/messages.h"
#include "core/reporter.h"

#include <QRegularExpression>

namespace xet {

NumResult Num(const QString &text, const QString &defaultText, bool show, const QString &field,
              Reporter &reporter)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // ok stays false past the int range, so 2147483648 is refused too.
    const int value = decimal.match(text).hasMatch() ? text.toInt(&ok) : 0;
    if (ok)
        return {true, value};
    if (show)
        reporter.ShowM(QStringLiteral("e"), Messages::GM(100, {field, text}));
    return {false, defaultText.toInt()};
}

} // namespace xet
