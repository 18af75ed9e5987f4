#pragma once
// One-time loads of the toolkit (font list, picture and icon plug-ins, the TLS
// library) and the toolbars' own drawings, done on a helper thread while the
// browser engine starts: the engine mostly waits for its helper process then,
// and the window's build needs them next. Only thread-safe calls; what the
// user sees does not depend on it.
#include <QHash>
#include <QIcon>
#include <QString>
#include <thread>

namespace xet {

// The system's font configuration read on a helper thread from the top of
// main, while the toolkit connects to the display: the splash's text needs it
// first. finishFontConfigLoad waits for it (nothing when it was not started).
void startFontConfigLoad();
void finishFontConfigLoad();

class StartupWarmup
{
public:
    StartupWarmup();
    // Waits for the helper: nothing of it outlives the start-up step.
    ~StartupWarmup();
    StartupWarmup(const StartupWarmup &) = delete;
    StartupWarmup &operator=(const StartupWarmup &) = delete;

    // Waits for the helper, then hands over the drawings it read (action
    // name -> icon), for MainActions.
    QHash<QString, QIcon> takeDrawings();

private:
    std::thread m_thread;
    QHash<QString, QIcon> m_drawings;
};

} // namespace xet
