/*
 * Times SFTP uploads and downloads of one file by our client and by curl against an sshd fixture
 * started for the call, and turns the times into a line of ratios. Each round clears the previous
 * copies, runs an upload pair and a download pair through inTurn, then times a streamed download
 * of ours alone. The files are hashed outside the timed parts, and one bad result drops the whole
 * measurement. Curl's failures arrive through a flag, our client's as FtpError; both end in an
 * empty string.
 */
#include "sftp.h"

#include "rounds.h"

#include "platform/ftp/ftperror.h"
#include "platform/ftp/sftpclient.h"
#include "support/sshdserver.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace xet;

namespace {

// Waits without a time limit, since a large transfer may take long. Failure is returned, not fatal
// as in main.cpp's curl(), so the caller can end the round itself.
bool curlSftp(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S")} + args);
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Hex SHA-256, read from the open file piecewise; a file that can't be opened gives an empty
// array, which matches no real digest.
QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

} // namespace

QString sftpVersusCurl(const QString &source, const QString &localDir, int rounds, int sizeMb)
{
    test::SshdServer sshd;
    QString error;
    if (!sshd.start(&error)) {
        std::fprintf(stderr, "sshd: %s\n", qPrintable(error));
        return {};
    }
    // Set for the whole process before the first connection; the curl processes inherit it.
    qputenv("SSH_AUTH_SOCK", sshd.agentSocket().toLocal8Bit());
    QFile::copy(source, sshd.root() + QStringLiteral("/big.bin"));
    const QByteArray want = hashOf(source);
    const QString base = QStringLiteral("sftp://127.0.0.1:%1%2/").arg(sshd.port()).arg(sshd.root());
    // curl skips the host key check here (-k): the key was made a moment ago by the fixture
    const QStringList login{QStringLiteral("-k"),       QStringLiteral("--key"),    sshd.privateKey(),
                            QStringLiteral("--pubkey"), sshd.privateKey() + ".pub", QStringLiteral("-u"),
                            sshd.keyUser() + u':'};
    const QString knownHosts = localDir + QStringLiteral("/known_hosts");
    auto connected = [&](SftpClient &c) {
        c.setHost(QStringLiteral("127.0.0.1"));
        c.setPort(sshd.port());
        c.setUsername(sshd.keyUser());
        c.setReadTimeout(60000);
        c.setKnownHostsPath(knownHosts);
        // Accepts whatever key the fresh server shows, so no connection waits for an answer.
        c.confirmUnknownKey = [](const SshHostKey &) { return true; };
        c.connectToServer();
    };

    QList<double> upOurs, upCurl, downOurs, downCurl, streamOurs;
    try {
        for (int r = 0; r < rounds; ++r) {
            // Collects curl's exits and the local writes of this round; &= keeps an early failure
            // from being hidden by a later success.
            bool ok = true;
            removeAll(
                {sshd.root() + QStringLiteral("/up_curl.bin"), sshd.root() + QStringLiteral("/up_ours.bin")});
            inTurn(
                r, upCurl,
                [&] {
                    ok &= curlSftp(login + QStringList{QStringLiteral("-T"), source, base + "up_curl.bin"});
                },
                upOurs,
                [&] {
                    // A new client each time, so connecting and closing count in our time as they
                    // do in curl's.
                    SftpClient c;
                    connected(c);
                    c.put(source, QStringLiteral("up_ours.bin"));
                    c.quit();
                });
            const QString dlCurl = localDir + QStringLiteral("/sftp_dl_curl.bin");
            const QString dlOurs = localDir + QStringLiteral("/sftp_dl_ours.bin");
            // Without this a stale copy from the round before could pass the hash check.
            QFile::remove(dlCurl);
            QFile::remove(dlOurs);
            inTurn(
                r, downCurl,
                [&] {
                    ok &= curlSftp(login + QStringList{QStringLiteral("-o"), dlCurl, base + "big.bin"});
                },
                downOurs,
                [&] {
                    SftpClient c;
                    connected(c);
                    c.get(QStringLiteral("big.bin"), dlOurs, true);
                    c.quit();
                });
            // the code view's way: pieces handed over on the caller's thread
            const QString streamed = localDir + QStringLiteral("/sftp_stream_ours.bin");
            QFile::remove(streamed);
            // Runs after the pair in every round, outside the turn-taking. The file closes when
            // the lambda ends, so its last buffered bytes are timed and are there for hashOf.
            streamOurs << secondsOf([&] {
                QFile out(streamed);
                ok &= out.open(QIODevice::WriteOnly);
                SftpClient c;
                connected(c);
                c.getChunks(QStringLiteral("big.bin"), [&](QByteArrayView piece) {
                    // A short write or -1 differs from the piece's size and fails the round.
                    ok &= out.write(piece.data(), piece.size()) == piece.size();
                });
                c.quit();
            });
            if (!ok || hashOf(dlOurs) != want || hashOf(dlCurl) != want || hashOf(streamed) != want
                || hashOf(sshd.root() + QStringLiteral("/up_ours.bin")) != want
                || hashOf(sshd.root() + QStringLiteral("/up_curl.bin")) != want) {
                std::fprintf(stderr, "sftp: wrong result in round %d\n", r + 1);
                return {};
            }
            std::printf("sftp round %d: upload ours %.3fs curl %.3fs | download ours %.3fs curl %.3fs | "
                        "streamed %.3fs\n",
                        r + 1, upOurs.last(), upCurl.last(), downOurs.last(), downCurl.last(),
                        streamOurs.last());
            std::fflush(stdout);
        }
    } catch (const FtpError &e) {
        std::fprintf(stderr, "sftp FtpError: %s\n", e.what());
        return {};
    }
    const double mb = sizeMb;
    std::printf(
        "sftp median: upload ours %.0f MB/s curl %.0f MB/s | download ours %.0f MB/s curl %.0f MB/s\n",
        mb / middle(upOurs), mb / middle(upCurl), mb / middle(downOurs), mb / middle(downCurl));
    // Curl's time over ours, paired by round: 3.0 s against 2.0 s gives 1.50. The streamed times
    // share downCurl with the plain downloads.
    return QStringLiteral("sftp_upload_vs_curl=%1 sftp_download_vs_curl=%2 sftp_stream_vs_curl=%3")
        .arg(pairedRatio(upCurl, upOurs), 0, 'f', 2)
        .arg(pairedRatio(downCurl, downOurs), 0, 'f', 2)
        .arg(pairedRatio(downCurl, streamOurs), 0, 'f', 2);
}
