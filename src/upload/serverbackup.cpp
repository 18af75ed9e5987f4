/*
 * Keeps numbered local versions of a server file before it is overwritten. backUp() checks the
 * names, makes sure there is something to protect, finds the newest local version and stores a new
 * one only if the content differs from it. The content comes from the caller's bytes if given,
 * otherwise from the FTP client, whose transfer type is switched for the download and then put
 * back. Problems with names, folders or copying end in failed(), where the user's answer becomes
 * the result.
 */
#include "upload/serverbackup.h"

#include "core/messages.h"
#include "core/reporter.h"
#include "core/shell.h"
#include "platform/ftp/ftpclient.h"
#include "platform/ftp/ftperror.h"
#include "upload/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>

namespace xet {

namespace {

// A folder level taken from a document address must stay a level below the
// one before it: "." and ".." would climb, "\" is a separator elsewhere.
bool isPlainLevel(const QString &level)
{
    return !level.isEmpty() && level != u"." && level != u".." && !level.contains(u'\\')
           && !level.contains(u'/');
}

// An address without a slash has no folder part, so its backups lie directly in the session's
// folder.
QString folderPart(const QString &documentAddress)
{
    const qsizetype slash = documentAddress.lastIndexOf(u'/');
    return slash < 0 ? QString() : documentAddress.left(slash);
}

QString backupRoot(const BackupPlace &place)
{
    return place.programDir + place.backupLocalDir + u'/';
}

} // namespace

bool isPlainFileName(const QString &name)
{
    return isPlainLevel(name);
}

// With "backup", session "My Site" and "news/2008/index.html" this gives
// "backup/my_site/news/2008/" below the program directory. Doubled slashes in the address
// collapse, and one bad level voids the whole path; callers must check for an empty result.
QString backupFolder(const BackupPlace &place)
{
    const QString session = FileNameValidate(place.sessionName);
    if (!isPlainLevel(session))
        return QString();
    QString folder = backupRoot(place) + session + u'/';
    const QStringList levels = folderPart(place.documentAddress).split(u'/', Qt::SkipEmptyParts);
    for (const QString &level : levels) {
        if (!isPlainLevel(level))
            return QString();
        folder += level + u'/';
    }
    return folder;
}

QString backupVersionName(const QString &name, int n)
{
    if (n == 0)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = u'_' + QString::number(n);
    if (dot < 0)
        return name + suffix;
    // The number goes before the last dot, even when that dot comes first: ".htaccess" with 1
    // becomes "_1.htaccess".
    return name.left(dot) + suffix + name.mid(dot);
}

bool openBackupFolder(Shell &shell, const BackupPlace &place)
{
    const QString folder = backupFolder(place);
    return !folder.isEmpty() && shell.openFolder(folder);
}

namespace detail {

QByteArray comparableContent(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16 + 2);
    bool lineOpen = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            lineOpen = false;
            // CR LF counts as one line end; without this skip it would produce an extra blank line
            // and differ from the same text with a bare LF.
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
            continue;
        }
        out += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        lineOpen = true;
    }
    // Closes a last line that had no line end, so "a" and "a\n" compare equal. Empty input stays
    // empty.
    if (lineOpen)
        out += "\r\n";
    return out;
}

int newestVersionNumber(const QString &folder, const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    // For "index.html", "index_3.html" counts as 3, while "index_03.html" and "index_0.html" do
    // not match. Escaping makes the dot literal, and at most nine digits keep the number, and the
    // next one, within an int.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(stem) + QStringLiteral("_([1-9][0-9]{0,8})")
        + QRegularExpression::escape(ext)));
    int newest = 0;
    // Hidden entries and folders are listed too, so a number they occupy is not handed out again.
    const QStringList entries
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = pattern.match(entry);
        if (m.hasMatch())
            newest = qMax(newest, m.captured(1).toInt());
    }
    return newest;
}

} // namespace detail

ServerBackup::ServerBackup(FtpClient &ftp, Reporter &reporter, std::function<void(const QString &)> log)
    : m_ftp(ftp), m_reporter(reporter), m_log(std::move(log))
{
}

bool ServerBackup::failed(const QString &folder, const QString &error)
{
    if (m_log)
        m_log(Messages::GM(140, {error}));
    const QString text
        = Messages::GM(138, {CRLF + folder + CRLF + Messages::GM(88) + CRLF + error, CRLF + CRLF});
    // The answer is passed on as the result of backUp(): true means go on and overwrite although
    // no copy was made.
    return m_reporter.Conf(text, true);
}

bool ServerBackup::backUp(const BackupPlace &place, const QString &targetName, const QByteArray *serverCopy)
{
    // Stays empty unless this call stores a version, so an old path cannot pass for a new one.
    m_lastVersionPath.clear();

    // A name from the server side must never choose a path outside the tree;
    // the user decides whether to overwrite without a copy.
    const QString folder = backupFolder(place);
    if (!isPlainFileName(targetName))
        return failed(folder.isEmpty() ? backupRoot(place) : folder, Messages::GM(70) + u' ' + targetName);
    if (folder.isEmpty())
        return failed(backupRoot(place), Messages::GM(70) + u' ' + place.documentAddress);

    // Renaming to its own name tells whether there is anything to protect.
    if (!serverCopy) {
        try {
            m_ftp.rename(targetName, targetName);
        } catch (const FtpError &) {
            return true;
        }
    }

    // Without its folder there is no copy: the user decides about overwriting.
    if (!QDir().mkpath(folder))
        return failed(folder, Messages::GM(14) + u' ' + folder);

    // Numbers only grow: a version that went missing is not written again.
    const int newest = detail::newestVersionNumber(folder, targetName);
    const bool hasOldest = QFileInfo::exists(folder + targetName);
    const bool compare = hasOldest || newest > 0;
    // The first copy keeps the plain name. With only "index.html" present the next is 1; with
    // "index_3.html" as the highest it is 4, even if lower ones are gone.
    const int n = compare ? newest + 1 : 0;
    QByteArray newestContent;
    if (compare) {
        // If no numbered version exists, newest is 0 and this names the unnumbered file. Only the
        // newest version is compared, so content that changes and later changes back is stored
        // again.
        QFile f(folder + backupVersionName(targetName, newest));
        if (f.open(QIODevice::ReadOnly))
            newestContent = detail::comparableContent(f.readAll());
    }

    if (serverCopy) {
        if (compare && detail::comparableContent(*serverCopy) == newestContent)
            return true;
        const QString path = folder + backupVersionName(targetName, n);
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(*serverCopy) == serverCopy->size() && out.commit()) {
            m_lastVersionPath = path;
            if (m_log)
                m_log(Messages::GM(139, {path}));
            return true;
        }
        return failed(folder, out.errorString());
    }

    // Byte-exact copies: a text-type transfer would alter pictures and line ends.
    const TransferType previousType = m_ftp.transferType();
    QString error;
    bool ok = true;
    try {
        if (previousType != ftBinary)
            m_ftp.setTransferType(ftBinary);
        bool same = false;
        // The download for comparison stays in memory; if it differs, the file is fetched once
        // more, straight to its path.
        if (compare)
            same = detail::comparableContent(m_ftp.get(targetName)) == newestContent;
        if (!same) {
            const QString path = folder + backupVersionName(targetName, n);
            m_ftp.get(targetName, path, false);
            // Set only once the download has returned; an exception leaves the path empty.
            m_lastVersionPath = path;
            if (m_log)
                m_log(Messages::GM(139, {path}));
        }
    } catch (const FtpError &e) {
        ok = false;
        error = e.text();
    }
    // Reached after success and failure alike, so the caller gets its transfer type back before
    // the user is asked anything.
    if (previousType != ftBinary) {
        try {
            m_ftp.setTransferType(previousType);
        } catch (const FtpError &) {
            // the upload sets its own type next and reports a dead connection there
        }
    }
    return ok || failed(folder, error);
}

} // namespace xet
