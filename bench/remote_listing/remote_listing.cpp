// The remote browser opening on a 20,000-entry folder (listed, the list
// drawn, ready for input) against curl listing the same folder from the
// same server, interleaved rounds. The last line is
// "remote_listing_vs_curl=R" (our time / curl's time, the middle of the
// rounds' ratios).
#include "../common/ratios.h"
#include "app/application.h"
#include "app/frmmain.h"
#include "dialog/frminput.h"
#include "platform/ftp/qtftpclient.h"
#include "remote/remotepage.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Ends the dialog once its list has been painted and the events queued
// behind that paint are handled.
class AfterPaint : public QObject
{
public:
    explicit AfterPaint(std::function<void()> done) : m_done(std::move(done)) {}
    // Stays false while the dialog is being built, so paints before main() sets it are ignored.
    bool armed = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (armed && e->type() == QEvent::Paint) {
            // Disarmed before the timer is queued, so a second paint in the same round cannot call
            // m_done twice.
            armed = false;
            // The zero timer runs from the event loop, after the paint event has been delivered.
            // With `this` as context, the call is dropped if the filter is destroyed first.
            QTimer::singleShot(0, this, [this] { m_done(); });
        }
        // False passes the event on to the viewport; returning true would swallow the very paint
        // being timed.
        return false;
    }

private:
    std::function<void()> m_done;
};

} // namespace

int main(int argc, char **argv)
{
    xet::test::prepareGuiTestEnvironment();
    QApplication app(argc, argv);
    // No argument gives 5 rounds; "0" or a word makes atoi return 0, which max raises to 1, so the
    // vectors are never empty when the medians are taken.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int entries = 20000;

    xet::test::DevServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(error));
        return 1;
    }
    const QString folder = server.root() + QStringLiteral("/www");
    QDir().mkpath(folder);
    for (int i = 0; i < entries; ++i) {
        // Five digits padded with zeros: "oldal 00000.html" to "oldal 19999.html". The files are
        // empty, since only their names are listed.
        QFile f(folder + QStringLiteral("/oldal %1.html").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
    }

    xet::test::ScriptedPrompter prompter;
    xet::test::RecordingShell shell;
    xet::QtFtpClient browserClient;
    xet::Application xetrovan(&prompter, &shell);
    xetrovan.start();
    xet::TfrmMain *main = xetrovan.main();
    xet::SessionRecord s;
    s.name = QStringLiteral("Bench");
    s.host = QStringLiteral("127.0.0.1");
    s.user = server.user();
    s.password = server.password();
    s.rememberPassword = QStringLiteral("1");
    s.port = QString::number(server.ftpPort());
    s.timeOut = QStringLiteral("30");
    s.transferMode = QStringLiteral("binary");
    s.rootFolder = QStringLiteral("www");
    s.webBase = server.httpBase() + QStringLiteral("www/");
    s.passive = QStringLiteral("1");
    main->sessions().addSession(s);
    if (!main->ChangeFTPConnect(s.name)) {
        std::fprintf(stderr, "no connection to the dev server\n");
        return 1;
    }
    auto *dialog = new xet::TfrmInput(main->reporter(), main);
    xet::RemotePage page(*dialog, browserClient, main->connection(), main->sessions(), main->options(),
                         main->files(), main->reporter(), shell, xetrovan.programDir(),
                         [](const QString &) {});

    const QString curlUrl = QStringLiteral("ftp://127.0.0.1:%1/www/").arg(server.ftpPort());
    std::vector<double> ours, curls;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        // Started before the process exists, so curl's figure includes launching it.
        t.start();
        QProcess curl;
        // the password goes in a config on stdin, never on the command line
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-K"), QStringLiteral("-"), curlUrl});
        curl.write(QStringLiteral("user = \"%1:%2\"\n").arg(server.user(), server.password()).toUtf8());
        // curl reads its config from stdin until end of file, so it would not start the transfer
        // while this channel stayed open.
        curl.closeWriteChannel();
        curl.waitForFinished(120000);
        curls.push_back(t.nsecsElapsed() / 1e6);

        double took = -1;
        int shown = 0;
        AfterPaint painted([&] {
            // The clock is read first, so neither counting the rows nor closing the dialog is
            // charged to our time.
            took = t.nsecsElapsed() / 1e6;
            shown = dialog->findChild<QListWidget *>(QStringLiteral("lstftpfiles"))->count();
            dialog->reject();
        });
        // Connected anew each round because the handler captures this round's `painted`; it is
        // disconnected again below, before that object goes out of scope.
        auto c = QObject::connect(dialog, &xet::TfrmInput::shown, dialog, [&](int) {
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("lstftpfiles"));
            list->viewport()->installEventFilter(&painted);
            // Armed only once the dialog reports itself shown; the update() that follows asks for
            // a paint even if the list has nothing left to redraw.
            painted.armed = true;
            list->viewport()->update();
        });
        // a browser still connected keeps its listing; each round lists anew
        browserClient.disconnectFromServer();
        // Restarted after the disconnect, so dropping the old connection is not part of our time.
        t.restart();
        page.pickDocuments(false, QString());
        QObject::disconnect(c);
        // -1 means no armed paint was handled before pickDocuments() returned; a short count means
        // the list was drawn before it was complete.
        if (took < 0 || shown != entries) {
            std::fprintf(stderr, "the browser did not show the folder (%d entries)\n", shown);
            return 1;
        }
        ours.push_back(took);
        std::printf("round %d: ours=%.1fms curl=%.1fms\n", i, ours.back(), curls.back());
        std::fflush(stdout);
    }
    const double o = middle(ours), c = middle(curls);
    std::printf("median: ours=%.1fms curl=%.1fms\n", o, c);
    // Not simply o / c. With ours 200, 300, 400 and curl 100, 100, 400 the rounds give 2, 3 and 1,
    // whose middle is 2, while the medians would give 3.
    std::printf("remote_listing_vs_curl=%.2f\n", pairedRatio(ours, curls));
    return 0;
}
