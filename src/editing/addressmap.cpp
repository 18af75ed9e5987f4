/*
 * Translates between a document's relative address, its web address and its place on the server,
 * using string work alone. Both server locations rely on split, which cuts at the last slash, and
 * differ in how they reach the folder. The editing check compares addresses the same plain way,
 * and its reporting overload only adds showing the warning.
 */
#include "editing/addressmap.h"

#include "core/messages.h"
#include "core/reporter.h"

namespace xet::AddressMap {

QString webBase(const QString &storedBase)
{
    if (storedBase.isEmpty() || storedBase.endsWith(QLatin1Char('/')))
        return storedBase;
    return storedBase + QLatin1Char('/');
}

QString webAddress(const QString &storedBase, const QString &documentAddress)
{
    return webBase(storedBase) + documentAddress;
}

DocumentParts split(const QString &documentAddress)
{
    const qsizetype slash = documentAddress.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QString(), documentAddress};
    // "news/2008/index.html" gives "news/2008" and "index.html"; an address ending in a slash has
    // an empty file name.
    return {documentAddress.left(slash), documentAddress.mid(slash + 1)};
}

ServerLocation downloadLocation(const QString &serverRoot, const QString &documentAddress)
{
    const DocumentParts parts = split(documentAddress);
    QString folder = serverRoot + QLatin1Char('/');
    if (!parts.folder.isEmpty())
        folder += parts.folder + QLatin1Char('/');
    // Root "/pub" and "news/a.html" give the changes "/" and "/pub/news/", then the file "a.html".
    return {{QStringLiteral("/"), folder}, parts.fileName};
}

QString uploadFolder(const QString &documentAddress)
{
    if (!documentAddress.contains(QLatin1Char('/')))
        return QString();
    return QLatin1Char('/') + split(documentAddress).folder;
}

ServerLocation uploadLocation(const QString &serverRoot, const QString &documentAddress)
{
    const QString folder = serverRoot + uploadFolder(documentAddress);
    ServerLocation location;
    // With an empty root and no folder part there is no folder change, so the list stays empty.
    if (!folder.isEmpty())
        location.folders << folder;
    location.fileName = split(documentAddress).fileName;
    return location;
}

QString documentAddressOfServerFile(const QString &currentFolder, const QString &fileName,
                                    const QString &serverRoot)
{
    QString path = currentFolder + QLatin1Char('/') + fileName;
    // The forms ending in a slash come first so that a match leaves none in front:
    // "/pub/news/a.html" with root "pub" loses "/pub/" and becomes "news/a.html".
    const QString prefixes[] = {
        QLatin1Char('/') + serverRoot + QLatin1Char('/'),
        serverRoot + QLatin1Char('/'),
        QLatin1Char('/') + serverRoot,
        serverRoot,
    };
    for (const QString &prefix : prefixes) {
        // An empty root makes the last form empty, which would match everything; "//a.html" is
        // already cut to "a.html" by the first form, "//".
        if (prefix.isEmpty() || !path.startsWith(prefix))
            continue;
        const QString rest = path.mid(prefix.size());
        // Only at a folder boundary: the root /pub must not eat the start
        // of /public/x.html.
        if (prefix.endsWith(QLatin1Char('/')) || rest.isEmpty() || rest.startsWith(QLatin1Char('/')))
            path = rest;
    }
    return path;
}

bool ActFileisReal(const QString &name, const QString &locationAddress, const QString &openedWebAddress,
                   QString *warning)
{
    if (!name.isEmpty())
        return true;
    if (locationAddress == openedWebAddress)
        return true;
    if (warning)
        *warning
            = Messages::GM(122, {locationAddress, openedWebAddress, CRLF + CRLF, QStringLiteral("Ctrl+O")});
    return false;
}

bool ActFileisReal(const QString &name, bool report, const QString &locationAddress,
                   const QString &openedWebAddress, Reporter &reporter)
{
    QString warning;
    if (ActFileisReal(name, locationAddress, openedWebAddress, &warning))
        return true;
    // The text is built either way; without report the caller gets just the verdict.
    if (report)
        reporter.ShowM(QStringLiteral("w"), warning);
    return false;
}

} // namespace xet::AddressMap
