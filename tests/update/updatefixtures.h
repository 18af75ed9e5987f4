#pragma once
// Test archives and signatures: a fresh Ed25519 key pair per test run, zip
// files built in memory (with links and hostile names when asked).
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

namespace xet::test {

class SigningKey
{
public:
    SigningKey()
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &m_key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~SigningKey() { EVP_PKEY_free(m_key); }
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        size_t len = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(raw.data()), &len);
        return raw;
    }
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray sig(64, '\0');
        size_t len = 64;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(ctx);
        return sig;
    }

private:
    EVP_PKEY *m_key = nullptr;
};

struct ZipEntry
{
    QString name;
    QByteArray content;
    bool link = false; // a symbolic link whose target is `content`
    quint32 mode = 0;  // other than a plain file or link: the full Unix mode
};

inline QByteArray makeZip(const QList<ZipEntry> &entries)
{
    const QString path = QDir::tempPath() + QStringLiteral("/xet-test-%1.zip").arg(quintptr(&entries));
    QFile::remove(path);
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const ZipEntry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        if (e.name.endsWith(u'/')) {
            zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // libzip copies nothing until close: keep the bytes alive in the source
        zip_source_t *src = zip_source_buffer(za, e.content.constData(), zip_uint64_t(e.content.size()), 0);
        const zip_int64_t i = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        const zip_uint32_t mode = e.mode ? e.mode : e.link ? (S_IFLNK | 0777) : (S_IFREG | 0755);
        zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    zip_close(za);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.remove();
    return bytes;
}

// A release as the maker's tool lays it out: the entries, then the manifest.
inline QByteArray makeRelease(QList<ZipEntry> entries, const QString &version)
{
    entries.append({QStringLiteral("xetrovan-release.txt"), "version=" + version.toUtf8() + "\n"});
    return makeZip(entries);
}

// Every file and folder below `dir` with its permissions and bytes, for
// "nothing changed" checks.
inline QStringList snapshot(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line
            = QDir(dir).relativeFilePath(path) + QStringLiteral(" %1 ").arg(int(info.permissions()), 0, 16);
        if (info.isSymLink())
            line += QStringLiteral("link ") + info.symLinkTarget();
        else if (info.isDir())
            line += QStringLiteral("dir");
        else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            line += QString::fromLatin1(f.readAll().toBase64());
        }
        out << line;
    }
    out.sort();
    return out;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace xet::test
