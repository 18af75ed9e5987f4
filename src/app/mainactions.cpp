#include "app/mainactions.h"
#include "core/messages.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>

namespace xet {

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

// Small drawn glyphs, so the narrow toolbars need no picture files.
QIcon glyph(const QString &text, bool bold = false, bool italic = false, bool underline = false,
            bool strike = false)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(text.size() > 2 ? 13 : 20);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strike);
    p.setFont(f);
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawText(pm.rect(), Qt::AlignCenter, text);
    return QIcon(pm);
}

QIcon iconFor(const QString &name)
{
    static const QHash<QString, QIcon> icons = [] {
        QHash<QString, QIcon> m;
        m.insert(QStringLiteral("mi_edit1"), glyph(QStringLiteral("B"), true));
        m.insert(QStringLiteral("mi_edit2"), glyph(QStringLiteral("I"), false, true));
        m.insert(QStringLiteral("mi_edit3"), glyph(QStringLiteral("U"), false, false, true));
        m.insert(QStringLiteral("mi_edit4"), glyph(QStringLiteral("S"), false, false, false, true));
        m.insert(QStringLiteral("mi_edit5"), glyph(QStringLiteral("❐")));
        m.insert(QStringLiteral("mi_edit6"), glyph(QStringLiteral("✂")));
        m.insert(QStringLiteral("mi_edit7"), glyph(QStringLiteral("⇩")));
        m.insert(QStringLiteral("mi_edit8"), glyph(QStringLiteral("↶")));
        m.insert(QStringLiteral("mi_edit9"), glyph(QStringLiteral("↷")));
        m.insert(QStringLiteral("mi_edit10"), glyph(QStringLiteral("⌕")));
        m.insert(QStringLiteral("mi_edit11"), glyph(QStringLiteral("⟳")));
        m.insert(QStringLiteral("mi_edit15"), glyph(QStringLiteral("⟳")));
        m.insert(QStringLiteral("mi_edit12"), glyph(QStringLiteral("■")));
        m.insert(QStringLiteral("mi_edit16"), glyph(QStringLiteral("☰")));
        m.insert(QStringLiteral("mi_editpage"), glyph(QStringLiteral("✎")));
        m.insert(QStringLiteral("mi_viewcode"), glyph(QStringLiteral("</>")));
        m.insert(QStringLiteral("mi_editwysiwyg"), glyph(QStringLiteral("W"), true));
        m.insert(QStringLiteral("mi_editcode"), glyph(QStringLiteral("</>")));
        m.insert(QStringLiteral("mi_historyadd"), glyph(QStringLiteral("+"), true));
        m.insert(QStringLiteral("mi_historydel"), glyph(QStringLiteral("−"), true));
        m.insert(QStringLiteral("mishowhighs"), glyph(QStringLiteral("Aa")));
        m.insert(QStringLiteral("mi_searchnext"), glyph(QStringLiteral("↓")));
        m.insert(QStringLiteral("mi_searchprev"), glyph(QStringLiteral("↑")));
        m.insert(QStringLiteral("mi_test"), glyph(QStringLiteral("◉")));
        m.insert(QStringLiteral("mi_save1"), glyph(QStringLiteral("⇪")));
        return m;
    }();
    return icons.value(name);
}

} // namespace

MainActions::MainActions(QObject *owner)
{
    for (const ActionSpec &s : specs()) {
        auto *a = new QAction(QString::fromUtf8(s.caption), owner);
        const QString name = QString::fromLatin1(s.name);
        a->setObjectName(name);
        a->setIcon(iconFor(name));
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
    m_actions.value(QStringLiteral("mi_historynew"))->setEnabled(false);
}

} // namespace xet
