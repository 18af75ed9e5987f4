#pragma once
// The program's hidden tables: rows of text cells. A table always has at
// least one row; an empty table is one row of empty cells; emptiness is
// tested on the first row's key cell; keys are compared without case;
// setters add rows as needed.
#include <QString>
#include <QStringList>
#include <QList>

namespace xet {

class Table
{
public:
    explicit Table(int columns, int keyColumn = 0);

    int columns() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const;

    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString &value);
    QStringList row(int row) const;
    void setRow(int row, const QStringList &cells);

    // Row whose cell in `col` equals `key` without regard to case, or -1.
    int find(const QString &key, int col = -1) const;
    // Appends a row; an empty table's first row is reused.
    int appendRow(const QStringList &cells);
    void removeRow(int row);
    void clear();

private:
    int m_columns;
    int m_keyColumn;
    QList<QStringList> m_rows;
};

} // namespace xet
