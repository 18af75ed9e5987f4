// Prints the milliseconds from process start to the first frame of the
// window: "xet" starts the program's own sequence on a program directory,
// "bare" shows one empty QWebEngineView (the floor of a WebEngine program).
#include "app/application.h"
#include "app/frmmain.h"
#include "app/startupwarmup.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Process start from /proc/self/stat, on the CLOCK_BOOTTIME scale.
double processStartMs()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    f.open(QIODevice::ReadOnly);
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(19).toDouble(); // field 22 of the whole line
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

class FirstFrame : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Expose || e->type() == QEvent::Paint) {
            if (!m_done) {
                m_done = true;
                // let the frame finish, then report and leave
                QTimer::singleShot(0, [] {
                    std::printf("%.1f\n", nowMs() - processStartMs());
                    std::fflush(stdout);
                    std::_Exit(0);
                });
            }
        }
        return false;
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    const bool bare = argc > 1 && qstrcmp(argv[1], "bare") == 0;
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // the program's own main starts by this (the bare window has no text)
    if (!bare)
        xet::startFontConfigLoad();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    FirstFrame probe;
    if (bare) {
        auto *view = new QWebEngineView;
        view->resize(650, 450);
        view->installEventFilter(&probe);
        view->show();
        if (view->windowHandle())
            view->windowHandle()->installEventFilter(&probe);
        return app.exec();
    }
    xet::Application xetrovan;
    xetrovan.start(false);
    xetrovan.main()->installEventFilter(&probe);
    xetrovan.main()->show();
    if (xetrovan.main()->windowHandle())
        xetrovan.main()->windowHandle()->installEventFilter(&probe);
    return app.exec();
}
