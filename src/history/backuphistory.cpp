/*
 * Lists the stored states of one file and builds the line of text shown for each. backupStates
 * derives a pattern from the name that backupVersionName gives version 1, matches the folder's
 * files against it and returns the numbered ones sorted, with the plain file at the end. The
 * folder is read again on each call.
 */
#include "history/backuphistory.h"

#include "upload/serverbackup.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <map>

namespace xet {

QString backupEntryText(const QString &path)
{
    const QFileInfo fi(path);
    const QDateTime utc = fi.lastModified().toUTC();
    const QLocale locale = QLocale::system();
    const QString when = locale.toString(utc.date(), QLocale::ShortFormat) + u' '
                         + locale.toString(utc.time(), QLocale::LongFormat);
    return when + QStringLiteral("  [") + QString::number(fi.size()) + QStringLiteral("]  (") + fi.fileName()
           + u')';
}

QList<BackupState> backupStates(const QString &folder, const QString &name)
{
    QList<BackupState> out;
    // Without the unnumbered file the answer is empty, even when numbered ones exist.
    if (!QFileInfo::exists(folder + name))
        return out;
    // the numbered versions carry "_n" before the extension
    const QString first = backupVersionName(name, 1);
    const qsizetype at = first.lastIndexOf(QStringLiteral("_1"));
    // If version 1 of a.html is named a_1.html, the prefix is "a_" and the suffix ".html", so
    // a_12.html yields 12.
    const QString prefix = first.left(at + 1);
    const QString suffix = first.mid(at + 2);
    const QRegularExpression numbered(u'^' + QRegularExpression::escape(prefix)
                                      + QStringLiteral("([1-9][0-9]*)") + QRegularExpression::escape(suffix)
                                      + u'$');
    std::map<int, QString, std::greater<int>> versions;
    for (const QString &file : QDir(folder).entryList(QDir::Files)) {
        const auto m = numbered.match(file);
        bool ok = false;
        const int n = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
        // A number too large for int fails the conversion and is skipped.
        if (ok && n > 0 && file == backupVersionName(name, n))
            versions[n] = folder + file;
    }
    for (const auto &[n, path] : versions)
        out.append({path, backupEntryText(path)});
    out.append({folder + name, backupEntryText(folder + name)});
    return out;
}

} // namespace xet
