#pragma once
// Installing a downloaded update. Archive and signature land in a private
// staging folder; the maker's signature is checked, the archive's own
// version must be the offered one and newer than this program, and the
// archive is unpacked there with every entry checked and its size bounded.
// Only then are the replaced files moved into the backup folder and the new
// ones put in place; update.sh swaps the executable once this process has
// ended.
#include "update/updatecheck.h"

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

// The small file inside every signed archive that names its version
// ("version=1.2.3.4"); it is read, never unpacked.
inline const QString UpdateManifestName = QStringLiteral("xetrovan-release.txt");
// The version a manifest names; empty when it names none or names it twice.
QString manifestVersion(const QByteArray &manifest);

// Bounds on what an archive may unpack to; a zip bomb stops at the first
// entry over a bound, before anything is written.
struct UnpackLimits
{
    qint64 totalBytes = 1ll << 30;
    qint64 entryBytes = 512ll << 20;
    qint64 ratio = 100;          // uncompressed : compressed ...
    qint64 ratioFloor = 1 << 20; // ... for entries larger than this
    int entries = 20000;
};

struct UnpackResult
{
    enum class Refusal { None, Unreadable, Unsafe, TooLarge, NoManifest, Version, NoProgram, Write };
    bool ok = false;
    Refusal refusal = Refusal::None;
    QString error;     // the zip reader's or the file system's text
    QString entry;     // the refused entry
    QStringList files; // file entries in archive order, the manifest left out
    QString first;     // the first entry's name (a folder ends in '/')
    QString version;   // the manifest's
};

// Unpacks `zipBytes` below `targetDir` (existing, ends in '/'). Every entry
// is checked before the first is written (a "..", an absolute path, a link,
// a size or ratio over `limits`, no manifest); `acceptVersion` may refuse
// the manifest's version. Written sizes are counted too, so an entry whose
// header lies is cut at its declared size.
UnpackResult unpackArchive(const QByteArray &zipBytes, const QString &targetDir,
                           const UnpackLimits &limits = {},
                           const std::function<bool(const QString &version)> &acceptVersion = {});

struct UpdateScriptParams
{
    QString programDir;     // ends in '/'
    QString executableName; // file name of the program in programDir
    qint64 processId = 0;
};

// update.sh: waits (bounded) for the old process to end, moves prgupd over
// the executable, starts it and removes itself.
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

    static constexpr qint64 MaxArchiveBytes = 512ll << 20; // when the answer gives no size
    static constexpr qint64 MaxSignatureBytes = 4096;

    UpdateInstallHooks hooks;
    void setPublicKey(const QByteArray &key) { m_publicKey = key; }
    void setExecutablePath(const QString &path) { m_executablePath = path; }
    void setProcessId(qint64 pid) { m_pid = pid; }
    void setRunningVersion(const QString &version) { m_runningVersion = version; }
    void setLimits(const UnpackLimits &limits) { m_limits = limits; }

    // True when update.sh has been started: the program must end now. A
    // call while an install runs does nothing and answers false.
    bool install(const UpdateAnswer &offer);
    bool busy() const { return m_busy; }

    static QString signatureName(const QString &archiveName) { return archiveName + QStringLiteral(".sig"); }

private:
    bool run(const UpdateAnswer &offer);
    QString backupFolder() const;

    QString m_programDir;
    OptionTable &m_options;
    Downloader &m_downloader;
    Shell &m_shell;
    QByteArray m_publicKey;
    QString m_executablePath;
    QString m_runningVersion;
    qint64 m_pid = 0;
    UnpackLimits m_limits;
    bool m_busy = false;
};

} // namespace xet
