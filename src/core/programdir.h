#pragma once
// Where the program keeps everything, and the small start-up rules.
#include <QString>
#include <QStringList>

namespace xet {

// $XETROVAN_HOME when set, else the executable's folder; absolute, ending in '/'.
QString programDirectory();
// Appends '/' when missing.
QString withTrailingSlash(const QString &dir);
// True when `name` names one of the files or folders the program keeps in
// `programDir` (config.ini, the log, the help file, the executable, the
// update's files, any existing folder) or one of `configured` (the template
// file, the backup folders); letters compared without case.
bool isProgramOwnName(const QString &programDir, const QString &name, const QStringList &configured = {});
// A left-over update script of an earlier update, and the staging folder of an
// install that never finished, are deleted; failures are ignored.
void deleteLeftoverUpdateScript(const QString &programDir);
// "hu" for the platform's language name "magyar" (exactly), else the name itself.
QString languageCodeFor(const QString &languageDisplayName);
// The platform's display name of the system's default language.
QString systemLanguageName();

} // namespace xet
