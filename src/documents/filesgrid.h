#pragma once
// Keeps the grid `files` showing the document list and reports the user's
// clicks back to it.
#include <QObject>
#include <functional>

class QTableWidget;

namespace xet {

class DocumentList;

class FilesGrid : public QObject
{
    Q_OBJECT
public:
    FilesGrid(QTableWidget *grid, DocumentList &list);

    std::function<void()> clicked;
    std::function<void()> doubleClicked;
    std::function<void()> deletePressed;
    std::function<void(const QPoint &global)> contextMenu;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showSelection(int row);

    QTableWidget *m_grid;
    DocumentList &m_list;
    bool m_updating = false;
};

} // namespace xet
