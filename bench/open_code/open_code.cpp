// Opening a 5 MB HTML file in the code view (download, decoding, the editor
// with HTML colouring) against curl downloading the same file from the same
// server, interleaved rounds. The last line is "code_open_vs_curl=R" (our
// time / curl's time, the middle of the rounds' ratios). "open_code_peak_mb=N"
// is the memory the first opening adds at its peak (resident set, from the
// kernel's high-water mark).
#include "../common/ratios.h"
#include "app/frmmain.h"
#include "editing/pageeditor.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

QByteArray bigPage(int bytes)
{
    QByteArray out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>nagy</title>\n"
                     "<style>p { margin: 0 }</style></head><body>\n";
    int n = 0;
    while (out.size() < bytes) {
        out += "<p class=\"sor\" id=\"p" + QByteArray::number(n++)
               + "\">Árvíztűrő tükörfúrógép <b>félkövér</b> és <a href=\"x.html\">hivatkozás</a></p>\n";
    }
    out += "</body></html>\n";
    return out;
}

// kB of a "Vm..." line of /proc/self/status
long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The high-water mark starts again from the present size.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

int main(int argc, char **argv)
{
    xet::test::prepareGuiTestEnvironment();
    QApplication app(argc, argv);
    // one round's ratio swings widely on a busy machine: five rounds moved
    // the figure between 1.04 and 1.67 on the same code
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 21;

    xet::test::DevServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray page = bigPage(5 * 1024 * 1024);
    {
        QFile f(server.root() + "/nagy.html");
        f.open(QIODevice::WriteOnly);
        f.write(page);
    }

    xet::test::TempProgramDir dir;
    xet::test::ScriptedPrompter prompter;
    xet::test::RecordingShell shell;
    xet::TfrmMain main(dir.path(), prompter, shell);
    xet::SessionRecord s;
    s.name = "Bench";
    s.host = "127.0.0.1";
    s.user = server.user();
    s.password = server.password();
    s.rememberPassword = "1";
    s.port = QString::number(server.ftpPort());
    s.timeOut = "30";
    s.webBase = server.httpBase();
    s.passive = "1";
    main.sessions().addSession(s);
    main.ChangeFTPConnect("Bench");
    main.AddFileToList("nagy.html|2", "1");
    main.files().select(0);
    QsciScintilla *synedit = &main.codeViewEditor();

    QCoreApplication::processEvents();
    resetPeak();
    const long before = statusKb("VmRSS:");
    main.pageEditor().OpenPage("nagy.html", "2");
    QCoreApplication::processEvents();
    const double peakMb = (statusKb("VmHWM:") - before) / 1024.0;

    const QString curlUrl = QStringLiteral("ftp://127.0.0.1:%1/nagy.html").arg(server.ftpPort());
    std::vector<double> ours, curls;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess curl;
        // the password goes in a config on stdin, never on the command line
        curl.start("curl", {"-s", "-o", "/dev/null", "-K", "-", curlUrl});
        curl.write(QStringLiteral("user = \"%1:%2\"\n").arg(server.user(), server.password()).toUtf8());
        curl.closeWriteChannel();
        curl.waitForFinished(120000);
        curls.push_back(t.nsecsElapsed() / 1e6);

        // emptied as the program itself empties it: clear() would also drop
        // the editor's measured styles, which going from one page to the
        // next never does
        synedit->setText(QString());
        synedit->setModified(false);
        t.restart();
        main.pageEditor().OpenPage("nagy.html", "2");
        QCoreApplication::processEvents();
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (synedit->text().size() < page.size() / 2) {
            std::fprintf(stderr, "the code view did not get the page\n");
            return 1;
        }
        std::printf("round %d: ours=%.1fms curl=%.1fms\n", i, ours.back(), curls.back());
    }
    const double o = middle(ours), c = middle(curls);
    std::printf("median: ours=%.1fms curl=%.1fms\n", o, c);
    std::printf("code_open_vs_curl=%.2f\n", pairedRatio(ours, curls));
    std::printf("open_code_peak_mb=%.1f (file %.1f MB)\n", peakMb, page.size() / 1048576.0);
    return 0;
}
