// Points the demo program directory's session XET_test at the running dev
// server: the session is added or updated, its sample documents listed
// once, and it becomes the current session. The user's other sessions and
// settings stay as they are.
#include "core/operationlog.h"
#include "core/prompter.h"
#include "core/reporter.h"
#include "sessions/sessionstore.h"
#include "settings/configuration.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {

// Stands in for a user so the tool can run unattended: each question gets the refusing or
// cancelling answer and each picker comes back empty, so nothing waits for input.
class ConsolePrompter : public xet::Prompter
{
public:
    // The box kind is dropped, so errors and plain notices look the same on stderr.
    void message(xet::BoxKind, const QString &title, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    bool confirm(const QString &, const QString &) override { return false; }
    xet::Answer question(const QString &, const QString &) override { return xet::Answer::Cancel; }
    std::optional<QString> input(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    QStringList openFiles(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> saveFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> folder(const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> colour(const QString &, const QString &) override { return std::nullopt; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The count includes the program name, so six means the five arguments in the usage text.
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR FTP_PORT HTTP_PORT USER PASSWORD_FILE\n", argv[0]);
        return 2;
    }
    QString dir = args.at(1);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    // the password comes in a file, never on a command line
    QFile pwFile(args.at(5));
    if (!pwFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the password file\n");
        return 2;
    }
    // Trimming drops the newline an editor leaves at the end of the file, and with it any other
    // white space around the password.
    const QString password = QString::fromUtf8(pwFile.readAll()).trimmed();

    // Locals are destroyed in reverse order, so the prompter, reporter and log outlive the
    // configuration that is given them.
    ConsolePrompter prompter;
    xet::Reporter reporter(prompter);
    xet::OperationLog log;
    xet::Configuration config(dir, reporter, log);
    config.LoadConfig(true);
    xet::SessionStore &store = config.sessions();

    // Starting from the stored record keeps the fields not assigned below. Connection fields are
    // overwritten on each run, since ports and password may have changed, while those behind an
    // isEmpty() check get a default only when blank.
    xet::SessionRecord s = store.session(QStringLiteral("XET_test"));
    s.name = QStringLiteral("XET_test");
    s.host = QStringLiteral("127.0.0.1");
    s.user = args.at(4);
    s.password = password;
    s.rememberPassword = QStringLiteral("1");
    s.port = args.at(2);
    if (s.timeOut.isEmpty())
        s.timeOut = QStringLiteral("15");
    if (s.transferMode.isEmpty())
        s.transferMode = QStringLiteral("auto");
    s.serverAddress = QStringLiteral("http://127.0.0.1:%1").arg(args.at(3));
    if (s.testFile.isEmpty())
        s.testFile = QStringLiteral("xet_test.tmp");
    s.webBase = QStringLiteral("http://127.0.0.1:%1/").arg(args.at(3));
    s.passive = QStringLiteral("1");
    if (s.autoOpen.isEmpty())
        s.autoOpen = QStringLiteral("1");
    store.addSession(s);

    // One row for this session is enough to count as listed, so a second run adds no duplicates,
    // and a list the user has cut down to one document is not refilled.
    bool listed = false;
    for (int r = 0; r < store.documents().rowCount(); ++r)
        listed |= store.documents().cell(r, xet::DocCol::Session) == s.name;
    if (!listed) {
        store.addDocument(s.name, QStringLiteral("index.html"), QStringLiteral("1"), QString(), true);
        store.addDocument(s.name, QStringLiteral("programok.html"), QStringLiteral("1"), QString(), false);
        store.addDocument(s.name, QStringLiteral("style.css"), QStringLiteral("2"), QStringLiteral("2"),
                          false);
        store.addDocument(s.name, QStringLiteral("blog/regi.html"), QStringLiteral("2"), QStringLiteral("1"),
                          false);
    }
    // The current session is set in the store and in the options under the same name; change both
    // together.
    store.setCurrentSession(s.name);
    config.options().OBS(xet::Opt::ActualSession, s.name);
    // the demo has no update site to ask
    config.options().OBS(xet::Opt::CheckAtStart, QStringLiteral("0"));
    // Exit status 1 means SetOpt() returned false; 2 is kept for bad arguments or an unreadable
    // password file.
    return config.SetOpt() ? 0 : 1;
}
