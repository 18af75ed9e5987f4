#include "platform/textcodec.h"

#include "core/messages.h"

#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>
#include <system_error>

namespace xet::TextCodec {

namespace {

const char16_t kHigh1250[128]
    = {0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
       0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
       0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
       0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
       0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
       0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
       0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
       0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
       0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
       0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    // Qt's check refuses what ours did (overlong forms, surrogates, values
    // past U+10FFFF, cut sequences) and runs through ASCII several bytes at a time
    return bytes.isValidUtf8();
}

QString decode1250(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        d[i] = c < 0x80 ? QChar(c) : QChar(kHigh1250[c - 0x80]);
    }
    return out;
}

QByteArray encode1250(const QString &text, bool *lossless)
{
    static const auto reverse = [] {
        QHash<char16_t, char> map;
        for (int i = 0; i < 128; ++i)
            map.insert(kHigh1250[i], char(0x80 + i));
        return map;
    }();
    bool ok = true;
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        const auto it = reverse.constFind(u);
        if (it != reverse.constEnd()) {
            out.append(*it);
        } else {
            out.append('?');
            ok = false;
        }
    }
    if (lossless)
        *lossless = ok;
    return out;
}

QString decodeLocal(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        const QByteArray rest = bytes.mid(3);
        if (isValidUtf8(rest))
            return QString::fromUtf8(rest);
    }
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return decode1250(bytes);
}

QString decodeServer(const QByteArray &bytes, TextEncoding *encoding)
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = QByteArrayView(bytes).sliced(bom ? 3 : 0);
    // Qt's decoder marks every invalid sequence with U+FFFD; only a text that
    // holds one (rarely a valid file does) needs the byte-wise check
    QString text = QString::fromUtf8(body);
    const bool utf8 = !text.contains(QChar::ReplacementCharacter) || isValidUtf8(body);
    TextEncoding enc = TextEncoding::Windows1250;
    if (utf8)
        enc = bom ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
    if (encoding)
        *encoding = enc;
    return utf8 ? text : decode1250(bytes);
}

QByteArray encode(const QString &text, TextEncoding encoding, bool *lossless)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        if (lossless)
            *lossless = true;
        return text.toUtf8();
    case TextEncoding::Utf8Bom:
        if (lossless)
            *lossless = true;
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Windows1250:
        break;
    }
    return encode1250(text, lossless);
}

} // namespace xet::TextCodec

namespace xet {

QString utf8Text(QByteArrayView bytes)
{
    // QString::fromUtf8 drops a byte order mark at the start: after the
    // file's own mark (or in a file that was given two) it is a character of
    // the text, and dropping it would lose its bytes at the next save.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

namespace {

// Upper halves (0x80..0xFF) of the single-byte charsets we write ourselves.
// Bytes a charset leaves unassigned map to the C1 control of the same value,
// so every byte survives a round trip.
struct ByteTable
{
    char16_t high[128];
};

constexpr ByteTable makeLatin1()
{
    ByteTable t{};
    for (int i = 0; i < 128; ++i)
        t.high[i] = char16_t(0x80 + i);
    return t;
}

constexpr ByteTable makeWindows1252()
{
    ByteTable t = makeLatin1();
    const char16_t c1[32]
        = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
           0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        t.high[i] = c1[i];
    return t;
}

constexpr ByteTable makeIso8859_2()
{
    ByteTable t = makeLatin1();
    const char16_t upper[96]
        = {0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
           0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
           0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
           0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
           0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
           0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
           0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
           0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};
    for (int i = 0; i < 96; ++i)
        t.high[32 + i] = upper[i];
    return t;
}

constexpr ByteTable kLatin1 = makeLatin1();
constexpr ByteTable kWindows1252 = makeWindows1252();
constexpr ByteTable kIso8859_2 = makeIso8859_2();

const ByteTable *ownTable(const QByteArray &charset)
{
    static const ByteTable k1250 = [] {
        ByteTable t{};
        for (int i = 0; i < 128; ++i)
            t.high[i] = TextCodec::kHigh1250[i];
        return t;
    }();
    if (charset == "iso-8859-1")
        return &kLatin1;
    if (charset == "iso-8859-2")
        return &kIso8859_2;
    if (charset == "windows-1250")
        return &k1250;
    if (charset == "windows-1252")
        return &kWindows1252;
    return nullptr;
}

// Byte for each code point of a table's upper half.
const QHash<char16_t, char> &reverseOf(const ByteTable *table)
{
    static QMutex lock;
    static QHash<const ByteTable *, QHash<char16_t, char>> cache;
    QMutexLocker guard(&lock);
    auto it = cache.find(table);
    if (it == cache.end()) {
        QHash<char16_t, char> map;
        for (int i = 0; i < 128; ++i)
            map.insert(table->high[i], char(0x80 + i));
        it = cache.insert(table, map);
    }
    return *it;
}

QString decodeTable(const ByteTable &table, QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        d[i] = c < 0x80 ? QChar(c) : QChar(table.high[c - 0x80]);
    }
    return out;
}

bool isUtf(const QByteArray &charset)
{
    return charset.startsWith("utf-16") || charset.startsWith("utf-32");
}

std::optional<QStringConverter::Encoding> unicodeEncoding(const QByteArray &charset)
{
    if (charset == "utf-8")
        return QStringConverter::Utf8;
    if (charset == "utf-16le")
        return QStringConverter::Utf16LE;
    if (charset == "utf-16be")
        return QStringConverter::Utf16BE;
    if (charset == "utf-32le")
        return QStringConverter::Utf32LE;
    if (charset == "utf-32be")
        return QStringConverter::Utf32BE;
    return std::nullopt;
}

bool platformHas(const QByteArray &charset)
{
    static QMutex lock;
    static QHash<QByteArray, bool> known;
    QMutexLocker guard(&lock);
    const auto it = known.constFind(charset);
    if (it != known.constEnd())
        return *it;
    const bool has
        = QStringDecoder(charset.constData()).isValid() && QStringEncoder(charset.constData()).isValid();
    known.insert(charset, has);
    return has;
}

QByteArray encodeWhole(const QString &text, const QByteArray &charset)
{
    if (charset == "utf-8")
        return text.toUtf8();
    if (const ByteTable *table = ownTable(charset)) {
        const auto &reverse = reverseOf(table);
        QByteArray out(text.size(), Qt::Uninitialized);
        char *d = out.data();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text.at(i).unicode();
            d[i] = u < 0x80 ? char(u) : reverse.value(u, '?');
        }
        return out;
    }
    if (const auto enc = unicodeEncoding(charset)) {
        QStringEncoder encoder(*enc, QStringConverter::Flag::Stateless);
        return encoder.encode(text);
    }
    QStringEncoder encoder(charset.constData(), QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

// Half a pair can only be written back as it came, never shown or edited.
bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The decoding of `bytes`, or nothing when the charset cannot give the
// same bytes back from it.
std::optional<QString> decodeExactly(QByteArrayView bytes, const QByteArray &charset)
{
    if (const ByteTable *table = ownTable(charset))
        return decodeTable(*table, bytes);
    if (charset == "utf-8") {
        if (!TextCodec::isValidUtf8(bytes))
            return std::nullopt;
        return utf8Text(bytes);
    }
    QString text;
    if (const auto enc = unicodeEncoding(charset)) {
        // a mark after the file's own is a character of the text
        QStringDecoder decoder(*enc,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(bytes);
        if (decoder.hasError() || hasLoneSurrogate(text))
            return std::nullopt;
    } else {
        if (!platformHas(charset))
            return std::nullopt;
        QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
        text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
    }
    if (encodeWhole(text, charset) != bytes)
        return std::nullopt;
    return text;
}

// Whether one character (a code point) can be written in the charset and
// read back as itself.
bool carries(const QByteArray &charset, char32_t cp)
{
    if (cp < 0x80 || unicodeEncoding(charset))
        return true;
    if (const ByteTable *table = ownTable(charset))
        return cp <= 0xFFFF && reverseOf(table).contains(char16_t(cp));
    static QMutex lock;
    static QHash<QByteArray, QHash<char32_t, bool>> cache;
    QMutexLocker guard(&lock);
    auto &known = cache[charset];
    const auto it = known.constFind(cp);
    if (it != known.constEnd())
        return *it;
    const QString one = QString::fromUcs4(&cp, 1);
    QStringEncoder encoder(charset.constData(), QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(one);
    bool ok = !encoder.hasError() && !bytes.isEmpty();
    if (ok) {
        QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
        const QString back = decoder.decode(bytes);
        ok = !decoder.hasError() && back == one;
    }
    known.insert(cp, ok);
    return ok;
}

// The charset a declaration near the top of the file names, as written.
QByteArray declaredLabel(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(16384);
    qsizetype start = 0;
    while (start < head.size() && QChar::isSpace(uchar(head.at(start))))
        ++start;
    const auto valueAfter = [&](qsizetype from, qsizetype end, bool quotedOnly) -> QByteArray {
        qsizetype i = from;
        while (i < end
               && (head.at(i) == ' ' || head.at(i) == '\t' || head.at(i) == '\r' || head.at(i) == '\n'))
            ++i;
        if (i < end && (head.at(i) == '"' || head.at(i) == '\'')) {
            ++i;
        } else if (quotedOnly) {
            return {};
        }
        while (i < end && (head.at(i) == ' ' || head.at(i) == '\t'))
            ++i;
        qsizetype j = i;
        while (j < end) {
            const char c = head.at(j);
            if (!(QChar::isLetterOrNumber(uchar(c)) && uchar(c) < 0x80) && c != '-' && c != '_' && c != '.'
                && c != ':')
                break;
            ++j;
        }
        return head.mid(i, j - i);
    };
    const QByteArray lower = head.toLower();
    if (lower.mid(start, 5) == "<?xml") {
        const qsizetype end = lower.indexOf("?>", start);
        if (end > 0) {
            const qsizetype eq = [&] {
                qsizetype at = lower.indexOf("encoding", start);
                if (at < 0 || at >= end)
                    return qsizetype(-1);
                qsizetype k = at + 8;
                while (k < end && QChar::isSpace(uchar(lower.at(k))))
                    ++k;
                return k < end && lower.at(k) == '=' ? k + 1 : qsizetype(-1);
            }();
            if (eq > 0) {
                const QByteArray v = valueAfter(eq, end, true);
                if (!v.isEmpty())
                    return v;
            }
        }
    }
    if (lower.mid(start, 9) == "@charset ") {
        const qsizetype end = lower.indexOf(';', start);
        if (end > 0) {
            const QByteArray v = valueAfter(start + 9, end, true);
            if (!v.isEmpty())
                return v;
        }
    }
    qsizetype at = 0;
    while ((at = lower.indexOf("<meta", at)) >= 0) {
        // a declaration inside a comment declares nothing
        const qsizetype comment = lower.lastIndexOf("<!--", at);
        if (comment >= 0) {
            const qsizetype closed = lower.indexOf("-->", comment + 4);
            if (closed < 0)
                break;
            if (closed > at) {
                at = closed + 3;
                continue;
            }
        }
        const qsizetype end = lower.indexOf('>', at);
        if (end < 0)
            break;
        // "charset=" both as an attribute and inside content="text/html; charset=..."
        const qsizetype eq = [&] {
            qsizetype from = at;
            while (true) {
                const qsizetype k = lower.indexOf("charset", from);
                if (k < 0 || k >= end)
                    return qsizetype(-1);
                qsizetype m = k + 7;
                while (m < end && QChar::isSpace(uchar(lower.at(m))))
                    ++m;
                if (m < end && lower.at(m) == '=')
                    return m + 1;
                from = k + 7;
            }
        }();
        if (eq > 0) {
            const QByteArray v = valueAfter(eq, end, false);
            if (!v.isEmpty())
                return v;
        }
        at = end;
    }
    return {};
}

QString describeCharacter(char32_t cp)
{
    const QString hex = QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0')).toUpper();
    const QString ch = QString::fromUcs4(&cp, 1);
    const bool visible = QChar::isPrint(cp) && !QChar::isSpace(cp);
    return visible ? QStringLiteral("\u201E%1\u201D (%2)").arg(ch, hex) : hex;
}

} // namespace

std::optional<QString> decodeInCharset(QByteArrayView bytes, const QByteArray &charset)
{
    return decodeExactly(bytes, charset);
}

QByteArray canonicalCharset(QByteArrayView label)
{
    QByteArray name = label.toByteArray().trimmed().toLower();
    if (name.isEmpty())
        return name;
    static const QHash<QByteArray, QByteArray> aliases = {
        {"utf8", "utf-8"},
        {"unicode-1-1-utf-8", "utf-8"},
        {"latin1", "iso-8859-1"},
        {"latin-1", "iso-8859-1"},
        {"l1", "iso-8859-1"},
        {"iso8859-1", "iso-8859-1"},
        {"iso_8859-1", "iso-8859-1"},
        {"iso_8859-1:1987", "iso-8859-1"},
        {"iso-ir-100", "iso-8859-1"},
        {"cp819", "iso-8859-1"},
        {"ibm819", "iso-8859-1"},
        {"latin2", "iso-8859-2"},
        {"latin-2", "iso-8859-2"},
        {"l2", "iso-8859-2"},
        {"iso8859-2", "iso-8859-2"},
        {"iso_8859-2", "iso-8859-2"},
        {"iso_8859-2:1987", "iso-8859-2"},
        {"iso-ir-101", "iso-8859-2"},
        {"cp1250", "windows-1250"},
        {"x-cp1250", "windows-1250"},
        {"win-1250", "windows-1250"},
        {"win1250", "windows-1250"},
        {"cp1252", "windows-1252"},
        {"x-cp1252", "windows-1252"},
        {"win-1252", "windows-1252"},
        {"win1252", "windows-1252"},
        {"ascii", "us-ascii"},
        {"utf16le", "utf-16le"},
        {"utf16be", "utf-16be"},
        {"utf32le", "utf-32le"},
        {"utf32be", "utf-32be"},
    };
    return aliases.value(name, name);
}

bool canEncode(const QByteArray &charset)
{
    return ownTable(charset) || unicodeEncoding(charset) || platformHas(charset);
}

QLatin1StringView lineEndText(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::CRLF:
        return QLatin1StringView("\r\n");
    case LineEnd::CR:
        return QLatin1StringView("\r");
    case LineEnd::LF:
        break;
    }
    return QLatin1StringView("\n");
}

namespace {

struct LineEndCounts
{
    qsizetype crlf = 0, lf = 0, cr = 0;
};

// Over UTF-16 text, or over the bytes of UTF-8 text (CR and LF are the same
// units in both).
template<typename Unit>
LineEndCounts countLineEnds(const Unit *d, qsizetype size)
{
    LineEndCounts n;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = d[i];
        if (c == Unit('\n')) {
            ++n.lf;
        } else if (c == Unit('\r')) {
            if (i + 1 < size && d[i + 1] == Unit('\n')) {
                ++n.crlf;
                ++i;
            } else {
                ++n.cr;
            }
        }
    }
    return n;
}

LineEndCounts countLineEnds(QStringView text)
{
    return countLineEnds(text.utf16(), text.size());
}

LineEndCounts countLineEnds(QByteArrayView bytes)
{
    return countLineEnds(bytes.data(), bytes.size());
}

// `text`: a QStringView, or the bytes of UTF-8 text. `mixed` (when given)
// says whether its lines end in more than one way.
template<typename Text>
TextFormat formatOf(Text text, const QByteArray &charset, bool bom, bool *mixed = nullptr)
{
    TextFormat f;
    f.charset = charset;
    f.bom = bom;
    // without a CR there is only LF to count (a quick search, the common case)
    const LineEndCounts n = text.contains('\r') ? countLineEnds(text) : LineEndCounts{};
    if (mixed)
        *mixed = (n.crlf > 0) + (n.lf > 0) + (n.cr > 0) > 1;
    if (n.crlf > n.lf && n.crlf >= n.cr)
        f.lineEnd = LineEnd::CRLF;
    else if (n.cr > n.lf && n.cr > n.crlf)
        f.lineEnd = LineEnd::CR;
    else
        f.lineEnd = LineEnd::LF;
    if (!text.isEmpty())
        f.finalLineEnd = text.endsWith('\n') || text.endsWith('\r');
    return f;
}

template<typename Text>
bool mixedLineEnds(Text text)
{
    if (!text.contains('\r'))
        return false;
    const LineEndCounts n = countLineEnds(text);
    return (n.crlf > 0) + (n.lf > 0) + (n.cr > 0) > 1;
}

// A declared charset that may decide how the file is read: a declaration of
// UTF-8 changes nothing, and one of UTF-16/32 inside an 8-bit file cannot be
// true. Empty when there is none.
QByteArray usableDeclaration(const QByteArray &bytes)
{
    const QByteArray declared = canonicalCharset(declaredLabel(bytes));
    if (declared.isEmpty() || declared == "utf-8" || isUtf(declared) || declared == "utf-16"
        || declared == "utf-32")
        return {};
    return declared;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// UTF-16/32 only with its byte order mark (UTF-32LE's starts like UTF-16LE's)
const struct
{
    const char *mark;
    int size;
    const char *charset;
} kUnicodeMarks[] = {{"\xFF\xFE\x00\x00", 4, "utf-32le"},
                     {"\x00\x00\xFE\xFF", 4, "utf-32be"},
                     {"\xFF\xFE", 2, "utf-16le"},
                     {"\xFE\xFF", 2, "utf-16be"}};

} // namespace

bool hasMixedLineEnds(QStringView text)
{
    return mixedLineEnds(text);
}

bool hasMixedLineEnds(QByteArrayView utf8)
{
    return mixedLineEnds(utf8);
}

DecodedText decodeServerFile(const QByteArray &bytes)
{
    DecodedText out;
    const auto accept = [&](QString text, const QByteArray &charset, bool bom) {
        out.format = formatOf(QStringView(text), charset, bom);
        out.text = std::move(text);
        return out;
    };
    const auto notText = [&] {
        out.refusal = Messages::GM(145);
        return out;
    };

    for (const auto &m : kUnicodeMarks) {
        if (bytes.startsWith(QByteArrayView(m.mark, m.size))) {
            if (const auto text = decodeExactly(QByteArrayView(bytes).sliced(m.size), m.charset))
                return accept(*text, m.charset, true);
            return notText();
        }
    }
    if (bytes.contains('\0'))
        return notText();

    const bool utf8Bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = QByteArrayView(bytes).sliced(utf8Bom ? 3 : 0);
    // Qt's decoder marks every invalid sequence with U+FFFD; only a text that
    // holds one needs the byte-wise check
    QString utf8 = utf8Text(body);
    const bool validUtf8 = !utf8.contains(QChar::ReplacementCharacter) || TextCodec::isValidUtf8(body);
    if (validUtf8 && utf8Bom)
        return accept(std::move(utf8), "utf-8", true);

    // pure ASCII follows its declaration
    const QByteArray declared = usableDeclaration(bytes);
    if (validUtf8 && (declared.isEmpty() || !isAscii(body)))
        return accept(std::move(utf8), "utf-8", false);
    if (!declared.isEmpty()) {
        if (!canEncode(declared)) {
            out.refusal = Messages::GM(146, {QString::fromLatin1(declared)});
            return out;
        }
        if (auto text = decodeExactly(bytes, declared))
            return accept(std::move(*text), declared, false);
    }
    return accept(TextCodec::decode1250(bytes), "windows-1250", false);
}

namespace {

// Where the last UTF-8 sequence of `bytes` starts when it is not complete
// yet (its lead byte promises more bytes than arrived); else the size.
qsizetype completeUtf8Prefix(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
        const uchar c = uchar(bytes[i]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const qsizetype need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return i + need > size ? i : size;
    }
    return size;
}

} // namespace

namespace {

// Text whole characters that may go to an editor: no NUL, valid UTF-8.
bool editorText(QByteArrayView piece)
{
    return !piece.contains('\0') && TextCodec::isValidUtf8(piece);
}

} // namespace

IncrementalServerDecoder::~IncrementalServerDecoder()
{
    settle();
}

void IncrementalServerDecoder::settle()
{
    if (!m_check.valid())
        return;
    if (!m_check.get())
        m_streaming = false;
}

void IncrementalServerDecoder::reserve(qint64 size)
{
    settle();
    // An announcement is only a hint: a server may lie about it, and room
    // for a file of gigabytes could not even be had. Past the bound the
    // bytes grow as they come.
    constexpr qint64 kMostAtOnce = 64 * 1024 * 1024;
    if (size > m_bytes.size() && size <= kMostAtOnce)
        m_bytes.reserve(qsizetype(size));
}

QByteArrayView IncrementalServerDecoder::feed(QByteArrayView chunk)
{
    // the running check reads these bytes where they are
    if (m_check.valid() && (!m_bytes.isDetached() || m_bytes.size() + chunk.size() > m_bytes.capacity()))
        settle();
    m_bytes.append(chunk);
    if (!m_streaming)
        return {};
    if (!m_started) {
        // the byte order marks of UTF-16/32 take up to four bytes
        if (m_bytes.size() < 4)
            return {};
        m_started = true;
        if (m_bytes.startsWith("\xFF\xFE") || m_bytes.startsWith("\xFE\xFF")
            || m_bytes.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4))) {
            m_streaming = false;
            return {};
        }
        if (m_bytes.startsWith("\xEF\xBB\xBF"))
            m_shown = 3;
    }
    if (m_bytes.size() - m_shown < m_step)
        return {};
    return flush();
}

QByteArrayView IncrementalServerDecoder::flush()
{
    settle();
    if (!m_streaming || !m_started)
        return {};
    const QByteArrayView fresh = QByteArrayView(m_bytes).sliced(m_shown);
    // Whole characters only: a sequence cut by the chunk boundary waits.
    // A NUL says the file is not text, bytes that are not UTF-8 that it is
    // read in another charset: no use filling an editor with the rest.
    // Pieces end between characters, so the file is UTF-8 exactly when
    // every piece is, checked while it is at hand.
    const QByteArrayView piece = fresh.first(completeUtf8Prefix(fresh));
    // A large piece is checked beside the editor taking it in, which costs
    // the caller more than the check; the shown text is set again at the
    // end whenever a check failed.
    constexpr qsizetype kCheckedAside = 256 * 1024;
    bool aside = false;
    if (piece.size() >= kCheckedAside) {
        try {
            m_check = std::async(std::launch::async, editorText, piece);
            aside = true;
        } catch (const std::system_error &) {
            // no thread to be had: checked here
        }
    }
    if (!aside && !editorText(piece)) {
        m_streaming = false;
        return {};
    }
    m_shown += piece.size();
    return piece;
}

DecodedText IncrementalServerDecoder::finish()
{
    settle();
    DecodedText out;
    // everything was handed out: no NUL, no UTF-16/32 mark, valid UTF-8
    const bool allShown = m_bytes.isEmpty() || (m_streaming && m_started && m_shown == m_bytes.size());
    if (allShown && !m_bytes.isEmpty()) {
        // The decision on the bytes as decodeServerFile makes it for UTF-8;
        // what was shown is the text, so no second copy of it is built.
        const bool bom = m_bytes.startsWith("\xEF\xBB\xBF");
        const QByteArrayView body = QByteArrayView(m_bytes).sliced(bom ? 3 : 0);
        QByteArray charset = "utf-8";
        if (!bom) {
            // pure ASCII follows its declaration; our tables read it as itself
            const QByteArray declared = usableDeclaration(m_bytes);
            if (!declared.isEmpty() && isAscii(body))
                charset = ownTable(declared) ? declared : QByteArray();
        }
        if (!charset.isEmpty()) {
            out.format = formatOf(body, charset, bom, &m_mixedLineEnds);
            m_shownIsFinal = true;
            m_bytes = QByteArray();
            return out;
        }
    }
    out = decodeServerFile(m_bytes);
    m_mixedLineEnds = out.refusal.isEmpty() && hasMixedLineEnds(out.text);
    // pure ASCII in a declared charset of the platform's may read the same
    const QByteArrayView body = QByteArrayView(m_bytes).sliced(m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    m_shownIsFinal
        = allShown && out.refusal.isEmpty()
          && (out.format.charset == "utf-8" || (isAscii(body) && out.text == QLatin1StringView(body)));
    if (m_shownIsFinal)
        out.text.clear();
    m_bytes = QByteArray();
    return out;
}

EncodedText encodeServerFile(const QString &text, const TextFormat &format, bool htmlReferences)
{
    EncodedText out;
    const QByteArray charset = format.charset.isEmpty() ? QByteArray("utf-8") : format.charset;
    if (!canEncode(charset)) {
        out.error = Messages::GM(146, {QString::fromLatin1(charset)});
        return out;
    }
    // characters the charset cannot carry, found before anything is written;
    // the Unicode forms carry them all
    if (unicodeEncoding(charset)) {
        out.bytes = encodeWhole(text, charset);
        if (format.bom)
            out.bytes.prepend(charset == "utf-8" ? QByteArray("\xEF\xBB\xBF")
                                                 : encodeWhole(QString(QChar(0xFEFF)), charset));
        return out;
    }
    const ByteTable *table = ownTable(charset);
    const QHash<char16_t, char> *reverse = table ? &reverseOf(table) : nullptr;
    QString carried;
    bool replaced = false;
    const qsizetype n = text.size();
    qsizetype line = 1;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text.at(i + 1) == u'\n')))
                ++line;
            if (replaced)
                carried += c;
            continue;
        }
        char32_t cp = c.unicode();
        int width = 1;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            width = 2;
        }
        if (reverse ? cp <= 0xFFFF && reverse->contains(char16_t(cp)) : carries(charset, cp)) {
            if (replaced)
                carried += QStringView(text).mid(i, width);
        } else if (htmlReferences) {
            if (!replaced) {
                carried.reserve(n + 64);
                carried = text.left(i);
                replaced = true;
            }
            carried += QStringLiteral("&#%1;").arg(uint(cp));
        } else {
            out.error = Messages::GM(
                147, {describeCharacter(cp), QString::number(line), QString::fromLatin1(charset)});
            return out;
        }
        i += width - 1;
    }
    const QString &written = replaced ? carried : text;
    // a byte order mark belongs to the Unicode forms only
    out.bytes = encodeWhole(written, charset);
    return out;
}

QString restoreLineEnds(const QString &text, const TextFormat &format, bool everyLine)
{
    if (text.isEmpty())
        return text;
    const QLatin1StringView end = lineEndText(format.lineEnd);
    QString out;
    if (everyLine) {
        // an LF file without a CR has nothing to convert (a quick search, the common case)
        const bool plainLf = format.lineEnd == LineEnd::LF && !text.contains(u'\r');
        const LineEndCounts n = plainLf ? LineEndCounts{} : countLineEnds(text);
        const qsizetype others = format.lineEnd == LineEnd::LF     ? n.crlf + n.cr
                                 : format.lineEnd == LineEnd::CRLF ? n.lf + n.cr
                                                                   : n.crlf + n.lf;
        everyLine = others > 0;
    }
    if (everyLine) {
        out.reserve(text.size() + text.size() / 32 + 2);
        const qsizetype n = text.size();
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text.at(i);
            if (c != u'\r' && c != u'\n')
                continue;
            out += QStringView(text).mid(start, i - start);
            out += end;
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
        out += QStringView(text).mid(start);
    } else {
        out = text;
    }
    const bool ends = out.endsWith(u'\n') || out.endsWith(u'\r');
    if (format.finalLineEnd && !ends) {
        out += end;
    } else if (!format.finalLineEnd && ends) {
        // one line end only: blank lines the user left at the end stay
        const qsizetype cut = out.endsWith(QLatin1StringView("\r\n")) ? 2 : 1;
        out.chop(cut);
    }
    return out;
}

} // namespace xet
