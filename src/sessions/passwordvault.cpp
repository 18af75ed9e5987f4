/*
 * Seals passwords with AES-256-GCM and opens them again, using keys kept in an ordered set of
 * stores. protect() takes the first key found, or makes one and offers it to the stores in turn.
 * unprotect() tries the known keys until one passes the tag check. Keys are read from the stores
 * once per vault, at the first call that needs them, and stay in memory afterwards. Failures come
 * back as an empty string or nullopt.
 */
#include "sessions/passwordvault.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef XET_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace xet {

namespace {

const QString kPrefix = QStringLiteral("XP1:");
const QByteArray kAad = QByteArrayLiteral("XP1");

// Surrounding whitespace goes first, because the key file ends in a newline and the strict
// decoding would reject it. Text that decodes to a length other than 32 bytes counts as no key at
// all.
std::optional<QByteArray> keyFromText(const QByteArray &text)
{
    const auto decoded
        = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != PasswordVault::KeySize)
        return std::nullopt;
    return decoded.decoded;
}

struct CipherCtx
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

uchar *u(QByteArray &b)
{
    return reinterpret_cast<uchar *>(b.data());
}
const uchar *u(const QByteArray &b)
{
    return reinterpret_cast<const uchar *>(b.constData());
}

// Answers nonce, ciphertext and tag in that order, which open() cuts apart by fixed sizes. An
// 8-byte password becomes 12 + 8 + 16 = 36 bytes. The nonce is random for each call, since GCM
// loses its protection when a nonce repeats under one key.
std::optional<QByteArray> seal(const QByteArray &key, const QByteArray &plain)
{
    QByteArray nonce(PasswordVault::NonceSize, '\0');
    if (RAND_bytes(u(nonce), int(nonce.size())) != 1)
        return std::nullopt;
    CipherCtx c;
    QByteArray out(plain.size() + 16, '\0');
    QByteArray tag(PasswordVault::TagSize, '\0');
    int len = 0, total = 0;
    // The cipher is chosen first, then the nonce length, and the key and nonce come last, because
    // the length has to be known before the nonce is taken. The update with a null output feeds
    // the associated data, which must precede the text.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, u(key), u(nonce)) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &len, u(kAad), int(kAad.size())) != 1
        || EVP_EncryptUpdate(c.ctx, u(out), &len, u(plain), int(plain.size())) != 1)
        return std::nullopt;
    total = len;
    if (EVP_EncryptFinal_ex(c.ctx, u(out) + total, &len) != 1)
        return std::nullopt;
    total += len;
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, int(tag.size()), tag.data()) != 1)
        return std::nullopt;
    out.truncate(total);
    return nonce + out + tag;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed)
{
    if (sealed.size() < PasswordVault::NonceSize + PasswordVault::TagSize)
        return std::nullopt;
    const QByteArray nonce = sealed.left(PasswordVault::NonceSize);
    const QByteArray body = sealed.mid(PasswordVault::NonceSize,
                                       sealed.size() - PasswordVault::NonceSize - PasswordVault::TagSize);
    QByteArray tag = sealed.right(PasswordVault::TagSize);
    CipherCtx c;
    QByteArray out(body.size() + 16, '\0');
    int len = 0, total = 0;
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, u(key), u(nonce)) != 1
        || EVP_DecryptUpdate(c.ctx, nullptr, &len, u(kAad), int(kAad.size())) != 1
        || EVP_DecryptUpdate(c.ctx, u(out), &len, u(body), int(body.size())) != 1)
        return std::nullopt;
    total = len;
    // The expected tag must be set before the final step, which does the comparison. Until that
    // succeeds, the bytes in out are unverified and must not leave this function.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, int(tag.size()), tag.data()) != 1)
        return std::nullopt;
    // the tag check: a wrong key or a changed byte ends here
    if (EVP_DecryptFinal_ex(c.ctx, u(out) + total, &len) != 1)
        return std::nullopt;
    total += len;
    out.truncate(total);
    return out;
}

} // namespace

// --- key file ---------------------------------------------------------------

FileKeyStore::FileKeyStore(const QString &path) : m_path(path) {}

QString FileKeyStore::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/xetrovan/key");
}

std::optional<QByteArray> FileKeyStore::readKey()
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return keyFromText(f.read(1024));
}

std::optional<QByteArray> FileKeyStore::storeNewKey(const QByteArray &candidate)
{
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(dir))
        return std::nullopt;
    ::chmod(QFile::encodeName(dir).constData(), 0700);

    // Written under a private name and linked into place: the key file
    // never exists half-written, and two programs starting together agree
    // on one key.
    QByteArray tmpl = QFile::encodeName(m_path) + ".XXXXXX";
    // mkstemp() writes the chosen name back into tmpl, so tmpl is what gets linked or removed
    // below. It sits in the target's folder because link() and rename() do not work across file
    // systems.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return std::nullopt;
    ::fchmod(fd, 0600);
    const QByteArray text = candidate.toBase64() + '\n';
    bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    // The call stands before && ok so that it runs even after a failed write; the same goes for
    // close(), which would otherwise leak the descriptor.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(tmpl.constData());
        return std::nullopt;
    }
    const QByteArray target = QFile::encodeName(m_path);
    // link() fails with EEXIST if a key is already there, and that key wins: the temporary file is
    // removed and readKey() answers the stored one. errno is saved right away, before a later call
    // can change it.
    int rc = ::link(tmpl.constData(), target.constData());
    const int err = errno;
    if (rc != 0 && err != EEXIST) {
        // a file system without hard links
        struct stat st;
        // rename() would replace an existing key, so it is tried when stat() finds no target.
        // After it succeeds the temporary name is gone and there is nothing to unlink.
        if (::stat(target.constData(), &st) != 0 && ::rename(tmpl.constData(), target.constData()) == 0)
            return candidate;
    }
    ::unlink(tmpl.constData());
    if (rc == 0)
        return candidate;
    return readKey();
}

// --- desktop keyring ------------------------------------------------------------

KeyringKeyStore::KeyringKeyStore(int timeoutMs) : m_timeoutMs(timeoutMs) {}

bool KeyringKeyStore::built()
{
#ifdef XET_HAVE_KEYCHAIN
    return true;
#else
    return false;
#endif
}

bool KeyringKeyStore::sessionBusPresent()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

QString KeyringKeyStore::description() const
{
    return QStringLiteral("Secret Service (xetrovan / config-key)");
}

#ifdef XET_HAVE_KEYCHAIN
namespace {

const QString kService = QStringLiteral("xetrovan");
const QString kEntry = QStringLiteral("config-key");

struct JobOutcome
{
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
};

// Runs a job with a bounded wait; a job still running when the time is up
// deletes itself later and finds its outcome record still alive.
std::shared_ptr<JobOutcome> runJob(QKeychain::Job *job, int timeoutMs, bool reading)
{
    auto outcome = std::make_shared<JobOutcome>();
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome, reading](QKeychain::Job *j) {
        outcome->done = true;
        outcome->error = j->error();
        if (reading && j->error() == QKeychain::NoError)
            outcome->data = static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData();
    });
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    // A job may finish inside start(). A quit() sent before exec() has no effect, so without this
    // test the loop would sit until the timeout.
    if (!outcome->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

} // namespace
#endif

std::optional<QByteArray> KeyringKeyStore::readKey()
{
#ifdef XET_HAVE_KEYCHAIN
    if (m_dead || !sessionBusPresent())
        return std::nullopt;
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(kEntry);
    job->setInsecureFallback(false);
    const auto outcome = runJob(job, m_timeoutMs, true);
    // No answer in time marks the keyring dead, so later calls return at once instead of waiting
    // out the timeout again.
    if (!outcome->done) {
        m_dead = true;
        return std::nullopt;
    }
    if (outcome->error == QKeychain::NoBackendAvailable || outcome->error == QKeychain::NotImplemented)
        m_dead = true;
    if (outcome->error != QKeychain::NoError)
        return std::nullopt;
    return keyFromText(outcome->data);
#else
    return std::nullopt;
#endif
}

std::optional<QByteArray> KeyringKeyStore::storeNewKey(const QByteArray &candidate)
{
#ifdef XET_HAVE_KEYCHAIN
    if (m_dead || !sessionBusPresent())
        return std::nullopt;
    // An existing key is answered rather than overwritten, since passwords sealed under it would
    // be lost with it. The read may itself mark the keyring dead, hence the second test.
    if (auto existing = readKey())
        return existing;
    if (m_dead)
        return std::nullopt;
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(kEntry);
    job->setInsecureFallback(false);
    job->setBinaryData(candidate.toBase64());
    const auto outcome = runJob(job, m_timeoutMs, false);
    if (!outcome->done) {
        m_dead = true;
        return std::nullopt;
    }
    if (outcome->error != QKeychain::NoError)
        return std::nullopt;
    return candidate;
#else
    Q_UNUSED(candidate);
    return std::nullopt;
#endif
}

// --- vault ----------------------------------------------------------------------

PasswordVault::PasswordVault(std::vector<std::unique_ptr<KeyStore>> stores) : m_stores(std::move(stores)) {}

std::unique_ptr<PasswordVault> PasswordVault::createDefault()
{
    std::vector<std::unique_ptr<KeyStore>> stores;
    if (KeyringKeyStore::built() && KeyringKeyStore::sessionBusPresent())
        stores.push_back(std::make_unique<KeyringKeyStore>());
    stores.push_back(std::make_unique<FileKeyStore>(FileKeyStore::defaultPath()));
    return std::make_unique<PasswordVault>(std::move(stores));
}

// Collects the distinct keys in store order, so text sealed under a key from a less preferred
// store still opens. If the keyring has none and the file has one, the file's key comes first and
// its path becomes m_keyLocation. m_loaded is set even when nothing is found, so the stores are
// not read again.
void PasswordVault::loadKeys()
{
    if (m_loaded)
        return;
    m_loaded = true;
    for (const auto &store : m_stores) {
        const auto key = store->readKey();
        if (!key || m_keys.contains(*key))
            continue;
        if (m_keys.isEmpty())
            m_keyLocation = store->description();
        m_keys.append(*key);
    }
}

// A new key is made only when no store held one. The answer can differ from candidate, because
// storeNewKey() hands back a key another program stored first, and that one must be used for
// sealing. Empty means that no key could be kept, so nothing gets sealed under a key that would be
// lost.
QByteArray PasswordVault::keyForProtect()
{
    loadKeys();
    if (!m_keys.isEmpty())
        return m_keys.first();
    QByteArray candidate(KeySize, '\0');
    if (RAND_bytes(u(candidate), KeySize) != 1)
        return {};
    for (const auto &store : m_stores) {
        const auto held = store->storeNewKey(candidate);
        if (held && held->size() == KeySize) {
            m_keys.prepend(*held);
            m_keyLocation = store->description();
            return *held;
        }
    }
    return {};
}

QString PasswordVault::protect(const QString &password)
{
    const QByteArray key = keyForProtect();
    if (key.size() != KeySize)
        return {};
    const auto sealed = seal(key, password.toUtf8());
    if (!sealed)
        return {};
    return kPrefix + QString::fromLatin1(sealed->toBase64());
}

bool PasswordVault::isProtectedForm(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

std::optional<QString> PasswordVault::unprotect(const QString &stored)
{
    if (!isProtectedForm(stored))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    loadKeys();
    for (const QByteArray &key : std::as_const(m_keys))
        if (const auto plain = open(key, decoded.decoded))
            return QString::fromUtf8(*plain);
    return std::nullopt;
}

// 'A' is 0x41 and becomes 0xE4; a second pass gives 0x41 again. Input past 255 bytes is cut off,
// so a longer text does not come back whole.
QByteArray PasswordVault::scramble(const QByteArray &bytes)
{
    QByteArray out = bytes.left(ScrambleCap);
    for (char &c : out)
        c = char(uchar(c) ^ ScrambleKey);
    return out;
}

} // namespace xet
