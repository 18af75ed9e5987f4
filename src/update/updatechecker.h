#pragma once
// The update check (at start-up and from the help menu) and the update page
// of the multi-page dialog, whose OK installs the offered version.
#include "update/updateinstall.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPlainTextEdit;
class QProgressBar;

namespace xet {

class Downloader;
class OptionTable;
class Reporter;
class Shell;
class TfrmInput;

class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    UpdateChecker(TfrmInput &input, Downloader &downloader, OptionTable &options, Reporter &reporter,
                  Shell &shell, QString programDir, QString versionText);

    void checkAtStart();   // silent when nothing is new
    void mi_help10Click(); // asked by the user

    void CheckUpdateStart(bool askedByUser);
    void CheckUpdate(const QString &text);

    QString pendingFile() const;
    UpdateInstaller &installer() { return m_installer; }

    // Surroundings; all optional except where a default is given.
    std::function<void(const QString &)> logLine; // one plain line into the operation log
    std::function<void()> showAbout;              // Yes to message 134
    std::function<void()> endProgram;             // default: leave the event loop at once
    std::function<QString()> siteBase;            // default: the site setting
    std::function<QString()> updateBase;          // default: the site's download folder
    int answerTimeoutMs = 20000;
    static constexpr qint64 MaxAnswerBytes = 64 * 1024; // four short fields; anything larger is no answer

signals:
    // The answer was taken (or the check gave up); for tests and the log.
    void checkFinished();

private:
    void buildPage();
    bool accept();
    void answered(QNetworkReply *reply);

    TfrmInput &m_input;
    Downloader &m_downloader;
    OptionTable &m_options;
    Reporter &m_reporter;
    Shell &m_shell;
    QString m_programDir;
    QString m_versionText;
    UpdateInstaller m_installer;
    QNetworkAccessManager *m_net;
    QPointer<QNetworkReply> m_reply;
    bool m_askedByUser = false;
    bool m_answerTooLarge = false;
    UpdateAnswer m_offer; // the answer that offered the pending file

    QLabel *m_lblupd1 = nullptr;
    QPlainTextEdit *m_mupd = nullptr;
    QCheckBox *m_chkopt10 = nullptr;
    QCheckBox *m_chkUpd1 = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace xet
