// Uploads and downloads a large file and lists a 20,000-entry folder with our
// client and with curl against the same dev server on loopback, interleaved,
// and prints curl's time divided by ours for each (the middle of the rounds'
// ratios). Then the same file against servers nobody here wrote (vsftpd plain
// and with explicit TLS, more targets go into the list in main; SFTP against
// OpenSSH's sshd), again against curl on the same server in the same run. Ratios are curl's time / ours: above 1
// we are faster. Every served folder and local copy lives in memory
// (/dev/shm) unless --disk is given: on disk both sides' times follow the
// write-back of the previous round's 256 MB, which swamps the client's share.
//
//   ftp_throughput [--size-mb N] [--rounds N] [--entries N] [--only devserver|vsftpd|ftps|sftp] [--disk]
#include "interopserver.h"
#include "platform/ftp/ftperror.h"
#include "platform/ftp/qtftpclient.h"
#include "rounds.h"
#include "sftp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace xet;

namespace {

struct Server
{
    QProcess process;
    int port = 0;
    QString user;
    QString password;
};

bool startServer(Server &s, const QString &root)
{
    s.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.process.start(QStringLiteral(XET_PYTHON),
                    {QStringLiteral(XET_SOURCE_DIR "/tools/devserver.py"), QStringLiteral("--root"), root});
    if (!s.process.waitForStarted(30000))
        return false;
    while (!s.process.canReadLine())
        if (!s.process.waitForReadyRead(30000))
            return false;
    const QJsonObject o = QJsonDocument::fromJson(s.process.readLine()).object();
    s.port = o.value(QStringLiteral("ftp_port")).toInt();
    s.user = o.value(QStringLiteral("user")).toString();
    s.password = o.value(QStringLiteral("password")).toString();
    return s.port > 0;
}

void curl(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S")} + args);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "curl failed (exit %d)\n", p.exitCode());
        std::exit(2);
    }
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// One server to measure against: how our client reaches it, how curl does.
struct Target
{
    QString prefix;                                     // "vsftpd", "ftps": the names of the printed ratios
    QString root;                                       // the served folder, to check what arrived
    QString url;                                        // curl's base address, ending in '/'
    QStringList curlArgs;                               // extra arguments (TLS, credentials file)
    std::function<std::unique_ptr<FtpClient>()> client; // configured, not connected
    std::function<void(const QString &path)> prepare;   // makes a file we put there the server's
};

struct Ratios
{
    double upload = 0, download = 0;
};

// Interleaved rounds of curl and ours, each connecting, transferring and closing.
std::optional<Ratios> measure(const Target &t, const QString &src, const QString &local, int rounds,
                              double mb)
{
    const QByteArray srcHash = fileHash(src);
    QFile::remove(t.root + QStringLiteral("/big.bin"));
    QFile::copy(src, t.root + QStringLiteral("/big.bin"));
    if (t.prepare)
        t.prepare(t.root + QStringLiteral("/big.bin"));
    QList<double> upOurs, upCurl, downOurs, downCurl;
    try {
        for (int r = 0; r < rounds; ++r) {
            removeAll({t.root + QStringLiteral("/up_curl.bin"), t.root + QStringLiteral("/up_ours.bin")});
            inTurn(
                r, upCurl,
                [&] {
                    curl(t.curlArgs
                         + QStringList{QStringLiteral("-T"), src, t.url + QStringLiteral("up_curl.bin")});
                },
                upOurs,
                [&] {
                    auto c = t.client();
                    c->connectToServer();
                    c->put(src, QStringLiteral("up_ours.bin"));
                    c->quit();
                });
            const QString dlCurl = local + QStringLiteral("/dl_curl.bin");
            const QString dlOurs = local + QStringLiteral("/dl_ours.bin");
            QFile::remove(dlCurl);
            QFile::remove(dlOurs);
            inTurn(
                r, downCurl,
                [&] {
                    curl(t.curlArgs
                         + QStringList{QStringLiteral("-o"), dlCurl, t.url + QStringLiteral("big.bin")});
                },
                downOurs,
                [&] {
                    auto c = t.client();
                    c->connectToServer();
                    c->get(QStringLiteral("big.bin"), dlOurs, true);
                    c->quit();
                });
            if (fileHash(dlOurs) != srcHash || fileHash(t.root + QStringLiteral("/up_ours.bin")) != srcHash
                || fileHash(dlCurl) != srcHash) {
                std::fprintf(stderr, "%s: wrong result in round %d\n", qPrintable(t.prefix), r);
                return std::nullopt;
            }
            std::printf("%s round %d: upload ours %.3fs curl %.3fs | download ours %.3fs curl %.3fs\n",
                        qPrintable(t.prefix), r + 1, upOurs.last(), upCurl.last(), downOurs.last(),
                        downCurl.last());
            std::fflush(stdout);
        }
    } catch (const FtpError &e) {
        std::fprintf(stderr, "%s: FtpError: %s\n", qPrintable(t.prefix), e.what());
        return std::nullopt;
    }
    std::printf("%s median: upload ours %.0f MB/s curl %.0f MB/s | download ours %.0f MB/s curl %.0f MB/s\n",
                qPrintable(t.prefix), mb / middle(upOurs), mb / middle(upCurl), mb / middle(downOurs),
                mb / middle(downCurl));
    return Ratios{pairedRatio(upCurl, upOurs), pairedRatio(downCurl, downOurs)};
}

} // namespace

int main(int argc, char **argv)
{
    if (std::find_if(argv + 1, argv + argc, [](const char *a) { return qstrcmp(a, "--disk") == 0; })
            == argv + argc
        && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    QCoreApplication app(argc, argv);
    int sizeMb = 256, rounds = 7, entries = 20000;
    QString only; // one target's figures alone
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--size-mb"))
            sizeMb = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
    }

    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("root"));
    const QString local = work.filePath(QStringLiteral("local"));
    QDir().mkpath(root + QStringLiteral("/many"));
    QDir().mkpath(local);

    const QString src = local + QStringLiteral("/big.bin");
    {
        QFile f(src);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator gen(42);
        for (int i = 0; i < sizeMb / 4; ++i) {
            gen.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            f.write(chunk);
        }
    }
    QFile::copy(src, root + QStringLiteral("/big.bin"));
    for (int i = 0; i < entries; ++i) {
        QFile f(root + QStringLiteral("/many/entry number %1.html").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
    }
    const QByteArray srcHash = fileHash(src);

    // The dev server's rounds are quick and its times swing with the
    // machine: three for each round on the other servers.
    const int devRounds = only.isEmpty() || only == QLatin1String("devserver") ? rounds * 3 : 0;
    Server server;
    if (!startServer(server, root)) {
        std::fprintf(stderr, "dev server did not start\n");
        return 2;
    }
    const QString base
        = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/").arg(server.user, server.password).arg(server.port);

    auto client = [&](QtFtpClient &c) {
        c.setHost(QStringLiteral("127.0.0.1"));
        c.setPort(server.port);
        c.setUsername(server.user);
        c.setPassword(server.password);
        c.setPassive(true);
        c.setReadTimeout(60000);
    };

    QList<double> upOurs, upCurl, downOurs, downCurl, listOurs, listCurl;
    try {
        for (int r = 0; r < devRounds; ++r) {
            // Each side connects, logs in, transfers and closes, as one curl call does.
            removeAll({root + QStringLiteral("/up_curl.bin"), root + QStringLiteral("/up_ours.bin")});
            inTurn(
                r, upCurl,
                [&] {
                    curl({QStringLiteral("-T"), src, base + QStringLiteral("up_curl.bin")});
                },
                upOurs,
                [&] {
                    QtFtpClient c;
                    client(c);
                    c.connectToServer();
                    c.put(src, QStringLiteral("up_ours.bin"));
                    c.quit();
                });
            const QString dlCurl = local + QStringLiteral("/dl_curl.bin");
            const QString dlOurs = local + QStringLiteral("/dl_ours.bin");
            QFile::remove(dlCurl);
            QFile::remove(dlOurs);
            inTurn(
                r, downCurl,
                [&] {
                    curl({QStringLiteral("-o"), dlCurl, base + QStringLiteral("big.bin")});
                },
                downOurs,
                [&] {
                    QtFtpClient c;
                    client(c);
                    c.connectToServer();
                    c.get(QStringLiteral("big.bin"), dlOurs, true);
                    c.quit();
                });
            if (fileHash(dlOurs) != srcHash || fileHash(root + QStringLiteral("/up_ours.bin")) != srcHash) {
                std::fprintf(stderr, "wrong result in round %d\n", r);
                return 3;
            }
            std::printf("round %d: upload ours %.3fs curl %.3fs | download ours %.3fs curl %.3fs\n", r + 1,
                        upOurs.last(), upCurl.last(), downOurs.last(), downCurl.last());
            std::fflush(stdout);
        }
        // Listings in rounds of their own: right after a 256 MB transfer
        // both sides' listings took a third longer and swung more. They are
        // quick, and one round's ratio swung between 0.5 and 1.9: three
        // times the rounds for a middle that holds from run to run.
        for (int r = 0; r < devRounds * 3; ++r) {
            qsizetype parsed = 0;
            inTurn(
                r, listCurl,
                [&] {
                    curl({QStringLiteral("-o"), local + QStringLiteral("/list_curl.txt"),
                          base + QStringLiteral("many/")});
                },
                listOurs,
                [&] {
                    QtFtpClient c;
                    client(c);
                    c.connectToServer();
                    c.changeDir(QStringLiteral("many"));
                    c.refreshListing(); // as the remote browser lists
                    parsed = c.listing().size();
                    c.quit();
                });
            if (parsed != entries) {
                std::fprintf(stderr, "wrong listing in round %d (parsed %lld)\n", r, qlonglong(parsed));
                return 3;
            }
            std::printf("listing round %d: ours %.3fs curl %.3fs\n", r + 1, listOurs.last(), listCurl.last());
            std::fflush(stdout);
        }
    } catch (const FtpError &e) {
        std::fprintf(stderr, "FtpError: %s\n", e.what());
        return 2;
    }
    server.process.closeWriteChannel();
    server.process.waitForFinished(10000);
    QFile::remove(root + QStringLiteral("/up_ours.bin"));
    QFile::remove(root + QStringLiteral("/up_curl.bin"));

    // Servers nobody here wrote, on loopback, started for this run.
    using xet::test::InteropServer;
    QList<std::shared_ptr<InteropServer>> running;
    QList<Target> targets;
    const QString netrc = work.filePath(QStringLiteral("netrc"));
    for (const bool tls : {false, true}) {
        InteropServer::Options o;
        o.tls = tls;
        auto srv = std::make_shared<InteropServer>(o);
        if (const QString why = srv->start(); !why.isEmpty()) {
            std::fprintf(stderr, "vsftpd%s not measured: %s\n", tls ? " (TLS)" : "", qPrintable(why));
            continue;
        }
        running << srv;
        {
            QFile f(netrc);
            f.open(QIODevice::WriteOnly);
            f.write(QStringLiteral("machine 127.0.0.1 login %1 password %2\n")
                        .arg(srv->user(), srv->password())
                        .toUtf8());
        }
        Target t;
        t.prefix = tls ? QStringLiteral("ftps") : QStringLiteral("vsftpd");
        t.root = srv->root();
        t.url = QStringLiteral("ftp://127.0.0.1:%1/").arg(srv->port());
        t.curlArgs = {QStringLiteral("--netrc-file"), netrc};
        if (tls)
            t.curlArgs << QStringLiteral("--ssl-reqd") << QStringLiteral("--cacert") << srv->certPath();
        t.client = [srv, tls] {
            auto c = std::make_unique<QtFtpClient>();
            c->setHost(QStringLiteral("127.0.0.1"));
            c->setPort(srv->port());
            c->setUsername(srv->user());
            c->setPassword(srv->password());
            c->setPassive(true);
            c->setReadTimeout(60000);
            if (tls) {
                c->setTlsMode(FtpTlsMode::Explicit);
                c->setCaCertificates(QSslCertificate::fromPath(srv->certPath()));
            }
            return std::unique_ptr<FtpClient>(std::move(c));
        };
        t.prepare = [srv](const QString &path) { srv->hand(path); };
        targets << t;
    }
    QStringList ratioLines;
    for (const Target &t : targets) {
        if (!only.isEmpty() && only != t.prefix)
            continue;
        // The server bounds these uploads (ours and curl's differ by a few
        // per cent), so the quick ones get more rounds: three for plain
        // vsftpd, two for TLS.
        const int times = t.prefix == QLatin1String("vsftpd") ? 3 : 2;
        const auto r = measure(t, src, local, rounds * times, sizeMb);
        if (!r)
            return 3;
        ratioLines << QStringLiteral("%1_upload_vs_curl=%2 %1_download_vs_curl=%3")
                          .arg(t.prefix)
                          .arg(r->upload, 0, 'f', 2)
                          .arg(r->download, 0, 'f', 2);
    }

    const QString sftp = only.isEmpty() || only == QLatin1String("sftp")
                             ? sftpVersusCurl(src, local, rounds, sizeMb)
                             : QString();
    const double mb = sizeMb;
    if (devRounds == 0) {
        std::printf("%s%s%s\n", qPrintable(ratioLines.join(u' ')), ratioLines.isEmpty() ? "" : " ",
                    qPrintable(sftp));
        return 0;
    }
    std::printf("median: upload ours %.0f MB/s curl %.0f MB/s | download ours %.0f MB/s curl %.0f MB/s | "
                "listing of %d entries ours %.3fs curl %.3fs\n",
                mb / middle(upOurs), mb / middle(upCurl), mb / middle(downOurs), mb / middle(downCurl),
                entries, middle(listOurs), middle(listCurl));
    std::printf("upload_vs_curl=%.2f download_vs_curl=%.2f listing_vs_curl=%.2f%s%s %s\n",
                pairedRatio(upCurl, upOurs), pairedRatio(downCurl, downOurs), pairedRatio(listCurl, listOurs),
                ratioLines.isEmpty() ? "" : " ", qPrintable(ratioLines.join(u' ')), qPrintable(sftp));
    return 0;
}
