#pragma once
// The current session's documents (grid `files`): five text columns, one
// row per document in the order added; empty = one row of empty cells.
#include "core/table.h"

#include <QObject>

namespace xet {

class DocumentList : public QObject
{
    Q_OBJECT
public:
    enum Column { Shown = 0, Address = 1, Unused = 2, Kind = 3, Highlighter = 4 };

    explicit DocumentList(QObject *parent = nullptr);

    const Table &table() const { return m_table; }
    bool isEmpty() const { return m_table.isEmpty(); }
    int rowCount() const { return m_table.rowCount(); }
    QString cell(int row, int col) const { return m_table.cell(row, col); }
    QString address(int row) const { return m_table.cell(row, Address); }
    QString kind(int row) const { return m_table.cell(row, Kind); }
    QString highlighter(int row) const { return m_table.cell(row, Highlighter); }
    void setKind(int row, const QString &kind);
    void setHighlighter(int row, const QString &code);

    // -1 when nothing is selected
    int selectedRow() const { return m_selected; }
    void select(int row);
    // Row whose address equals `address` without regard to case, or -1.
    int find(const QString &address) const;

    // `entry` is an address, optionally followed by "|" and an editor kind.
    // A present address (any case) is selected and nothing else changes.
    void AddFileToList(const QString &entry, const QString &highlighter = QString());
    // -1 empties the list; otherwise the rows below move up.
    void FilesDelete(int row);

signals:
    void changed();
    void selectionChanged(int row);

private:
    Table m_table;
    int m_selected = -1;
};

// The same removal for any table (the session table uses it too).
void FilesDelete(Table &table, int row);

} // namespace xet
