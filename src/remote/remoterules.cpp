/*
 * Builds the texts and paths the remote file browser shows or works with: list columns,
 * chosen-document lines, folder paths, local file names, error boxes and transfer reports. The
 * functions take what they need as arguments and return new values, except moveLine, which
 * reorders the caller's list in place. Fixed wording comes from numbered Messages::GM entries,
 * filled with line breaks and the caller's lines. chosenEntry writes the bracketed form that
 * listEntry turns into the "|" form, so a change of that format has to be made in both.
 */
#include "remote/remoterules.h"

#include "core/messages.h"

namespace xet::RemoteRules {

// The list is built on the first call and shared afterwards, so callers may keep the reference.
// The names are the keys that actionHint compares.
const QList<ActionSpec> &actions()
{
    static const QList<ActionSpec> all = {
        {"mi_ftpup", u"Ugrás fel", u"Ugrás fel|Ugrás egy könyvtárszinttel feljebb", "Left"},
        {"mi_ftpedit", u"Szerkesztendő ki/be",
         u"Szerkesztendő ki/be|Kijelölt fájl felvétele/eltávolítása a lenti kedvencek listából", "Return"},
        {"mi_ftpupload", u"Feltöltés", u"Feltöltés|Fájl feltöltése a kiszolgálóra", "Ins"},
        {"mi_ftpnewdir", u"Új könyvtár", u"Új könyvtár|Könyvtár létrehozása, majd megnyitása", "F7"},
        {"mi_ftprename", u"Átnevezés", u"Átnevezés|Kijelölt fájl/könyvtár átnevezése", "F2"},
        {"mi_ftpdel", u"Törlés", u"Törlés|Kijelölt fájl törlése", "F8"},
        {"mi_ftpsave", u"Letöltés", u"Letöltés|Állomány letöltése a kiszolgálóról", "Ctrl+S"},
        {"mi_ftpview", u"Villámnézet",
         u"Villámnézet|Állomány megtekintése (letöltés, megnyitás, majd automatikus törlés)", "Ctrl+O"},
    };
    return all;
}

QString actionHint(const char *name)
{
    for (const ActionSpec &a : actions())
        if (qstrcmp(a.name, name) == 0)
            return QString::fromUtf16(a.hint);
    return {};
}

// Root "/www/" and address "docs/a.html" first give "//www///docs", which is cleaned to
// "/www/docs". An address without a slash has no folder part and yields the root folder.
QString positioningFolder(const QString &serverRoot, const QString &documentAddress)
{
    const qsizetype slash = documentAddress.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : documentAddress.left(slash);
    QString path = u'/' + serverRoot + u'/' + folder;
    // One replace pass can leave a doubled slash behind: "///" becomes "//". The loop repeats
    // until none is left.
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    // The size check keeps a lone "/" when root and folder are both empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString chosenEntry(const QString &address, const QString &kind)
{
    if (kind.isEmpty())
        return address;
    return address + QStringLiteral(" [") + kind + u']';
}

// For example, "a/b.html [x]" becomes "a/b.html|x".
QString listEntry(const QString &line)
{
    QString out = line;
    out.remove(u']');
    out.replace(QStringLiteral(" ["), QStringLiteral("|"));
    return out;
}

QString nameText(const FtpListItem &item)
{
    if (item.kind == FtpItemKind::Folder)
        return u'<' + item.name + u'>';
    return item.name;
}

QString sizeText(const FtpListItem &item)
{
    if (item.kind == FtpItemKind::Folder)
        return u'<' + Messages::GM(69) + u'>';
    return QString::number(item.size);
}

QString dateText(const FtpListItem &item)
{
    if (!item.modified.isValid())
        return {};
    return item.modified.toString(QStringLiteral("yyyy.MM.dd hh:mm"));
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// The slash stays with the folder, so folder + name gives the path back: "/www/a.html" splits into
// "/www/" and "a.html". A path ending in a slash has an empty name.
RemoteSplit splitRemote(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QString(), path};
    return {path.left(slash + 1), path.mid(slash + 1)};
}

std::optional<QString> localDownloadName(const QString &serverName)
{
    QString out;
    out.reserve(serverName.size());
    for (qsizetype i = 0; i < serverName.size(); ++i) {
        const QChar c = serverName.at(i);
        if (c == u'.') {
            qsizetype run = 1;
            while (i + run < serverName.size() && serverName.at(i + run) == u'.')
                ++run;
            if (run >= 2) {
                out += u'_';
                // The loop's own ++i passes the last dot of the run, hence run - 1. "a...b"
                // becomes "a_b" and ".." becomes "_".
                i += run - 1;
                continue;
            }
            out += c;
            continue;
        }
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029;
        if (c == u'/' || c == u'\\' || control)
            out += u'_';
        else
            out += c;
    }
    // A single dot is copied unchanged, so the name "." gets this far and is refused here.
    if (out.isEmpty() || out == u".")
        return std::nullopt;
    return out;
}

QString connectionErrorText(const QString &error)
{
    return Messages::GM(39, {CRLF + CRLF}) + CRLF + CRLF + Messages::GM(88) + CRLF + error + CRLF + CRLF
           + Messages::GM(42) + CRLF + Messages::GM(40, {CRLF, CRLF, CRLF});
}

QString deleteErrorText(const QString &error, bool folder)
{
    QString text = Messages::GM(0) + CRLF + CRLF;
    if (folder)
        text += Messages::GM(87) + CRLF + CRLF;
    return text + Messages::GM(88) + CRLF + error;
}

QString uploadReport(const QStringList &lines)
{
    return Messages::GM(78, {QString()}) + CRLF + CRLF + Messages::GM(79) + CRLF + CRLF + lines.join(CRLF);
}

QString uploadLogEntry(const QString &time, const QString &host, const QString &folder,
                       const QStringList &lines)
{
    // Message 78 also heads uploadReport, which passes an empty argument; here the argument
    // carries time, host and folder.
    QString text = Messages::GM(78, {QStringLiteral(" [") + time + QStringLiteral(", ") + host
                                     + QStringLiteral(" > ") + folder + u']'});
    text += CRLF;
    QStringList indented;
    for (const QString &line : lines)
        indented << u' ' + line;
    return text + indented.join(CRLF);
}

QString downloadReport(const QStringList &lines)
{
    QString body = CRLF + CRLF;
    for (const QString &line : lines)
        body += line + CRLF;
    body += CRLF + CRLF;
    return Messages::GM(85, {body});
}

bool moveLine(QStringList &lines, int from, int before)
{
    const int count = int(lines.size());
    if (from < 0 || from >= count)
        return false;
    // The copy decides the result: a line dropped on itself or on the line right after it ends
    // where it was, and the function returns false.
    const QStringList old = lines;
    const QString line = lines.takeAt(from);
    if (before < 0 || before >= count) {
        lines.append(line);
    } else {
        // Taking the line out moved the later ones up by one. With A B C D, from 0 and before 2,
        // the target becomes 1 and the result is B A C D.
        if (from < before)
            --before;
        lines.insert(before, line);
    }
    return lines != old;
}

} // namespace xet::RemoteRules
