#include "core/programdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace xet {

QString withTrailingSlash(const QString &dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

QString programDirectory()
{
    const QString home = qEnvironmentVariable("XETROVAN_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return withTrailingSlash(QFileInfo(home).absoluteFilePath());
    }
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

void deleteLeftoverUpdateScript(const QString &programDir)
{
    const QString script = programDir + QStringLiteral("update.sh");
    if (QFileInfo::exists(script))
        QFile::remove(script);
}

QString languageCodeFor(const QString &languageDisplayName)
{
    return languageDisplayName == u"magyar" ? QStringLiteral("hu") : languageDisplayName;
}

QString systemLanguageName()
{
    return QLocale::system().nativeLanguageName();
}

} // namespace xet
