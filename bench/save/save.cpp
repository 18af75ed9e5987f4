// A visual save of a 1 MB page with a one-word edit (Ctrl+S: the page read
// from the browser, written into its source, uploaded under the test name
// and renamed) against curl uploading the same bytes and renaming them on
// the same server (curl's faster mode, passive or active). Medians of the
// rounds; the last line is "save_vs_curl=R".
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "core/operationlog.h"
#include "editing/pageeditor.h"
#include "platform/browser/webenginehtmlview.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/guitestenv.h"
#include "support/devsession.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace xet;

namespace {

constexpr int Rounds = 5;
constexpr int TimeoutMs = 120000;

template<typename Done>
bool waitFor(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > TimeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// About 1 MB of ordinary page: paragraphs, links, a table.
QByteArray bigPage()
{
    QByteArray page
        = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Nagy lap</title></head>\n<body>\n";
    int i = 0;
    while (page.size() < 1024 * 1024) {
        page += "<p id=\"p" + QByteArray::number(i) + "\">Árvíztűrő tükörfúrógép " + QByteArray::number(i)
                + ": Lorem ipsum dolor sit amet, consectetur adipiscing elit &amp; sed do eiusmod tempor."
                  " <a href=\"lap"
                + QByteArray::number(i) + ".html\">tovább</a></p>\n";
        if (i % 100 == 0) {
            page += "<table>";
            for (int r = 0; r < 5; ++r)
                page += "<tr><td>" + QByteArray::number(r) + "<td>sor<td>adat";
            page += "</table>\n";
        }
        ++i;
    }
    return page + "</body></html>\n";
}

} // namespace

int main(int argc, char **argv)
{
    xet::test::prepareGuiTestEnvironment();
    QApplication app(argc, argv);

    test::DevServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray page = bigPage();
    {
        QFile f(server.root() + QStringLiteral("/nagy.html"));
        if (!f.open(QIODevice::WriteOnly) || f.write(page) != page.size())
            return 1;
    }

    test::TempProgramDir dir;
    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    Application application(&prompter, &shell);
    application.start();
    TfrmMain *m = application.main();
    m->sessions().addSession(test::devSession(server, QStringLiteral("Bench")));
    m->options().OBS(Opt::LastAutoLoad, QStringLiteral("0"));
    m->options().OBS(Opt::BackUpMode, QStringLiteral("0"));
    m->ChangeFTPConnect(QStringLiteral("Bench"));

    bool loaded = false;
    QObject::connect(&m->wb(), &HtmlView::downloadComplete, [&] { loaded = true; });
    m->AddFileToList(QStringLiteral("nagy.html|1"));
    m->filesDblClick();
    if (!waitFor([&] { return loaded && m->pageEditor().autoEditMarker() == 1; })) {
        std::fprintf(stderr, "the page did not open\n");
        return 1;
    }

    const QString curlFile = dir.file(QStringLiteral("curl.html"));
    std::vector<double> ours, curl, curlActive;
    for (int round = 0; round < Rounds; ++round) {
        // one typed word each round, so each save has an edit to write in
        bool selected = false;
        m->wb().page()->runJavaScript(
            QStringLiteral("(function(){ var t = document.getElementById('p%1').firstChild;"
                           "var r = document.createRange(); r.setStart(t, 0); r.setEnd(t, 9);"
                           "var s = getSelection(); s.removeAllRanges(); s.addRange(r); return true; })()")
                .arg(round * 7 + 3),
            QWebEngineScript::ApplicationWorld, [&](const QVariant &) { selected = true; });
        if (!waitFor([&] { return selected; }))
            return 1;
        m->wb().execCommand(QStringLiteral("insertText"), false, QStringLiteral("Tükörkép%1").arg(round));
        // the edit laid out, as it is on the screen before anyone presses Ctrl+S
        bool laidOut = false;
        m->wb().page()->runJavaScript(QStringLiteral("document.body.getBoundingClientRect().height"),
                                      QWebEngineScript::ApplicationWorld,
                                      [&](const QVariant &) { laidOut = true; });
        if (!waitFor([&] { return laidOut; }))
            return 1;
        const qsizetype before = m->log().lines().size();
        QElapsedTimer t;
        t.start();
        m->action(QStringLiteral("mi_save"))->trigger();
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (!m->log().lines().mid(before).contains(Messages::GM(6, {QStringLiteral("nagy.html")}))) {
            std::fprintf(stderr, "round %d: our save failed\n", round + 1);
            return 1;
        }

        // the same bytes through curl: upload under the test name, then rename
        QFile saved(server.root() + QStringLiteral("/nagy.html"));
        QFile out(curlFile);
        if (!saved.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 1;
        out.write(saved.readAll());
        out.close();
        // Passive, as our client works, and active: curl 7.88 waits out a
        // 200 ms timer before it opens a passive data connection whenever
        // the server's 229/227 reply is already there when it looks (a fast
        // server), so the faster of the two modes is curl's real figure.
        const QString url = QStringLiteral("ftp://127.0.0.1:%1/xet_curl.tmp").arg(server.ftpPort());
        for (const bool active : {false, true}) {
            QStringList args = {QStringLiteral("-s"),
                                QStringLiteral("-S"),
                                QStringLiteral("--user"),
                                server.user() + u':' + server.password(),
                                QStringLiteral("-T"),
                                curlFile,
                                url,
                                QStringLiteral("-Q"),
                                QStringLiteral("-RNFR xet_curl.tmp"),
                                QStringLiteral("-Q"),
                                QStringLiteral("-RNTO curl_copy.html")};
            if (active)
                args << QStringLiteral("-P") << QStringLiteral("127.0.0.1");
            QProcess p;
            t.restart();
            p.start(QStringLiteral("curl"), args);
            if (!p.waitForFinished(TimeoutMs) || p.exitCode() != 0) {
                std::fprintf(stderr, "curl failed: %s\n", p.readAllStandardError().constData());
                return 1;
            }
            (active ? curlActive : curl).push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double o = median(ours), passive = median(curl), active = median(curlActive);
    const double c = std::min(passive, active);
    std::printf(
        "page_bytes=%lld\nsave_ms=%.1f\ncurl_passive_ms=%.1f\ncurl_active_ms=%.1f\ncurl_ms=%.1f\nrounds=%d\n"
        "save_vs_curl=%.2f\n",
        static_cast<long long>(page.size()), o, passive, active, c, Rounds, o / c);
    return 0;
}
