#pragma once
// Writing a text to a local file with CR LF line ends.
#include "platform/textcodec.h"

#include <QString>

namespace xet {

class Reporter;

// Every line of `text` (split at CR LF, CR or LF) followed by CR LF, in
// `encoding`; the file is replaced whole or not at all. A failure shows
// message 95 and answers false.
bool Save2File(const QString &text, const QString &path, Reporter &reporter,
               TextEncoding encoding = TextEncoding::Windows1250);

// `bytes` as they are; the file is replaced whole or not at all. A failure
// shows message 95 and answers false.
bool saveBytes(const QByteArray &bytes, const QString &path, Reporter &reporter);

// `bytes` as they are, for the one upload that follows (the file goes after
// it): not flushed to the disk, which only the server's copy needs. A
// failure removes what was written, shows message 95 and answers false.
bool saveTransferBytes(const QByteArray &bytes, const QString &path, Reporter &reporter);

// The bytes Save2File writes.
QByteArray linesWithCrLf(const QString &text, TextEncoding encoding);

} // namespace xet
