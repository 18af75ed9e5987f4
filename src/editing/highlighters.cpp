/*
 * Picks a syntax colouring by comparing one key, a stored code or an upper-cased file extension,
 * with a small table. choose finds the kind and forKind supplies its code and display name, so
 * both routes to a kind give the same result.
 */
#include "editing/highlighters.h"

#include "core/messages.h"

namespace xet::Highlighters {

namespace {

QString extensionCode(const QString &path)
{
    // Only the file name counts: a dot in a folder name is no extension.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    // "news/a.min.js" gives "JS"; a name ending in a dot gives an empty key, which matches no
    // entry.
    return fileName.mid(dot + 1).toUpper();
}

} // namespace

HighlighterChoice forKind(Highlighter kind)
{
    switch (kind) {
    case Highlighter::Html:
        return {kind, QStringLiteral("1"), QStringLiteral("HTML")};
    case Highlighter::Css:
        return {kind, QStringLiteral("2"), QStringLiteral("CSS")};
    case Highlighter::JavaScript:
        return {kind, QStringLiteral("3"), QStringLiteral("JavaScript")};
    case Highlighter::Php:
        return {kind, QStringLiteral("4"), QStringLiteral("PHP")};
    case Highlighter::Xml:
        return {kind, QStringLiteral("5"), QStringLiteral("XML")};
    case Highlighter::None:
        break;
    }
    // None, and a value outside the enumeration, end here as plain text.
    return {Highlighter::None, QStringLiteral("0"), QStringLiteral("TXT")};
}

HighlighterChoice choose(const QString &code, const QString &path)
{
    QString key = code;
    // A given code wins even when it is unknown: the path is then not consulted and the result is
    // None. Codes are not upper-cased, so "html" as a code finds nothing.
    if (key.isEmpty() && !path.isEmpty())
        key = extensionCode(path);
    struct Entry
    {
        const char *number;
        const char *extension;
        Highlighter kind;
    };
    static const Entry table[] = {
        {"1", "HTML", Highlighter::Html},     {"2", "CSS", Highlighter::Css},
        {"3", "JS", Highlighter::JavaScript}, {"4", "PHP", Highlighter::Php},
        {"5", "XML", Highlighter::Xml},
    };
    for (const Entry &e : table) {
        if (key == QLatin1String(e.number) || key == QLatin1String(e.extension))
            return forKind(e.kind);
    }
    return forKind(Highlighter::None);
}

QString hint(const HighlighterChoice &choice)
{
    return Messages::GM(103, {choice.name});
}

} // namespace xet::Highlighters
