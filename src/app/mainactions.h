#pragma once
// The main window's commands: one QAction each, with caption, hint
// ("short|long") and shortcut. Toolbar buttons and menu items point at these.
#include <QHash>
#include <QIcon>
#include <QString>

class QAction;
class QObject;

namespace xet {

struct ActionSpec
{
    const char *name;
    const char *caption;
    const char *shortcut;
    const char *hint; // empty: the caption
    bool checkable = false;
};

class MainActions
{
public:
    // Creates every action as a child of `owner`, objectName = the action's name.
    explicit MainActions(QObject *owner);

    QAction *get(const QString &name) const { return m_actions.value(name); }
    QList<QAction *> all() const { return m_actions.values(); }
    static QList<ActionSpec> specs();
    // The freedesktop icon name of a toolbar action; empty for others.
    static QString iconName(const QString &action);
    // The desktop theme's icon of that name, else the program's own drawing.
    static QIcon icon(const QString &action);

private:
    QHash<QString, QAction *> m_actions;
};

} // namespace xet
