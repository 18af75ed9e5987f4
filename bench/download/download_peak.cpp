// Downloads a large file (1 GiB by default, made at run time in a temporary
// folder and served by the dev server on loopback) with the downloader and
// prints the process's peak resident memory; the last line is
// download_peak_mb=N.
//
//   download_peak [--size-mb N]
#include "settings/optiontable.h"
#include "update/downloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace xet;

namespace {

// VmHWM: the most this process has ever held in memory, in KiB.
qint64 peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int fail(const char *text)
{
    std::fprintf(stderr, "download_peak: %s\n", text);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMb = 1024;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args.at(i) == u"--size-mb")
            sizeMb = args.at(i + 1).toLongLong();
    const qint64 size = sizeMb << 20;

    QTemporaryDir site;
    QTemporaryDir home;
    if (!site.isValid() || !home.isValid())
        return fail("no temporary folder");
    // the file is made here and now: a sparse file reads back as zeros
    const QString served = site.filePath(QStringLiteral("download/update/Xetrovan/big.bin"));
    QDir().mkpath(QFileInfo(served).absolutePath());
    {
        QFile f(served);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            return fail("cannot make the served file");
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(XET_PYTHON), {QStringLiteral(XET_SOURCE_DIR "/tools/devserver.py"),
                                              QStringLiteral("--site"), site.path()});
    if (!server.waitForStarted(30000))
        return fail("dev server did not start");
    while (!server.canReadLine())
        if (!server.waitForReadyRead(30000))
            return fail("dev server gave no ready line");
    const int port
        = QJsonDocument::fromJson(server.readLine()).object().value(QStringLiteral("http_port")).toInt();
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    OptionTable options;
    for (int r = 0; r < Opt::Count; ++r)
        options.setRowFromDefinition(r, QString::fromUtf16(OptionTable::definition(r).defaultValue));
    const QString programDir = home.path() + u'/';
    Downloader dl(programDir, options);
    dl.setBases(base + QStringLiteral("download/update/Xetrovan/"), base + QStringLiteral("download/"));
    const qint64 before = peakKiB();
    QElapsedTimer t;
    t.start();
    const bool ok = dl.DownloadFiles({QStringLiteral("big.bin")}, false, {}, DownloadPlan{{}, {size}});
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const qint64 after = peakKiB();
    server.closeWriteChannel();
    server.waitForFinished(10000);
    if (!ok)
        return fail(qPrintable(QStringLiteral("download failed: ") + dl.lastError()));
    if (QFileInfo(programDir + QStringLiteral("big.bin")).size() != size)
        return fail("the downloaded file has the wrong size");
    std::printf("size_mb=%lld seconds=%.1f mb_per_s=%.0f\n", sizeMb, seconds, double(sizeMb) / seconds);
    std::printf("peak_before_mb=%lld\n", before / 1024);
    std::printf("download_peak_mb=%lld\n", (after + 1023) / 1024);
    return 0;
}
