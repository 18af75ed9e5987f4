/*
 * Takes an offered update from download to a changed program folder and starts the shell script
 * that finishes the swap. install() admits one run at a time, through a flag inside the process
 * and a lock file in the folder, and then hands over to run(). There the archive is fetched into a
 * staging folder, verified, unpacked beside it and only then moved into place, so a refusal before
 * the moves leaves the installed files as they were. Once files are being moved, lists of what was
 * moved, placed and created let a failing step be taken back. The signature, name, manifest,
 * unpacking and script functions keep no state and depend only on their arguments.
 */
#include "update/updateinstall.h"

#include "core/hooks.h"
#include "core/messages.h"
#include "core/shell.h"
#include "settings/optiontable.h"
#include "update/downloader.h"
#include "update/updatecheck.h"
#include "update/updatekey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

#include <memory>

namespace xet {

namespace {
// The new executable waits under this name until the script moves it, so run() and updateScript()
// must use the same one.
const QString PrgUpd = QStringLiteral("prgupd");
// While this file exists, install() takes an update to be waiting for its restart and refuses
// another.
const QString ScriptName = QStringLiteral("update.sh");
const QString LockName = QStringLiteral(".update-lock");

// mkpath that remembers the folders it made, deepest last, so that an undo
// can take them away again
bool makePath(const QString &path, QStringList &made)
{
    // Climbs from the wanted folder to the first existing ancestor. With /opt/x present,
    // /opt/x/a/b gives the list /opt/x/a, /opt/x/a/b, which is the order they must be created in.
    QStringList missing;
    for (QString p = QDir::cleanPath(path); !p.isEmpty() && !QFileInfo::exists(p); p = QFileInfo(p).path()) {
        missing.prepend(p);
        // The root is its own parent, so without this stop the climb would never end.
        if (p == QFileInfo(p).path())
            break;
    }
    for (const QString &p : std::as_const(missing)) {
        // Folders made before a failure are already in `made`, so the caller's undo still finds
        // them.
        if (!QDir().mkdir(p))
            return false;
        made.append(p);
    }
    // When something already exists at the path, nothing was missing above; this tells a folder
    // from a plain file of that name.
    return QFileInfo(path).isDir();
}

} // namespace

bool verifyUpdateSignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    QByteArray sig = signature;
    // The length separates the two forms: 64 raw bytes become 88 characters in base64, so one
    // cannot be taken for the other. Text that does not decode gives an empty array and fails the
    // size test below.
    if (sig.size() != 64)
        sig = QByteArray::fromBase64(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (sig.size() != 64 || publicKey.size() != 32)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so OpenSSL wants no digest named here and takes the message in
    // a single call rather than in pieces.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; a wrong signature gives 0 and other errors may be negative, so the
    // result must not be used as a plain truth value.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()), 64,
                            reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
           == 1;
}

// Works on the text alone and never looks at the disk. "lib/a.so" and "lib/" pass; "/etc/a",
// "lib/../a" and "lib//a" do not. Backslash and colon are refused too, although Linux allows them
// in file names.
bool isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':'))
        return false;
    QString path = name;
    // One closing slash marks a folder and is dropped; a second one leaves an empty last part,
    // which the loop refuses.
    if (path.endsWith(u'/'))
        path.chop(1);
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        // Refused names are shown on the memo and accepted ones become files, so line breaks and
        // other control characters are kept out.
        for (QChar c : part) {
            if (c.unicode() < 0x20)
                return false;
        }
    }
    return true;
}

QString manifestVersion(const QByteArray &manifest)
{
    QString version;
    int found = 0;
    for (const QByteArray &raw : manifest.split('\n')) {
        const QByteArray line = raw.trimmed();
        const int eq = line.indexOf('=');
        // An index of -1 means no equals sign and 0 means no key before it; both are passed over.
        if (eq > 0 && line.left(eq).trimmed() == "version") {
            version = QString::fromUtf8(line.mid(eq + 1).trimmed());
            ++found;
        }
    }
    // Two version lines would leave it open which one counts, so they are treated like none, even
    // when they agree.
    return found == 1 ? version : QString();
}

namespace {

struct ZipCloser
{
    // The archive is only read, so it is let go without the writing that zip_close would attempt.
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// Reads one entry through `sink`, never more than `limit` bytes; false with
// `error` set when the reader fails or the entry holds more than `limit`.
bool readEntry(zip_t *archive, zip_uint64_t index, qint64 limit,
               const std::function<bool(const char *, qint64)> &sink, QString *error, bool *overLimit)
{
    // The entry is closed when this function returns, before the caller's archive handle goes.
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        *error = QString::fromLocal8Bit(zip_strerror(archive));
        return false;
    }
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        // libzip also reports a checksum mismatch here, possibly only at the end of the entry, so
        // data already handed to the sink counts only once this function has returned true.
        if (n < 0) {
            *error = QString::fromLocal8Bit(zip_file_strerror(file.get()));
            return false;
        }
        if (n == 0)
            return true;
        total += n;
        // Counted before the sink sees the block, so the block that crosses the limit is not
        // passed on. With a limit of 4096, a first read of 5000 bytes delivers nothing.
        if (total > limit) {
            *overLimit = true;
            return false;
        }
        // A failing sink leaves both `error` and `overLimit` untouched; unpackArchive tells a
        // write failure from the other two by that.
        if (!sink(buffer, n))
            return false;
    }
}

} // namespace

UnpackResult unpackArchive(const QByteArray &zipBytes, const QString &targetDir, const UnpackLimits &limits,
                           const std::function<bool(const QString &version)> &acceptVersion)
{
    using Refusal = UnpackResult::Refusal;
    UnpackResult result;
    // Returns a copy of the result as it stands, so result.error has to be set before the call.
    // Files already written are left for the caller to remove.
    auto refuse = [&](Refusal why, const QString &entry = {}) {
        result.refusal = why;
        result.entry = entry;
        return result;
    };
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads zipBytes in place, so the bytes must
    // stay valid until the archive is closed.
    zip_source_t *source
        = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    // ZIP_CHECKCONS makes libzip compare the central directory with the local headers and refuse
    // an archive where they disagree. Once opened, the archive owns the source; on failure it is
    // still ours to free.
    zip_t *opened = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!opened) {
        result.error = QString::fromLocal8Bit(zip_error_strerror(&error));
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return refuse(Refusal::Unreadable);
    }
    zip_error_fini(&error);
    std::unique_ptr<zip_t, ZipCloser> archive(opened);

    struct Entry
    {
        zip_uint64_t index;
        QString name;
        bool folder;
        bool executable;
        qint64 size;
    };
    QList<Entry> entries;
    QSet<QString> names;
    qint64 total = 0;
    qint64 manifestIndex = -1;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Tested before the loop, so an oversized directory is not walked at all.
    if (count > limits.entries)
        return refuse(Refusal::TooLarge, QString::number(count));
    // First every entry's name, kind and declared size: nothing is written
    // while any of them is refused.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) {
            result.error = QString::fromLocal8Bit(zip_strerror(archive.get()));
            return refuse(Refusal::Unreadable);
        }
        const QString name = QString::fromUtf8(raw);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes);
        // Unix archivers keep the file mode in the upper 16 bits: 0x81ED0000 gives 0x81ED, octal
        // 100755, a regular executable file. For other systems the mode stays 0, so the type tests
        // do not apply and no execute bit is carried over.
        const mode_t mode = system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        const mode_t type = mode & S_IFMT;
        // The closing slash alone decides what is handled as a folder; an entry whose mode says
        // directory but whose name lacks the slash is refused. A repeated name is refused as well,
        // since the later entry would overwrite the earlier.
        const bool folder = name.endsWith(u'/');
        // links, devices and pipes have no place in a program folder
        if (!isSafeEntryName(name) || (type && type != S_IFREG && type != S_IFDIR)
            || (type == S_IFDIR && !folder) || names.contains(name))
            return refuse(Refusal::Unsafe, name);
        names.insert(name);
        zip_stat_t st;
        zip_stat_init(&st);
        // The ratio test needs both sizes, so an entry that does not state them cannot be judged.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
            || !(st.valid & ZIP_STAT_COMP_SIZE)) {
            result.error = QString::fromLocal8Bit(zip_strerror(archive.get()));
            return refuse(Refusal::Unreadable);
        }
        // The declared size is unsigned and could turn negative in a qint64. Anything over the
        // total is cut to one byte more than it, 1073741825 with the default limits, which still
        // fails the test below and keeps the sum from overflowing.
        const qint64 size
            = st.size > zip_uint64_t(limits.totalBytes) ? limits.totalBytes + 1 : qint64(st.size);
        total += size;
        // With the defaults, an entry of 2097152 bytes packed into 20000 is refused, as 20000 *
        // 100 is less; packed into 21000 it passes. Small files of repeated bytes can exceed the
        // ratio honestly, hence the floor.
        const bool bomb = size > limits.ratioFloor && qint64(st.comp_size) * limits.ratio < size;
        if (size > limits.entryBytes || total > limits.totalBytes || bomb || (folder && size > 0))
            return refuse(Refusal::TooLarge, name);
        // The manifest counts towards the total but not as an entry, so it may come first in the
        // archive without being taken for the program.
        if (name == UpdateManifestName) {
            manifestIndex = i;
            continue;
        }
        entries.append({zip_uint64_t(i), name, folder, bool(mode & S_IXUSR), size});
    }
    if (manifestIndex < 0)
        return refuse(Refusal::NoManifest, UpdateManifestName);
    QByteArray manifest;
    bool over = false;
    // The manifest has its own limit of 4096 bytes, whatever size it declares.
    if (!readEntry(
            archive.get(), zip_uint64_t(manifestIndex), 4096,
            [&](const char *data, qint64 n) {
                manifest.append(data, n);
                return true;
            },
            &result.error, &over))
        return over ? refuse(Refusal::TooLarge, UpdateManifestName) : refuse(Refusal::Unreadable);
    result.version = manifestVersion(manifest);
    if (result.version.isEmpty())
        return refuse(Refusal::NoManifest, UpdateManifestName);
    // The caller decides here, while the target folder is still empty of this archive's files.
    if (acceptVersion && !acceptVersion(result.version))
        return refuse(Refusal::Version, UpdateManifestName);
    // The position in the archive names the program: the first entry other than the manifest must
    // be a file.
    if (entries.isEmpty() || entries.first().folder)
        return refuse(Refusal::NoProgram);

    for (const Entry &e : entries) {
        const QString path = targetDir + e.name;
        if (e.folder) {
            if (!QDir().mkpath(path))
                return refuse(Refusal::Write, e.name);
            continue;
        }
        // Archives need not list their folders, so each file makes sure of its own.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return refuse(Refusal::Write, e.name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.error = out.errorString();
            return refuse(Refusal::Write, e.name);
        }
        // an entry is never written past the size it declared
        const bool ok = readEntry(
            archive.get(), e.index, e.size,
            [&](const char *data, qint64 n) { return writeWhole(out, data, n); }, &result.error, &over);
        // What the buffer still holds is written here, so a full disk is seen
        // (closing would swallow it); the reason is read before the close clears it.
        const bool written = ok && out.flush();
        const QString writeError = out.errorString();
        out.close();
        // The order of these tests gives the reason: over the limit first, then a reader error,
        // and what remains is a failed write, for which readEntry leaves no text.
        if (!ok && over)
            return refuse(Refusal::TooLarge, e.name);
        if (!ok && !result.error.isEmpty())
            return refuse(Refusal::Unreadable, e.name);
        if (!written) {
            result.error = writeError;
            return refuse(Refusal::Write, e.name);
        }
        if (e.executable)
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                               | QFileDevice::ExeOther);
        result.files.append(e.name);
    }
    result.first = entries.first().name;
    result.ok = true;
    return result;
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// kill -0 sends no signal and only asks whether the process exists. The lines do not depend on
// each other's success, so if the move fails the executable already there is started. The script
// removes itself last, because install() reads its presence as an update still in progress.
QString updateScript(const UpdateScriptParams &p)
{
    const QString executable = shellQuote(p.programDir + p.executableName);
    QStringList lines;
    lines << QStringLiteral("#!/bin/sh")
          << QStringLiteral("# ") + Messages::GM(133, {QStringLiteral("Xetrovan")})
          // at most two minutes: a reused process number must not keep it waiting for ever
          << QStringLiteral("n=0")
          << QStringLiteral(
                 "while kill -0 %1 2>/dev/null && [ \"$n\" -lt 120 ]; do n=$((n+1)); sleep 1; done")
                 .arg(p.processId)
          << QStringLiteral("mv -f ") + shellQuote(p.programDir + PrgUpd) + u' ' + executable
          << QStringLiteral("cd ") + shellQuote(p.programDir) + QStringLiteral(" && ") + executable
                 + QStringLiteral(" >/dev/null 2>&1 &")
          << QStringLiteral("rm -f ") + shellQuote(p.programDir + ScriptName);
    return lines.join(u'\n') + u'\n';
}

UpdateInstaller::UpdateInstaller(const QString &programDir, OptionTable &options, Downloader &downloader,
                                 Shell &shell)
    : m_programDir(programDir), m_options(options), m_downloader(downloader), m_shell(shell),
      m_publicKey(updatePublicKey()), m_executablePath(QCoreApplication::applicationFilePath()),
      m_runningVersion(QStringLiteral(XET_VERSION_TEXT)), m_pid(QCoreApplication::applicationPid())
{
    // The script is an argument to the shell, so starting it does not depend on its execute bit.
    // It runs detached because it has to outlive this process.
    hooks.launch = [](const QString &script, const QString &workDir) {
        return QProcess::startDetached(QStringLiteral("/bin/sh"), {script}, workDir);
    };
}

QString UpdateInstaller::backupFolder() const
{
    return m_downloader.updateBackupFolder();
}

bool UpdateInstaller::install(const UpdateAnswer &offer)
{
    // A second OK while the first install downloads must not start another.
    if (m_busy)
        return false;
    m_busy = true;
    // Clears the flag on every way out, including the early returns below.
    const auto done = qScopeGuard([this] { m_busy = false; });
    // Another instance of the program may share this folder: one install at a
    // time there too, and none while an installed one waits for its restart
    // (it would move the new files over the backup of the old program).
    QLockFile lock(m_programDir + LockName);
    lock.setStaleLockTime(0); // a long download must keep it; a dead holder frees it
    if (!lock.tryLock(0)) {
        // LockFailedError means somebody else holds the lock; other errors, such as a folder that
        // cannot be written to, are reported with the lock file's path.
        if (lock.error() == QLockFile::LockFailedError)
            call(hooks.addLine, Messages::GM(161));
        else
            call(hooks.addLine, Messages::GM(14) + u' ' + m_programDir + LockName);
        return false;
    }
    // Asked while holding the lock, since another instance writes this file during its own run()
    // under the same lock.
    if (QFileInfo::exists(m_programDir + ScriptName)) {
        call(hooks.addLine, Messages::GM(161));
        return false;
    }
    // The lock is released when this returns. After a success the script is already in place and
    // keeps further installs out in its stead.
    return run(offer);
}

bool UpdateInstaller::run(const UpdateAnswer &offer)
{
    using Refusal = UnpackResult::Refusal;
    const QString archiveName = offer.file;
    // The name becomes part of paths in the staging folder, so it is checked before any path is
    // built from it.
    if (!isSafeArchiveName(archiveName)) {
        call(hooks.addLine, Messages::GM(106, {archiveName}) + Messages::GM(108));
        return false;
    }
    // Nothing reaches the program folder before it has been checked: the
    // download and the unpacking happen in a folder only we can enter.
    QTemporaryDir staging(m_programDir + QStringLiteral(".update-XXXXXX"));
    // The folder lies inside the program folder, so the later moves normally stay on one file
    // system. It is deleted with all its contents on every return from this function.
    if (!staging.isValid()
        || !QFile::setPermissions(staging.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        call(hooks.addLine, Messages::GM(14) + u' ' + staging.path());
        return false;
    }
    const QString stage = staging.path() + u'/';

    bool sized = false;
    const qint64 offeredSize = offer.size.trimmed().toLongLong(&sized);
    // An offered size of 1000 caps the download at 1000 bytes; a size that is missing, unreadable
    // or not positive falls back to MaxArchiveBytes, and a larger one is cut to it.
    const qint64 cap = sized && offeredSize > 0 ? qMin(offeredSize, MaxArchiveBytes) : MaxArchiveBytes;
    // The download reports on the memo while it runs.
    const auto savedReport = m_downloader.hooks.report;
    m_downloader.hooks.report = hooks.append;
    const QString signature = signatureName(archiveName);
    // The size caps are listed in the same order as the file names: archive first, signature
    // second.
    const bool fetched = m_downloader.DownloadFiles({archiveName, signature}, true, {},
                                                    DownloadPlan{stage, {cap, MaxSignatureBytes}});
    m_downloader.hooks.report = savedReport;
    // No return here: after a failed download `data` stays empty, and the signature test below
    // ends the run with its own message.
    if (!fetched && !m_downloader.lastError().isEmpty())
        call(hooks.addLine, m_downloader.lastError());

    // Mapped, not copied: what is verified is exactly what gets unpacked.
    QFile archive(stage + archiveName);
    QByteArray data;
    if (fetched && archive.open(QIODevice::ReadOnly) && archive.size() > 0) {
        // fromRawData only points into the mapping, so `archive` must stay open for as long as
        // `data` is used.
        if (const uchar *map = archive.map(0, archive.size()))
            data = QByteArray::fromRawData(reinterpret_cast<const char *>(map), archive.size());
    }
    QFile sigFile(stage + signature);
    const QByteArray sig = fetched && sigFile.open(QIODevice::ReadOnly) ? sigFile.readAll() : QByteArray();
    if (data.isEmpty() || !verifyUpdateSignature(data, sig, m_publicKey)) {
        call(hooks.addLine, Messages::GM(108));
        return false;
    }
    call(hooks.addLine, Messages::GM(130));

    // A folder of its own, so that no entry can collide with the archive or signature lying in the
    // staging folder.
    const QString unpacked = stage + QStringLiteral("files/");
    QString versionRefusal;
    // Called from unpackArchive before anything is written. The signature shows who made the
    // archive, not which release it is, so the signed version must equal the offered one and also
    // be newer than the running one: a correctly signed 1.0 offered as 2.0 stops at the first
    // test.
    const auto acceptVersion = [&](const QString &version) {
        const auto signedNumbers = parseVersion(version);
        if (!signedNumbers || signedNumbers != parseVersion(offer.version))
            versionRefusal = Messages::GM(151, {version, offer.version});
        else if (!isNewerVersion(m_runningVersion, version))
            versionRefusal = Messages::GM(152, {version, m_runningVersion});
        return versionRefusal.isEmpty();
    };
    // If the folder cannot be made, the default result has ok false and Refusal::None, which is
    // why None is handled with the write failures below.
    const UnpackResult r
        = QDir().mkpath(unpacked) ? unpackArchive(data, unpacked, m_limits, acceptVersion) : UnpackResult{};
    if (!r.ok) {
        switch (r.refusal) {
        case Refusal::Unreadable:
            call(hooks.addLine, r.error.isEmpty() ? Messages::GM(132) : r.error);
            break;
        case Refusal::Unsafe:
            call(hooks.addLine, Messages::GM(154, {r.entry}));
            call(hooks.addLine, Messages::GM(132));
            break;
        case Refusal::TooLarge:
            call(hooks.addLine, Messages::GM(153, {r.entry}));
            call(hooks.addLine, Messages::GM(132));
            break;
        case Refusal::NoManifest:
            call(hooks.addLine, Messages::GM(150, {r.entry}));
            break;
        case Refusal::Version:
            call(hooks.addLine, versionRefusal);
            break;
        case Refusal::None:
        case Refusal::NoProgram:
        case Refusal::Write:
            if (!r.error.isEmpty())
                call(hooks.addLine, r.error);
            call(hooks.addLine, Messages::GM(132));
            break;
        }
        return false;
    }
    // The first entry is the new executable; the script puts it in place.
    if (!QFile::copy(unpacked + r.first, unpacked + PrgUpd)
        || !QFile::setPermissions(unpacked + PrgUpd, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                         | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                         | QFileDevice::ExeOther)) {
        call(hooks.addLine, Messages::GM(132));
        return false;
    }

    // Checked and whole: now the program folder changes. A step that fails
    // puts back what was already moved, so the old program stays as it was.
    const QString scriptPath = m_programDir + ScriptName;
    QList<std::pair<QString, QString>> movedAside; // backup copy, original place
    QStringList placedFiles;
    QStringList madeFolders;
    // The order matters. Placed files go first, because QFile::rename does not overwrite and the
    // originals need their places free; folders go last and deepest first, because rmdir only
    // removes empty ones.
    auto undo = [&] {
        for (const QString &path : std::as_const(placedFiles))
            QFile::remove(path);
        for (auto it = movedAside.crbegin(); it != movedAside.crend(); ++it)
            QFile::rename(it->first, it->second);
        for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
            QDir().rmdir(*it);
        QFile::remove(scriptPath);
    };
    const QString backup = backupFolder();
    for (const QString &name : r.files) {
        const QString current = m_programDir + name;
        // A file that is new in this version has nothing to back up.
        if (!QFileInfo(current).isFile())
            continue;
        const QString copy = backup + name;
        if (!makePath(QFileInfo(copy).absolutePath(), madeFolders)) {
            undo();
            call(hooks.addLine, Messages::GM(109, {backup}));
            return false;
        }
        // QFile::rename fails on an existing target, so a copy left by an earlier update has to go
        // first.
        QFile::remove(copy);
        if (!QFile::rename(current, copy)) {
            undo();
            call(hooks.addLine, Messages::GM(132));
            return false;
        }
        // Recorded only after the move succeeded, so undo() never touches a file that is still in
        // its place.
        movedAside.append({copy, current});
    }
    QFile::remove(m_programDir + PrgUpd); // a leftover of an update that never ran
    // The loop above has cleared the places of existing files, so these renames find them free.
    // One that is still taken, by a folder for instance, makes the rename fail and everything is
    // taken back.
    for (const QString &name : r.files + QStringList{PrgUpd}) {
        const QString target = m_programDir + name;
        if (!makePath(QFileInfo(target).absolutePath(), madeFolders)
            || !QFile::rename(unpacked + name, target)) {
            undo();
            call(hooks.addLine, Messages::GM(132));
            return false;
        }
        placedFiles.append(target);
    }
    // The script that swaps the executable: when it cannot be written or
    // started, what was placed is taken back.
    {
        // QSaveFile writes to a temporary file and renames it on commit, so update.sh appears
        // complete or not at all.
        QSaveFile script(scriptPath);
        const QByteArray text
            = updateScript({m_programDir, QFileInfo(m_executablePath).fileName(), m_pid}).toUtf8();
        if (!script.open(QIODevice::WriteOnly) || script.write(text) != text.size() || !script.commit()) {
            undo();
            call(hooks.addLine, script.errorString());
            return false;
        }
    }
    QFile::setPermissions(scriptPath,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The last step that can fail. Once the script runs it waits for m_pid to end, so from here on
    // nothing is undone.
    if (!hooks.launch || !hooks.launch(scriptPath, m_programDir)) {
        undo();
        call(hooks.addLine, Messages::GM(0));
        return false;
    }
    // An update that only adds files leaves no backup, so there is nothing to offer or open.
    const bool moved = !movedAside.isEmpty();
    call(hooks.backupCheckVisible, moved);
    if (moved && hooks.backupCheckTicked && hooks.backupCheckTicked())
        m_shell.openFolder(OptionTable::DeletePathLastPer(backup, false));
    return true;
}

} // namespace xet
