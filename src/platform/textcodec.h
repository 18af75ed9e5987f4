#pragma once
// Text encodings of files: our own files are UTF-8 when valid, else
// Windows-1250 (files made on Windows); server files keep their encoding.
#include <QByteArray>
#include <QString>

namespace xet {

enum class TextEncoding { Utf8, Utf8Bom, Windows1250 };

namespace TextCodec {

bool isValidUtf8(QByteArrayView bytes);

// Windows-1250 both ways; the five unassigned bytes map to U+0081 etc. so
// every byte survives a round trip. Characters outside the code page
// become '?', and `lossless` (when given) turns false.
QString decode1250(const QByteArray &bytes);
QByteArray encode1250(const QString &text, bool *lossless = nullptr);

// Our own files: UTF-8 (BOM dropped) when valid, else Windows-1250.
QString decodeLocal(const QByteArray &bytes);

// Server files: valid UTF-8 (with or without BOM) gives UTF-8, anything
// else Windows-1250, whatever a <meta charset> claims: decoding invalid
// bytes as UTF-8 would lose them. `encoding` receives the choice.
QString decodeServer(const QByteArray &bytes, TextEncoding *encoding);
QByteArray encode(const QString &text, TextEncoding encoding, bool *lossless = nullptr);

} // namespace TextCodec
} // namespace xet
