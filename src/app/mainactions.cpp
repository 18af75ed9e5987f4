/*
 * Turns a fixed table of commands into QAction objects and finds an icon for each. The action name
 * ties everything together: it is the key of the table row, of the icon-name map, of the drawings
 * and of the finished actions. The constructor walks the table once and asks for each icon, which
 * comes from the desktop theme or else from a built-in SVG. Those SVGs can be read beforehand with
 * drawings() and passed in, which saves parsing them during construction. They must be registered
 * before they are read, and both drawings() and icon() see to that themselves.
 */
#include "app/mainactions.h"
#include "core/messages.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>

// the icons are built into a static library: make sure they are registered
static void initIconResources()
{
    // The macro declares an external function, so it must be used outside any namespace; that is
    // why this helper stands above xet.
    Q_INIT_RESOURCE(icons);
}

namespace xet {

// The texts are UTF-8 and must not be null, as the constructor looks at their first character. An
// empty shortcut assigns none, and an empty hint falls back to the caption. The last field
// defaults to false, so mi_autosave is the only checkable action. A renamed row needs the same
// change in iconNames(), or it loses its icon.
QList<ActionSpec> MainActions::specs()
{
    return {
        {"mi_historynew", "Megnyitás", "Ctrl+O", ""},
        {"mi_fileedit", "Fájl kezelése", "Shift+Ctrl+O", ""},
        {"mi_historyadd", "Felvétel", "", ""},
        {"mi_historydel", "Eltávolítás", "", ""},
        {"mishowhighs", "", "", ""},
        {"mi_ftp", "Ftp kezelő", "Ctrl+N", ""},
        {"mi_editwysiwyg", "Szerkesztő (wysiwyg)", "", ""},
        {"mi_editcode", "Kódszerkesztő", "", ""},
        {"mi_editpage", "Szerkesztő mód ki/be", "Ctrl+E", ""},
        {"mi_viewcode", "Forrás ki/be", "Ctrl+U", ""},
        {"mi_edit1", "Félkövér", "", ""},
        {"mi_edit2", "Dőlt", "", ""},
        {"mi_edit3", "Aláhúzott", "", ""},
        {"mi_edit4", "Áthúzott", "", ""},
        {"mi_edit5", "Másolás", "Ctrl+C", ""},
        {"mi_edit6", "Kivágás", "Ctrl+X", ""},
        {"mi_edit7", "Beillesztés", "Ctrl+V", ""},
        {"mi_edit8", "Visszavonás", "Ctrl+Z", ""},
        {"mi_edit9", "Mégis", "Shift+Ctrl+Z", ""},
        {"mi_edit10", "Keresés", "Ctrl+F", ""},
        {"mi_edit11", "Frissítés", "", ""},
        {"mi_edit12", "Leállítás", "", ""},
        {"mi_edit15", "Frissítés", "", ""},
        {"mi_edit16", "Eddig beszúrt kódok listája", "", ""},
        {"mi_modify", "Módosítás", "Ctrl+Return", "Módosítás|Az aktuális elem forráskódjának szerkesztése"},
        {"mi_autosave", "Automatikus mentés", "", "", true},
        {"mi_save", "Mentés (Feltöltés)", "Ctrl+S", ""},
        {"mi_save1", "Mentés (forrásból)", "", ""},
        {"mi_insert1", "Kép", "F5", ""},
        {"mi_insert2", "Hivatkozás", "F6", ""},
        {"mi_searchnext", "Következő", "F3", ""},
        {"mi_searchprev", "Előző", "Ctrl+F3", ""},
        {"mi_test", "Tesztnézet", "F9", "Tesztnézet|Tesztnézet Microsoft Internet Explorer-ben"},
        {"mi_history", "Előző állapotok", "Ctrl+H",
         "Biztonsági mentések|A weblap különböző mentett állapotainak megtekintése/visszaállítása"},
        {"mi_options", "Beállítások", "", "Beállítások|Programbeállítások megnyitása"},
        {"mi_help", "Súgó", "F1", ""},
    };
}

namespace {

// The icon-theme name of each toolbar action (freedesktop names); the
// program's own drawing of the same name stands in when the theme has none.
const QHash<QString, QString> &iconNames()
{
    // Built on the first call and then shared; the language makes that first call thread-safe, so
    // a helper thread and the main thread may both come here. mi_edit11 and mi_edit15 share one
    // icon, so an icon name does not identify an action.
    static const QHash<QString, QString> names{
        {QStringLiteral("mi_historynew"), QStringLiteral("document-open")},
        {QStringLiteral("mi_ftp"), QStringLiteral("network-server")},
        {QStringLiteral("mi_autosave"), QStringLiteral("document-save-all")},
        {QStringLiteral("mi_save"), QStringLiteral("document-save")},
        {QStringLiteral("mi_fileedit"), QStringLiteral("folder-remote")},
        {QStringLiteral("mi_history"), QStringLiteral("document-open-recent")},
        {QStringLiteral("mi_options"), QStringLiteral("preferences-system")},
        {QStringLiteral("mi_help"), QStringLiteral("help-browser")},
        {QStringLiteral("mi_editwysiwyg"), QStringLiteral("text-html")},
        {QStringLiteral("mi_editcode"), QStringLiteral("text-x-script")},
        {QStringLiteral("mi_historyadd"), QStringLiteral("list-add")},
        {QStringLiteral("mi_historydel"), QStringLiteral("list-remove")},
        {QStringLiteral("mi_editpage"), QStringLiteral("document-edit")},
        {QStringLiteral("mi_viewcode"), QStringLiteral("text-x-generic")},
        {QStringLiteral("mi_edit1"), QStringLiteral("format-text-bold")},
        {QStringLiteral("mi_edit2"), QStringLiteral("format-text-italic")},
        {QStringLiteral("mi_edit3"), QStringLiteral("format-text-underline")},
        {QStringLiteral("mi_edit4"), QStringLiteral("format-text-strikethrough")},
        {QStringLiteral("mi_edit5"), QStringLiteral("edit-copy")},
        {QStringLiteral("mi_edit6"), QStringLiteral("edit-cut")},
        {QStringLiteral("mi_edit7"), QStringLiteral("edit-paste")},
        {QStringLiteral("mi_edit8"), QStringLiteral("edit-undo")},
        {QStringLiteral("mi_edit9"), QStringLiteral("edit-redo")},
        {QStringLiteral("mi_edit10"), QStringLiteral("edit-find")},
        {QStringLiteral("mi_edit11"), QStringLiteral("view-refresh")},
        {QStringLiteral("mi_edit15"), QStringLiteral("view-refresh")},
        {QStringLiteral("mi_edit12"), QStringLiteral("process-stop")},
        {QStringLiteral("mi_edit16"), QStringLiteral("format-justify-fill")},
        {QStringLiteral("mi_test"), QStringLiteral("web-browser")},
        {QStringLiteral("mi_save1"), QStringLiteral("document-send")},
        {QStringLiteral("mishowhighs"), QStringLiteral("preferences-desktop-font")},
        {QStringLiteral("mi_searchnext"), QStringLiteral("go-down")},
        {QStringLiteral("mi_searchprev"), QStringLiteral("go-up")},
    };
    return names;
}

} // namespace

QString MainActions::iconName(const QString &action)
{
    // An unlisted action, such as mi_modify or mi_insert1, gives an empty string, which icon()
    // takes as "no icon".
    return iconNames().value(action);
}

void MainActions::registerDrawings()
{
    // The initialiser of a local static runs once, and threads arriving meanwhile wait for it, so
    // the resources are registered whenever this function returns.
    static const bool once = [] {
        initIconResources();
        return true;
    }();
    (void)once;
}

namespace {

QIcon drawingOf(const QString &iconName)
{
    // For example, "document-save" becomes ":/xet/icons/document-save.svg".
    return QIcon(QStringLiteral(":/xet/icons/") + iconName + QStringLiteral(".svg"));
}

} // namespace

QHash<QString, QIcon> MainActions::drawings()
{
    // The ":/xet/icons/" paths cannot be found before registration.
    registerDrawings();
    QHash<QString, QIcon> all;
    // Keyed by action rather than icon name, to match the constructor's lookup; an icon used by
    // two actions is therefore entered twice.
    for (auto it = iconNames().cbegin(); it != iconNames().cend(); ++it)
        all.insert(it.key(), drawingOf(it.value()));
    return all;
}

QIcon MainActions::icon(const QString &action, const QIcon &drawing)
{
    const QString name = iconName(action);
    if (name.isEmpty())
        return {};
    registerDrawings();
    // The theme's icon wins; the drawing is only the fallback. The SVG is read here only if the
    // caller passed no drawing.
    return QIcon::fromTheme(name, drawing.isNull() ? drawingOf(name) : drawing);
}

MainActions::MainActions(QObject *owner, const QHash<QString, QIcon> &drawings)
{
    // The actions belong to owner, and m_actions merely points at them, so they must not be used
    // once owner is gone.
    for (const ActionSpec &s : specs()) {
        auto *a = new QAction(QString::fromUtf8(s.caption), owner);
        const QString name = QString::fromLatin1(s.name);
        a->setObjectName(name);
        // A drawing missing from the hash comes back as a null icon, which makes icon() read the
        // built-in one.
        a->setIcon(icon(name, drawings.value(name)));
        // With no hint, as for mi_save, the caption "Mentés (Feltöltés)" serves as the whole hint.
        const QString hint = *s.hint ? QString::fromUtf8(s.hint) : QString::fromUtf8(s.caption);
        // the whole two-part hint is kept; tooltip and status bar take their parts
        a->setProperty("hint", hint);
        a->setToolTip(Messages::shortHint(hint));
        a->setStatusTip(Messages::longHint(hint));
        if (*s.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(s.shortcut)));
        // the window-wide key filter decides where these go
        a->setShortcutContext(Qt::WindowShortcut);
        a->setCheckable(s.checkable);
        m_actions.insert(name, a);
    }
    // Starts disabled until other code enables it. The row has to stay in specs(): value() returns
    // a null pointer for an unknown name, and it is used here unchecked.
    m_actions.value(QStringLiteral("mi_historynew"))->setEnabled(false);
}

} // namespace xet
