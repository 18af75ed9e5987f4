#pragma once
// Installing a downloaded update: the maker's signature checked first, the
// archive unpacked into a private folder with every entry name checked, the
// replaced files kept in the backup folder, then update.sh swaps the
// executable once this process has ended.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace xet {

class Downloader;
class OptionTable;
class Shell;

// The archive's Ed25519 signature (64 raw bytes, or their base64) over the
// whole archive, against the 32-byte public key.
bool verifyUpdateSignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

// A relative path that stays below the folder it is unpacked into.
bool isSafeEntryName(const QString &name);

struct UnpackResult
{
    bool ok = false;
    QString error;     // the zip reader's text, or empty for a refused entry
    QStringList files; // file entries in archive order
    QString first;     // the first entry's name (a folder ends in '/')
};

// Unpacks `zipBytes` below `targetDir` (existing, ends in '/'). Nothing is
// written when any entry is unsafe (a "..", an absolute path, a link).
UnpackResult unpackArchive(const QByteArray &zipBytes, const QString &targetDir);

struct UpdateScriptParams
{
    QString programDir;     // ends in '/'
    QString executableName; // file name of the program in programDir
    QString archiveName;
    qint64 processId = 0;
};

// update.sh: waits (bounded) for the old process to end, moves prgupd over
// the executable, starts it, removes the archive and itself.
QString updateScript(const UpdateScriptParams &p);
QString shellQuote(const QString &text);

struct UpdateInstallHooks
{
    std::function<void(const QString &)> addLine;         // a new line on the memo
    std::function<void(const QString &)> append;          // straight after the memo's last character
    std::function<void(bool visible)> backupCheckVisible; // chk_upd1
    std::function<bool()> backupCheckTicked;
    // Starts the script detached; false when it could not be started.
    std::function<bool(const QString &script, const QString &workDir)> launch;
};

class UpdateInstaller
{
public:
    UpdateInstaller(const QString &programDir, OptionTable &options, Downloader &downloader, Shell &shell);

    UpdateInstallHooks hooks;
    void setPublicKey(const QByteArray &key) { m_publicKey = key; }
    void setExecutablePath(const QString &path) { m_executablePath = path; }
    void setProcessId(qint64 pid) { m_pid = pid; }

    // True when update.sh has been started: the program must end now.
    bool install(const QString &archiveName);

    static QString signatureName(const QString &archiveName) { return archiveName + QStringLiteral(".sig"); }

private:
    QString backupFolder() const;

    QString m_programDir;
    OptionTable &m_options;
    Downloader &m_downloader;
    Shell &m_shell;
    QByteArray m_publicKey;
    QString m_executablePath;
    qint64 m_pid = 0;
};

} // namespace xet
