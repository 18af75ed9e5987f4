/*
 * Starts the dev server script as a child process and learns its ports, folder and certificate
 * from one JSON line on its standard output. start() turns the options into arguments, waits for
 * that line and fills the fields the accessors return, so those hold the server's values only once
 * it has returned true. stop() ends the child by closing its stdin; the destructor and a failed
 * start() go through it too.
 */
#include "support/devserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace xet::test {

namespace {
constexpr int StartTimeoutMs = 30000;
}

DevServer::DevServer() : DevServer(Options()) {}

DevServer::DevServer(Options o) : m_options(std::move(o)) {}

DevServer::~DevServer()
{
    stop();
}

bool DevServer::start(QString *error)
{
    // Failures end here so that a child already launched does not live on; stop() returns at once
    // when nothing runs.
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        stop();
        return false;
    };
    if (isRunning())
        return true;

    QStringList args{QStringLiteral(XET_SOURCE_DIR "/tools/devserver.py"), QStringLiteral("--user"),
                     m_options.user, QStringLiteral("--password"), m_options.password};
    if (!m_options.root.isEmpty())
        args << QStringLiteral("--root") << QDir(m_options.root).absolutePath();
    if (!m_options.site.isEmpty())
        args << QStringLiteral("--site") << QDir(m_options.site).absolutePath();
    if (m_options.tls)
        args << QStringLiteral("--tls");
    // Reuse counts only together with TLS: with tls false and tlsReuse true, neither flag is
    // passed.
    if (m_options.tls && m_options.tlsReuse)
        args << QStringLiteral("--tls-reuse");
    for (const QString &fault : m_options.faults)
        args << QStringLiteral("--fault") << fault;

    // stderr goes to the test's own output; stdin stays open as the server's life line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(XET_PYTHON), args, QIODevice::ReadWrite);
    if (!m_process.waitForStarted(StartTimeoutMs))
        return fail(QStringLiteral("dev server did not start: ") + m_process.errorString());

    QDeadlineTimer deadline(StartTimeoutMs);
    // Only a whole line counts, so half-arrived JSON is not parsed. Each wait is cut to 1000 ms:
    // with 30000 ms left it wakes after a second at the latest, to see whether the child still
    // runs and time remains.
    while (!m_process.canReadLine()) {
        if (m_process.state() != QProcess::Running)
            return fail(QStringLiteral("dev server ended before it was ready (exit code %1)")
                            .arg(m_process.exitCode()));
        if (deadline.hasExpired())
            return fail(QStringLiteral("dev server gave no ready line in time"));
        m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
    }
    const QByteArray line = m_process.readLine();
    QJsonParseError perr;
    const QJsonObject ready = QJsonDocument::fromJson(line, &perr).object();
    if (perr.error != QJsonParseError::NoError || !ready.contains(QStringLiteral("ftp_port")))
        return fail(QStringLiteral("dev server's ready line is not understood: ") + QString::fromUtf8(line));

    m_ftpPort = ready.value(QStringLiteral("ftp_port")).toInt();
    m_httpPort = ready.value(QStringLiteral("http_port")).toInt();
    m_root = ready.value(QStringLiteral("root")).toString();
    m_cert = ready.value(QStringLiteral("cert")).toString();
    return true;
}

void DevServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    // A child that does not end within 5 s of its input closing is killed.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DevServer::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString DevServer::httpBase() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_httpPort);
}

} // namespace xet::test
