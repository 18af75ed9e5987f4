#include "platform/textcodec.h"

#include <QHash>

#include <cstring>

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
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // plain ASCII runs, eight bytes at a time
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // overlong forms, surrogates and values past U+10FFFF are not UTF-8
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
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
