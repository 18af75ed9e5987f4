#pragma once
// Entry point of window tests: offscreen, and WebEngine's sandbox off only
// when the tests run as root (Chromium refuses to start otherwise).
#include <QApplication>
#include <QTest>
#include <unistd.h>

namespace xet::test {
inline void prepareGuiTestEnvironment()
{
    // Tests never reach the program's real web site: a closed loopback port
    // stands in unless a test points it at its own dev server.
    if (!qEnvironmentVariableIsSet("XETROVAN_SITE"))
        qputenv("XETROVAN_SITE", "http://127.0.0.1:9/");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --disable-background-networking --disable-component-update");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
} // namespace xet::test

#define XET_GUI_TEST_MAIN(TestObject) \
    int main(int argc, char **argv) \
    { \
        xet::test::prepareGuiTestEnvironment(); \
        QApplication app(argc, argv); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
