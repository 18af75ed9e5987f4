#pragma once
// The program's settings on disk: the option table in config.ini, the
// operation log in xet.log, the sessions and documents. Loaded once when
// the main window is made, saved once when it closes.
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"

#include <QString>
#include <functional>
#include <memory>

namespace xet {

class OperationLog;
class PasswordVault;
class Reporter;

// Main window placement and panel sizes, in pixels.
struct WindowGeometry
{
    int left = 200;
    int top = 300;
    int width = 650;
    int height = 450;
    int leftWidth = 150;
    int logHeight = 100;
};

class Configuration
{
public:
    // `programDir` ends in '/'. Without a vault the user's default one is made.
    Configuration(const QString &programDir, Reporter &reporter, OperationLog &log,
                  PasswordVault *vault = nullptr);
    ~Configuration();

    static QString fileName() { return QStringLiteral("config.ini"); }
    QString configPath() const { return m_programDir + fileName(); }
    QString logPath() const { return m_programDir + QStringLiteral("xet.log"); }

    // Options, operation log, sessions and documents. With `atStart` the
    // window geometry is read as well; without it, it stays as it is.
    void LoadConfig(bool atStart);
    // Everything at exit; a read-only config.ini shows message 13 and is
    // left untouched. False when config.ini was not written.
    bool SetOpt();

    OptionTable &options() { return m_options; }
    const OptionTable &options() const { return m_options; }
    SessionStore &sessions() { return *m_sessions; }
    PasswordVault &vault() { return *m_vault; }

    // Read after LoadConfig(true); set before SetOpt().
    WindowGeometry geometry() const;
    void setGeometry(const WindowGeometry &g);
    // Code editor options the window applies after loading.
    bool codeWordWrap() const { return m_options.OKB(Opt::WordWrap); }
    bool codeLeftMargin() const { return m_options.OKB(Opt::LeftMargin); }
    // config.ini was there at the last load (false on a first run).
    bool configExisted() const { return m_existed; }

    // Called while loading, as the settings reach them: the log panel's
    // height (at start), and the code editor's word wrap and margin.
    std::function<void(int)> applyLogHeight;
    std::function<void(bool wordWrap, bool leftMargin)> applyCodeEditor;

private:
    QString m_programDir;
    Reporter &m_reporter;
    OperationLog &m_log;
    std::unique_ptr<PasswordVault> m_ownVault;
    PasswordVault *m_vault;
    OptionTable m_options;
    std::unique_ptr<SessionStore> m_sessions;
    bool m_existed = false;
};

// Writes a ready config.ini with one session and its documents (the first
// document current) into `programDir`; for the demo and for tests.
bool writeSessionConfig(const QString &programDir, const SessionRecord &session, const QStringList &documents,
                        Reporter &reporter, PasswordVault &vault);

} // namespace xet
