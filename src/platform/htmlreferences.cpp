/*
 * Decodes HTML character references in page text and attribute values. decode() walks the source
 * and calls read() at each '&'. read() works out numeric references itself and looks names up
 * through find(), a binary search of a constant table that isName() also uses. Nothing is kept
 * between calls, so they can come in any order.
 */
#include "platform/htmlreferences.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace xet::HtmlReferences {

namespace {

struct Entity
{
    const char *name;
    char32_t first;
    char32_t second;
};

// find() searches by halves, so the names must stay in byte order, a name before any longer one it
// begins. A ';' is part of the name here.
const Entity kEntities[] = {
#include "platform/htmlentities.inc"
};

// The longest name, its ';' included.
constexpr int kLongestName = 32;

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

const Entity *find(const char *name, size_t length)
{
    // `n` has no terminating zero, so its length is captured. On an equal start the shorter name
    // sorts first: "amp" before "amp;".
    const auto less = [length](const Entity &e, const char *n) {
        const size_t el = std::strlen(e.name);
        const int c = std::memcmp(e.name, n, std::min(el, length));
        return c < 0 || (c == 0 && el < length);
    };
    const Entity *end = std::end(kEntities);
    const Entity *e = std::lower_bound(std::begin(kEntities), end, name, less);
    if (e == end || std::strlen(e->name) != length || std::memcmp(e->name, name, length) != 0)
        return nullptr;
    return e;
}

// Numbers 0x80 to 0x9F stand for the Windows-1252 characters of those bytes.
char32_t numericValue(quint64 value)
{
    // 128 gives c1[0], the euro sign 0x20AC; 0x81 has no such character and maps to itself.
    static const char16_t c1[32]
        = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
           0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F)
        return c1[value - 0x80];
    return char32_t(value);
}

} // namespace

bool isName(QStringView name)
{
    if (name.isEmpty() || name.size() > kLongestName)
        return false;
    char buf[kLongestName];
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Checked before narrowing: U+0161 cut to a char would be 0x61, an 'a', and could match a
        // name.
        if (name[i].unicode() > 0x7f)
            return false;
        buf[i] = char(name[i].unicode());
    }
    return find(buf, size_t(name.size())) != nullptr;
}

// `at` must be the index of the '&'; this is not checked. Length 0 is returned when no reference
// is found.
Reading read(QStringView s, qsizetype at, bool inAttribute)
{
    Reading r;
    qsizetype k = at + 1;
    if (k >= s.size())
        return r;
    if (s[k] == u'#') {
        ++k;
        const bool hex = k < s.size() && (s[k] == u'x' || s[k] == u'X');
        if (hex)
            ++k;
        const qsizetype digitsAt = k;
        quint64 value = 0;
        while (k < s.size()) {
            const int d = hex ? hexDigit(s[k].unicode())
                              : (s[k] >= u'0' && s[k] <= u'9' ? s[k].unicode() - u'0' : -1);
            if (d < 0)
                break;
            // past the largest code point it cannot come back
            if (value <= 0x10FFFF)
                value = value * (hex ? 16 : 10) + quint64(d);
            // Digits past the limit are still consumed, so the reference covers the whole run and
            // yields U+FFFD.
            ++k;
        }
        if (k == digitsAt)
            return r; // "&#" or "&#x" without digits is written as it stands
        r.closed = k < s.size() && s[k] == u';';
        if (r.closed)
            ++k;
        r.numeric = true;
        r.first = numericValue(value);
        r.length = int(k - at);
        return r;
    }
    // the run of letters and digits that can spell a name
    char run[kLongestName];
    int n = 0;
    // Stops at 31 characters, which leaves room in `run` for the ';' added below.
    for (qsizetype i = k; i < s.size() && n < kLongestName - 1 && isAsciiAlnum(s[i].unicode()); ++i)
        run[n++] = char(s[i].unicode());
    if (n == 0)
        return r;
    const Entity *e = nullptr;
    int taken = 0;
    if (k + n < s.size() && s[k + n] == u';') {
        run[n] = ';';
        if ((e = find(run, size_t(n + 1))))
            taken = n + 1;
    }
    // Shortens the run until a name fits: for "&notit;" it tries "notit", "noti", then "not", and
    // "it;" stays as text.
    for (int len = n; !e && len > 0; --len) {
        if ((e = find(run, size_t(len))))
            taken = len;
    }
    if (!e)
        return r;
    r.closed = run[taken - 1] == ';';
    if (!r.closed && inAttribute && k + taken < s.size()
        && (s[k + taken] == u'=' || isAsciiAlnum(s[k + taken].unicode())))
        return r;
    r.first = e->first;
    r.second = e->second;
    // The 1 is the '&': "&amp;" takes 1 + 4 characters.
    r.length = 1 + taken;
    return r;
}

QString decode(QStringView s, bool inAttribute)
{
    QString out;
    out.reserve(s.size());
    const auto put = [&out](char32_t c) {
        if (c >= 0x10000) {
            out += QChar::highSurrogate(c);
            out += QChar::lowSurrogate(c);
        } else {
            out += QChar(char16_t(c));
        }
    };
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        // Only a CR in the source becomes LF; one written as "&#13;" goes through put() and stays
        // CR.
        if (c == u'\r') {
            out += u'\n';
            i += (i + 1 < s.size() && s[i + 1] == u'\n') ? 2 : 1;
            continue;
        }
        if (c == u'&') {
            const Reading r = read(s, i, inAttribute);
            if (r.length > 0) {
                put(r.first);
                if (r.second)
                    put(r.second);
                // Moves past the whole reference, so its result is not decoded again: "&amp;lt;"
                // becomes "&lt;".
                i += r.length;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace xet::HtmlReferences
