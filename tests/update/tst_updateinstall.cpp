// Installing an update from the dev server's site: only a correctly signed,
// well-formed archive of the offered, newer version gets unpacked, and only
// then does anything in the program folder change.
#include "core/messages.h"
#include "settings/optiontable.h"
#include "support/devserver.h"
#include "support/recordingshell.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"
#include "update/downloader.h"
#include "update/updateinstall.h"
#include "updatefixtures.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace xet;
using test::ZipEntry;

namespace {
// Kinds of signature publish() can put beside an archive. Good is the only one an install may
// accept. Altered keeps a correct signature and changes the served archive instead; Huge holds a
// correct one in too many bytes.
enum class Sig { Good, Missing, OtherData, OtherKey, Garbage, Altered, Huge };

// The same zip with the first entry's uncompressed size rewritten in both of
// its headers, so the archive claims less than the entry inflates to.
QByteArray withLyingSize(QByteArray zip, quint32 size)
{
    // Writes size as four little-endian bytes, as zip headers store it: 100 becomes 64 00 00 00 in
    // hex.
    auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xff);
    };
    // The first local header starts at offset 0 and holds the uncompressed size at offset 22.
    put(22); // local header of the first entry
    // The central directory repeats the size 24 bytes into its entry. Both copies must agree, or
    // the archive would be odd for another reason than the one tested.
    put(zip.indexOf(QByteArray("PK\x01\x02", 4)) + 24);
    return zip;
}

// The same zip with every `from` in it (names in both headers) spelled `to`.
QByteArray renamed(QByteArray zip, const QByteArray &from, const QByteArray &to)
{
    // Both spellings must have the same length, as xetrovaX and xetrovan do with 8 bytes;
    // otherwise the offsets stored in the zip would no longer fit.
    return zip.replace(from, to);
}

// Gives libzip's own wording for an error code, so the expected text follows the installed
// library. The string is copied before zip_error_fini, which may free it.
QString zipReaderText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// Zeros compress extremely well, which serves both the compression ratio row and the small archive
// of the full disk test.
QByteArray zeros(qsizetype n)
{
    return QByteArray(n, '\0');
}

// Repeatable bytes that hardly compress, so that size limits are reached without the compression
// ratio coming into play. The same seed gives the same bytes.
QByteArray noise(qsizetype n, quint32 seed)
{
    QByteArray out(n, '\0');
    for (qsizetype i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits, as intended. The top byte is used because the low
        // bits of such a generator repeat quickly. Seed 1 becomes 1103527590, whose top byte is
        // 0x41.
        seed = seed * 1103515245u + 12345u;
        out[i] = char(seed >> 24);
    }
    return out;
}
} // namespace
// Both types are columns of the attacks table, so QVariant must be able to carry them.
Q_DECLARE_METATYPE(Sig)
Q_DECLARE_METATYPE(xet::UnpackLimits)

class TstUpdateInstall : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_site;
    std::unique_ptr<test::DevServer> m_server;
    test::SigningKey m_key;
    // Numbers the archives published without a name, so no test is served an archive left by
    // another.
    int m_serial = 0;

    // A base of its own, so that the folder exists before the Instance part of Fixture is
    // constructed with its path.
    struct ProgramFolder
    {
        test::TempProgramDir dir;
    };
    // One running program that installs into `programDir`.
    struct Instance
    {
        OptionTable options;
        Downloader dl;
        test::RecordingShell shell;
        UpdateInstaller installer;
        QString memo;
        // -1 means that the hook was never called; 0 or 1 is the last value it got. Tests use this
        // to tell a hidden box from an install that did not get that far.
        int backupVisible = -1;
        bool ticked = true;
        // Each launch adds two strings, the script and its working folder, so a size of 2 means
        // one launch.
        QStringList launched;

        // Separate from Fixture so that two instances can share one folder, as
        // secondInstanceInstallsNothing needs.
        Instance(const QString &programDir, const test::DevServer &srv, const QByteArray &key)
            : dl(programDir, options), installer(programDir, options, dl, shell)
        {
            for (int r = 0; r < Opt::Count; ++r)
                options.setRowFromDefinition(r, QString::fromUtf16(OptionTable::definition(r).defaultValue));
            dl.setBases(srv.httpBase() + "download/update/Xetrovan/", srv.httpBase() + "download/");
            // One second without data ends a download. This keeps the stalled row short and is the
            // "1" in its expected message.
            dl.setIdleTimeoutMs(1000);
            installer.setPublicKey(key);
            // The name is joined without a separator, so programDir must end with a slash.
            installer.setExecutablePath(programDir + "xetrovan");
            // A fixed number, so that installs() can look for it in the script.
            installer.setProcessId(4242);
            installer.setRunningVersion("1.0.0.1");
            // addLine starts a new line and append continues the current one. The memo therefore
            // begins with a line break, and a download's outcome stands on the line of its start.
            installer.hooks.addLine = [this](const QString &t) { memo += '\n' + t; };
            installer.hooks.append = [this](const QString &t) { memo += t; };
            installer.hooks.backupCheckVisible = [this](bool v) { backupVisible = v; };
            installer.hooks.backupCheckTicked = [this] { return ticked; };
            installer.hooks.launch = [this](const QString &script, const QString &work) {
                launched << script << work;
                return true;
            };
        }
    };
    // Bases are constructed in the order listed, so ProgramFolder comes first and dir.path() is
    // valid when Instance takes it. Swapping them would read a folder that is not built yet.
    struct Fixture : ProgramFolder, Instance
    {
        Fixture(const test::DevServer &srv, const QByteArray &key) : Instance(dir.path(), srv, key) {}
        // The program as it stands before an update: what a refused one must leave alone.
        void populate()
        {
            dir.write("xetrovan", "OLD PROGRAM");
            // Executable for its owner, like a real installed program.
            QFile::setPermissions(dir.file("xetrovan"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            dir.write("config.ini", "[Program]\r\nCheckAtStart=1\r\n");
            dir.write("Xetrovan.html", "<p>old help</p>");
            dir.write("docs/readme.txt", "old readme");
        }
    };

    // Publishes `zip` on the site under `name` (fresh when empty) with the chosen signature.
    QString publish(const QByteArray &zip, Sig sig, QString name = {})
    {
        if (name.isEmpty())
            name = QStringLiteral("xet%1.zip").arg(++m_serial);
        QByteArray served = zip;
        const QString sigPath = m_site.filePath("download/" + name + ".sig");
        // The site folder is shared by all tests, so an old signature under the same name has to
        // go. Sig::Missing relies on this.
        QFile::remove(sigPath);
        switch (sig) {
        case Sig::Good:
            test::writeFile(sigPath, m_key.sign(zip));
            break;
        case Sig::Missing:
            break;
        case Sig::OtherData:
            test::writeFile(sigPath, m_key.sign(zip + "x"));
            break;
        // Signed with a key made just for this case. The braces give that local variable its own
        // scope inside the switch.
        case Sig::OtherKey: {
            test::SigningKey other;
            test::writeFile(sigPath, other.sign(zip).toBase64());
            break;
        }
        case Sig::Garbage:
            test::writeFile(sigPath, "not a signature");
            break;
        case Sig::Huge:
            // a valid signature buried in more bytes than any signature needs
            test::writeFile(sigPath, m_key.sign(zip).toBase64() + QByteArray(5000, '\n'));
            break;
        case Sig::Altered:
            // signed as made, changed on the way: one byte of the program
            test::writeFile(sigPath, m_key.sign(zip));
            // Only the served copy is changed, from N to M, after the original was signed. The
            // archive must hold this text uncompressed, or indexOf would find nothing.
            served[served.indexOf("NEW PROGRAM")] = 'M';
            break;
        }
        test::writeFile(m_site.filePath("download/" + name), served);
        return name;
    }

    // An empty size is a valid offer; several tests use it when the size is not their subject.
    static UpdateAnswer offer(const QString &file, const QString &version = "9.0.0.0",
                              const QString &size = {})
    {
        return UpdateAnswer{version, "2026.01.01", size, file};
    }

    // Serves the same site folder with the given faults. A failed start only warns and still
    // returns the server, so callers have to ask isRunning, as initTestCase and attacks do.
    std::unique_ptr<test::DevServer> serverWith(const QStringList &faults)
    {
        test::DevServer::Options o;
        o.site = m_site.path();
        o.faults = faults;
        auto server = std::make_unique<test::DevServer>(o);
        QString error;
        if (!server->start(&error))
            qWarning("%s", qPrintable(error));
        return server;
    }

private slots:
    void initTestCase()
    {
        // publish() writes archives and signatures into this folder.
        QDir().mkpath(m_site.filePath("download"));
        m_server = serverWith({});
        QVERIFY(m_server->isRunning());
    }

    // Raw and base64 signatures must both be accepted, the latter with a line break at its end.
    void signatureCheck_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("valid");
        const QByteArray data = "archive bytes";
        QTest::newRow("raw") << m_key.sign(data) << data << true;
        QTest::newRow("base64 with line break") << m_key.sign(data).toBase64() + "\n" << data << true;
        // The data differs from the signed text in its last letter only.
        QTest::newRow("other data") << m_key.sign(data) << QByteArray("archive bytez") << false;
        // One byte short of the 64 that a raw signature has.
        QTest::newRow("truncated") << m_key.sign(data).left(63) << data << false;
        QTest::newRow("empty") << QByteArray() << data << false;
        QTest::newRow("zeros") << QByteArray(64, '\0') << data << false;
    }
    void signatureCheck()
    {
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, data);
        QFETCH(bool, valid);
        QCOMPARE(verifyUpdateSignature(data, signature, m_key.publicKey()), valid);
        // A key of 31 bytes must fail in each row, including those whose signature matches the
        // real key.
        QVERIFY(!verifyUpdateSignature(data, signature, QByteArray(31, 'k')));
    }

    // An empty expected version means that the manifest names none that can be used.
    void manifest_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("version");
        QTest::newRow("plain") << QByteArray("version=1.2.3.4\n") << "1.2.3.4";
        // Line ends of either kind and spaces around the key and value are dropped, and other keys
        // are passed over.
        QTest::newRow("spaces and CR LF") << QByteArray("product=x\r\n version = 1.2.3.4 \r\n") << "1.2.3.4";
        // Two version lines give no version at all, rather than the first or the last of them.
        QTest::newRow("named twice") << QByteArray("version=1.2.3.4\nversion=9.9.9.9\n") << QString();
        // The key has to match as a whole: versions is not version.
        QTest::newRow("none") << QByteArray("versions=1.2.3.4\n") << QString();
    }
    void manifest()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, version);
        QCOMPARE(manifestVersion(text), version);
    }

    void installs_data()
    {
        QTest::addColumn<bool>("oldFiles");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("replacing files, backup shown") << true << true << QStringList();
        QTest::newRow("replacing files, backup not shown") << true << false << QStringList();
        // The box is ticked here too, but with no old files there is no backup to show.
        QTest::newRow("fresh folder") << false << true << QStringList();
        // slower in all than the idle time-out, but never idle that long
        QTest::newRow("trickling site") << true << true << QStringList{"site-trickle"};
    }
    void installs()
    {
        QFETCH(bool, oldFiles);
        QFETCH(bool, ticked);
        QFETCH(QStringList, faults);
        // Rows with a fault get a server of their own, which has to live until the install is
        // done. The others share the common one.
        auto faulty = faults.isEmpty() ? nullptr : serverWith(faults);
        Fixture f(faulty ? *faulty : *m_server, m_key.publicKey());
        f.ticked = ticked;
        if (oldFiles)
            f.populate();
        // Holds a program, a folder entry and a file that replaces an old one. config.ini is left
        // out, so it must come through unchanged.
        const QByteArray zip = test::makeRelease(
            {{"xetrovan", "NEW PROGRAM"}, {"docs/", {}}, {"docs/readme.txt", "new readme"}}, "9.0.0.0");
        const QString name = publish(zip, Sig::Good);
        QVERIFY2(f.installer.install(offer(name, "9.0.0.0", QString::number(zip.size()))),
                 qPrintable(f.memo));

        // The new program is placed beside the old one; the swap is left to the script, which
        // waits for the running process to end.
        QCOMPARE(f.dir.read("prgupd"), QByteArray("NEW PROGRAM"));
        // The script moves this file into the program's place and starts it, so the executable bit
        // must be set already.
        QVERIFY(QFileInfo(f.dir.file("prgupd")).isExecutable());
        QCOMPARE(f.dir.read("docs/readme.txt"), QByteArray("new readme"));
        // the manifest is read, not unpacked
        QVERIFY(!f.dir.exists("xetrovan-release.txt"));
        QVERIFY(f.memo.contains(Messages::GM(106, {name}) + Messages::GM(107)));
        QVERIFY(f.memo.endsWith('\n' + Messages::GM(130)));
        QCOMPARE(f.launched, QStringList({f.dir.file("update.sh"), f.dir.path()}));
        // In a fresh folder the value is 0, not -1: the hook is called and told to hide the box.
        QCOMPARE(f.backupVisible, int(oldFiles));
        if (oldFiles) {
            QCOMPARE(f.dir.read("backup/xetrovan"), QByteArray("OLD PROGRAM"));
            // The backup keeps the paths of the replaced files relative to the program folder.
            QCOMPARE(f.dir.read("backup/docs/readme.txt"), QByteArray("old readme"));
            QCOMPARE(f.dir.read("config.ini"), QByteArray("[Program]\r\nCheckAtStart=1\r\n"));
        }
        const QStringList opened
            = ticked && oldFiles ? QStringList{"folder " + f.dir.file("backup")} : QStringList{};
        QCOMPARE(f.shell.calls, opened);
        // neither the staging folder nor the archive is left behind
        QCOMPARE(QDir(f.dir.path()).entryList({".update-*", "*.zip*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList());

        const QString script = QString::fromUtf8(f.dir.read("update.sh"));
        const QString d = f.dir.path();
        QVERIFY(script.startsWith("#!/bin/sh\n# " + Messages::GM(133, {"Xetrovan"}) + "\n"));
        const QStringList lines = script.split('\n');
        // Each path stands in single quotes, so the shell takes spaces and most special characters
        // literally.
        QVERIFY(lines.contains("mv -f '" + d + "prgupd' '" + d + "xetrovan'"));
        QVERIFY(lines.contains("cd '" + d + "' && '" + d + "xetrovan' >/dev/null 2>&1 &"));
        // The script ends with a line break, so the last element of the split is empty and the
        // last command is one before it. Removing itself must come last.
        QCOMPARE(lines.at(lines.size() - 2), "rm -f '" + d + "update.sh'");
        // kill -0 sends no signal and only tells whether the process still exists.
        QVERIFY(script.contains("kill -0 4242"));
        // waits before it moves anything, starts the program only after the move
        QVERIFY(script.indexOf("kill -0") < script.indexOf("mv -f"));
        QVERIFY(script.indexOf("mv -f") < script.indexOf("&& '"));
        // A carriage return would become part of a command or path in sh.
        QVERIFY(!script.contains('\r'));
        // a syntax check only: the script is never run here
        QProcess sh;
        sh.start("/bin/sh", {"-n", f.dir.file("update.sh")});
        QVERIFY(sh.waitForFinished(10000));
        QCOMPARE(sh.exitCode(), 0);
    }

    // What a hostile update site can try. Every attempt is refused, and the
    // program folder is byte for byte what it was.
    void attacks_data()
    {
        // With a name given, the site really serves a correctly signed archive under it, so in
        // those rows the name alone causes the refusal.
        QTest::addColumn<QString>("file");    // the answer's archive name; empty: a fresh one
        QTest::addColumn<QString>("offered"); // the answer's version
        QTest::addColumn<QString>("size");    // the answer's size
        QTest::addColumn<QByteArray>("zip");  // what the site serves
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<UnpackLimits>("limits");
        // Only the end of the memo is compared, since the lines before it differ from row to row.
        QTest::addColumn<QStringList>("lastLines");

        const QList<ZipEntry> program{{"xetrovan", "NEW PROGRAM"}};
        const QByteArray good = test::makeRelease(program, "9.0.0.0");
        const QString v = "9.0.0.0";
        // A size of 0 sets no limit: rows using it get past the download to the signature,
        // manifest and unpacking checks.
        const QString any = "0";
        const QStringList none;
        // Under these limits 48 MiB of zeros fails by its compression ratio. The entry whose
        // headers claim 100 bytes but inflates to 200000 must fail too, so the claimed size cannot
        // be what decides.
        const UnpackLimits defaults;
        UnpackLimits small;
        // The entry of 1001 bytes is one over this cap, while the entries of 900 bytes pass it.
        small.entryBytes = 1000;
        // Three entries of 900 bytes make 2700 and fit. The fourth, c, brings the sum to 3600, so
        // the message names c.
        small.totalBytes = 3000;
        // Follows the specific reason when unpacking itself is refused. Failures before that, such
        // as a bad signature or version, end without it.
        const QString m132 = Messages::GM(132);
        // Returns a pointer because a lambda with a deduced return type would drop the reference
        // from newRow and try to copy the row.
        auto row = [&](const char *name) { return &QTest::newRow(name); };

        *row("archive name is the executable")
            << "xetrovan" << v << any << good << Sig::Good << none << defaults
            << QStringList{Messages::GM(106, {"xetrovan"}) + Messages::GM(108)};
        *row("archive name is config.ini")
            << "config.ini" << v << any << good << Sig::Good << none << defaults
            << QStringList{Messages::GM(106, {"config.ini"}) + Messages::GM(108)};
        *row("archive name is the help file")
            << "Xetrovan.html" << v << any << good << Sig::Good << none << defaults
            << QStringList{Messages::GM(106, {"Xetrovan.html"}) + Messages::GM(108)};
        *row("unsigned") << QString() << v << any << good << Sig::Missing << none << defaults
                         << QStringList{Messages::GM(108)};
        *row("altered after signing") << QString() << v << any << good << Sig::Altered << none << defaults
                                      << QStringList{Messages::GM(108)};
        *row("signature of other bytes") << QString() << v << any << good << Sig::OtherData << none
                                         << defaults << QStringList{Messages::GM(108)};
        *row("wrong key") << QString() << v << any << good << Sig::OtherKey << none << defaults
                          << QStringList{Messages::GM(108)};
        *row("signature garbage") << QString() << v << any << good << Sig::Garbage << none << defaults
                                  << QStringList{Messages::GM(108)};
        *row("rollback: old release offered as new")
            << QString() << v << any << test::makeRelease(program, "0.9.0.0") << Sig::Good << none << defaults
            << QStringList{Messages::GM(151, {"0.9.0.0", v})};
        *row("rollback: old release offered as itself")
            << QString() << "0.9.0.0" << any << test::makeRelease(program, "0.9.0.0") << Sig::Good << none
            << defaults << QStringList{Messages::GM(152, {"0.9.0.0", "1.0.0.1"})};
        *row("reinstall of the running version")
            << QString() << "1.0.0.1" << any << test::makeRelease(program, "1.0.0.1") << Sig::Good << none
            << defaults << QStringList{Messages::GM(152, {"1.0.0.1", "1.0.0.1"})};
        *row("version other than offered")
            << QString() << v << any << test::makeRelease(program, "9.0.0.1") << Sig::Good << none << defaults
            << QStringList{Messages::GM(151, {"9.0.0.1", v})};
        *row("no manifest") << QString() << v << any << test::makeZip(program) << Sig::Good << none
                            << defaults << QStringList{Messages::GM(150, {UpdateManifestName})};
        *row("zip bomb: compression ratio")
            << QString() << v << any << test::makeRelease({{"xetrovan", zeros(48 << 20)}}, v) << Sig::Good
            << none << defaults << QStringList{Messages::GM(153, {"xetrovan"}), m132};
        *row("zip bomb: entry over its cap")
            << QString() << v << any << test::makeRelease({{"xetrovan", noise(1001, 1)}}, v) << Sig::Good
            << none << small << QStringList{Messages::GM(153, {"xetrovan"}), m132};
        *row("zip bomb: total over its cap")
            << QString() << v << any
            << test::makeRelease({{"xetrovan", noise(900, 1)},
                                  {"a", noise(900, 2)},
                                  {"b", noise(900, 3)},
                                  {"c", noise(900, 4)}},
                                 v)
            << Sig::Good << none << small << QStringList{Messages::GM(153, {"c"}), m132};
        *row("zip bomb: header hides the size")
            << QString() << v << any
            << withLyingSize(test::makeRelease({{"xetrovan", noise(200000, 5)}}, v), 100) << Sig::Good << none
            << defaults << QStringList{Messages::GM(153, {"xetrovan"}), m132};
        *row("entry with ..") << QString() << v << any
                              << test::makeRelease({{"xetrovan", "NEW PROGRAM"}, {"../x", "escaped"}}, v)
                              << Sig::Good << none << defaults
                              << QStringList{Messages::GM(154, {"../x"}), m132};
        *row("entry with .. inside") << QString() << v << any
                                     << test::makeRelease(
                                            {{"xetrovan", "NEW PROGRAM"}, {"docs/../../x", "escaped"}}, v)
                                     << Sig::Good << none << defaults
                                     << QStringList{Messages::GM(154, {"docs/../../x"}), m132};
        // On Unix a backslash is an ordinary character and C: an ordinary name, so these would
        // unpack as harmless files. They are refused all the same, including C:x, which Windows
        // takes relative to a drive's current folder.
        for (const QByteArray &name :
             {QByteArray("..\\x"), QByteArray("docs\\..\\..\\x"), QByteArray("C:/x"), QByteArray("C:x")}) {
            *row(qPrintable("Windows path " + name))
                << QString() << v << any
                << test::makeRelease({{"xetrovan", "NEW PROGRAM"}, {name, "escaped"}}, v) << Sig::Good << none
                << defaults << QStringList{Messages::GM(154, {QString::fromUtf8(name)}), m132};
        }
        *row("absolute entry") << QString() << v << any
                               << test::makeRelease(
                                      {{"xetrovan", "NEW PROGRAM"}, {"/tmp/xet-update-abs", "escaped"}}, v)
                               << Sig::Good << none << defaults
                               << QStringList{Messages::GM(154, {"/tmp/xet-update-abs"}), m132};
        *row("symbolic link entry") << QString() << v << any
                                    << test::makeRelease(
                                           {{"xetrovan", "NEW PROGRAM"}, {"x", "/etc/passwd", true}}, v)
                                    << Sig::Good << none << defaults
                                    << QStringList{Messages::GM(154, {"x"}), m132};
        *row("link over a program file")
            << QString() << v << any
            << test::makeRelease({{"config.ini", "/etc/passwd", true}, {"xetrovan", "N"}}, v) << Sig::Good
            << none << defaults << QStringList{Messages::GM(154, {"config.ini"}), m132};
        // the zip reader refuses such an archive itself, in its own words
        *row("two entries of one name")
            << QString() << v << any
            << renamed(test::makeRelease({{"xetrovan", "NEW PROGRAM"}, {"xetrovaX", "OTHER"}}, v), "xetrovaX",
                       "xetrovan")
            << Sig::Good << none << defaults << QStringList{Messages::GM(130), zipReaderText(ZIP_ER_EXISTS)};
        *row("named pipe entry") << QString() << v << any
                                 << test::makeRelease(
                                        {{"xetrovan", "NEW PROGRAM"}, {"fifo", {}, false, S_IFIFO | 0644}}, v)
                                 << Sig::Good << none << defaults
                                 << QStringList{Messages::GM(154, {"fifo"}), m132};
        UnpackLimits few;
        // The row below has four files, and makeRelease adds the manifest, so the count in the
        // message is 5.
        few.entries = 3;
        *row("too many entries") << QString() << v << any
                                 << test::makeRelease({{"xetrovan", "N"}, {"a", "a"}, {"b", "b"}, {"c", "c"}},
                                                      v)
                                 << Sig::Good << none << few << QStringList{Messages::GM(153, {"5"}), m132};
        *row("manifest over its cap")
            << QString() << v << any
            << test::makeZip(
                   {{"xetrovan", "N"}, {UpdateManifestName, "version=" + v.toUtf8() + "\n" + noise(5000, 7)}})
            << Sig::Good << none << defaults << QStringList{Messages::GM(153, {UpdateManifestName}), m132};
        *row("only a folder") << QString() << v << any << test::makeRelease({{"docs/", {}}}, v) << Sig::Good
                              << none << defaults << QStringList{m132};
        *row("oversized signature") << QString() << v << any << good << Sig::Huge << none << defaults
                                    << QStringList{Messages::GM(148, {"4096"}), Messages::GM(108)};
        *row("stalled download") << QString() << v << any << good << Sig::Good << QStringList{"site-stall"}
                                 << defaults << QStringList{Messages::GM(149, {"1"}), Messages::GM(108)};
        *row("redirect loop") << QString() << v << any << good << Sig::Good
                              << QStringList{"site-redirect-loop"} << defaults
                              << QStringList{Messages::GM(108)};
        *row("redirect to a local file")
            << QString() << v << any << good << Sig::Good << QStringList{"site-redirect-file"} << defaults
            << QStringList{Messages::GM(108)};
        *row("endless download") << QString() << v << "5000" << good << Sig::Good
                                 << QStringList{"site-endless"} << defaults
                                 << QStringList{Messages::GM(148, {"5000"}), Messages::GM(108)};
        *row("archive larger than the answer says")
            << QString() << v << QString::number(good.size() - 1) << good << Sig::Good << none << defaults
            << QStringList{Messages::GM(148, {QString::number(good.size() - 1)}), Messages::GM(108)};
    }
    void attacks()
    {
        QFETCH(QString, file);
        QFETCH(QString, offered);
        QFETCH(QString, size);
        QFETCH(QByteArray, zip);
        QFETCH(Sig, sig);
        QFETCH(QStringList, faults);
        QFETCH(UnpackLimits, limits);
        QFETCH(QStringList, lastLines);
        auto faulty = faults.isEmpty() ? nullptr : serverWith(faults);
        QVERIFY(!faulty || faulty->isRunning());
        Fixture f(faulty ? *faulty : *m_server, m_key.publicKey());
        // The limits must be in place before install, which applies them while unpacking.
        f.installer.setLimits(limits);
        f.populate();
        // Taken after populate and before install, so any difference later is the installer's
        // doing. publish() writes to the site folder, not here.
        const QStringList before = test::snapshot(f.dir.path());
        const QString name = publish(zip, sig, file);

        QVERIFY(!f.installer.install(offer(name, offered, size)));
        const QStringList memo = f.memo.split('\n');
        // Without this a short memo would give mid() a negative start, and the comparison would
        // fail without showing the memo.
        QVERIFY2(memo.size() >= lastLines.size(), qPrintable(f.memo));
        QCOMPARE(memo.mid(memo.size() - lastLines.size()), lastLines);
        QCOMPARE(test::snapshot(f.dir.path()), before);
        // Entries such as ../x would land beside the program folder, where the snapshot does not
        // look. The next line does the same for the absolute path.
        QVERIFY(!QFileInfo::exists(QFileInfo(f.dir.path() + "../x").absoluteFilePath()));
        QVERIFY(!QFileInfo::exists("/tmp/xet-update-abs"));
        QVERIFY(f.launched.isEmpty());
        QVERIFY(f.shell.calls.isEmpty());
        // Still -1: a refused install does not even touch the backup box.
        QCOMPARE(f.backupVisible, -1);
        // The busy state has to end on a refusal too, or no later attempt could start.
        QVERIFY(!f.installer.busy());
    }

    // A second OK during the download (Enter on the page, a double click)
    // neither starts a second install nor disturbs the first.
    void oneInstallAtATime()
    {
        Fixture f(*m_server, m_key.publicKey());
        f.populate();
        // 3 MiB that hardly compress, so the download is long enough to report progress while it
        // is still running.
        const QByteArray zip
            = test::makeRelease({{"xetrovan", "NEW PROGRAM"}, {"big.dat", noise(3 << 20, 9)}}, "9.0.0.0");
        const QString name = publish(zip, Sig::Good);
        const QStringList before = test::snapshot(f.dir.path());
        int nested = 0;
        QStringList duringDownload;
        // Permissions in hex: full rights for owner and user give 7700, with the last two digits,
        // group and others, at zero.
        QString stagingMode;
        // Called from within the first install's download, so whatever it does happens while that
        // install is under way.
        f.dl.hooks.progress = [&](qint64, qint64) {
            // Counted up before the body runs, so only the first report starts the second install,
            // even if progress is reported again meanwhile.
            if (nested++ == 0) {
                duringDownload = test::snapshot(f.dir.path());
                const QStringList staging
                    = QDir(f.dir.path()).entryList({".update-*"}, QDir::Dirs | QDir::Hidden);
                // Exactly one staging folder is expected. With none or several, stagingMode stays
                // empty and the comparison below fails.
                if (staging.size() == 1)
                    stagingMode
                        = QString::number(int(QFileInfo(f.dir.file(staging.first())).permissions()), 16);
                // Inside a lambda a failed QVERIFY returns only from the lambda. The failure is
                // still recorded for the test.
                QVERIFY(!f.installer.install(offer(name)));
            }
        };
        QVERIFY2(f.installer.install(offer(name)), qPrintable(f.memo));
        // Shows that the hook ran at all, as the checks below rest on what it gathered.
        QVERIFY(nested > 0);
        // the staging folder is the only thing that appeared meanwhile, private to us
        QCOMPARE(stagingMode,
                 QString::number(int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                     | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                                 16));
        // Leaves out the staging folder and what is in it; the rest must equal the state before
        // the install.
        QStringList outsideStaging;
        for (const QString &line : std::as_const(duringDownload))
            if (!line.startsWith(".update-"))
                outsideStaging << line;
        QCOMPARE(outsideStaging, before);
        // Script and working folder of a single launch.
        QCOMPARE(f.launched.size(), 2);
        QCOMPARE(f.memo.count(Messages::GM(130)), 1);
        QCOMPARE(f.dir.read("backup/xetrovan"), QByteArray("OLD PROGRAM"));
        QCOMPARE(f.dir.read("prgupd"), QByteArray("NEW PROGRAM"));
    }

    void notAnArchive()
    {
        Fixture f(*m_server, m_key.publicKey());
        f.populate();
        const QStringList before = test::snapshot(f.dir.path());
        // The signature is correct, so this gets past that check and fails where the file is
        // opened as a zip.
        const QString name = publish("this is no zip file", Sig::Good);
        QVERIFY(!f.installer.install(offer(name)));
        // the zip reader's own text follows message 130
        const QStringList lines = f.memo.split('\n');
        QCOMPARE(lines.at(lines.size() - 2), Messages::GM(130));
        QVERIFY(!lines.last().isEmpty());
        // The memo ends with the reader's text, not with the line that closes a refused unpacking.
        QVERIFY(lines.last() != Messages::GM(132));
        QCOMPARE(test::snapshot(f.dir.path()), before);
    }

    void failedDownloadInstallsNothing()
    {
        Fixture f(*m_server, m_key.publicKey());
        // No such file is on the site and the folder is not populated, so the empty snapshot at
        // the end means that not even a staging folder is left.
        QVERIFY(!f.installer.install(offer("nothere.zip")));
        const QStringList lines = f.memo.split('\n');
        // Three lines from the end is the start line with its outcome, followed by the reason and
        // the final verdict.
        QCOMPARE(lines.at(lines.size() - 3), Messages::GM(106, {"nothere.zip"}) + Messages::GM(108));
        QVERIFY(lines.at(lines.size() - 2).contains("nothere.zip")); // the component's own text
        QCOMPARE(lines.last(), Messages::GM(108));
        QCOMPARE(test::snapshot(f.dir.path()), QStringList());
    }

    void hostileArchiveNameFetchesNothing()
    {
        Fixture f(*m_server, m_key.publicKey());
        QVERIFY(!f.installer.install(offer("../evil.zip")));
        QVERIFY(f.memo.endsWith(Messages::GM(108)));
        // Message 107 marks a finished download, so its absence shows that nothing was fetched to
        // the end.
        QVERIFY(!f.memo.contains(Messages::GM(107)));
        QVERIFY(f.launched.isEmpty());
    }

    void launchFailureIsReported()
    {
        Fixture f(*m_server, m_key.publicKey());
        // False stands for a script that could not be started. The archive itself is in order, so
        // this is the only cause of failure.
        f.installer.hooks.launch = [](const QString &, const QString &) { return false; };
        const QString name = publish(test::makeRelease({{"xetrovan", "NEW"}}, "9.0.0.0"), Sig::Good);
        QVERIFY(!f.installer.install(offer(name)));
        QVERIFY(f.memo.endsWith('\n' + Messages::GM(0)));
    }

    // The disk fills up while the archive unpacks (a file size limit stands
    // in for it): the system's reason, and nothing changed.
    void fullDiskWhileUnpackingChangesNothing()
    {
        Fixture f(*m_server, m_key.publicKey());
        f.populate();
        const QStringList before = test::snapshot(f.dir.path());
        // The zeros unpack to 600000 bytes, well over the limit set below, but compress to far
        // less. The download thus fits and the limit is met only during unpacking.
        const QString name = publish(
            test::makeRelease({{"xetrovan", "NEW PROGRAM"}, {"docs/big.txt", zeros(600000)}}, "9.0.0.0"),
            Sig::Good);
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which
        // the installer can report.
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without privileges.
        small.rlim_cur = 100000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept until limit and handler are restored. A failing QVERIFY here would
        // return at once and leave both in force for later tests.
        const bool ok = f.installer.install(offer(name));
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        QVERIFY(!ok);
        QVERIFY2(f.memo.endsWith('\n' + QString::fromLocal8Bit(strerror(EFBIG)) + '\n' + Messages::GM(132)),
                 qPrintable(f.memo));
        QCOMPARE(test::snapshot(f.dir.path()), before);
    }

    // The swap script cannot start: the files already placed are taken back,
    // folders made for them too, and the old program is whole again.
    void failedStartLeavesTheProgramAsItWas()
    {
        Fixture f(*m_server, m_key.publicKey());
        f.populate();
        f.installer.hooks.launch = [](const QString &, const QString &) { return false; };
        const QStringList before = test::snapshot(f.dir.path());
        // One entry of each kind to undo: the new program, a file that replaces an old one, and a
        // file that needs two new folders.
        const QString name = publish(test::makeRelease({{"xetrovan", "NEW PROGRAM"},
                                                        {"docs/readme.txt", "new readme"},
                                                        {"img/new/logo.png", "new picture"}},
                                                       "9.0.0.0"),
                                     Sig::Good);
        QVERIFY(!f.installer.install(offer(name)));
        QVERIFY(f.memo.endsWith('\n' + Messages::GM(0)));
        // The snapshot covers the whole folder, so a leftover script, backup or empty img folder
        // would show up as a difference.
        QCOMPARE(test::snapshot(f.dir.path()), before);
        QCOMPARE(f.backupVisible, -1);
        QVERIFY(f.shell.calls.isEmpty());
    }

    // A second copy of the program shares the folder: it installs nothing
    // while the first one downloads, nor after that one's install while the
    // swap waits for its restart (the backup would then hold the new files).
    void secondInstanceInstallsNothing_data()
    {
        // During the download the first install is still under way; afterwards it is complete, but
        // its swap has not happened.
        QTest::addColumn<bool>("duringDownload");
        QTest::newRow("while the other downloads") << true;
        QTest::newRow("after the other installed, before its restart") << false;
    }
    void secondInstanceInstallsNothing()
    {
        QFETCH(bool, duringDownload);
        Fixture f(*m_server, m_key.publicKey());
        f.populate();
        // Has its own options, downloader and installer and shares only the folder, so it can
        // learn of the first install only from what lies there.
        Instance other(f.dir.path(), *m_server, m_key.publicKey());
        const QByteArray zip = test::makeRelease(
            {{"xetrovan", "NEW PROGRAM"}, {"docs/readme.txt", "new readme"}, {"big.dat", noise(3 << 20, 5)}},
            "9.0.0.0");
        const QString name = publish(zip, Sig::Good);
        QStringList seenByOther;
        // Starts as true, so the test fails if the second install is never tried.
        bool otherInstalled = true;
        int calls = 0;
        if (duringDownload) {
            // Runs the second install from inside the first one's download, once, at the first
            // progress report.
            f.dl.hooks.progress = [&](qint64, qint64) {
                if (calls++ == 0) {
                    otherInstalled = other.installer.install(offer(name));
                    seenByOther = test::snapshot(f.dir.path());
                }
            };
        }
        QVERIFY2(f.installer.install(offer(name)), qPrintable(f.memo));
        const QStringList afterFirst = test::snapshot(f.dir.path());
        if (!duringDownload) {
            otherInstalled = other.installer.install(offer(name));
            // The refused attempt must not touch the files the first install has just placed.
            QCOMPARE(test::snapshot(f.dir.path()), afterFirst);
        }
        QVERIFY(!otherInstalled);
        QVERIFY2(other.memo.endsWith('\n' + Messages::GM(161)), qPrintable(other.memo));
        QVERIFY(other.launched.isEmpty());
        QCOMPARE(f.dir.read("backup/xetrovan"), QByteArray("OLD PROGRAM"));
        // This file is already replaced in the folder after the first install, so a second backup
        // would have stored "new readme" here.
        QCOMPARE(f.dir.read("backup/docs/readme.txt"), QByteArray("old readme"));
        // Two strings, so only the first instance launched its script, and did so once.
        QCOMPARE(f.launched.size(), 2);
        // the lock goes with the install
        QVERIFY(!f.dir.exists(".update-lock"));
    }
};

// The moc output follows because the class with Q_OBJECT is declared in this .cpp.
XET_TEST_MAIN(TstUpdateInstall)
#include "tst_updateinstall.moc"
