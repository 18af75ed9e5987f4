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
    // Creates every action as a child of `owner`, objectName = the action's
    // name; `drawings` may hold the program's drawings already read.
    explicit MainActions(QObject *owner, const QHash<QString, QIcon> &drawings = {});

    QAction *get(const QString &name) const { return m_actions.value(name); }
    QList<QAction *> all() const { return m_actions.values(); }
    static QList<ActionSpec> specs();
    // The freedesktop icon name of a toolbar action; empty for others.
    static QString iconName(const QString &action);
    // The desktop theme's icon of that name, else the program's own drawing.
    static QIcon icon(const QString &action, const QIcon &drawing = QIcon());
    // The program's own drawing of each toolbar action, by action name.
    static QHash<QString, QIcon> drawings();
    // Makes the built-in drawings readable; once, before any thread reads them.
    static void registerDrawings();

private:
    QHash<QString, QAction *> m_actions;
};

} // namespace xet
