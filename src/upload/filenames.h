#pragma once
// Names for files that go to the server or into the program directory:
// safe in any file system and web address.
#include <QString>

namespace xet {

// Blank and comma become "_", separators and shell characters go,
// Hungarian accented letters lose their accent, A-Z are lowered.
QString FileNameValidate(const QString &name);

} // namespace xet
