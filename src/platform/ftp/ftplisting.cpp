/*
 * Turns the text lines of a folder listing into FtpListItem values, with no state kept from one
 * line to the next. A line that begins with a digit is tried as the DOS form; if that fails, or
 * the line begins otherwise, the Unix form is tried and then the MLSD facts. Each form's parser
 * gives a whole item or nullopt, and nullopt hands the line on to the next form. Lines of an MLSD
 * answer can skip that order when their shape already shows the facts form. Parsers look at views
 * into the line, so the line must outlive its tokens.
 */
#include "platform/ftp/ftplisting.h"

#include <QStringView>

namespace xet {

namespace {

// A half-open range of positions in the line: end is the first position after the token. Names are
// cut from the line starting at such an end, which keeps the blanks inside them.
struct Token
{
    qsizetype start;
    qsizetype end;
};

// Words past the twelfth are not split off. That loses nothing, since the name is cut from the
// line by position and not put together from tokens.
constexpr int MaxTokens = 12;

struct Tokens
{
    Token t[MaxTokens];
    int size = 0;
};

// Splits at blanks without allocating; 20,000-line listings pass through here.
void tokenize(QStringView s, int maxTokens, Tokens &out)
{
    out.size = 0;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && out.size < maxTokens) {
        while (i < n && (s[i] == u' ' || s[i] == u'\t'))
            ++i;
        // Blanks at the end of the line would otherwise add an empty token.
        if (i >= n)
            break;
        const qsizetype b = i;
        while (i < n && s[i] != u' ' && s[i] != u'\t')
            ++i;
        out.t[out.size++] = {b, i};
    }
}

// ASCII digits only, as digitsValue subtracts '0' from each character. Empty text is false, so a
// missing field never passes as a number.
bool allDigits(QStringView v)
{
    if (v.isEmpty())
        return false;
    for (QChar c : v)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The value of digits already checked; at most 18 of them.
qint64 digitsValue(QStringView v)
{
    qint64 n = 0;
    for (QChar c : v)
        n = n * 10 + (c.unicode() - u'0');
    return n;
}

// Eighteen digits stay below 10^18, which fits a qint64; a longer number gives nullopt instead of
// overflowing.
std::optional<qint64> toSize(QStringView v)
{
    if (!allDigits(v) || v.size() > 18)
        return std::nullopt;
    return digitsValue(v);
}

// Returns 1 to 12, or 0 when it is no month. Only the first three letters count, so callers must
// limit the length themselves. "Mar" matches at m = 2, offset 6 in the table, and gives 3.
int monthNumber(QStringView v)
{
    static const char names[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    if (v.size() < 3)
        return 0;
    char low[3];
    for (int i = 0; i < 3; ++i) {
        const char16_t c = v[i].unicode();
        if (c >= u'A' && c <= u'Z')
            low[i] = char(c - u'A' + 'a');
        else if (c >= u'a' && c <= u'z')
            low[i] = char(c);
        else
            return 0;
    }
    for (int m = 0; m < 12; ++m)
        if (names[m * 3] == low[0] && names[m * 3 + 1] == low[1] && names[m * 3 + 2] == low[2])
            return m + 1;
    return 0;
}

// "hh:mm" or "hh:mm:ss"
bool parseClock(QStringView v, int *h, int *m, int *sec)
{
    int parts[3] = {0, 0, 0};
    int count = 0, digits = 0;
    for (QChar c : v) {
        if (c == u':') {
            // A third colon is refused here, before count could index past parts.
            if (digits == 0 || ++count > 2)
                return false;
            digits = 0;
        } else if (c >= u'0' && c <= u'9') {
            if (++digits > 2)
                return false;
            parts[count] = parts[count] * 10 + (c.unicode() - u'0');
        } else {
            return false;
        }
    }
    // Needs a colon and a digit after the last one: "12" and "12:" both fail.
    if (count < 1 || digits == 0)
        return false;
    *h = parts[0];
    *m = parts[1];
    *sec = parts[2];
    // The outputs are already written when the range check fails, so a caller must not use them
    // after false.
    return *h < 24 && *m < 60 && *sec < 60;
}

// Takes the server's numbers as they are and marks them UTC, without converting. A date or time
// that does not exist gives an invalid QDateTime.
QDateTime makeUtc(int y, int mo, int d, int h, int mi, int s)
{
    const QDate date(y, mo, d);
    if (!date.isValid() || !QTime::isValid(h, mi, s))
        return {};
    return QDateTime(date, QTime(h, mi, s), Qt::UTC);
}

// Decides whether a line is the Unix form at all: a type letter, nine permission characters, then
// optional markers, as in "drwxr-xr-x+". A "total 12" line drops out here.
bool isPermissions(QStringView v)
{
    if (v.size() < 10)
        return false;
    if (!QStringView(u"-dlcbpsDn").contains(v[0]))
        return false;
    for (int i = 1; i < 10; ++i)
        if (!QStringView(u"rwxsStTlL-").contains(v[i]))
            return false;
    // ACL or security-context markers after the nine bits
    for (qsizetype i = 10; i < v.size(); ++i)
        if (!QStringView(u"+.@").contains(v[i]))
            return false;
    return true;
}

// "8,1": major and minor device numbers written together
bool isDeviceNumbers(QStringView v)
{
    // Digits are needed on both sides; "8," with the minor number in the next token is left to the
    // caller's endsWith tests.
    const qsizetype comma = v.indexOf(u',');
    return comma > 0 && allDigits(v.left(comma)) && allDigits(v.mid(comma + 1));
}

// The name starts after the single blank that follows the date's last token.
QString rest(const QString &line, qsizetype from)
{
    // Just one blank is skipped, so a name that itself starts with blanks keeps them.
    if (from < line.size() && (line[from] == u' ' || line[from] == u'\t'))
        ++from;
    return line.mid(from);
}

// The number of columns before the date varies, so the date is searched for from the third token
// on, and it counts only with a size or device number in front of it. In "-rw-r--r-- 1 ann staff
// 512 Mar 5 10:30 a b.txt" the date starts at token 5, token 4 is the size and the name is "a
// b.txt".
std::optional<FtpListItem> parseUnix(const QString &line, const QDateTime &now)
{
    const qsizetype blank = line.indexOf(u' ');
    if (!isPermissions(QStringView(line).left(blank < 0 ? line.size() : blank)))
        return std::nullopt;
    Tokens tk;
    tokenize(line, MaxTokens, tk);
    // Permissions, size, three date tokens and a name make six.
    if (tk.size < 6)
        return std::nullopt;
    const Token *t = tk.t;
    const int tcount = tk.size;
    auto tok = [&](qsizetype i) { return QStringView(line).mid(t[i].start, t[i].end - t[i].start); };

    // Find the date: "Mon DD (YYYY|hh:mm)", "DD Mon (YYYY|hh:mm)" or "YYYY-MM-DD hh:mm".
    for (qsizetype i = 2; i + 1 < tcount; ++i) {
        // Declared inside the loop so that a rejected candidate leaves no numbers behind for the
        // next one.
        int year = 0, month = 0, day = 0, h = 0, mi = 0, s = 0;
        bool hasYear = false;
        qsizetype last = -1;
        const QStringView a = tok(i);
        if (a.size() == 10 && a[4] == u'-' && a[7] == u'-' && allDigits(a.left(4)) && allDigits(a.mid(5, 2))
            && allDigits(a.mid(8, 2))) {
            // Eight characters cut off fractions of a second: "10:30:15.000" is read as
            // "10:30:15".
            if (!parseClock(tok(i + 1).left(8), &h, &mi, &s))
                continue;
            year = a.left(4).toInt();
            month = a.mid(5, 2).toInt();
            day = a.mid(8, 2).toInt();
            hasYear = true;
            last = i + 1;
        } else if (i + 2 < tcount) {
            const QStringView b = tok(i + 1);
            const QStringView c = tok(i + 2);
            // The length limit lets "Sept" through but not a group called "Marketing", which
            // monthNumber alone would take for March.
            if (monthNumber(a) && a.size() <= 4 && allDigits(b) && b.size() <= 2) {
                month = monthNumber(a);
                day = b.toInt();
            } else if (allDigits(a) && a.size() <= 2 && monthNumber(b) && b.size() <= 4) {
                day = a.toInt();
                month = monthNumber(b);
            } else {
                continue;
            }
            // Four digits are a year, and the time stays at midnight; anything else has to be a
            // clock.
            if (allDigits(c) && c.size() == 4) {
                year = c.toInt();
                hasYear = true;
            } else if (!parseClock(c, &h, &mi, &s)) {
                continue;
            }
            last = i + 2;
        } else {
            continue;
        }

        // The size is the token before the date; "major, minor" for devices.
        const QStringView sizeTok = tok(i - 1);
        qint64 size = 0;
        if (auto v = toSize(sizeTok)) {
            size = *v;
            // In "8, 1" the token before the date is the minor number, not a size. The index test
            // keeps the permissions token out of this.
            if (i - 2 >= 1 && tok(i - 2).endsWith(u','))
                size = 0;
        } else if (!(sizeTok.endsWith(u',') || (i - 2 >= 1 && tok(i - 2).endsWith(u','))
                     || isDeviceNumbers(sizeTok))) {
            // Without a size in front these tokens only look like a date; the scan moves on by one
            // token.
            continue;
        }

        if (!hasYear) {
            // Shown with a time: within the last half year, so this year unless that is in the future.
            year = now.date().year();
            // With now at 2 January 2025, "Dec 30 10:00" is first guessed as December 2025 and
            // steps back to 2024, while "Jan 3 10:00" stays in 2025. The two days allow for a
            // server whose clock or time zone is ahead.
            const QDateTime guess = makeUtc(year, month, day, h, mi, s);
            if (guess.isValid() && guess > now.addDays(2))
                --year;
            // Feb 29: the latest leap year before
            for (int tries = 0; tries < 8 && !QDate(year, month, day).isValid() && month == 2 && day == 29;
                 ++tries)
                --year;
        }
        // For Feb 29 and now in 2026 the loop has stepped back to 2024; eight tries are enough
        // even across a century year without a leap day, as from 2103 to 2096. A date that still
        // does not exist, such as Feb 30, gives up the line.
        const QDateTime when = makeUtc(year, month, day, h, mi, s);
        if (!when.isValid())
            return std::nullopt;

        FtpListItem item;
        item.name = rest(line, t[last].end);
        item.size = size;
        item.modified = when;
        const QChar type = line[t[0].start];
        // Devices, pipes and sockets are listed as files too.
        item.kind = type == u'd' ? FtpItemKind::Folder : type == u'l' ? FtpItemKind::Link : FtpItemKind::File;
        if (item.kind == FtpItemKind::Link) {
            // "a -> b" becomes the name "a" and the target "b"; without an arrow the whole text
            // stays the name.
            const qsizetype arrow = item.name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0) {
                item.linkTarget = item.name.mid(arrow + 4);
                item.name.truncate(arrow);
            }
        }
        if (item.name.isEmpty())
            return std::nullopt;
        return item;
    }
    return std::nullopt;
}

// "MM-DD-YY  hh:mmAM  <DIR>  name" or "... size name"; 4-digit years and 24-hour clocks too.
std::optional<FtpListItem> parseDos(const QString &line)
{
    Tokens tk;
    // Date, time and size or <DIR> are the only tokens needed; the remainder is the name and may
    // hold blanks.
    tokenize(line, 3, tk);
    if (tk.size < 3)
        return std::nullopt;
    const Token *t = tk.t;
    auto tok = [&](qsizetype i) { return QStringView(line).mid(t[i].start, t[i].end - t[i].start); };
    const auto dparts = tok(0).split(u'-');
    if (dparts.size() != 3 || !allDigits(dparts[0]) || !allDigits(dparts[1]) || !allDigits(dparts[2]))
        return std::nullopt;
    if (dparts[0].size() > 2 || dparts[1].size() > 2 || (dparts[2].size() != 2 && dparts[2].size() != 4))
        return std::nullopt;
    int month = dparts[0].toInt(), day = dparts[1].toInt(), year = dparts[2].toInt();
    // 69 becomes 2069 and 70 becomes 1970.
    if (dparts[2].size() == 2)
        year += year < 70 ? 2000 : 1900;

    QStringView clock = tok(1);
    bool pm = false, am = false;
    if (clock.size() > 2
        && (clock.endsWith(u"PM", Qt::CaseInsensitive) || clock.endsWith(u"AM", Qt::CaseInsensitive))) {
        pm = clock.endsWith(u"PM", Qt::CaseInsensitive);
        am = !pm;
        clock.chop(2);
    }
    int h = 0, mi = 0, s = 0;
    if (!parseClock(clock, &h, &mi, &s))
        return std::nullopt;
    if (am || pm) {
        if (h < 1 || h > 12)
            return std::nullopt;
        // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        h = (h % 12) + (pm ? 12 : 0);
    }

    FtpListItem item;
    const QStringView third = tok(2);
    if (third.compare(u"<DIR>", Qt::CaseInsensitive) == 0) {
        item.kind = FtpItemKind::Folder;
    } else if (auto v = toSize(third)) {
        item.size = *v;
    } else {
        return std::nullopt;
    }
    // Unlike in the Unix form, the whole run of blanks before the name is skipped.
    qsizetype from = t[2].end;
    while (from < line.size() && (line[from] == u' ' || line[from] == u'\t'))
        ++from;
    item.name = line.mid(from);
    item.modified = makeUtc(year, month, day, h, mi, s);
    if (item.name.isEmpty() || !item.modified.isValid())
        return std::nullopt;
    return item;
}

// An ASCII word, any case, against its lower-case letters.
bool isWord(QStringView a, const char *lower)
{
    // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case one. The final length
    // check keeps "sizes" from matching "size".
    qsizetype i = 0;
    for (; lower[i]; ++i)
        if (i >= a.size() || (a[i].unicode() | 0x20) != char16_t(lower[i]))
            return false;
    return i == a.size();
}

// Where the facts end: the first "; ".
qsizetype factsEnd(QStringView line)
{
    // In "type=file;size=5; a; b" this stops after "size=5", so a name with "; " in it stays
    // whole.
    for (qsizetype i = line.indexOf(u';'); i >= 0; i = line.indexOf(u';', i + 1))
        if (i + 1 < line.size() && line[i + 1] == u' ')
            return i;
    return -1;
}

// "fact=value;fact=value; name"
std::optional<FtpListItem> parseMlsd(const QString &line)
{
    const qsizetype sp = factsEnd(line);
    if (sp < 0 || !QStringView(line).left(sp).contains(u'='))
        return std::nullopt;
    FtpListItem item;
    item.name = line.mid(sp + 2);
    // An entry of the folder has a plain name: ".", ".." or a path would make
    // open, rename or delete act on another one.
    if (item.name.isEmpty() || item.name == u"." || item.name == u".." || item.name.contains(u'/'))
        return std::nullopt;
    // Facts are read in place: copies and lists per line were most of a
    // large folder's parsing.
    const QStringView facts = QStringView(line).left(sp);
    // The last fact has no semicolon left in this view and runs to its end; from then passes the
    // size and ends the loop.
    for (qsizetype from = 0; from < facts.size();) {
        qsizetype end = facts.indexOf(u';', from);
        if (end < 0)
            end = facts.size();
        const QStringView fact = facts.mid(from, end - from);
        from = end + 1;
        // A fact the server got wrong loses that fact, not the entry: a file
        // missing from the listing counts as absent when a page is saved.
        const qsizetype eq = fact.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QStringView key = fact.left(eq);
        const QStringView val = fact.mid(eq + 1);
        if (isWord(key, "type")) {
            // These entries stand for the listed folder itself and its parent, not for something
            // in it.
            if (isWord(val, "cdir") || isWord(val, "pdir"))
                return std::nullopt;
            if (isWord(val, "dir"))
                item.kind = FtpItemKind::Folder;
            else if (val.startsWith(QLatin1String("os.unix=slink"), Qt::CaseInsensitive)
                     || val.startsWith(QLatin1String("os.unix=symlink"), Qt::CaseInsensitive))
                item.kind = FtpItemKind::Link;
            else
                item.kind = FtpItemKind::File;
        } else if (isWord(key, "size") || isWord(key, "sizd")) {
            if (auto v = toSize(val))
                item.size = *v;
        } else if (isWord(key, "modify")) {
            // "20240305103000.123" is cut to fourteen digits and read as 2024-03-05 10:30:00. A
            // shorter value leaves the time invalid.
            const QStringView d = val.left(14);
            if (d.size() == 14 && allDigits(d))
                item.modified = makeUtc(int(digitsValue(d.left(4))), int(digitsValue(d.mid(4, 2))),
                                        int(digitsValue(d.mid(6, 2))), int(digitsValue(d.mid(8, 2))),
                                        int(digitsValue(d.mid(10, 2))), int(digitsValue(d.mid(12, 2))));
        }
    }
    return item; // no type fact: shown as a file
}

} // namespace

namespace FtpListing {

std::optional<FtpListItem> parseMlsdLine(const QString &line, const QDateTime &now)
{
    // Facts without a blank can be no other form's line: straight to the
    // facts, without trying the other forms first. Anything else is read as
    // any listing line is (a server answering MLSD in LIST's form).
    const qsizetype sp = factsEnd(line);
    // The blank after the facts must be the line's first one. A line ending in '\r' takes the
    // other way because parseLine strips it; here it would end up in the name.
    if (sp > 0 && line.indexOf(u' ') == sp + 1 && !line.endsWith(u'\r'))
        return parseMlsd(line);
    return parseLine(line, now);
}

std::optional<FtpListItem> parseLine(const QString &raw, const QDateTime &now)
{
    QString line = raw;
    while (line.endsWith(u'\r') || line.endsWith(u'\n'))
        line.chop(1);
    qsizetype firstText = 0;
    while (firstText < line.size() && line[firstText].isSpace())
        ++firstText;
    if (firstText == line.size())
        return std::nullopt;
    // The blank-line check above guarantees a first character. Leading blanks were only counted,
    // not removed.
    const QChar c = line[0];
    if (c.isDigit()) {
        if (auto item = parseDos(line))
            return item;
    }
    if (auto item = parseUnix(line, now))
        return item;
    return parseMlsd(line);
}

// Keeps the order of the lines. Unrecognized ones are left out, so the result can be shorter than
// the input and indexes need not match.
QList<FtpListItem> parse(const QStringList &lines, const QDateTime &now)
{
    QList<FtpListItem> items;
    items.reserve(lines.size());
    for (const QString &l : lines)
        if (auto item = parseLine(l, now))
            items.append(std::move(*item));
    return items;
}

} // namespace FtpListing
} // namespace xet
