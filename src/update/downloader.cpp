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

bool Downloader::fetch(const QString &address, const QString &path)
{
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_net->get(request);
    // the whole resource first; the file is replaced only when it all arrived
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError
                    && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    reply->deleteLater();
    if (!ok)
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (f.write(body) != body.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool Downloader::DownloadFiles(QStringList entries, bool updateMode, const QStringList &localNames)
{
    if (!updateMode)
        call(hooks.showWindow);
    if (entries.isEmpty()) {
        call(hooks.closeWindow);
        return false;
    }
    bool last = false;
    int logged = 0;
    for (int i = 0; i < entries.size(); ++i) {
        QString address = entries.at(i);
        if (!address.contains(u'/'))
            address = (updateMode ? m_updateBase : m_supportBase) + address;
        QString name = i < localNames.size() && !localNames.at(i).isEmpty() ? localNames.at(i)
                                                                            : address.section(u'/', -1);
        // a name from an address must stay a plain name in the program directory
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'\\')) {
            call(hooks.report, Messages::GM(106, {name}) + Messages::GM(108));
            return false;
        }
        if (!updateMode && logged++ > 0)
            call(hooks.report, QString());
        const QString target = m_programDir + name;
        if (m_options.OKI(Opt::NeedBackUp) == 1 && QFileInfo::exists(target)) {
            const QString folder = updateBackupFolder();
            if (!QDir().mkpath(folder)) {
                call(hooks.report, Messages::GM(109, {folder}));
                return false;
            }
            const QString copy = folder + name;
            QFile::remove(copy);
            // a copy, not a move: a failed download then leaves the file in place
            if (!QFile::copy(target, copy)) {
                call(hooks.report, Messages::GM(109, {folder}));
                return false;
            }
            call(hooks.report, Messages::GM(110, {copy}) + QStringLiteral("\r\n"));
        }
        call(hooks.report, Messages::GM(106, {name}));
        last = fetch(address, target);
        call(hooks.report, Messages::GM(last ? 107 : 108));
        if (!last)
            break;
    }
    const QString folder = OptionTable::DeletePathLastPer(updateBackupFolder(), false);
    call(hooks.backupButton, QFileInfo(folder).isDir(), folder);
    return last;
}

} // namespace xet
