#pragma once
// Which syntax colouring a document gets, from its highlighter code ("0" to
// "5") or, without one, from its file name's extension. The exact match is
// deliberate: HTM, PHTML or INC get no colouring.
#include <QString>

namespace xet {

enum class Highlighter { None, Html, Css, JavaScript, Php, Xml };

struct HighlighterChoice
{
    Highlighter kind = Highlighter::None;
    QString code; // "0" to "5", what the document list stores
    QString name; // shown in the highlighter action's hint
};

namespace Highlighters {

// `code` empty and `path` given: the extension of `path` (upper case,
// without the dot) is taken as the code.
HighlighterChoice choose(const QString &code, const QString &path = QString());
HighlighterChoice forKind(Highlighter kind);
// The hint of the highlighter action for a choice.
QString hint(const HighlighterChoice &choice);

} // namespace Highlighters
} // namespace xet
