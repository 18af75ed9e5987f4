/*
 * Keeps the session's documents as table rows together with one selected row, and signals when
 * either changes. Adding looks the address up first and selects a row that already has it, so
 * adding an address twice gives one row. Row setters ignore a row out of range, while select turns
 * one into no selection.
 */
#include "documents/documentlist.h"

namespace xet {

void FilesDelete(Table &table, int row)
{
    if (row == -1)
        table.clear();
    else
        table.removeRow(row);
}

DocumentList::DocumentList(QObject *parent) : QObject(parent), m_table(5, Shown) {}

void DocumentList::setKind(int row, const QString &kind)
{
    if (row >= 0 && row < rowCount()) {
        m_table.setCell(row, Kind, kind);
        emit changed();
    }
}

void DocumentList::setHighlighter(int row, const QString &code)
{
    if (row >= 0 && row < rowCount()) {
        m_table.setCell(row, Highlighter, code);
        emit changed();
    }
}

void DocumentList::select(int row)
{
    if (row < -1 || row >= rowCount())
        row = -1;
    if (row == m_selected)
        return;
    m_selected = row;
    emit selectionChanged(row);
}

int DocumentList::find(const QString &address) const
{
    if (isEmpty())
        return -1;
    return m_table.find(address, Address);
}

void DocumentList::AddFileToList(const QString &entry, const QString &highlighter)
{
    // Only the first bar splits: "a.php|x" gives address "a.php" and kind "x".
    const int bar = entry.indexOf(u'|');
    const QString addr = bar < 0 ? entry : entry.left(bar);
    const QString kindText = bar < 0 ? QString() : entry.mid(bar + 1);
    const int present = find(addr);
    if (present >= 0) {
        select(present);
        return;
    }
    // An empty table still has one blank row, which the first document must fill.
    const int row = isEmpty() ? 0 : rowCount();
    m_table.setRow(row, {addr, addr, QStringLiteral("0"), kindText, highlighter});
    emit changed();
    // Cleared so that select sees a change and emits its signal.
    m_selected = -1;
    select(row);
}

void DocumentList::FilesDelete(int row)
{
    xet::FilesDelete(m_table, row);
    if (row == -1 || m_selected >= rowCount() || isEmpty())
        m_selected = -1;
    emit changed();
    emit selectionChanged(m_selected);
}

} // namespace xet
