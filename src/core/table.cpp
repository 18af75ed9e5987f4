/*
 * Holds rows of text cells and never drops to zero rows: the constructor and clear() leave one
 * blank row, and removing the last row restores it. isEmpty() depends on this, as it reads the
 * first row unchecked. Whole-row writes go through setCell(), which adds the rows that are needed.
 */
#include "core/table.h"

namespace xet {

Table::Table(int columns, int keyColumn) : m_columns(columns), m_keyColumn(keyColumn)
{
    clear();
}

bool Table::isEmpty() const
{
    return m_rows.first().at(m_keyColumn).isEmpty();
}

QString Table::cell(int row, int col) const
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_columns)
        return {};
    return m_rows.at(row).at(col);
}

void Table::setCell(int row, int col, const QString &value)
{
    if (row < 0 || col < 0 || col >= m_columns)
        return;
    // Setting row 4 of a one-row table adds blank rows 1 to 4.
    while (m_rows.size() <= row)
        m_rows.append(QStringList(QList<QString>(m_columns)));
    m_rows[row][col] = value;
}

QStringList Table::row(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QStringList(QList<QString>(m_columns));
    return m_rows.at(row);
}

void Table::setRow(int row, const QStringList &cells)
{
    // Missing cells overwrite old ones with empty text; surplus cells are ignored.
    for (int c = 0; c < m_columns; ++c)
        setCell(row, c, c < cells.size() ? cells.at(c) : QString());
}

int Table::find(const QString &key, int col) const
{
    if (col < 0)
        col = m_keyColumn;
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).at(col).compare(key, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

int Table::appendRow(const QStringList &cells)
{
    // With three rows the new index is 3, and setRow() then grows the table by one.
    const int r = isEmpty() && m_rows.size() == 1 ? 0 : int(m_rows.size());
    setRow(r, cells);
    return r;
}

void Table::removeRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    if (m_rows.isEmpty())
        clear();
}

void Table::clear()
{
    m_rows.clear();
    m_rows.append(QStringList(QList<QString>(m_columns)));
}

} // namespace xet
