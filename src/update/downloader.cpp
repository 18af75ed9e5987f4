/*
 * Fetches named files one after another, streaming each body through a QSaveFile so that the
 * target changes only when a whole body has been accepted. DownloadFiles turns each entry into an
 * address and a plain file name, backs up a program file about to be replaced, and hands the
 * transfer to fetch. That runs a local event loop until the reply finishes, grows past its cap,
 * stalls or cannot be written, so other slots of the program can run during a call. Log lines and
 * byte counts go out through the hooks, and a failed transfer leaves its reason in m_lastError.
 */
#include "update/downloader.h"

#include "core/hooks.h"
#include "core/messages.h"
#include "core/siteconfig.h"
#include "settings/optiontable.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

namespace xet {

namespace {
constexpr qint64 ReadChunk = 256 * 1024;

} // namespace

// A device may take fewer bytes than it is offered, so each round goes on at the first unwritten
// byte: if 6 of 10 bytes were taken, the next write offers 4 from data + 6.
bool writeWhole(QIODevice &file, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.write(data + done, size - done);
        // Zero counts as failure as well; a device that accepts nothing would otherwise keep the
        // loop running forever.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

Downloader::Downloader(const QString &programDir, OptionTable &options, QObject *parent)
    : QObject(parent), m_programDir(programDir), m_options(options), m_net(new QNetworkAccessManager(this)),
      m_supportBase(downloadBaseAddress() + QStringLiteral("update/Xetrovan/")),
      m_updateBase(downloadBaseAddress())
{
}

void Downloader::setBases(const QString &supportBase, const QString &updateBase)
{
    m_supportBase = supportBase;
    m_updateBase = updateBase;
}

QString Downloader::updateBackupFolder() const
{
    return m_programDir + OptionTable::DeletePathLastPer(m_options.OKS(Opt::BackUpDir), false) + u'/';
}

bool Downloader::fetch(const QString &address, const QString &path, qint64 maxBytes)
{
    m_lastError.clear();
    // The body goes to a temporary file beside the target; only a complete,
    // accepted body replaces the file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = file.errorString();
        return false;
    }
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_net->get(request);
    // Qt stops reading the socket while this much is unread: memory stays bounded.
    reply->setReadBufferSize(ReadChunk * 4);

    // Remembers why this call cut the transfer. After abort() the reply itself only reports a
    // cancelled operation, which would not tell a stall from a body that is too large.
    enum class Stop { None, TooLarge, Idle, Write };
    Stop stop = Stop::None;
    bool refusedStatus = false; // an error page: read (capped) and thrown away
    qint64 received = 0;
    qint64 total = -1;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    QObject scope; // ends every connection below when this call returns
    // The first reason wins, and it is set before abort() because abort() emits finished at once.
    auto halt = [&](Stop why) {
        if (stop == Stop::None)
            stop = why;
        reply->abort();
    };
    auto checkHeaders = [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Integer division keeps the status class: 204 gives 2 and passes, 404 gives 4 and is
        // refused. A reply without an HTTP status is not refused here.
        refusedStatus = status.isValid() && status.toInt() / 100 != 2;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            total = length.toLongLong();
            if (total > maxBytes)
                halt(Stop::TooLarge);
        }
    };
    auto drain = [&] {
        if (stop != Stop::None)
            return;
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(ReadChunk);
            if (chunk.isEmpty())
                break;
            received += chunk.size();
            // The cap is also held against the bytes that really arrive, since a length may be
            // absent or wrong. The chunk that crosses it is not written.
            if (received > maxBytes) {
                halt(Stop::TooLarge);
                return;
            }
            if (!refusedStatus && !writeWhole(file, chunk.constData(), chunk.size())) {
                halt(Stop::Write);
                return;
            }
        }
        if (!refusedStatus)
            call(hooks.progress, received, total);
    };
    connect(reply, &QNetworkReply::metaDataChanged, &scope, [&] {
        idle.start();
        checkHeaders();
    });
    connect(reply, &QNetworkReply::readyRead, &scope, [&] {
        idle.start(); // every byte that arrives gives the site another full period
        drain();
    });
    connect(&idle, &QTimer::timeout, &scope, [&] { halt(Stop::Idle); });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start(m_idleTimeoutMs);
    // A quit() that came before exec() would have no effect, so a reply that is already finished
    // must not enter the loop.
    if (!reply->isFinished())
        loop.exec();
    // The loop also ends when the program quits: a body still arriving is
    // not a whole one.
    if (!reply->isFinished())
        reply->abort();
    idle.stop();
    // Takes what the reply still buffered when it finished; without this the end of the body could
    // be missing from the committed file.
    drain();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();
    switch (stop) {
    case Stop::TooLarge:
        m_lastError = Messages::GM(148, {QString::number(maxBytes)});
        break;
    case Stop::Idle:
        // Rounds up to whole seconds: 1500 ms is shown as 2, and a timeout below one second as 1
        // instead of 0.
        m_lastError = Messages::GM(149, {QString::number((m_idleTimeoutMs + 999) / 1000)});
        break;
    case Stop::Write:
        m_lastError = file.errorString();
        break;
    case Stop::None:
        if (error != QNetworkReply::NoError || refusedStatus)
            m_lastError = errorText;
        break;
    }
    // The status is tested apart from the network error because not every refused status is an
    // error to Qt, for example a redirect that is not followed.
    const bool failed = stop != Stop::None || error != QNetworkReply::NoError || refusedStatus;
    if (failed && m_lastError.isEmpty())
        m_lastError = errorText.isEmpty() ? Messages::GM(0) : errorText;
    if (failed) {
        file.cancelWriting();
        return false;
    }
    // The target is replaced only here, and this step can still fail, so its result decides the
    // return value.
    if (!file.commit()) {
        m_lastError = file.errorString();
        return false;
    }
    return true;
}

// The first failure ends the run, while files fetched before it stay in place.
bool Downloader::DownloadFiles(QStringList entries, bool updateMode, const QStringList &localNames,
                               const DownloadPlan &plan)
{
    m_lastError.clear();
    if (!updateMode)
        call(hooks.showWindow);
    if (entries.isEmpty()) {
        call(hooks.closeWindow);
        return false;
    }
    const QString folder = plan.folder.isEmpty() ? m_programDir : plan.folder;
    const bool intoProgramDir = QFileInfo(folder) == QFileInfo(m_programDir);
    bool last = false;
    int logged = 0;
    for (int i = 0; i < entries.size(); ++i) {
        QString address = entries.at(i);
        // An entry containing '/' is taken as a full address; a bare name is appended to the base
        // of the current mode.
        if (!address.contains(u'/'))
            address = (updateMode ? m_updateBase : m_supportBase) + address;
        QString name = i < localNames.size() && !localNames.at(i).isEmpty() ? localNames.at(i)
                                                                            : address.section(u'/', -1);
        // a name from an address must stay a plain name in the target folder
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'\\') || name.contains(u'/')) {
            call(hooks.report, Messages::GM(106, {name}) + Messages::GM(108));
            return false;
        }
        if (!updateMode && logged++ > 0)
            call(hooks.report, QString());
        const QString target = folder + name;
        if (intoProgramDir && m_options.OKI(Opt::NeedBackUp) == 1 && QFileInfo::exists(target)) {
            const QString backup = updateBackupFolder();
            if (!QDir().mkpath(backup)) {
                call(hooks.report, Messages::GM(109, {backup}));
                return false;
            }
            const QString copy = backup + name;
            // QFile::copy does not overwrite, so an earlier backup has to go first. Only the state
            // before the latest replacement is kept.
            QFile::remove(copy);
            // a copy, not a move: a failed download then leaves the file in place
            if (!QFile::copy(target, copy)) {
                call(hooks.report, Messages::GM(109, {backup}));
                return false;
            }
            call(hooks.report, Messages::GM(110, {copy}) + QStringLiteral("\r\n"));
        }
        call(hooks.report, Messages::GM(106, {name}));
        const qint64 cap
            = i < plan.maxBytes.size() && plan.maxBytes.at(i) > 0 ? plan.maxBytes.at(i) : m_defaultMaxBytes;
        last = fetch(address, target, cap);
        call(hooks.report, Messages::GM(last ? 107 : 108));
        // in update mode the caller places the reason on the memo
        if (!last && !updateMode)
            call(hooks.report, m_lastError);
        if (!last)
            break;
    }
    // The button follows the folder's existence, so backups left by an earlier run show it too.
    const QString backup = OptionTable::DeletePathLastPer(updateBackupFolder(), false);
    call(hooks.backupButton, QFileInfo(backup).isDir(), backup);
    return last;
}

} // namespace xet
