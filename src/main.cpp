#include "app/application.h"
#include "app/startupwarmup.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char **argv)
{
    xet::startFontConfigLoad();
    // Chromium refuses to run as root with its sandbox on
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    xet::Application xetrovan;
    xetrovan.start();
    return app.exec();
}
