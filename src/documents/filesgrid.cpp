/*
 * Mirrors a document list in a table widget and hands the user's row choice back to the list. The
 * list's signals drive refresh and showSelection, while the table's clicks and selection changes
 * call select on the list before the owner's callbacks run. Both directions share m_updating,
 * which marks selection changes made here so they are not taken for the user's.
 */
#include "documents/filesgrid.h"
#include "documents/documentlist.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTableWidget>

namespace xet {

FilesGrid::FilesGrid(QTableWidget *grid, DocumentList &list) : QObject(grid), m_grid(grid), m_list(list)
{
    connect(&m_list, &DocumentList::changed, this, &FilesGrid::refresh);
    connect(&m_list, &DocumentList::selectionChanged, this, &FilesGrid::showSelection);
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, [this] {
        if (m_updating)
            return;
        const auto rows = m_grid->selectionModel()->selectedRows();
        // An empty selection becomes -1, the value showSelection turns back into a cleared table.
        m_list.select(rows.isEmpty() ? -1 : rows.first().row());
    });
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) {
        m_list.select(row);
        if (clicked)
            clicked();
    });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        m_list.select(row);
        if (doubleClicked)
            doubleClicked();
    });
    m_grid->installEventFilter(this);
    m_grid->setContextMenuPolicy(Qt::DefaultContextMenu);
    refresh();
}

void FilesGrid::refresh()
{
    // Removing rows can change the table's selection; unflagged, that would overwrite the list's
    // own choice, which is read again at the end.
    m_updating = true;
    m_grid->setRowCount(m_list.rowCount());
    for (int r = 0; r < m_list.rowCount(); ++r) {
        for (int c = 0; c < 5; ++c) {
            QTableWidgetItem *it = m_grid->item(r, c);
            if (!it) {
                it = new QTableWidgetItem;
                m_grid->setItem(r, c, it);
            }
            it->setText(m_list.cell(r, c));
        }
    }
    m_updating = false;
    showSelection(m_list.selectedRow());
}

void FilesGrid::showSelection(int row)
{
    m_updating = true;
    if (row < 0)
        m_grid->clearSelection();
    else
        m_grid->selectRow(row);
    m_updating = false;
}

bool FilesGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid) {
        // Without a callback the key is not consumed and goes on to the table.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete
            && deletePressed) {
            deletePressed();
            return true;
        }
        if (event->type() == QEvent::ContextMenu && contextMenu) {
            contextMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace xet
