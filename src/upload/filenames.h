#pragma once
// Names for files that go to the server or into the program directory:
// safe in any file system and web address.
#include <QString>
#include <QStringList>

namespace xet {

// Blank and comma become "_", separators and shell characters go,
// Hungarian accented letters lose their accent, A-Z are lowered.
QString FileNameValidate(const QString &name);

// A session's test file name carries every page through the program
// directory (normalised) and the server folder (as given): it must be a plain
// file name there and name none of the program's own files. Empty is usable
// (a default name stands in).
bool isUsableTestFileName(const QString &name, const QString &programDir, const QStringList &configured = {});
// The name a session's uploads travel under on the server before they take
// their own: its test file name, or the default one.
QString testFileNameOr(const QString &configured);

} // namespace xet
