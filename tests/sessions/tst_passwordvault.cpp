/*
 * Checks how a password becomes storable text and comes back, where the key for that is kept, and
 * what happens when the text or the key is damaged. The vault cases call protect() and hand its
 * result, whole or altered, to unprotect(). The key file is the state that vaults share: two on
 * the same path read each other's text, two on different paths do not. Other cases drive a key
 * store directly, steer the default choice through environment variables, or run scramble(), which
 * takes no key.
 */
#include "sessions/passwordvault.h"

#include "support/tempprogramdir.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace xet;

namespace {

// Gives the vault a key file as its one store, so the result does not depend on whether the
// machine has a keyring.
std::unique_ptr<PasswordVault> fileVault(const QString &keyPath)
{
    std::vector<std::unique_ptr<KeyStore>> s;
    s.push_back(std::make_unique<FileKeyStore>(keyPath));
    return std::make_unique<PasswordVault>(std::move(s));
}

// Keeps the permission bits together with setuid, setgid and sticky, so an extra special bit also
// fails a comparison with 0600. A failed stat gives 0, which matches neither mode expected below.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets or clears an environment variable for one scope.
class EnvScope
{
public:
    EnvScope(const char *name, const QByteArray *value) : m_name(name)
    {
        // qgetenv() returns an empty array both for an unset variable and for an empty one; this
        // flag lets the destructor tell them apart.
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the scope; string literals do.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

class TstPasswordVault : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << "s3cret!";
        QTest::newRow("accents") << QStringLiteral("árvíztűrő tükörfúrógép");
        QTest::newRow("beyond the code page") << QStringLiteral("密码🙂");
        QTest::newRow("long") << QString(1000, u'p');
        // Holds a line break, a section header and a NUL character, each of which could break a
        // line of an INI file if stored as it is.
        QTest::newRow("INI-hostile") << QStringLiteral("a=b\r\n[Sessions]") + QChar(0) + u'x';
    }
    void roundTrip()
    {
        QFETCH(QString, password);
        test::TempProgramDir dir;
        auto vault = fileVault(dir.file(QStringLiteral("cfg/xetrovan/key")));
        const QString stored = vault->protect(password);
        static const QRegularExpression form(QStringLiteral("^XP1:[A-Za-z0-9+/]+={0,2}$"));
        QVERIFY2(form.match(stored).hasMatch(), qPrintable(stored));
        const QByteArray raw = QByteArray::fromBase64(stored.mid(4).toLatin1());
        // The ciphertext is as long as the UTF-8 form, not the character count: the two Chinese
        // characters and the emoji take 3 + 3 + 4 = 10 bytes between nonce and tag.
        QCOMPARE(raw.size(), PasswordVault::NonceSize + password.toUtf8().size() + PasswordVault::TagSize);
        // Every string contains the empty one, so this check would fail for the "empty" row.
        if (!password.isEmpty())
            QVERIFY(!stored.contains(password));
        QCOMPARE(vault->unprotect(stored), std::optional<QString>(password));
        // a fresh nonce each time
        QVERIFY(vault->protect(password) != stored);
        // a second run finds the same key
        auto later = fileVault(dir.file(QStringLiteral("cfg/xetrovan/key")));
        QCOMPARE(later->unprotect(stored), std::optional<QString>(password));
    }

    void whatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("one bit of the ciphertext") << "flip";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("not base64") << "junk";
        QTest::newRow("another user's key") << "otherkey";
        QTest::newRow("not the protected form") << "prefix";
    }
    void whatCannotBeOpened()
    {
        QFETCH(QString, change);
        test::TempProgramDir dir;
        auto vault = fileVault(dir.file(QStringLiteral("key")));
        QString stored = vault->protect(QStringLiteral("password"));
        QByteArray raw = QByteArray::fromBase64(stored.mid(4).toLatin1());
        if (change == QLatin1String("flip")) {
            // The nonce comes first, so index NonceSize is the first ciphertext byte; XOR with 1
            // turns over its lowest bit and leaves the length right.
            raw[PasswordVault::NonceSize] = char(raw.at(PasswordVault::NonceSize) ^ 1);
            stored = QStringLiteral("XP1:") + QString::fromLatin1(raw.toBase64());
        } else if (change == QLatin1String("cut")) {
            stored = QStringLiteral("XP1:") + QString::fromLatin1(raw.left(20).toBase64());
        } else if (change == QLatin1String("junk")) {
            stored = QStringLiteral("XP1:!!not base64!!");
        } else if (change == QLatin1String("otherkey")) {
            test::TempProgramDir other;
            // Well-formed text, made with the key of another directory; what fails here is the key
            // and not the form.
            stored = fileVault(other.file(QStringLiteral("key")))->protect(QStringLiteral("password"));
        } else {
            // Drops the four characters of "XP1:" and leaves intact base64, so the missing prefix
            // alone must cause the refusal.
            stored = stored.mid(4);
        }
        QCOMPARE(vault->unprotect(stored), std::nullopt);
    }

    void keyFileIsPrivate()
    {
        test::TempProgramDir dir;
        const QString path = dir.file(QStringLiteral("conf/xetrovan/key"));
        auto vault = fileVault(path);
        // Protecting something makes the vault create its key, so the file and its directory exist
        // for the mode checks.
        QVERIFY(!vault->protect(QStringLiteral("x")).isEmpty());
        QCOMPARE(vault->keyLocation(), path);
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), mode_t(0700));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The key is stored as base64 text; surrounding white space is trimmed before decoding.
        QCOMPARE(QByteArray::fromBase64(f.readAll().trimmed()).size(), PasswordVault::KeySize);
        // nothing but the key is left there
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 {QStringLiteral("key")});
    }

    void twoProgramsAgreeOnOneKey()
    {
        test::TempProgramDir dir;
        const QString path = dir.file(QStringLiteral("key"));
        FileKeyStore a(path), b(path);
        const QByteArray k1(PasswordVault::KeySize, '\1'), k2(PasswordVault::KeySize, '\2');
        QCOMPARE(a.storeNewKey(k1), std::optional<QByteArray>(k1));
        // The first key stored wins: the second store is handed k1 back instead of its own k2, so
        // both programs go on with the same key.
        QCOMPARE(b.storeNewKey(k2), std::optional<QByteArray>(k1));
        QCOMPARE(b.readKey(), std::optional<QByteArray>(k1));
    }

    void damagedKeyFileIsNotUsed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // Valid base64, but it decodes to three bytes only.
        QTest::newRow("short") << QByteArray("AAAA\n");
        QTest::newRow("not base64") << QByteArray("%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\n");
    }
    void damagedKeyFileIsNotUsed()
    {
        QFETCH(QByteArray, content);
        test::TempProgramDir dir;
        dir.write(QStringLiteral("key"), content);
        FileKeyStore store(dir.file(QStringLiteral("key")));
        QCOMPARE(store.readKey(), std::nullopt);
        // and is not overwritten either: a new key is refused rather than
        // replacing what may be someone's key
        QCOMPARE(store.storeNewKey(QByteArray(PasswordVault::KeySize, 'k')), std::nullopt);
        QCOMPARE(dir.read(QStringLiteral("key")), content);
    }

    void headlessUsesTheKeyFile()
    {
        test::TempProgramDir dir;
        const QByteArray config = QFile::encodeName(dir.file(QStringLiteral("xdg")));
        // The scopes are declared after the directory and so end before it: the old environment is
        // back by the time the directory object is destroyed.
        EnvScope xdg("XDG_CONFIG_HOME", &config);
        // With neither a bus address nor a runtime directory no session bus is found, which leaves
        // the key file as the store createDefault() ends up using.
        EnvScope bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        EnvScope runtime("XDG_RUNTIME_DIR", nullptr);
        QVERIFY(!KeyringKeyStore::sessionBusPresent());
        QCOMPARE(KeyringKeyStore().readKey(), std::nullopt);
        QCOMPARE(FileKeyStore::defaultPath(), dir.file(QStringLiteral("xdg/xetrovan/key")));
        auto vault = PasswordVault::createDefault();
        const QString stored = vault->protect(QStringLiteral("pw"));
        QVERIFY(stored.startsWith(QLatin1String("XP1:")));
        QCOMPARE(vault->keyLocation(), dir.file(QStringLiteral("xdg/xetrovan/key")));
        QVERIFY(dir.exists(QStringLiteral("xdg/xetrovan/key")));
    }

    void relativeXdgConfigHomeIsIgnored()
    {
        const QByteArray rel("relative/dir");
        EnvScope xdg("XDG_CONFIG_HOME", &rel);
        QCOMPARE(FileKeyStore::defaultPath(), QDir::homePath() + QStringLiteral("/.config/xetrovan/key"));
    }

    void scramble_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("short") << QByteArray("abc") << 3;
        QTest::newRow("255") << QByteArray(255, 'z') << 255;
        // scramble() keeps at most 255 bytes; of these 300 the last 45 are dropped.
        QTest::newRow("300 cut") << QByteArray(300, 'z') << 255;
        // The values 0 to 254, which fill the limit of 255 bytes exactly and include NUL.
        QTest::newRow("every byte") << [] {
            QByteArray b;
            for (int i = 0; i < 255; ++i)
                b += char(i);
            return b;
        }() << 255;
    }
    void scramble()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, size);
        const QByteArray s = PasswordVault::scramble(bytes);
        QCOMPARE(s.size(), size);
        if (!bytes.isEmpty())
            QVERIFY(s != bytes.left(size));
        // Scrambling twice gives the input back, up to the cut: the 300-byte row returns as its
        // first 255 bytes.
        QCOMPARE(PasswordVault::scramble(s), bytes.left(size));
    }
};

XET_TEST_MAIN(TstPasswordVault)
#include "tst_passwordvault.moc"
