#pragma once
// The drop-down menus built on demand from the program's lists. Each item
// carries a kind telling the click handler what it stands for.
#include <QList>
#include <QString>
#include <QStringList>

namespace xet {

class DocumentList;
class Table;

enum class MenuItemKind { Session = 1, Disconnect = 2, InsertedCode = 3, Document = 4, Highlighter = 5 };
enum class DropDown { Sessions = 1, Documents = 2, InsertedCodes = 3, Highlighters = 4 };

struct MenuItemSpec
{
    QString caption;
    QString hint;
    MenuItemKind kind = MenuItemKind::Session;
    bool checked = false;
    bool separator = false;
};

struct DropDownSources
{
    const Table *sessions = nullptr; // session table, name in column 0
    QString currentSession;
    QString disconnectCaption; // message 43 with " (host)"
    const DocumentList *documents = nullptr;
    QString insertedCode; // the inserted-code editor's text
};

QList<MenuItemSpec> pUniFeltolt(DropDown which, const DropDownSources &src);

// A menu caption as the program uses it: every "&" removed.
QString menuItemText(const QString &caption);

} // namespace xet
