// Installing an update from the dev server's site: only a correctly signed,
// well-formed archive gets unpacked, and only then is update.sh written.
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

using namespace xet;
using test::ZipEntry;

namespace {
enum class Sig { Good, Missing, OtherData, OtherKey, Garbage };
}
Q_DECLARE_METATYPE(Sig)

class TstUpdateInstall : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_site;
    std::unique_ptr<test::DevServer> m_server;
    test::SigningKey m_key;
    int m_serial = 0;

    struct Fixture
    {
        test::TempProgramDir dir;
        OptionTable options;
        Downloader dl{dir.path(), options};
        test::RecordingShell shell;
        UpdateInstaller installer{dir.path(), options, dl, shell};
        QString memo;
        int backupVisible = -1;
        bool ticked = true;
        QStringList launched;

        Fixture(const test::DevServer &srv, const QByteArray &key)
        {
            for (int r = 0; r < Opt::Count; ++r)
                options.setRowFromDefinition(r, QString::fromUtf16(OptionTable::definition(r).defaultValue));
            dl.setBases(srv.httpBase() + "download/update/Xetrovan/", srv.httpBase() + "download/");
            installer.setPublicKey(key);
            installer.setExecutablePath(dir.file("xetrovan"));
            installer.setProcessId(4242);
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

    // Publishes `zip` on the site under a fresh name with the chosen signature.
    QString publish(const QByteArray &zip, Sig sig)
    {
        const QString name = QStringLiteral("xet%1.zip").arg(++m_serial);
        test::writeFile(m_site.filePath("download/" + name), zip);
        const QString sigPath = m_site.filePath("download/" + name + ".sig");
        switch (sig) {
        case Sig::Good:
            test::writeFile(sigPath, m_key.sign(zip));
            break;
        case Sig::Missing:
            break;
        case Sig::OtherData:
            test::writeFile(sigPath, m_key.sign(zip + "x"));
            break;
        case Sig::OtherKey: {
            test::SigningKey other;
            test::writeFile(sigPath, other.sign(zip).toBase64());
            break;
        }
        case Sig::Garbage:
            test::writeFile(sigPath, "not a signature");
            break;
        }
        return name;
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(m_site.filePath("download"));
        test::DevServer::Options o;
        o.site = m_site.path();
        m_server = std::make_unique<test::DevServer>(o);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }

    void signatureCheck_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("valid");
        const QByteArray data = "archive bytes";
        QTest::newRow("raw") << m_key.sign(data) << data << true;
        QTest::newRow("base64 with line break") << m_key.sign(data).toBase64() + "\n" << data << true;
        QTest::newRow("other data") << m_key.sign(data) << QByteArray("archive bytez") << false;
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
        QVERIFY(!verifyUpdateSignature(data, signature, QByteArray(31, 'k')));
    }

    void installs_data()
    {
        QTest::addColumn<bool>("oldFiles");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("replacing files, backup shown") << true << true;
        QTest::newRow("replacing files, backup not shown") << true << false;
        QTest::newRow("fresh folder") << false << true;
    }
    void installs()
    {
        QFETCH(bool, oldFiles);
        QFETCH(bool, ticked);
        Fixture f(*m_server, m_key.publicKey());
        f.ticked = ticked;
        if (oldFiles) {
            f.dir.write("xetrovan", "OLD");
            f.dir.write("docs/readme.txt", "old readme");
        }
        const QString name = publish(
            test::makeZip({{"xetrovan", "NEW PROGRAM"}, {"docs/", {}}, {"docs/readme.txt", "new readme"}}),
            Sig::Good);
        QVERIFY2(f.installer.install(name), qPrintable(f.memo));

        QCOMPARE(f.dir.read("prgupd"), QByteArray("NEW PROGRAM"));
        QVERIFY(QFileInfo(f.dir.file("prgupd")).isExecutable());
        QCOMPARE(f.dir.read("docs/readme.txt"), QByteArray("new readme"));
        QVERIFY(f.memo.contains(Messages::GM(106, {name}) + Messages::GM(107)));
        QVERIFY(f.memo.endsWith('\n' + Messages::GM(130)));
        QCOMPARE(f.launched, QStringList({f.dir.file("update.sh"), f.dir.path()}));
        QCOMPARE(f.backupVisible, int(oldFiles));
        if (oldFiles) {
            QCOMPARE(f.dir.read("backup/xetrovan"), QByteArray("OLD"));
            QCOMPARE(f.dir.read("backup/docs/readme.txt"), QByteArray("old readme"));
        }
        const QStringList opened
            = ticked && oldFiles ? QStringList{"folder " + f.dir.file("backup")} : QStringList{};
        QCOMPARE(f.shell.calls, opened);
        // nothing of the private unpacking folder is left behind
        QCOMPARE(QDir(f.dir.path()).entryList({".update-*"}, QDir::AllEntries | QDir::Hidden), QStringList());

        const QString script = QString::fromUtf8(f.dir.read("update.sh"));
        const QString d = f.dir.path();
        QVERIFY(script.startsWith("#!/bin/sh\n# " + Messages::GM(133, {"Xetrovan"}) + "\n"));
        const QStringList lines = script.split('\n');
        QVERIFY(lines.contains("rm -f '" + d + name + "' '" + d + name + ".sig'"));
        QVERIFY(lines.contains("mv -f '" + d + "prgupd' '" + d + "xetrovan'"));
        QVERIFY(lines.contains("cd '" + d + "' && '" + d + "xetrovan' >/dev/null 2>&1 &"));
        QCOMPARE(lines.at(lines.size() - 2), "rm -f '" + d + "update.sh'");
        QVERIFY(script.contains("kill -0 4242"));
        // waits before it moves anything, starts the program only after the move
        QVERIFY(script.indexOf("kill -0") < script.indexOf("mv -f"));
        QVERIFY(script.indexOf("mv -f") < script.indexOf("&& '"));
        QVERIFY(!script.contains('\r'));
        // a syntax check only: the script is never run here
        QProcess sh;
        sh.start("/bin/sh", {"-n", f.dir.file("update.sh")});
        QVERIFY(sh.waitForFinished(10000));
        QCOMPARE(sh.exitCode(), 0);
    }

    void refuses_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<QString>("lastLine");
        const QList<ZipEntry> good{{"xetrovan", "NEW"}};
        QTest::newRow("signature missing") << good << Sig::Missing << Messages::GM(108);
        QTest::newRow("signature of other bytes") << good << Sig::OtherData << Messages::GM(108);
        QTest::newRow("signature of another key") << good << Sig::OtherKey << Messages::GM(108);
        QTest::newRow("signature garbage") << good << Sig::Garbage << Messages::GM(108);
        QTest::newRow("entry leaving the folder")
            << QList<ZipEntry>{{"xetrovan", "NEW"}, {"../x", "escaped"}} << Sig::Good << Messages::GM(132);
        QTest::newRow("absolute entry")
            << QList<ZipEntry>{{"xetrovan", "NEW"}, {"/tmp/xet-update-abs", "escaped"}} << Sig::Good
            << Messages::GM(132);
        QTest::newRow("link entry") << QList<ZipEntry>{{"xetrovan", "NEW"}, {"x", "/etc/passwd", true}}
                                    << Sig::Good << Messages::GM(132);
        QTest::newRow("only a folder") << QList<ZipEntry>{{"docs/", {}}} << Sig::Good << Messages::GM(132);
    }
    void refuses()
    {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(Sig, sig);
        QFETCH(QString, lastLine);
        Fixture f(*m_server, m_key.publicKey());
        f.dir.write("xetrovan", "OLD");
        const QString name = publish(test::makeZip(entries), sig);
        QVERIFY(!f.installer.install(name));
        QVERIFY2(f.memo.endsWith('\n' + lastLine), qPrintable(f.memo));
        QCOMPARE(f.dir.read("xetrovan"), QByteArray("OLD"));
        QVERIFY(!f.dir.exists("prgupd"));
        QVERIFY(!f.dir.exists("update.sh"));
        QVERIFY(!f.dir.exists("x"));
        QVERIFY(!QFileInfo::exists(QFileInfo(f.dir.path() + "../x").absoluteFilePath()));
        QVERIFY(!QFileInfo::exists("/tmp/xet-update-abs"));
        QVERIFY(!f.dir.exists("backup/xetrovan"));
        QVERIFY(f.launched.isEmpty());
        QVERIFY(f.shell.calls.isEmpty());
    }

    void notAnArchive()
    {
        Fixture f(*m_server, m_key.publicKey());
        f.dir.write("xetrovan", "OLD");
        const QString name = publish("this is no zip file", Sig::Good);
        QVERIFY(!f.installer.install(name));
        // the zip reader's own text follows message 130
        const QStringList lines = f.memo.split('\n');
        QCOMPARE(lines.at(lines.size() - 2), Messages::GM(130));
        QVERIFY(!lines.last().isEmpty());
        QVERIFY(lines.last() != Messages::GM(132));
        QCOMPARE(f.dir.read("xetrovan"), QByteArray("OLD"));
        QVERIFY(!f.dir.exists("update.sh"));
    }

    void failedDownloadInstallsNothing()
    {
        Fixture f(*m_server, m_key.publicKey());
        QVERIFY(!f.installer.install("nothere.zip"));
        QVERIFY(f.memo.endsWith(Messages::GM(108) + '\n' + Messages::GM(108)));
        QVERIFY(!f.dir.exists("update.sh"));
    }

    void hostileArchiveNameFetchesNothing()
    {
        Fixture f(*m_server, m_key.publicKey());
        QVERIFY(!f.installer.install("../evil.zip"));
        QVERIFY(f.memo.endsWith(Messages::GM(108)));
        QVERIFY(!f.memo.contains(Messages::GM(107)));
        QVERIFY(f.launched.isEmpty());
    }

    void launchFailureIsReported()
    {
        Fixture f(*m_server, m_key.publicKey());
        f.installer.hooks.launch = [](const QString &, const QString &) { return false; };
        const QString name = publish(test::makeZip({{"xetrovan", "NEW"}}), Sig::Good);
        QVERIFY(!f.installer.install(name));
        QVERIFY(f.memo.endsWith('\n' + Messages::GM(0)));
    }
};

XET_TEST_MAIN(TstUpdateInstall)
#include "tst_updateinstall.moc"
