#pragma once
// The start-up sequence: program directory, left-overs, language, splash,
// the main window and the dialog (the other windows on first use), the last
// session, the first-run window.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class QDialog;
class QWidget;

namespace xet {

class Prompter;
class Shell;
class TfrmMain;
class TfrmSplash;
class TfrmStart;

class Application : public QObject
{
    Q_OBJECT
public:
    // Prompter and shell default to the real ones; tests pass their own.
    Application(Prompter *prompter = nullptr, Shell *shell = nullptr);
    ~Application() override;

    // Steps 1 to 8; the main window is shown at the end unless `show` is false.
    void start(bool show = true);
    // Qt's Hungarian texts; false when the translation file is missing.
    static bool loadQtTranslations();

    TfrmMain *main() const { return m_main.get(); }
    // made on its first use (at start only on the very first run)
    TfrmStart *startWindow();
    // the window of that objectName, made now when it is not yet
    QWidget *window(const QString &name);
    // objectNames of the windows in the order they were created (the windows
    // not shown at start are made on their first use)
    QStringList creationOrder() const { return m_order; }
    QString programDir() const { return m_programDir; }
    QString languageCode() const { return m_languageCode; }

private:
    void created(QWidget *w);
    std::unique_ptr<Prompter> m_ownPrompter;
    std::unique_ptr<Shell> m_ownShell;
    Prompter *m_prompter;
    Shell *m_shell;
    QString m_programDir;
    QString m_languageCode;
    std::unique_ptr<TfrmMain> m_main;
    QPointer<TfrmSplash> m_splash;
    TfrmStart *m_start = nullptr;
    QList<QWidget *> m_windows;
    QStringList m_order;
};

} // namespace xet
