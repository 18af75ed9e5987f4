#pragma once
// What a tool tip reads as on screen: Qt renders a tip that looks like
// markup, so a server's or a page's text must arrive escaped.
#include <QString>
#include <QTextDocument>

namespace xet::test {
inline QString toolTipShown(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}
} // namespace xet::test
