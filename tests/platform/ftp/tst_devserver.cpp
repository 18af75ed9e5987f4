// The dev server fixture itself: the other tests trust what it reports.
#include "support/devserver.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

using xet::test::DevServer;

namespace {

// The parts of an HTTP reply that outlive it. `status` is 0 when no HTTP response arrived, because
// a missing status attribute converts to 0.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    QByteArray cacheControl;
};

HttpAnswer httpGet(const QString &url)
{
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    // The wait runs the event loop that the request needs. It is skipped for a reply that has
    // already finished, since its signal would not come again.
    if (!reply->isFinished())
        done.wait(10000);
    HttpAnswer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.cacheControl = reply->rawHeader("Cache-Control");
    // The manager is the reply's parent, so the reply is gone once `nam` leaves scope; what the
    // caller needs has been copied into `a` by then.
    reply->deleteLater();
    return a;
}

QByteArray ftpBanner(int port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!s.waitForConnected(5000))
        return {};
    // Every pass may wait five seconds of its own. The loop ends on a complete line, on silence or
    // on a closed connection, and readLine() then returns whatever has come.
    while (!s.canReadLine() && s.waitForReadyRead(5000)) {
    }
    return s.readLine();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY returns from this helper only: a failed open marks the test as failed, but the
    // calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TstDevServer : public QObject
{
    Q_OBJECT
private slots:
    void servesFtpAndHttpOfOneRoot_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("tls") << true;
    }
    void servesFtpAndHttpOfOneRoot()
    {
        QFETCH(bool, tls);
        DevServer::Options o;
        o.tls = tls;
        DevServer server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(server.ftpPort() > 0);
        QVERIFY(server.httpPort() > 0);
        // The HTTP address is plain http in the tls row as well; that option shows up in the
        // certificate path checked next.
        QCOMPARE(server.httpBase(), QStringLiteral("http://127.0.0.1:%1/").arg(server.httpPort()));
        QCOMPARE(server.certPath().isEmpty(), !tls);
        if (tls)
            QVERIFY(QFile::exists(server.certPath()));

        // The banner is read through an unencrypted socket in both rows, so with TLS on the
        // greeting still has to come in clear text.
        QVERIFY(ftpBanner(server.ftpPort()).startsWith("220 "));

        // The page is written after start(), so the server must look at the folder for each
        // request and not at a list made when it started.
        writeFile(server.root() + QStringLiteral("/page.html"), "<p>x</p>");
        const HttpAnswer a = httpGet(server.httpBase() + QStringLiteral("page.html"));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body, QByteArray("<p>x</p>"));
        QCOMPARE(a.cacheControl, QByteArray("no-store"));
    }

    void givenRootIsServedAndKept()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.txt")), "kept");
        {
            DevServer::Options o;
            o.root = dir.path();
            DevServer server(o);
            QVERIFY(server.start());
            QCOMPARE(httpGet(server.httpBase() + QStringLiteral("a.txt")).body, QByteArray("kept"));
        }
        // The inner block has destroyed the server by now, so this shows that a root given by the
        // caller is not removed along with it.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("a.txt"))));
    }

    void siteMode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The expected body is the content siteMode() writes to update.txt, so the query for
        // program 15 is answered from that file.
        QTest::newRow("update answer")
            << "update.php?prog=15" << 200 << QByteArray("1.2.3.4|2026-12-01|100|x.zip");
        QTest::newRow("other program") << "update.php?prog=3" << 404 << QByteArray();
        QTest::newRow("download folder") << "download/x.zip" << 200 << QByteArray("zipbytes");
        QTest::newRow("download missing") << "download/none.zip" << 404 << QByteArray();
        QTest::newRow("root still served") << "index.html" << 200 << QByteArray("root");
    }
    void siteMode()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QTemporaryDir site;
        QVERIFY(QDir(site.path()).mkpath(QStringLiteral("download")));
        writeFile(site.filePath(QStringLiteral("update.txt")), "1.2.3.4|2026-12-01|100|x.zip");
        writeFile(site.filePath(QStringLiteral("download/x.zip")), "zipbytes");
        DevServer::Options o;
        o.site = site.path();
        DevServer server(o);
        QVERIFY(server.start());
        // No root was given, so this one is the server's own folder; site paths and root files are
        // served from one address.
        writeFile(server.root() + QStringLiteral("/index.html"), "root");
        const HttpAnswer a = httpGet(server.httpBase() + path);
        QCOMPARE(a.status, status);
        // The body column of the 404 rows is not compared, so an error page may hold any text.
        if (status == 200)
            QCOMPARE(a.body, body);
    }

    void updateAnswerMissingIs404()
    {
        QTemporaryDir site;
        DevServer::Options o;
        o.site = site.path();
        DevServer server(o);
        QVERIFY(server.start());
        // The same query gets 200 in siteMode(); the only difference here is that the site folder
        // has no update.txt.
        QCOMPARE(httpGet(server.httpBase() + QStringLiteral("update.php?prog=15")).status, 404);
    }

    void stopEndsTheServer()
    {
        DevServer server;
        QVERIFY(server.start());
        // The port is read while the server runs, as it is needed after stop() to show that
        // nothing accepts connections there.
        const int port = server.ftpPort();
        server.stop();
        QVERIFY(!server.isRunning());
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        QVERIFY(!s.waitForConnected(5000));
    }
};

XET_TEST_MAIN(TstDevServer)
#include "tst_devserver.moc"
