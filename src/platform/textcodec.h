#pragma once
// Text encodings of files: our own files are UTF-8 when valid, else
// Windows-1250 (files made on Windows); server files keep their encoding.
#include <QByteArray>
#include <QString>

#include <future>
#include <optional>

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

// How a server file writes its text, kept from opening to saving so the
// bytes the user did not touch go back unchanged.
enum class LineEnd { CRLF, LF, CR };

struct TextFormat
{
    QByteArray charset; // lower-case name: utf-8, iso-8859-1, iso-8859-2, windows-1250, ...
    bool bom = false;
    LineEnd lineEnd = LineEnd::LF; // the one most lines end with
    bool finalLineEnd = true;
};

struct DecodedText
{
    QString text; // as in the file without its byte order mark; line ends untouched
    TextFormat format;
    QString refusal; // when set: the file cannot be edited as text, and why (for the user)
};

// UTF-8 as text, a U+FEFF at the start kept as the character it is.
QString utf8Text(QByteArrayView bytes);

// Valid UTF-8 (with or without BOM) is UTF-8; else the charset that a
// <meta charset>, http-equiv or XML declaration names; else Windows-1250.
// A pure ASCII file follows its declaration, so a character typed later is
// written the way the file says. A charset whose decoding would not give the
// same bytes back is not taken (the file falls back to Windows-1250).
// UTF-16/32 needs its byte order mark; a NUL byte otherwise means the file
// is not text. A charset no codec here can write is refused.
DecodedText decodeServerFile(const QByteArray &bytes);

// A server file decoded while it arrives. feed() hands back the newly
// complete characters as UTF-8 (without a UTF-8 byte order mark; nothing
// after a UTF-16/32 one, a NUL or bytes that are not UTF-8) so a caller can
// fill an editor meanwhile; a sequence cut by the chunk boundary waits for
// its rest, and with a `step` the characters wait until that many bytes
// have come. flush() hands out the rest at the end of the file. finish()
// decides on all the bytes exactly as decodeServerFile does. shownIsFinal()
// then says whether the bytes handed out are that text: if so, finish()
// leaves its text empty (the caller has it already); if not, the text has
// to be set again from finish() (the bytes were not UTF-8 after all, or not
// text).
class IncrementalServerDecoder
{
public:
    explicit IncrementalServerDecoder(qsizetype step = 0) : m_step(step) {}
    ~IncrementalServerDecoder();
    IncrementalServerDecoder(const IncrementalServerDecoder &) = delete;
    IncrementalServerDecoder &operator=(const IncrementalServerDecoder &) = delete;
    // The size the file is announced with, so its bytes are kept in one piece.
    void reserve(qint64 size);
    // The views are valid until the next call. A large piece is checked on
    // another thread while the caller takes it in: one that turns out not to
    // be UTF-8 (or to hold a NUL) stops what follows and leaves the shown
    // text not final; smaller pieces are checked before they are handed on.
    QByteArrayView feed(QByteArrayView chunk);
    QByteArrayView flush();
    DecodedText finish();
    bool shownIsFinal() const { return m_shownIsFinal; }
    // After finish(): whether the text ends its lines in more than one way.
    bool mixedLineEnds() const { return m_mixedLineEnds; }
    // Every byte fed so far, as it came (until finish()).
    const QByteArray &bytes() const { return m_bytes; }

private:
    // waits for the check of the last piece handed on, if one is running
    void settle();

    QByteArray m_bytes;
    std::future<bool> m_check; // reads m_bytes: it must not move meanwhile
    qsizetype m_step = 0;
    qsizetype m_shown = 0;  // bytes handed out (with the byte order mark)
    bool m_started = false; // the first bytes were looked at
    bool m_streaming = true;
    bool m_shownIsFinal = false;
    bool m_mixedLineEnds = false;
};

struct EncodedText
{
    QByteArray bytes;
    QString error; // when set: a character the charset cannot carry, with its line; bytes empty
};

// `text` as is in `format`'s charset (UTF-8 when it names none), after a BOM
// when format.bom and the charset is a Unicode form. A
// character the charset cannot carry becomes a numeric character reference
// when `htmlReferences`, otherwise stops the encoding with `error`.
EncodedText encodeServerFile(const QString &text, const TextFormat &format, bool htmlReferences);

// `bytes` read in `charset` (a canonical name), or nothing when that charset
// cannot give the same bytes back from its reading.
std::optional<QString> decodeInCharset(QByteArrayView bytes, const QByteArray &charset);

// True when the charset can be written here (a table of ours or a codec
// the platform provides).
bool canEncode(const QByteArray &charset);

// The charset's canonical lower-case name for a label found in a file
// ("latin1", "ISO_8859-2", "cp1250" ...); empty for an empty label.
QByteArray canonicalCharset(QByteArrayView label);

// A text whose line ends may have drifted from the file's (typed, pasted,
// or passed through a widget): with `everyLine` every line end becomes
// format.lineEnd; in any case the text ends with a line end exactly when
// format.finalLineEnd (an empty text stays empty).
QString restoreLineEnds(const QString &text, const TextFormat &format, bool everyLine = true);

// True when the text ends its lines in more than one way.
bool hasMixedLineEnds(QStringView text);
// The same for the bytes of UTF-8 text.
bool hasMixedLineEnds(QByteArrayView utf8);

// The bytes of one line end.
QLatin1StringView lineEndText(LineEnd lineEnd);

} // namespace xet
