#include "app/desktopshell.h"

#include <QDesktopServices>
#include <QUrl>

namespace xet {

bool DesktopShell::openAddress(const QString &url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

bool DesktopShell::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::openFolder(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::newMail(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + address));
}

bool DesktopShell::textEditor(const QString &path)
{
    // the desktop's default program for text files stands in for Notepad
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace xet
