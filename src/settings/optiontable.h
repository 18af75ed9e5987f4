#pragma once
// The option table: one row per program option, addressed by row number.
// Columns: section, key, current value, default, options-page control.
#include "core/table.h"

#include <QString>

namespace xet {

namespace Opt {
enum Row : int {
    Left = 0,
    Top = 1,
    Width = 2,
    Height = 3,
    SaveLog = 4,
    AutoEdit = 5,
    PicsPath = 6,
    AdvancedMode = 7,
    ApostrofChar = 8,
    CheckExistsOnServer = 9,
    ActualSession = 10,
    LeftWidth = 11,
    HtmlTAGFile = 12,
    FTPPort = 13,
    FTPTimeOut = 14,
    AutoAddFav = 15,
    BackUpDir = 16,
    NeedBackUp = 17,
    LogHeight = 18,
    LastAutoLoad = 19,
    WordWrap = 20,
    LeftMargin = 21,
    CheckAtStart = 22,
    BackUpLocalDir = 23,
    BackUpRemoteDir = 24,
    BackUpMode = 25,
    Count = 26
};
} // namespace Opt

namespace OptCol {
enum : int { Section = 0, Key = 1, Value = 2, Default = 3, Control = 4, Count = 5 };
}

// Where an option lives and what it starts as.
struct OptionDefinition
{
    const char16_t *section;
    const char16_t *key;
    const char16_t *defaultValue;
    const char16_t *control;
};

class OptionTable
{
public:
    OptionTable();

    static const OptionDefinition &definition(int row);

    // Integer value; a value that is not an integer gives the row's default.
    int OKI(int row) const;
    QString OKS(int row) const;
    // False only for exactly "0".
    bool OKB(int row) const;
    void OBI(int row, int value);
    void OBS(int row, const QString &value);
    void OBB(int row, bool value);

    // Value of the first row whose section and key match exactly (with case).
    QString SgKi(const QString &section, const QString &key) const;

    // Leading blanks, an optional sign, then decimal digits or "$"/"0x"
    // hexadecimal, and nothing after; else `defaultValue`.
    static int toNum(const QString &text, int defaultValue);
    // Drops one '\' or '/' at the start (atStart) or at the end.
    static QString DeletePathLastPer(const QString &text, bool atStart);
    // Names in the program directory that the options give to the program's
    // own files: the template file and the first level of each backup folder.
    QStringList ownFileNames() const;

    // The row an options-page control edits (its objectName), or -1.
    static int rowOfControl(const QString &control);

    // Fills the row's five columns from its definition with `value`.
    void setRowFromDefinition(int row, const QString &value);

    int rowCount() const { return m_table.rowCount(); }
    QString cell(int row, int col) const { return m_table.cell(row, col); }
    void setCell(int row, int col, const QString &value) { m_table.setCell(row, col, value); }
    QStringList row(int row) const { return m_table.row(row); }
    void setRow(int row, const QStringList &cells) { m_table.setRow(row, cells); }
    // Keeps the first row only.
    void shrinkToOneRow();

private:
    Table m_table;
};

} // namespace xet
