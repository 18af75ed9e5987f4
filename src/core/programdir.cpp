/*
 * Works out the program's folder, tells which names in it belong to the program, and clears what
 * an earlier update left behind. The folder comes from an environment variable or from the
 * executable's location. It ends in a slash, which the clean-up relies on when it appends a file
 * name directly.
 */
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
        // A relative value is resolved against the current directory at the time of the call.
        return withTrailingSlash(QFileInfo(home).absoluteFilePath());
    }
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

bool isProgramOwnName(const QString &programDir, const QString &name, const QStringList &configured)
{
    QStringList own
        = {QStringLiteral("config.ini"),      QStringLiteral("xet.log"),
           QStringLiteral("xetrovan"),        QStringLiteral("xetrovan.html"),
           QStringLiteral("update.sh"),       QStringLiteral("prgupd"),
           QStringLiteral("actual_file.bak"), QFileInfo(QCoreApplication::applicationFilePath()).fileName()};
    own += configured;
    for (const QString &o : std::as_const(own)) {
        if (!o.isEmpty() && o.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    // An empty name is ruled out first, because it would resolve to the program folder itself and
    // pass as a folder.
    return !name.isEmpty() && QFileInfo(QDir(programDir).filePath(name)).isDir();
}

void deleteLeftoverUpdateScript(const QString &programDir)
{
    const QString script = programDir + QStringLiteral("update.sh");
    if (QFileInfo::exists(script))
        QFile::remove(script);
    // the private staging folder of an install that never finished (a crash,
    // a kill): unchecked downloads do not stay in the program folder
    const QDir dir(programDir);
    // The names start with a dot, so without the Hidden filter they would not be listed.
    for (const QString &name : dir.entryList({QStringLiteral(".update-*")}, QDir::Dirs | QDir::Hidden))
        QDir(dir.filePath(name)).removeRecursively();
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
