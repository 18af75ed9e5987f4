#pragma once
// Passwords at rest. The stored form is "XP1:" + base64(nonce | ciphertext
// | tag), AES-256-GCM under a random per-user key that lives outside the
// program directory (the desktop keyring, else a 0600 key file), so a
// copied config.ini alone never reveals a password. Older files carry a
// one-byte scrambled form, which is still read.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace xet {

// One place a key can live.
class KeyStore
{
public:
    virtual ~KeyStore() = default;
    // The key held there; nullopt when there is none or the place does not answer.
    virtual std::optional<QByteArray> readKey() = 0;
    // Stores `candidate` unless a key is already there; answers the key
    // now held, or nullopt when nothing could be stored.
    virtual std::optional<QByteArray> storeNewKey(const QByteArray &candidate) = 0;
    virtual QString description() const = 0;
};

// A 0600 file in a 0700 folder.
class FileKeyStore : public KeyStore
{
public:
    explicit FileKeyStore(const QString &path);
    // $XDG_CONFIG_HOME/xetrovan/key, or ~/.config/xetrovan/key.
    static QString defaultPath();

    std::optional<QByteArray> readKey() override;
    std::optional<QByteArray> storeNewKey(const QByteArray &candidate) override;
    QString description() const override { return m_path; }

private:
    QString m_path;
};

// The desktop's Secret Service; asked only when a session bus exists, and
// only for a bounded time, so a headless machine never blocks.
class KeyringKeyStore : public KeyStore
{
public:
    explicit KeyringKeyStore(int timeoutMs = 3000);
    static bool built();
    static bool sessionBusPresent();

    std::optional<QByteArray> readKey() override;
    std::optional<QByteArray> storeNewKey(const QByteArray &candidate) override;
    QString description() const override;

private:
    int m_timeoutMs;
    bool m_dead = false; // did not answer once: not asked again this run
};

class PasswordVault
{
public:
    static constexpr int KeySize = 32;
    static constexpr int NonceSize = 12;
    static constexpr int TagSize = 16;
    static constexpr int ScrambleCap = 255;
    static constexpr unsigned char ScrambleKey = 0xA5;

    // Stores in order of preference: a new key goes to the first that takes it.
    explicit PasswordVault(std::vector<std::unique_ptr<KeyStore>> stores);
    // The keyring (when built in and a session bus exists), then the key file.
    static std::unique_ptr<PasswordVault> createDefault();

    // The stored form; empty when no key could be had (then nothing may be written).
    QString protect(const QString &password);
    // The password of a stored form; nullopt when it is not ours to open
    // (another key, damaged text).
    std::optional<QString> unprotect(const QString &stored);
    static bool isProtectedForm(const QString &stored);

    // Exclusive or with ScrambleKey over at most ScrambleCap bytes; its own inverse.
    static QByteArray scramble(const QByteArray &bytes);

    // Where the key that protect() uses lives; empty before one is needed.
    QString keyLocation() const { return m_keyLocation; }

private:
    void loadKeys();
    QByteArray keyForProtect();

    std::vector<std::unique_ptr<KeyStore>> m_stores;
    QList<QByteArray> m_keys; // every key found, the preferred one first
    bool m_loaded = false;
    QString m_keyLocation;
};

} // namespace xet
