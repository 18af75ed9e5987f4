#pragma once
// Fetching named files of the program's web site into the program
// directory, with a copy of a file it replaces kept in the backup folder.
// Bodies stream to a temporary file beside the target, capped in size and
// cut when the site stops sending; a refused download leaves nothing.
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class QIODevice;
class QNetworkAccessManager;

namespace xet {

class OptionTable;

// Writes all of `size` bytes. A short write (the disk filled up part-way)
// carries no error text; writing the rest then fails with the system's reason.
bool writeWhole(QIODevice &file, const char *data, qint64 size);

struct DownloadHooks
{
    std::function<void()> showWindow; // support mode: the download window
    std::function<void()> closeWindow;
    std::function<void(const QString &)> report;                         // one text into the log
    std::function<void(bool visible, const QString &hint)> backupButton; // btn2
    std::function<void(qint64 received, qint64 total)> progress;         // total -1 when unknown
};

// Where one call's files go and how large each may be.
struct DownloadPlan
{
    QString folder;         // ends in '/'; empty: the program directory
    QList<qint64> maxBytes; // per entry; missing or 0: the downloader's default cap
};

class Downloader : public QObject
{
    Q_OBJECT
public:
    Downloader(const QString &programDir, OptionTable &options, QObject *parent = nullptr);

    static constexpr qint64 DefaultMaxBytes = 64ll << 20;
    static constexpr int DefaultIdleTimeoutMs = 30000;

    DownloadHooks hooks;
    // Bases end with '/'; the defaults come from the site setting.
    void setBases(const QString &supportBase, const QString &updateBase);
    // Time without a single byte after which a download is given up.
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    void setDefaultMaxBytes(qint64 bytes) { m_defaultMaxBytes = bytes; }

    // Entries are file names (on the base address) or full addresses; true
    // when the last attempted download succeeded. `localNames` may give the
    // name each file is stored under (default: the address's last part).
    bool DownloadFiles(QStringList entries, bool updateMode, const QStringList &localNames = {},
                       const DownloadPlan &plan = {});

    // Why the last download failed, one line for the log; empty after success.
    QString lastError() const { return m_lastError; }

    QString updateBackupFolder() const;

private:
    bool fetch(const QString &address, const QString &path, qint64 maxBytes);

    QString m_programDir;
    OptionTable &m_options;
    QNetworkAccessManager *m_net;
    QString m_supportBase;
    QString m_updateBase;
    int m_idleTimeoutMs = DefaultIdleTimeoutMs;
    qint64 m_defaultMaxBytes = DefaultMaxBytes;
    QString m_lastError;
};

} // namespace xet
