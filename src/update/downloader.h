#pragma once
// Fetching named files of the program's web site into the program
// directory, with a copy of a file it replaces kept in the backup folder.
#include <QObject>
#include <QStringList>
#include <functional>

class QNetworkAccessManager;

namespace xet {

class OptionTable;

struct DownloadHooks
{
    std::function<void()> showWindow; // support mode: the download window
    std::function<void()> closeWindow;
    std::function<void(const QString &)> report;                         // one text into the log
    std::function<void(bool visible, const QString &hint)> backupButton; // btn2
};

class Downloader : public QObject
{
    Q_OBJECT
public:
    Downloader(const QString &programDir, OptionTable &options, QObject *parent = nullptr);

    DownloadHooks hooks;
    // Bases end with '/'; the defaults come from the site setting.
    void setBases(const QString &supportBase, const QString &updateBase);
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Entries are file names (on the base address) or full addresses; true
    // when the last attempted download succeeded. `localNames` may give the
    // name each file is stored under (default: the address's last part).
    bool DownloadFiles(QStringList entries, bool updateMode, const QStringList &localNames = {});

    QString updateBackupFolder() const;

private:
    bool fetch(const QString &address, const QString &path);

    QString m_programDir;
    OptionTable &m_options;
    QNetworkAccessManager *m_net;
    QString m_supportBase;
    QString m_updateBase;
    int m_timeoutMs = 60000;
};

} // namespace xet
