/*
 * Builds the remote browser's widgets inside a dialog page and joins them to a `RemoteBrowser`,
 * which does the server work. Commands go down as actions carrying row numbers; results come back
 * through `listed` and `chosenChanged`, on which the lists are refilled from the browser's state.
 * A list row is also the index of the entry in `items()`, so the file list must not be sorted or
 * filtered on its own. `pickDocuments` runs the whole course: connect, load the chosen lines, open
 * the dialog, and write the lines back if it is accepted.
 */
#include "remote/remotepage.h"

#include "core/messages.h"
#include "dialog/dialoggeometry.h"
#include "dialog/frminput.h"
#include "documents/documentlist.h"
#include "platform/ftp/ftpclient.h"
#include "remote/remotebrowser.h"
#include "remote/remoterules.h"
#include "sessions/connection.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace xet {

namespace {

// The delegate asks a row for its size and date texts under these two roles; `FileRow::data`
// answers them.
constexpr int SizeRole = Qt::UserRole;
constexpr int DateRole = Qt::UserRole + 1;

// Rows drawn in the header's three columns.
class FileRowDelegate : public QStyledItemDelegate
{
public:
    FileRowDelegate(QHeaderView *header, QObject *parent) : QStyledItemDelegate(parent), m_header(header) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        Q_UNUSED(option);
        Q_UNUSED(index);
        // as wide as the header, so the list scrolls sideways with it
        return {m_header->length(), 16};
    }

    // Fills the row once, then draws three texts at offsets taken from the header's current
    // section widths. Nothing is cached, so a repaint is enough to follow a resized column.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        p->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
        QFont f = option.font;
        // Only folder rows bring a font of their own; other rows keep the view's.
        if (const QVariant font = index.data(Qt::FontRole); font.isValid())
            f = font.value<QFont>();
        p->setFont(f);
        const QRect r = option.rect;
        const int end0 = m_header->sectionSize(0);
        const int w1 = m_header->sectionSize(1);
        const int w2 = m_header->sectionSize(2);
        // Each text keeps 2 pixels free on both sides: a column at 250 with width 66 draws from
        // 252, 62 wide.
        const auto column = [&](int x, int w, const QString &text) {
            p->drawText(QRect(r.left() + x + 2, r.top(), w - 4, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        text);
        };
        column(0, end0, index.data(Qt::DisplayRole).toString());
        // Bold marks the name alone; size and date are drawn in the regular weight.
        f.setBold(false);
        p->setFont(f);
        column(end0, w1, index.data(SizeRole).toString());
        column(end0 + w1, w2, index.data(DateRole).toString());
        p->restore();
    }

private:
    QHeaderView *m_header;
};

// One listed entry. Its size and date texts are made when a row is drawn:
// a folder of 20,000 entries formatted every date before showing any.
class FileRow : public QListWidgetItem
{
public:
    // The entry is copied, so the row stays valid when the browser replaces its items. The name
    // goes to the base class, which answers the display role with it.
    explicit FileRow(const FtpListItem &item) : QListWidgetItem(RemoteRules::nameText(item)), m_item(item) {}

    QVariant data(int role) const override
    {
        switch (role) {
        case SizeRole:
            return RemoteRules::sizeText(m_item);
        case DateRole:
            return RemoteRules::dateText(m_item);
        case Qt::FontRole:
            // `listWidget()` is null until the row has been added to a list, and the bold font is
            // derived from the list's.
            if (m_item.kind == FtpItemKind::Folder && listWidget()) {
                QFont bold = listWidget()->font();
                bold.setBold(true);
                return bold;
            }
            break;
        default:
            break;
        }
        return QListWidgetItem::data(role);
    }

private:
    FtpListItem m_item;
};

// The chosen-documents list: lines move by dragging within the list only.
class ChosenList : public QListWidget
{
public:
    ChosenList(RemotePage *page, QWidget *parent) : QListWidget(parent), m_page(page)
    {
        // These settings alone would also let in drags from other widgets; the three handlers
        // below turn those away by checking `source()`.
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (e->source() == this)
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (e->source() == this)
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent *e) override
    {
        if (e->source() != this) {
            e->ignore();
            return;
        }
        // Both rows are read before the move is passed on. `before` is -1 when the drop lands
        // below the last line, and `moveLine` receives it like that.
        const int from = currentRow();
        const int before = indexAt(e->position().toPoint()).row();
        // Copy, so the view does not remove the dragged row on its own:
        // the list is rebuilt from the moved lines.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // A successful move comes back through `chosenChanged` and clears this very list while the
        // drop is still being handled, so no item pointer may be used after this call.
        if (m_page)
            m_page->lst_addfilesDragDrop(from, before);
    }

private:
    // The list belongs to the dialog's page widget and may outlive the `RemotePage`; the pointer
    // then turns null.
    QPointer<RemotePage> m_page;
};

} // namespace

RemotePage::RemotePage(TfrmInput &dialog, FtpClient &browserClient, SessionConnection &connection,
                       SessionStore &store, OptionTable &options, DocumentList &files, Reporter &reporter,
                       Shell &shell, const QString &programDir, std::function<void(const QString &)> log)
    : m_dialog(dialog), m_dialogAlive(&dialog), m_files(files)
{
    m_browser
        = new RemoteBrowser(browserClient, connection, store, options, reporter, shell, programDir, this);
    m_browser->log = std::move(log);
    m_browser->wait = [this](const QString &text) {
        if (text.isEmpty())
            m_dialog.Wait(QString(), -1, DialogPage::RemoteBrowser);
        else
            m_dialog.Wait(text, DialogPage::Waiting, -1);
    };
    // The hook is looked up at each call, so one set later is still found. `connection` is held by
    // reference and must outlive the page.
    m_browser->showStatus = [&connection](const QString &text, const QString &detail) {
        if (connection.hooks.showStatus)
            connection.hooks.showStatus(text, detail);
    };
    // The widgets must exist before the signals are connected, since both slots fill them.
    build();
    connect(m_browser, &RemoteBrowser::listed, this, &RemotePage::showListing);
    connect(m_browser, &RemoteBrowser::chosenChanged, this, &RemotePage::showChosen);

    TfrmInput::PageHooks &h = m_dialog.hooks(DialogPage::RemoteBrowser);
    // The positioned row was found while connecting, before the page was on view, and is selected
    // only now. The bounds are checked because the row comes from the browser and not from the
    // list.
    h.shown = [this] {
        setActionsEnabled(true);
        if (m_browser->positionedRow() >= 0 && m_browser->positionedRow() < m_list->count()) {
            m_list->clearSelection();
            m_list->setCurrentRow(m_browser->positionedRow());
        }
    };
    // Leaving the page switches off the commands and their shortcuts, and removes the quick view
    // copy from the disk.
    h.finished = [this] {
        setActionsEnabled(false);
        m_browser->deleteQuickViewFile();
    };
}

RemotePage::~RemotePage()
{
    // the dialog may outlive the page: it must not call into it any more
    if (m_dialogAlive) {
        TfrmInput::PageHooks &h = m_dialog.hooks(DialogPage::RemoteBrowser);
        h.shown = nullptr;
        h.finished = nullptr;
    }
}

// Widgets and actions are children of the dialog's page, not of this object, so the dialog owns
// them. Connections name `this` as context and end with it. The order matters: the actions are
// made first, because `hook`, `add` and the toolbar look them up by name.
void RemotePage::build()
{
    QWidget *page = m_dialog.page(DialogPage::RemoteBrowser);

    m_path = new QLineEdit(page);
    m_path->setObjectName(QStringLiteral("edtftppath"));
    m_path->setReadOnly(true);
    m_path->setFrame(false);

    m_toolbar = new QToolBar(page);
    m_toolbar->setObjectName(QStringLiteral("TBToolbar1"));
    m_toolbar->setOrientation(Qt::Vertical);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    for (const RemoteRules::ActionSpec &spec : RemoteRules::actions()) {
        auto *a = new QAction(QString::fromUtf16(spec.caption), page);
        // The object name is the key under which `action()` finds this action later.
        a->setObjectName(QLatin1String(spec.name));
        const QString hint = QString::fromUtf16(spec.hint);
        // The full hint stays available as a property; tool tip and status tip each get one part
        // of it.
        a->setProperty("hint", hint);
        a->setToolTip(Messages::shortHint(hint));
        a->setStatusTip(Messages::longHint(hint));
        a->setShortcut(QKeySequence(QString::fromLatin1(spec.shortcut)));
        // The shortcut works while the focus is on the page or a widget in it, which also requires
        // adding the action to the page below.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Stays off until the dialog's `shown` hook enables all the actions.
        a->setEnabled(false);
        page->addAction(a);
        m_actions << a;
    }
    // `work` is captured by value because this helper and its arguments are gone when the action
    // fires.
    const auto hook = [this](const char *name, std::function<void()> work) {
        connect(action(QLatin1String(name)), &QAction::triggered, this, [this, work] {
            // A click that arrives while a command waits for the server is dropped.
            if (m_running)
                return;
            // The flag is shared by all the actions, so a deletion cannot start while a download
            // is running, for example.
            m_running = true;
            work();
            m_running = false;
        });
    };
    hook("mi_ftpup", [this] { m_browser->up(); });
    hook("mi_ftpedit", [this] { m_browser->openOrToggle(currentRow()); });
    hook("mi_ftpupload", [this] { m_browser->upload(); });
    hook("mi_ftpnewdir", [this] { m_browser->newFolder(); });
    // Renaming, opening and quick view take the current row; deleting and downloading take the
    // whole selection.
    hook("mi_ftprename", [this] { m_browser->renameEntry(currentRow()); });
    hook("mi_ftpdel", [this] { m_browser->deleteEntries(selectedRows()); });
    hook("mi_ftpsave", [this] { m_browser->download(selectedRows()); });
    hook("mi_ftpview", [this] { m_browser->quickView(currentRow()); });

    const auto add = [this](const char *name) { m_toolbar->addAction(action(QLatin1String(name))); };
    add("mi_ftpup");
    add("mi_ftpedit");
    m_toolbar->addSeparator();
    add("mi_ftpupload");
    add("mi_ftpnewdir");
    // An empty widget serves as a small gap, next to the drawn separators.
    auto *blank = new QWidget(m_toolbar);
    blank->setFixedSize(8, 8);
    m_toolbar->addWidget(blank);
    add("mi_ftprename");
    add("mi_ftpdel");
    m_toolbar->addSeparator();
    add("mi_ftpsave");
    add("mi_ftpview");

    auto *files = new QWidget(page);
    m_header = new QHeaderView(Qt::Horizontal, files);
    m_header->setObjectName(QStringLiteral("headerftp"));
    // A header shows sections only for a model's columns, so this one has three columns and no
    // rows. The entries themselves live in `m_list`.
    auto *model = new QStandardItemModel(0, 3, m_header);
    model->setHorizontalHeaderLabels({Messages::GM(66), Messages::GM(67), Messages::GM(68)});
    m_header->setModel(model);
    m_header->setMinimumSectionSize(10);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Without stretching, `length()` is the plain sum of the widths, 250 + 66 + 107 = 423 at
    // first, and the delegate makes the rows that wide.
    m_header->setStretchLastSection(false);
    m_header->setSectionsClickable(false);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->resizeSection(0, 250);
    m_header->resizeSection(1, 66);
    m_header->resizeSection(2, 107);

    m_list = new QListWidget(files);
    m_list->setObjectName(QStringLiteral("lstftpfiles"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view may measure one row and use it for all, which holds because the delegate's size
    // depends on the header alone and not on the entry. It matters in large folders.
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new FileRowDelegate(m_header, m_list));
    // Mouse presses reach the viewport and not the list widget, so the filter has to sit there.
    m_list->viewport()->installEventFilter(this);
    m_header->setFixedHeight(m_header->fontMetrics().height() + 6);
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        // the rows' width follows the header's
        m_list->doItemsLayout();
        m_list->viewport()->update();
    });
    // The header is a separate widget that does not scroll with the list; shifting its offset
    // keeps the captions over their columns.
    connect(m_list->horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &QHeaderView::setOffset);
    // Going through the action keeps its rules: nothing happens while it is disabled or another
    // command runs. The right click for `mi_ftpup` works the same way.
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this] { action(QStringLiteral("mi_ftpedit"))->trigger(); });

    auto *filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(0);
    filesLayout->addWidget(m_header);
    filesLayout->addWidget(m_list, 1);

    m_chosen = new ChosenList(this, page);
    m_chosen->setObjectName(QStringLiteral("lst_addfiles"));
    m_chosen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_chosen, &QListWidget::itemDoubleClicked, this, [this] { lst_addfilesDblClick(); });

    auto *split = new QSplitter(Qt::Vertical, page);
    split->setObjectName(QStringLiteral("splitter_ftp"));
    split->addWidget(files);
    split->addWidget(m_chosen);
    // Extra height is shared 3 to 1 in favour of the file list.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    m_info = new QLabel(Messages::GM(65, {QStringLiteral("\n")}), page);
    m_info->setObjectName(QStringLiteral("lblftpinfo"));

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(m_toolbar);
    middle->addWidget(split, 1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_path);
    layout->addLayout(middle, 1);
    layout->addWidget(m_info);
}

// Answers null for an unknown name. Callers use the result directly, so each name written in this
// class must occur in `RemoteRules::actions()`.
QAction *RemotePage::action(const QString &name) const
{
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void RemotePage::setActionsEnabled(bool on)
{
    for (QAction *a : m_actions)
        a->setEnabled(on);
}

int RemotePage::currentRow() const
{
    return m_list->currentRow();
}

// Walks the list from the top, so the rows come in ascending order whatever order they were
// selected in.
QList<int> RemotePage::selectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            rows << i;
    return rows;
}

void RemotePage::showListing()
{
    m_path->setText(m_browser->pathLine());
    m_list->clear();
    // One row per entry, in the same order and with none left out; the row numbers sent back to
    // the browser depend on it.
    for (const FtpListItem &item : m_browser->items())
        m_list->addItem(new FileRow(item));
}

void RemotePage::showChosen()
{
    m_chosen->clear();
    for (const QString &line : m_browser->chosen()) {
        // Giving the list as parent already appends the item, so no `addItem` follows.
        auto *item = new QListWidgetItem(line, m_chosen);
        // The width follows the text plus 8 pixels, so long addresses can be scrolled to their
        // end.
        item->setSizeHint(QSize(m_chosen->fontMetrics().horizontalAdvance(line) + 8, 14));
    }
    // After a removal or a move the index is -1 and no line is made current.
    if (m_browser->chosenSelected() >= 0)
        m_chosen->setCurrentRow(m_browser->chosenSelected());
}

void RemotePage::lstftpfilesMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        action(QStringLiteral("mi_ftpup"))->trigger();
}

void RemotePage::lst_addfilesDblClick()
{
    // A row of -1 is harmless, as `removeChosen` checks the range.
    m_browser->removeChosen(m_chosen->currentRow());
}

void RemotePage::lst_addfilesDragDrop(int from, int before)
{
    m_browser->moveChosen(from, before);
}

bool RemotePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            lstftpfilesMouseDown(Qt::RightButton);
            // The press is consumed, so a right click goes up a folder without changing the
            // selection first.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void RemotePage::pickDocuments(bool positioning, const QString &currentDocument)
{
    // Connecting also lists the folder, so the file list is filled before the dialog opens. On
    // failure the browser has reported what was needed, and the chosen lines stay as they were.
    if (!m_browser->connectBrowser(positioning, currentDocument))
        return;
    m_browser->fillChosen(m_files);
    // Until the dialog is accepted, changes live only in the browser's chosen lines. Otherwise
    // `m_files` stays untouched, and the next `fillChosen` overwrites them.
    if (m_dialog.OpenWiz(DialogPage::RemoteBrowser, 440, 500, Messages::GM(64)))
        m_browser->rebuildDocumentList(m_files);
}

void RemotePage::deleteQuickViewFile()
{
    m_browser->deleteQuickViewFile();
}

} // namespace xet
