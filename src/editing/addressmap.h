#pragma once
// A document is known by its address relative to the session's web base
// address ("news/2008/index.html"). These rules turn it into the web
// address the visual view loads and the server folders the code view and
// the upload use, and back from a server path.
#include <QString>
#include <QStringList>

namespace xet {

class Reporter;

namespace AddressMap {

struct DocumentParts
{
    QString folder;   // text before the last "/"; empty without "/"
    QString fileName; // text after the last "/"
};

struct ServerLocation
{
    QStringList folders; // folder changes, in order; none when empty
    QString fileName;
};

// The web base address as the session accessor gives it: with a trailing
// "/" whenever it is not empty.
QString webBase(const QString &storedBase);
QString webAddress(const QString &storedBase, const QString &documentAddress);

DocumentParts split(const QString &documentAddress);

// Downloading starts from "/", then the root with the folder part.
ServerLocation downloadLocation(const QString &serverRoot, const QString &documentAddress);
// Uploading changes straight to the root with the folder part (a root
// without a leading "/" is thus relative to the current folder).
ServerLocation uploadLocation(const QString &serverRoot, const QString &documentAddress);
QString uploadFolder(const QString &documentAddress);

// The document address of a file the remote browser shows in `currentFolder`.
QString documentAddressOfServerFile(const QString &currentFolder, const QString &fileName,
                                    const QString &serverRoot);

// The editing check: a referenced file (`name` not empty) always passes;
// otherwise the shown page must be the one opened for editing (exact
// comparison). On failure `warning` (when given) receives the text of the
// warning to show.
bool ActFileisReal(const QString &name, const QString &locationAddress, const QString &openedWebAddress,
                   QString *warning = nullptr);
// The same, showing the warning through `reporter` when `report` is true.
bool ActFileisReal(const QString &name, bool report, const QString &locationAddress,
                   const QString &openedWebAddress, Reporter &reporter);

} // namespace AddressMap
} // namespace xet
