// Time from OpenPage (the document list's open) until the page is editable,
// against a bare QWebEngineView loading the same address from the same
// server and switching it into editing mode, interleaved rounds. The last
// line is "open_vs_bare=R" (the middle of the rounds' ratios).
#include "../common/ratios.h"
#include "app/frmmain.h"
#include "editing/pageeditor.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rounds = 7;
constexpr int LoadTimeoutMs = 60000;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A page of ordinary size: text, a table and a few pictures.
bool writeSite(const QString &root)
{
    for (int i = 0; i < 3; ++i) {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 100, 180, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        if (!writeFile(QDir(root).filePath(QStringLiteral("kep%1.png").arg(i)), png))
            return false;
    }
    QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Mérés</title>"
                      "<style>td { border: 1px solid #999; }</style></head><body><h1>Mérés</h1>\n";
    for (int i = 0; i < 150; ++i) {
        page += "<p>Árvíztűrő tükörfúrógép " + QByteArray::number(i)
                + ": Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor."
                  " <a href=\"p"
                + QByteArray::number(i) + ".html\">tovább</a></p>\n";
        if (i % 50 == 0)
            page += "<img src=\"kep" + QByteArray::number(i / 50) + ".png\" alt=\"\">\n";
    }
    page += "<table>";
    for (int r = 0; r < 40; ++r)
        page += "<tr><td>" + QByteArray::number(r) + "</td><td>sor</td><td>adat</td></tr>";
    page += "</table></body></html>\n";
    return writeFile(QDir(root).filePath(QStringLiteral("page.html")), page);
}

// Waits for `done` in a local loop, bounded.
template<typename Done>
bool waitFor(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > LoadTimeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The program keeps one visual view for the whole run, so each side keeps
// one view and is sent to the page again every round. Ours runs the whole
// opening: session check, save check, connection probe, cache clearing,
// navigation and the automatic switch into editing mode.
double openOurs(xet::TfrmMain &main, bool *ok)
{
    xet::WebEngineHtmlView &view = main.wb();
    QElapsedTimer t;
    double ms = -1;
    const auto c = QObject::connect(&main.pageEditor(), &xet::PageEditor::pageEditable,
                                    [&] { ms = t.nsecsElapsed() / 1e6; });
    t.start();
    main.pageEditor().OpenPage(QStringLiteral("page.html"), QStringLiteral("1"));
    // editable is when the page took editing mode; the rest of the load
    // handling (the saved source) runs after that
    *ok = waitFor([&] { return ms >= 0 && main.pageEditor().autoEditMarker() == 1; })
          && view.designMode() == QLatin1String("On");
    QObject::disconnect(c);
    // the next round starts from a page that is not in editing mode
    main.pageEditor().mi_editpageExecute();
    // what the view does once the window is idle (ending the old page,
    // making the next) is done before either side's next round
    *ok = waitFor([&] { return view.settled(); }) && *ok;
    return ms;
}

// A bare editor: the page loads, then takes editing mode; like ours, it is
// editable when the page has answered that it is.
double openBare(QWebEngineView &view, const QString &address, bool *ok)
{
    QElapsedTimer t;
    double ms = -1;
    bool editable = false;
    const auto c = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) {
        view.page()->runJavaScript(QStringLiteral("document.designMode = 'on'; document.designMode"),
                                   [&](const QVariant &v) {
                                       // taken here, not at the next look of the waiting loop
                                       ms = t.nsecsElapsed() / 1e6;
                                       editable = v.toString() == QLatin1String("on");
                                   });
    });
    t.start();
    view.load(QUrl(address));
    *ok = waitFor([&] { return ms >= 0; }) && editable;
    QObject::disconnect(c);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    xet::test::prepareGuiTestEnvironment();
    QApplication app(argc, argv);

    xet::test::DevServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(error));
        return 1;
    }
    if (!writeSite(server.root())) {
        std::fprintf(stderr, "cannot write the page\n");
        return 1;
    }
    const QString address = server.httpBase() + QStringLiteral("page.html");

    xet::test::TempProgramDir dir;
    xet::test::ScriptedPrompter prompter;
    xet::test::RecordingShell shell;
    xet::TfrmMain main(dir.path(), prompter, shell);
    xet::SessionRecord s;
    s.name = QStringLiteral("Bench");
    s.host = QStringLiteral("127.0.0.1");
    s.user = server.user();
    s.password = server.password();
    s.rememberPassword = QStringLiteral("1");
    s.port = QString::number(server.ftpPort());
    s.timeOut = QStringLiteral("30");
    s.webBase = server.httpBase();
    s.passive = QStringLiteral("1");
    main.sessions().addSession(s);
    main.ChangeFTPConnect(QStringLiteral("Bench"));
    main.resize(1150, 750);
    main.show();
    QWebEngineView bareView;
    bareView.resize(1000, 700);
    bareView.show();

    // Both sides find the engine running and their view warmed up once.
    bool okOurs = false, okBare = false;
    openOurs(main, &okOurs);
    openBare(bareView, address, &okBare);
    if (!okOurs || !okBare) {
        std::fprintf(stderr, "warm-up load failed\n");
        return 1;
    }

    // the same page in a viewport of the same size: layout and painting cost alike
    bareView.resize(main.wb().view()->size());
    openBare(bareView, address, &okBare);
    std::vector<double> ours, bare;
    for (int i = 0; i < Rounds; ++i) {
        ours.push_back(openOurs(main, &okOurs));
        bare.push_back(openBare(bareView, address, &okBare));
        if (!okOurs || !okBare) {
            std::fprintf(stderr, "round %d failed (ours %d, bare %d)\n", i + 1, okOurs, okBare);
            return 1;
        }
    }
    const double o = middle(ours), b = middle(bare);
    std::printf("open_visual_ms=%.1f\nbare_load_ms=%.1f\nrounds=%d\nopen_vs_bare=%.2f\n", o, b, Rounds,
                pairedRatio(ours, bare));
    return 0;
}
