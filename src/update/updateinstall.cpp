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
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

#include <memory>

namespace xet {

namespace {
const QString PrgUpd = QStringLiteral("prgupd");
const QString ScriptName = QStringLiteral("update.sh");

QByteArray readAll(const QString &path, bool *ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}
} // namespace

bool verifyUpdateSignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    QByteArray sig = signature;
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
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()), 64,
                            reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
           == 1;
}

bool isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':'))
        return false;
    QString path = name;
    if (path.endsWith(u'/'))
        path.chop(1);
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        for (QChar c : part) {
            if (c.unicode() < 0x20)
                return false;
        }
    }
    return true;
}

UnpackResult unpackArchive(const QByteArray &zipBytes, const QString &targetDir)
{
    UnpackResult result;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source
        = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        result.error = QString::fromLocal8Bit(zip_error_strerror(&error));
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return result;
    }
    zip_error_fini(&error);
    std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, &zip_discard);

    struct Entry
    {
        zip_uint64_t index;
        QString name;
        bool folder;
        bool executable;
    };
    QList<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            return result;
        const QString name = QString::fromUtf8(raw);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes);
        const mode_t mode = system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        if (!isSafeEntryName(name) || (mode && S_ISLNK(mode)))
            return result;
        const bool folder = name.endsWith(u'/');
        entries.append({zip_uint64_t(i), name, folder, bool(mode & S_IXUSR)});
    }
    if (entries.isEmpty())
        return result;

    for (const Entry &e : entries) {
        const QString path = targetDir + e.name;
        if (e.folder) {
            if (!QDir().mkpath(path))
                return result;
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return result;
        zip_file_t *file = zip_fopen_index(archive, e.index, 0);
        if (!file) {
            result.error = QString::fromLocal8Bit(zip_strerror(archive));
            return result;
        }
        QFile out(path);
        bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        char buffer[65536];
        zip_int64_t n = 0;
        while (ok && (n = zip_fread(file, buffer, sizeof buffer)) > 0)
            ok = out.write(buffer, n) == n;
        if (n < 0) {
            result.error = QString::fromLocal8Bit(zip_file_strerror(file));
            ok = false;
        }
        zip_fclose(file);
        out.close();
        if (!ok)
            return result;
        if (e.executable)
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                               | QFileDevice::ExeOther);
        result.files.append(e.name);
    }
    result.first = entries.first().name;
    result.ok = true;
    return result;
}

QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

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
          << QStringLiteral("rm -f ") + shellQuote(p.programDir + p.archiveName) + u' '
                 + shellQuote(p.programDir + UpdateInstaller::signatureName(p.archiveName))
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
      m_pid(QCoreApplication::applicationPid())
{
    hooks.launch = [](const QString &script, const QString &workDir) {
        return QProcess::startDetached(QStringLiteral("/bin/sh"), {script}, workDir);
    };
}

QString UpdateInstaller::backupFolder() const
{
    return m_downloader.updateBackupFolder();
}

bool UpdateInstaller::install(const QString &archiveName)
{
    if (!isSafeArchiveName(archiveName)) {
        call(hooks.addLine, Messages::GM(106, {archiveName}) + Messages::GM(108));
        return false;
    }
    // The download reports on the memo while it runs.
    const auto savedReport = m_downloader.hooks.report;
    m_downloader.hooks.report = hooks.append;
    const QString signature = signatureName(archiveName);
    m_downloader.DownloadFiles({archiveName, signature}, true);
    m_downloader.hooks.report = savedReport;

    // Read once: what is verified is exactly what gets unpacked.
    bool haveArchive = false;
    bool haveSignature = false;
    const QByteArray data = readAll(m_programDir + archiveName, &haveArchive);
    const QByteArray sig = readAll(m_programDir + signature, &haveSignature);
    if (!haveArchive || !haveSignature || !verifyUpdateSignature(data, sig, m_publicKey)) {
        call(hooks.addLine, Messages::GM(108));
        return false;
    }
    call(hooks.addLine, Messages::GM(130));

    QTemporaryDir unpacked(m_programDir + QStringLiteral(".update-XXXXXX"));
    if (!unpacked.isValid()) {
        call(hooks.addLine, Messages::GM(132));
        return false;
    }
    const QString temp = unpacked.path() + u'/';
    const UnpackResult r = unpackArchive(data, temp);
    if (!r.ok) {
        call(hooks.addLine, r.error.isEmpty() ? Messages::GM(132) : r.error);
        return false;
    }
    // The first entry is the new executable; the script puts it in place.
    const bool haveProgram = !r.first.endsWith(u'/') && QFile::copy(temp + r.first, temp + PrgUpd);
    if (haveProgram)
        QFile(temp + PrgUpd)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                            | QFileDevice::ExeOther);

    bool moved = false;
    const QString backup = backupFolder();
    for (const QString &name : r.files) {
        const QString current = m_programDir + name;
        if (!QFileInfo(current).isFile())
            continue;
        const QString copy = backup + name;
        if (!QDir().mkpath(QFileInfo(copy).absolutePath())) {
            call(hooks.addLine, Messages::GM(109, {backup}));
            return false;
        }
        QFile::remove(copy);
        if (QFile::rename(current, copy))
            moved = true;
    }
    call(hooks.backupCheckVisible, moved);
    if (moved && hooks.backupCheckTicked && hooks.backupCheckTicked())
        m_shell.openFolder(OptionTable::DeletePathLastPer(backup, false));

    QStringList placed = r.files;
    if (haveProgram)
        placed << PrgUpd;
    for (const QString &name : placed) {
        const QString target = m_programDir + name;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        // what was moved aside stays in the backup folder, where chk_upd1 shows it
        if (!QFile::rename(temp + name, target)) {
            call(hooks.addLine, Messages::GM(132));
            return false;
        }
    }
    if (!QFileInfo(m_programDir + PrgUpd).isFile()) {
        call(hooks.addLine, Messages::GM(132));
        return false;
    }

    QSaveFile script(m_programDir + ScriptName);
    const QByteArray text
        = updateScript({m_programDir, QFileInfo(m_executablePath).fileName(), archiveName, m_pid}).toUtf8();
    if (!script.open(QIODevice::WriteOnly) || script.write(text) != text.size() || !script.commit()) {
        call(hooks.addLine, script.errorString());
        return false;
    }
    QFile::setPermissions(m_programDir + ScriptName,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!hooks.launch || !hooks.launch(m_programDir + ScriptName, m_programDir)) {
        call(hooks.addLine, Messages::GM(0));
        return false;
    }
    return true;
}

} // namespace xet
