/*
 * Builds the entries of the toolbar's drop-down menus as plain data, without creating a menu. The
 * kind of drop-down picks the source to read, and each entry carries a caption, a kind and, where
 * it applies, a hint or check mark. A missing session or document source gives an empty list.
 */
#include "documents/dropdownmenus.h"
#include "documents/documentlist.h"
#include "sessions/sessionstore.h"

namespace xet {

QString menuItemText(const QString &caption)
{
    // Every ampersand goes, doubled ones too, unlike in plainCaption.
    return QString(caption).remove(u'&');
}

QList<MenuItemSpec> pUniFeltolt(DropDown which, const DropDownSources &src)
{
    QList<MenuItemSpec> items;
    switch (which) {
    case DropDown::Sessions: {
        bool anyChecked = false;
        if (src.sessions) {
            for (int r = 0; r < src.sessions->rowCount(); ++r) {
                const QString name = src.sessions->cell(r, 0);
                // Skips blank rows, so an empty session table adds nothing.
                if (name.isEmpty())
                    continue;
                MenuItemSpec it;
                it.caption = name;
                it.kind = MenuItemKind::Session;
                // An empty current session means none is open, so nothing is checked then.
                it.checked = !src.currentSession.isEmpty() && sameSessionName(name, src.currentSession);
                anyChecked |= it.checked;
                items << it;
            }
        }
        // The disconnect entry appears only when a listed session is the current one.
        if (anyChecked) {
            MenuItemSpec sep;
            sep.separator = true;
            items << sep;
            MenuItemSpec d;
            d.caption = src.disconnectCaption;
            d.kind = MenuItemKind::Disconnect;
            items << d;
        }
        break;
    }
    case DropDown::Documents:
        if (src.documents && !src.documents->isEmpty()) {
            for (int r = 0; r < src.documents->rowCount(); ++r) {
                MenuItemSpec it;
                it.caption = src.documents->cell(r, DocumentList::Shown);
                it.hint = src.documents->cell(r, DocumentList::Address);
                it.kind = MenuItemKind::Document;
                items << it;
            }
        }
        break;
    case DropDown::InsertedCodes:
        for (const QString &line : src.insertedCode.split(QLatin1Char('\n'))) {
            QString l = line;
            // Text with Windows line ends leaves a carriage return after the split; without
            // removing it, a blank line would not count as empty.
            if (l.endsWith(u'\r'))
                l.chop(1);
            if (l.isEmpty())
                continue;
            MenuItemSpec it;
            it.caption = l;
            it.kind = MenuItemKind::InsertedCode;
            items << it;
        }
        break;
    case DropDown::Highlighters: {
        for (const char *name : {"HTML", "CSS", "JS", "PHP", "XML"}) {
            MenuItemSpec it;
            it.caption = QString::fromLatin1(name);
            it.kind = MenuItemKind::Highlighter;
            items << it;
        }
        MenuItemSpec sep;
        sep.separator = true;
        items << sep;
        MenuItemSpec txt;
        txt.caption = QStringLiteral("TXT");
        txt.kind = MenuItemKind::Highlighter;
        // The separator is added a second time, so TXT stands between two and the list ends with
        // one.
        items << txt << sep;
        break;
    }
    }
    return items;
}

} // namespace xet
