#pragma once
// The current session's FTP connection from switch to close: applying a
// session to the client, switching, the disconnect command, connecting on
// demand with the password prompt, the liveness probe, the connection
// test, and the transfer progress that drives the gauge and the busy flag.
#include "platform/ftp/protocolclient.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace xet {

class DocumentList;
class FtpClient;
class OptionTable;
class Reporter;
class SessionStore;

// Who asked for a disconnect; it decides the save check and what is written.
enum class DisconnectSender { Switch, Button, Delete, Menu };

// The session manager's fields, as the connection test reads them.
struct SessionFields
{
    QString host, user, password, port, timeOut;
    bool ascii = false;
    FtpProtocol protocol = FtpProtocol::Ftp;
    QString hostLabel = QStringLiteral("Kiszolgáló (pl: ftp.domain.hu):");
    QString userLabel = QStringLiteral("Felhasználónév:");
};

// What the windows do for the workflow; every hook is optional.
struct ConnectionHooks
{
    std::function<void()> showInfoPage; // page 0 of pg
    std::function<bool()> infoPageShown;
    std::function<void(const QString &caption, const QString &hint)> sessionPanel;
    std::function<void(bool)> openActionsEnabled; // mi_historynew, mi_historydel
    std::function<void(const QString &caption, bool enabled)> disconnectButton; // btn_wiz7
    std::function<void(const QString &document)> titles;                        // "-" for none
    std::function<void()> clearStatusBar;
    std::function<void(const QString &text)> showConnectWindow;
    std::function<void()> closeConnectWindow;
    std::function<void()> turnDialogToSessionPage;
    std::function<void()> clearCodeViewDocument;
    std::function<void()> storeSessionPageFields; // btn_wiz5Click
    std::function<void()> openSessionManager;     // mi_ftpExecute
    std::function<void()> setActiveFile;          // open the last document
    std::function<bool()> checkNeedSave;          // true = go on
    std::function<void(const QString &text, const QString &detail)> showStatus;
    std::function<void(int percent)> progress;
    std::function<void()> clearBrowserData;  // the engine's cache and history
    std::function<void()> closeDialogClient; // the dialog's own FTP client
};

class SessionConnection : public QObject
{
    Q_OBJECT
public:
    SessionConnection(SessionStore &store, OptionTable &options, DocumentList &files, FtpClient &ftp,
                      Reporter &reporter, QObject *parent = nullptr);
    ~SessionConnection() override;

    ConnectionHooks hooks;
    // Makes the client the connection test uses; defaults to none (test fails).
    std::function<std::unique_ptr<FtpClient>()> newClient;

    FtpClient &ftp() { return m_ftp; }
    bool ftpBusy() const { return m_busy; }
    // A transfer runs or the client waits for the server (connect, folder
    // change, listing): a second call would break the one that waits.
    bool clientBusy() const;
    // Once the main window closes, no server call starts.
    bool closing() const { return m_closing; }
    void setClosing(bool on) { m_closing = on; }
    // A command that needs the server while the client is busy is refused
    // with this warning; true when it was refused.
    bool refuseWhileBusy(bool showMessage);
    // The expected byte count of the running transfer (the gauge's tag).
    void setExpectedBytes(qint64 bytes) { m_expected = bytes; }

    // Applies the current session (or `name`) to the windows and the client.
    void SetActualFTPConnect(const QString &name = QString());
    // The session manager's test with its own client; true when it connected.
    bool connectionTest(const SessionFields &fields);
    bool ChangeFTPConnect(const QString &name);
    // The disconnect command; false when the save check stopped it.
    bool disconnect(DisconnectSender sender);
    bool SessionSelected(bool ask, bool connect, bool showErrors);
    bool isFtpConnect(bool showErrors);
    bool isFtpConnect2(FtpClient &client, bool showErrors);
    bool isFtpConnect3();
    void CloseFTP(FtpClient &client);
    // The stored password when there is one, else the prompt's entry;
    // nullopt when the prompt was cancelled.
    std::optional<QString> GetPassword(const QString &stored, const QString &user = QString());
    void pftpsessionClick();
    // Before every visual load: the browser keeps no copy of the session's pages.
    void clearBrowserCache();

    // Texts the windows show.
    QString sessionPanelCaption() const;
    QString sessionPanelHint() const;
    QString disconnectCaption() const;

    // The client's progress signals.
    void ftpWorkBegin(qint64 total);
    void ftpWork(qint64 done);
    void ftpWorkEnd();

    // Error boxes composed from the component's error text.
    static QString operationErrorText(const QString &error);
    static QString connectFailureText(const QString &error);
    static QString testFailureText(const QString &error);

signals:
    void busyChanged(bool busy);
    void sessionChanged(const QString &name);

private:
    void setTitles();

    SessionStore &m_store;
    OptionTable &m_options;
    DocumentList &m_files;
    FtpClient &m_ftp;
    Reporter &m_reporter;
    bool m_busy = false;
    bool m_closing = false;
    qint64 m_expected = 0;
};

} // namespace xet
