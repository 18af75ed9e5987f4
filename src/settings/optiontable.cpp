/*
 * Keeps the program's options as rows of text and converts them to numbers and flags on reading. A
 * fixed list of definitions supplies section, key, default and control name; setRowFromDefinition
 * copies them into the table beside the current value. After that the getters read the table, not
 * the definitions, and OBI and OBB write through OBS into the value column.
 */
#include "settings/optiontable.h"

#include <limits>

namespace xet {

namespace {

// The position in this list is the row number, so the order must match Opt::Row. A control name
// must equal the object name of a widget on the options page; an empty one means that no widget is
// bound to the row.
const OptionDefinition kOptions[Opt::Count] = {
    /*  0 */ {u"Program", u"Left", u"200", u""},
    /*  1 */ {u"Program", u"Top", u"300", u""},
    /*  2 */ {u"Program", u"Width", u"650", u""},
    /*  3 */ {u"Program", u"Height", u"450", u""},
    /*  4 */ {u"Program", u"SaveLog", u"0", u"chk_opt2"},
    /*  5 */ {u"Program", u"AutoEdit", u"1", u"chk_opt1"},
    /*  6 */ {u"Insert", u"PicsPath", u"", u""},
    /*  7 */ {u"Program", u"AdvancedMode", u"0", u"chk_opt3"},
    /*  8 */ {u"Insert", u"ApostrofChar", u"\"", u"edt_opt5"},
    /*  9 */ {u"Insert", u"CheckExistsOnServer", u"1", u"chk_opt9"},
    /* 10 */ {u"Program", u"ActualSession", u"", u""},
    /* 11 */ {u"Program", u"LeftWidth", u"150", u""},
    /* 12 */ {u"Program", u"HtmlTAGFile", u"htmltags_hu.cfg", u"edt_opt1"},
    /* 13 */ {u"Program", u"FTPPort", u"21", u"edt_opt2num"},
    /* 14 */ {u"Program", u"FTPTimeOut", u"10", u"edt_opt3num"},
    /* 15 */ {u"Program", u"AutoAddFav", u"1", u"chk_opt4"},
    /* 16 */ {u"Program", u"BackUpDir", u"backup", u"edt_opt4"},
    /* 17 */ {u"Update", u"NeedBackUp", u"1", u"chk_opt5"},
    /* 18 */ {u"Program", u"LogHeight", u"100", u""},
    /* 19 */ {u"Program", u"LastAutoLoad", u"1", u"chk_opt6"},
    /* 20 */ {u"CodeEdit", u"WordWrap", u"0", u"chk_opt7"},
    /* 21 */ {u"CodeEdit", u"LeftMargin", u"1", u"chk_opt8"},
    /* 22 */ {u"Update", u"CheckAtStart", u"1", u"chk_opt10"},
    /* 23 */ {u"Backup", u"BackUpLocalDir", u"backup", u"edt_opt6"},
    /* 24 */ {u"Backup", u"BackUpRemoteDir", u"backup", u"edt_opt7"},
    /* 25 */ {u"Backup", u"BackUpMode", u"1", u""},
};

const OptionDefinition kNoOption = {u"", u"", u"", u""};

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

OptionTable::OptionTable() : m_table(OptCol::Count, OptCol::Key) {}

const OptionDefinition &OptionTable::definition(int row)
{
    return row >= 0 && row < Opt::Count ? kOptions[row] : kNoOption;
}

int OptionTable::rowOfControl(const QString &control)
{
    // Many rows have an empty control, so without this check an empty name would match row 0.
    if (control.isEmpty())
        return -1;
    for (int r = 0; r < Opt::Count; ++r)
        if (control == QStringView(kOptions[r].control))
            return r;
    return -1;
}

int OptionTable::OKI(int row) const
{
    // A hand-edited or empty value must not stop the program: the row's
    // own default stands in.
    const int fallback = toNum(m_table.cell(row, OptCol::Default), 0);
    // With "abc" in the FTPPort row the default "21" is read first, and 21 is returned; if the
    // default is no number either, the result is 0.
    return toNum(m_table.cell(row, OptCol::Value), fallback);
}

QString OptionTable::OKS(int row) const
{
    return m_table.cell(row, OptCol::Value);
}

bool OptionTable::OKB(int row) const
{
    return m_table.cell(row, OptCol::Value) != QLatin1String("0");
}

void OptionTable::OBI(int row, int value)
{
    OBS(row, QString::number(value));
}

void OptionTable::OBS(int row, const QString &value)
{
    // A negative row, such as the -1 of rowOfControl, is ignored; the upper end is not checked
    // here.
    if (row < 0)
        return;
    m_table.setCell(row, OptCol::Value, value);
}

void OptionTable::OBB(int row, bool value)
{
    OBS(row, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString OptionTable::SgKi(const QString &section, const QString &key) const
{
    for (int r = 0; r < m_table.rowCount(); ++r)
        if (m_table.cell(r, OptCol::Section) == section && m_table.cell(r, OptCol::Key) == key)
            return m_table.cell(r, OptCol::Value);
    return {};
}

int OptionTable::toNum(const QString &text, int defaultValue)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    // The sign comes before the base prefix, so "-$1F" gives -31.
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return defaultValue;
    qint64 value = 0;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" gives the
    // default. Testing after each digit keeps the 64-bit value from overflowing however long the
    // text is.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    for (; i < n; ++i) {
        const int d = hexDigit(text.at(i));
        // Refuses hex letters in a decimal number, as in "1a", and also a trailing blank.
        if (d < 0 || d >= base)
            return defaultValue;
        value = value * base + d;
        if (value > limit)
            return defaultValue;
    }
    return int(negative ? -value : value);
}

QString OptionTable::DeletePathLastPer(const QString &text, bool atStart)
{
    if (text.isEmpty())
        return text;
    const QChar c = atStart ? text.front() : text.back();
    if (c != u'\\' && c != u'/')
        return text;
    return atStart ? text.mid(1) : text.left(text.size() - 1);
}

void OptionTable::setRowFromDefinition(int row, const QString &value)
{
    const OptionDefinition &d = definition(row);
    // The cells must stand in the order of the OptCol columns. A row outside the definitions gets
    // empty texts around the value.
    m_table.setRow(row, {QString::fromUtf16(d.section), QString::fromUtf16(d.key), value,
                         QString::fromUtf16(d.defaultValue), QString::fromUtf16(d.control)});
}

void OptionTable::shrinkToOneRow()
{
    // Copied before clear(), which would take the row away.
    const QStringList first = m_table.row(0);
    m_table.clear();
    m_table.setRow(0, first);
}

QStringList OptionTable::ownFileNames() const
{
    QStringList names;
    for (const int row : {int(Opt::HtmlTAGFile), int(Opt::BackUpDir), int(Opt::BackUpLocalDir)}) {
        const QString value = OKS(row);
        const QStringList parts = QString(value).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        // The template gives its last path part, a backup folder its first: "tpl/a.cfg" gives
        // "a.cfg", "backup\old" gives "backup". Names can repeat, since both backup folders
        // default to "backup".
        names << (row == Opt::HtmlTAGFile ? parts.last() : parts.first());
    }
    return names;
}

} // namespace xet
