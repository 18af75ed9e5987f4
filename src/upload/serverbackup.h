#pragma once
// The local copy of a server file taken before the upload overwrites it:
// one folder per session and server folder, one version per distinct
// content, versions numbered "_1", "_2", ... before the extension.
#include <QString>

#include <functional>

namespace xet {

class FtpClient;
class Reporter;
class Shell;

struct BackupPlace
{
    QString programDir;      // ends with '/'
    QString backupLocalDir;  // option BackUpLocalDir, e.g. "backup" (no trailing separator)
    QString sessionName;     // normalised inside with FileNameValidate
    QString documentAddress; // e.g. "news/2008/index.html"; its folder part gives the sub-folders
};

// program dir + backupLocalDir + "/" + normalised session + "/" + folder part
// (each "/" a level) + "/". Empty when the session name or a folder level
// would leave the backup tree ("", "." or "..", or a "\").
QString backupFolder(const BackupPlace &place);
// n == 0: the name itself; else "_n" before the extension ("index_1.html",
// "README_1", "archive.tar_1.gz").
QString backupVersionName(const QString &name, int n);
// False for names that are not a single plain file name ("/", "\", "." or "..").
bool isPlainFileName(const QString &name);
// Opens the document's backup folder with the shell; false when there is none.
bool openBackupFolder(Shell &shell, const BackupPlace &place);

class ServerBackup
{
public:
    // `log` appends one line to the operation log (messages 139/140 go there).
    ServerBackup(FtpClient &ftp, Reporter &reporter, std::function<void(const QString &)> log);

    // The client is already in the upload's server folder. Makes a new
    // version of the server's copy of `targetName` unless it is missing or
    // equal (A-Z case-insensitive, line ends ignored) to the newest version.
    // On a download error asks message 138; returns false only when the user
    // declines to go on.
    // `serverCopy`, when given, is the server's content of `targetName` as the
    // caller has just read it: it is not asked for again.
    bool backUp(const BackupPlace &place, const QString &targetName, const QByteArray *serverCopy = nullptr);
    QString lastVersionPath() const { return m_lastVersionPath; }

private:
    bool failed(const QString &folder, const QString &error);

    FtpClient &m_ftp;
    Reporter &m_reporter;
    std::function<void(const QString &)> m_log;
    QString m_lastVersionPath;
};

namespace detail {
// What two contents are compared by: A-Z lowered, every line ended by CR LF.
QByteArray comparableContent(const QByteArray &bytes);
// Number of the newest numbered version of `name` in `folder`; 0 when there is none.
int newestVersionNumber(const QString &folder, const QString &name);
} // namespace detail

} // namespace xet
