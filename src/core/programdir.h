#pragma once
// Where the program keeps everything, and the small start-up rules.
#include <QString>

namespace xet {

// $XETROVAN_HOME when set, else the executable's folder; absolute, ending in '/'.
QString programDirectory();
// Appends '/' when missing.
QString withTrailingSlash(const QString &dir);
// A left-over update script of an earlier update, and the staging folder of an
// install that never finished, are deleted; failures are ignored.
void deleteLeftoverUpdateScript(const QString &programDir);
// "hu" for the platform's language name "magyar" (exactly), else the name itself.
QString languageCodeFor(const QString &languageDisplayName);
// The platform's display name of the system's default language.
QString systemLanguageName();

} // namespace xet
