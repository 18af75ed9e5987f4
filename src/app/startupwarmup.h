#pragma once
// One-time loads of the toolkit (font list, picture and icon plug-ins, the TLS
// library) done on a helper thread while the browser engine starts: the engine
// mostly waits for its helper process then, and the window's build needs them
// next. Only thread-safe calls; what the user sees does not depend on it.
#include <thread>

namespace xet {

class StartupWarmup
{
public:
    StartupWarmup();
    // Waits for the helper: nothing of it outlives the start-up step.
    ~StartupWarmup();
    StartupWarmup(const StartupWarmup &) = delete;
    StartupWarmup &operator=(const StartupWarmup &) = delete;

private:
    std::thread m_thread;
};

} // namespace xet
