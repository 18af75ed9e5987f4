// Support files fetched from the program's web site (the dev server's site mode).
#include "core/messages.h"
#include "settings/optiontable.h"
#include "support/devserver.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"
#include "update/downloader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace xet;

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TstDownloader : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_site;
    std::unique_ptr<test::DevServer> m_server;

    struct Fixture
    {
        test::TempProgramDir dir;
        OptionTable options;
        Downloader dl{dir.path(), options};
        QStringList log;
        bool backupButton = false;
        Fixture(const test::DevServer &srv)
        {
            for (int r = 0; r < Opt::Count; ++r)
                options.setRowFromDefinition(r, QString::fromUtf16(OptionTable::definition(r).defaultValue));
            dl.setBases(srv.httpBase() + "download/update/Xetrovan/", srv.httpBase() + "download/");
            dl.hooks.report = [this](const QString &t) { log << t; };
            dl.hooks.backupButton = [this](bool v, const QString &) { backupButton = v; };
        }
    };

private slots:
    void initTestCase()
    {
        writeFile(m_site.filePath("download/update/Xetrovan/htmltags_hu.cfg"),
                  "<b>|show__text|</b>|||B|x\r\n");
        writeFile(m_site.filePath("download/update/Xetrovan/config.ini"), "[Program]\r\nAutoEdit=0\r\n");
        test::DevServer::Options o;
        o.site = m_site.path();
        m_server = std::make_unique<test::DevServer>(o);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }

    void fetchTwiceKeepsTheEarlierCopy()
    {
        Fixture f(*m_server);
        f.dir.write("htmltags_hu.cfg", "sajat");
        QVERIFY(f.dl.DownloadFiles({"htmltags_hu.cfg"}, false));
        QCOMPARE(f.dir.read("htmltags_hu.cfg"), QByteArray("<b>|show__text|</b>|||B|x\r\n"));
        QCOMPARE(f.dir.read("backup/htmltags_hu.cfg"), QByteArray("sajat"));
        QVERIFY(f.log.first().startsWith(Messages::GM(110, {f.dir.file("backup/htmltags_hu.cfg")})));
        QCOMPARE(f.log.mid(1), QStringList({Messages::GM(106, {"htmltags_hu.cfg"}), Messages::GM(107)}));
        QVERIFY(f.backupButton);
        f.log.clear();
        QVERIFY(f.dl.DownloadFiles({"htmltags_hu.cfg"}, false));
        QVERIFY(f.log.first().startsWith(Messages::GM(110, {f.dir.file("backup/htmltags_hu.cfg")})));
        QCOMPARE(f.dir.read("backup/htmltags_hu.cfg"), QByteArray("<b>|show__text|</b>|||B|x\r\n"));
    }

    void withoutBackupTheFileIsReplaced()
    {
        Fixture f(*m_server);
        f.options.OBS(Opt::NeedBackUp, "0");
        f.dir.write("config.ini", "[Program]\r\n");
        QVERIFY(f.dl.DownloadFiles({"config.ini"}, false));
        QCOMPARE(f.dir.read("config.ini"), QByteArray("[Program]\r\nAutoEdit=0\r\n"));
        QVERIFY(!f.dir.exists("backup"));
        QVERIFY(!f.backupButton);
    }

    void aFailedDownloadStopsAndKeepsTheOldFile()
    {
        Fixture f(*m_server);
        f.dir.write("nincs.txt", "regi");
        QVERIFY(!f.dl.DownloadFiles({"nincs.txt", "config.ini"}, false));
        QCOMPARE(f.log.at(f.log.size() - 2), Messages::GM(108));
        QCOMPARE(f.log.last(), f.dl.lastError()); // the reason on a line of its own
        QVERIFY(!f.log.last().isEmpty());
        QVERIFY(!f.dir.exists("config.ini")); // the second entry was not tried
        QCOMPARE(f.dir.read("nincs.txt"),
                 QByteArray("regi")); // a failure never leaves the file half-written or gone
    }

    void emptyListClosesTheWindow()
    {
        Fixture f(*m_server);
        bool closed = false;
        f.dl.hooks.closeWindow = [&] { closed = true; };
        QVERIFY(!f.dl.DownloadFiles({}, false));
        QVERIFY(closed);
    }

    void hostileNameIsRefused()
    {
        Fixture f(*m_server);
        QVERIFY(!f.dl.DownloadFiles({m_server->httpBase() + "download/update/Xetrovan/.."}, false));
        QVERIFY(f.log.last().endsWith(Messages::GM(108)));
    }

    // What a slow, stuck or endless site does to a support download. The old
    // file stays whole and no temporary file is left where the download ran.
    void hostileSite_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");
        const qint64 size = 200000;
        // 20 pieces 0.1 s apart: twice the idle time-out in all, never idle for long
        QTest::newRow("trickling, still sending") << "site-trickle" << qint64(0) << true << QString();
        QTest::newRow("stalled half way") << "site-stall" << qint64(0) << false << Messages::GM(149, {"1"});
        QTest::newRow("endless body")
            << "site-endless" << qint64(3 << 20) << false << Messages::GM(148, {QString::number(3 << 20)});
        QTest::newRow("announced length over the cap")
            << QString() << size - 1 << false << Messages::GM(148, {QString::number(size - 1)});
        // Qt's decoder refuses it in its own words before the cap (which counts decoded bytes) is met
        QTest::newRow("gzip bomb") << "site-gzip-bomb" << qint64(3 << 20) << false << QString();
        QTest::newRow("exactly the cap") << QString() << size << true << QString();
        // Qt's own words: too many redirects; a scheme it does not follow from the web
        QTest::newRow("redirect loop") << "site-redirect-loop" << qint64(0) << false << QString();
        QTest::newRow("redirect to a local file") << "site-redirect-file" << qint64(0) << false << QString();
    }
    void hostileSite()
    {
        QFETCH(QString, fault);
        QFETCH(qint64, cap);
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        QTemporaryDir site;
        QByteArray body(200000, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char('a' + i % 23);
        writeFile(site.filePath("download/update/Xetrovan/xetrovan.html"), body);
        test::DevServer::Options o;
        o.site = site.path();
        if (!fault.isEmpty())
            o.faults << fault;
        test::DevServer server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));

        Fixture f(server);
        f.dl.setIdleTimeoutMs(1000);
        f.options.OBS(Opt::NeedBackUp, "0");
        f.dir.write("xetrovan.html", "old help");
        QList<qint64> progress;
        f.dl.hooks.progress = [&](qint64 received, qint64) { progress << received; };
        const QStringList before
            = QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(f.dl.DownloadFiles({"xetrovan.html"}, false, {}, DownloadPlan{{}, {cap}}), ok);
        if (ok || !reason.isEmpty())
            QCOMPARE(f.dl.lastError(), reason);
        else
            QVERIFY(!f.dl.lastError().isEmpty()); // the component's own text
        QCOMPARE(f.dir.read("xetrovan.html"), ok ? body : QByteArray("old help"));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 before);
        if (ok) {
            QVERIFY(!progress.isEmpty());
            QCOMPARE(progress.last(), qint64(body.size()));
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        } else {
            QCOMPARE(f.log.last(), f.dl.lastError());
        }
        if (fault == "site-trickle")
            QVERIFY(progress.size() > 2); // it came in pieces
    }

    // The download window does not block the main one: the same menu item
    // chosen again while its download runs starts one inside it. Both end
    // whole, the file is the site's.
    void sameDownloadStartedAgainMeanwhile()
    {
        QTemporaryDir site;
        QByteArray body(300000, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char('a' + i % 19);
        writeFile(site.filePath("download/update/Xetrovan/xetrovan.html"), body);
        test::DevServer::Options o;
        o.site = site.path();
        o.faults << "site-trickle";
        test::DevServer server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        Fixture f(server);
        f.dir.write("xetrovan.html", "old help");
        int nested = 0;
        bool inner = false;
        f.dl.hooks.progress = [&](qint64 received, qint64) {
            if (received > 0 && nested++ == 0)
                inner = f.dl.DownloadFiles({"xetrovan.html"}, false);
        };
        QVERIFY(f.dl.DownloadFiles({"xetrovan.html"}, false));
        QVERIFY(inner);
        QCOMPARE(f.dir.read("xetrovan.html"), body);
        QCOMPARE(f.dir.read("backup/xetrovan.html"), QByteArray("old help"));
        QCOMPARE(QDir(f.dir.path()).entryList({"xetrovan.html*"}, QDir::Files | QDir::Hidden),
                 QStringList{"xetrovan.html"});
    }

    // The disk fills up under a download: the reason is the system's, not
    // "unknown", and the old file stays. (A file size limit stands in for a
    // full disk: the same short write, then the error.)
    void fullDiskIsNamed()
    {
        Fixture f(*m_server);
        f.options.OBS(Opt::NeedBackUp, "0");
        writeFile(m_site.filePath("download/update/Xetrovan/big.cfg"), QByteArray(600000, 'b'));
        f.dir.write("big.cfg", "old");
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 100000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool ok = f.dl.DownloadFiles({"big.cfg"}, false);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        QVERIFY(!ok);
        QCOMPARE(f.dl.lastError(), QString::fromLocal8Bit(strerror(EFBIG)));
        QCOMPARE(f.dir.read("big.cfg"), QByteArray("old"));
    }

    // The program quits while a download runs (the session ends, the last
    // window closes): every event loop is told to end, the download's too.
    // What arrived so far is not the file; the old one stays.
    void quittingMidwayKeepsTheOldFile()
    {
        QTemporaryDir site;
        const QByteArray body(200000, 'h');
        writeFile(site.filePath("download/update/Xetrovan/xetrovan.html"), body);
        test::DevServer::Options o;
        o.site = site.path();
        o.faults << "site-trickle";
        test::DevServer server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        Fixture f(server);
        f.options.OBS(Opt::NeedBackUp, "0");
        f.dir.write("xetrovan.html", "old help");
        bool quit = false;
        f.dl.hooks.progress = [&](qint64 received, qint64) {
            if (!quit && received > 0) {
                quit = true;
                QCoreApplication::exit(0);
            }
        };
        const QStringList before
            = QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const bool ok = f.dl.DownloadFiles({"xetrovan.html"}, false);
        // the application's own loop clears the quit for the tests that follow
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        QVERIFY(quit);
        QVERIFY(!ok);
        QVERIFY(!f.dl.lastError().isEmpty());
        QCOMPARE(f.dir.read("xetrovan.html"), QByteArray("old help"));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 before);
    }
};

XET_TEST_MAIN(TstDownloader)
#include "tst_downloader.moc"
