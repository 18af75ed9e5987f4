/*
 * Converts between HTML colour text and integers that hold red in the lowest byte. The name table
 * is parsed once from plain strings and keeps its values as 0xRRGGBB, so results pass through
 * SwapRedBlue wherever the two layouts meet. The name functions search that table from the top,
 * while the picker functions deal in hex digits alone. Text that cannot be read ends as 0, which
 * is also the value of black.
 */
#include "templates/htmlcolors.h"

namespace xet {

namespace {

// Each entry is a lower-case name, one blank and six hex digits, the shape buildTable splits.
// Order matters where two names share a value: fuchsia stands before magenta, so FF00FF is written
// as fuchsia.
const char *const kColors[] = {
    "aliceblue F0F8FF",
    "antiquewhite FAEBD7",
    "aqua 00FFFF",
    "aquamarine 7FFFD4",
    "azure F0FFFF",
    "beige F5F5DC",
    "bisque FFE4C4",
    "black 000000",
    "blanchedalmond FFEBCD",
    "blue 0000FF",
    "blueviolet 8A2BE2",
    "brown A52A2A",
    "burlywood DEB887",
    "cadetblue 5F9EA0",
    "chartreuse 7FFF00",
    "chocolate D2691E",
    "coral FF7F50",
    "cornflowerblue 6495ED",
    "cornsilk FFF8DC",
    "crimson DC143C",
    "cyan 00FFFF",
    "darkblue 00008B",
    "darkcyan 008B8B",
    "darkgoldenrod B8860B",
    "darkgray A9A9A9",
    "darkgreen 006400",
    "darkkhaki BDB76B",
    "darkmagenta 8B008B",
    "darkolivegreen 556B2F",
    "darkorange FF8C00",
    "darkorchid 9932CC",
    "darkred 8B0000",
    "darksalmon E9967A",
    "darkseagreen 8FBC8F",
    "darkslateblue 483D8B",
    "darkslategray 2F4F4F",
    "darkturquoise 00CED1",
    "darkviolet 9400D3",
    "deeppink FF1493",
    "deepskyblue 00BFFF",
    "dimgray 696969",
    "dodgerblue 1E90FF",
    "firebrick B22222",
    "floralwhite FFFAF0",
    "forestgreen 228B22",
    "fuchsia FF00FF",
    "gainsboro DCDCDC",
    "ghostwhite F8F8FF",
    "gold FFD700",
    "goldenrod DAA520",
    "gray 808080",
    "green 008000",
    "greenyellow ADFF2F",
    "honeydew F0FFF0",
    "hotpink FF69B4",
    "indianred CD5C5C",
    "indigo 4B0082",
    "ivory FFFFF0",
    "khaki F0E68C",
    "lavender E6E6FA",
    "lavenderblush FFF0F5",
    "lawngreen 7CFC00",
    "lemonchiffon FFFACD",
    "lightblue ADD8E6",
    "lightcoral F08080",
    "lightcyan E0FFFF",
    "lightgoldenrodyellow FAFAD2",
    "lightgreen 90EE90",
    "lightgrey D3D3D3",
    "lightpink FFB6C1",
    "lightsalmon FFA07A",
    "lightseagreen 20B2AA",
    "lightskyblue 87CEFA",
    "lightslategray 778899",
    "lightsteelblue B0C4DE",
    "lightyellow FFFFE0",
    "lime 00FF00",
    "limegreen 32CD32",
    "linen FAF0E6",
    "magenta FF00FF",
    "maroon 800000",
    "mediumaquamarine 66CDAA",
    "mediumblue 0000CD",
    "mediumorchid BA55D3",
    "mediumpurple 9370DB",
    "mediumseagreen 3CB371",
    "mediumslateblue 7B68EE",
    "mediumspringgreen 00FA9A",
    "mediumturquoise 48D1CC",
    "mediumvioletred C71585",
    "midnightblue 191970",
    "mintcream F5FFFA",
    "mistyrose FFE4E1",
    "moccasin FFE4B5",
    "navajowhite FFDEAD",
    "navy 000080",
    "oldlace FDF5E6",
    "olive 808000",
    "olivedrab 6B8E23",
    "orange FFA500",
    "orangered FF4500",
    "orchid DA70D6",
    "palegoldenrod EEE8AA",
    "palegreen 98FB98",
    "paleturquoise AFEEEE",
    "palevioletred DB7093",
    "papayawhip FFEFD5",
    "peachpuff FFDAB9",
    "peru CD853F",
    "pink FFC0CB",
    "plum DDA0DD",
    "powderblue B0E0E6",
    "purple 800080",
    "red FF0000",
    "rosybrown BC8F8F",
    "royalblue 4169E1",
    "saddlebrown 8B4513",
    "salmon FA8072",
    "sandybrown F4A460",
    "seagreen 2E8B57",
    "seashell FFF5EE",
    "sienna A0522D",
    "silver C0C0C0",
    "skyblue 87CEEB",
    "slateblue 6A5ACD",
    "slategray 708090",
    "snow FFFAFA",
    "springgreen 00FF7F",
    "steelblue 4682B4",
    "tan D2B48C",
    "teal 008080",
    "thistle D8BFD8",
    "tomato FF6347",
    "turquoise 40E0D0",
    "violet EE82EE",
    "wheat F5DEB3",
    "white FFFFFF",
    "whitesmoke F5F5F5",
    "yellow FFFF00",
    "yellowgreen 9ACD32",
};

QList<RColor> buildTable()
{
    QList<RColor> table;
    for (const char *entry : kColors) {
        const QString line = QString::fromLatin1(entry);
        // The split is at the first blank: "red FF0000" becomes the name "red" and the value
        // 0xFF0000.
        const int blank = line.indexOf(QLatin1Char(' '));
        table.append({line.left(blank), line.mid(blank + 1).toInt(nullptr, 16)});
    }
    return table;
}

// Reads up to two hex digits at the given position. A lone last digit counts by itself, so "F"
// gives 15, while a position past the end fails. On failure the output is left untouched.
bool readPair(const QString &text, int from, int *value)
{
    const QString pair = text.mid(from, 2);
    if (pair.isEmpty())
        return false;
    for (QChar c : pair) {
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            return false;
    }
    *value = pair.toInt(nullptr, 16);
    return true;
}

} // namespace

const QList<RColor> &htmlColorTable()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const QList<RColor> table = buildTable();
    return table;
}

int SwapRedBlue(int value)
{
    // The middle byte stays, the outer two trade places and bits above the low 24 are dropped:
    // 0xFF8000 becomes 0x0080FF. A second call restores a 24-bit value, which is why one function
    // serves both directions.
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

// Prefers a name and falls back to hex digits: 255 swaps to 0xFF0000 and gives "red".
QString ColorToHtml(int colour)
{
    const int html = SwapRedBlue(colour);
    for (const RColor &c : htmlColorTable()) {
        if (c.value == html)
            return c.name;
    }
    // Padding to six digits keeps leading zeros, without which a colour low in red would come out
    // too short.
    return QStringLiteral("#%1").arg(html & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// Tries hex digits first, with or without the "#", and looks for a name when one of the three
// pairs cannot be read. "FF8000" gives 255 + 128 * 256 + 0 = 33023.
int HtmlToColor(const QString &text)
{
    const QString s = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    int red = 0, green = 0, blue = 0;
    if (readPair(s, 0, &red) && readPair(s, 2, &green) && readPair(s, 4, &blue))
        return red + green * 256 + blue * 65536;
    // The table holds lower-case names and is compared exactly, so the text is lowered here.
    return HtmlNameToColor(text.toLower());
}

// The comparison is case-sensitive. A result of 0 means either black or an unknown name.
int HtmlNameToColor(const QString &name)
{
    for (const RColor &c : htmlColorTable()) {
        if (c.name == name)
            return SwapRedBlue(c.value);
    }
    return 0;
}

// Unlike ColorToHtml this gives digits even for a named colour: 255 becomes "#FF0000".
QString colorToPickerText(int colour)
{
    return QStringLiteral("#%1").arg(SwapRedBlue(colour) & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

int pickerTextToColor(const QString &text)
{
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('#')))
        s.remove(0, 1);
    bool ok = false;
    const int html = s.toInt(&ok, 16);
    // The length is checked as well because toInt also accepts shorter numbers such as "FFF".
    if (!ok || s.size() != 6)
        return 0;
    return SwapRedBlue(html);
}

} // namespace xet
