// A program run that a test drives from outside and may kill: the real
// windows on one dev-server session, answers from a script. It reports its
// steps on stdout, one line each.
//
//   xetdriver type <ftp port> <password> <web base> <document> <text>
//       opens the document in the code view, types the text, keeps running
//   xetdriver close-while-waiting <ftp port> <password> <web base> <document> <second document>
//       opens the document, then asks for the second while the main window
//       is closed; ends when the program ends
#include "app/application.h"
#include "app/frmmain.h"
#include "sessions/sessionstore.h"
#include "settings/optiontable.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"

#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <cstdio>

using namespace xet;

namespace {
void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    test::prepareGuiTestEnvironment();
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    if (args.size() < 7)
        return 2;
    const QString scenario = args[1];

    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    Application app(&prompter, &shell);
    app.start();
    TfrmMain *m = app.main();
    SessionRecord s;
    s.name = QStringLiteral("Dev");
    s.host = QStringLiteral("127.0.0.1");
    s.user = QStringLiteral("xet");
    s.password = args[3];
    s.rememberPassword = QStringLiteral("1");
    s.port = args[2];
    s.timeOut = QStringLiteral("10");
    s.testFile = QStringLiteral("xet_test.tmp");
    s.webBase = args[4];
    s.passive = QStringLiteral("1");
    m->sessions().addSession(s);
    m->options().OBS(Opt::LastAutoLoad, QStringLiteral("0"));
    m->ChangeFTPConnect(QStringLiteral("Dev"));

    auto open = [m](const QString &address, const QString &kind) {
        m->AddFileToList(address + u'|' + kind);
        m->files().select(m->files().find(address));
        m->filesDblClick();
    };
    open(args[5], QStringLiteral("2"));
    say(QStringLiteral("opened ") + m->currentDocument());

    if (scenario == u"type") {
        QTest::keyClicks(&m->codeViewEditor(), args[6]);
        say(QStringLiteral("typed"));
        return qapp.exec();
    }
    if (scenario == u"close-while-waiting") {
        // both wait in the queue: the second opening starts, and the close
        // arrives while it waits for the server
        QTimer::singleShot(0, m, [open, second = args[6]] { open(second, QStringLiteral("1")); });
        QTimer::singleShot(0, m, [m] { m->close(); });
        const int rc = qapp.exec();
        say(QStringLiteral("ended %1 prompts=%2").arg(rc).arg(prompter.texts().join(QStringLiteral(" | "))));
        return rc;
    }
    return 2;
}
