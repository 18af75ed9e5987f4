// Loading and saving config.ini with many sessions and documents.
#include "core/operationlog.h"
#include "core/prompter.h"
#include "core/reporter.h"
#include "sessions/passwordvault.h"
#include "settings/configuration.h"
#include "settings/inidocument.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace xet;

namespace {

// Stands in for the user while the benchmarks run: it shows nothing and answers at once with
// false, Cancel or an empty result, so a question raised during loading or saving counts as
// declined and can't halt a timed loop.
class SilentPrompter : public Prompter
{
public:
    void message(BoxKind, const QString &, const QString &) override {}
    bool confirm(const QString &, const QString &) override { return false; }
    Answer question(const QString &, const QString &) override { return Answer::Cancel; }
    std::optional<QString> input(const QString &, const QString &, const QString &, bool) override
    {
        return {};
    }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override { return {}; }
    QStringList openFiles(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> saveFile(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> folder(const QString &, const QString &) override { return {}; }
    std::optional<QString> colour(const QString &, const QString &) override { return {}; }
};

// The members depend on their order: reporter is bound to prompter, so prompter must be declared
// first. Since members are destroyed in reverse, the temporary directory goes last, after the
// vault whose key path lies inside it.
struct Setup
{
    QTemporaryDir dir;
    SilentPrompter prompter;
    Reporter reporter{prompter};
    OperationLog log;
    std::unique_ptr<PasswordVault> vault;

    Setup(int sessions, int docsPerSession)
    {
        std::vector<std::unique_ptr<KeyStore>> s;
        s.push_back(std::make_unique<FileKeyStore>(dir.filePath(QStringLiteral("key"))));
        vault = std::make_unique<PasswordVault>(std::move(s));
        // QTemporaryDir::path() has no trailing slash, so one is added here and in both
        // benchmarks; all three must use the same string to reach the same files.
        Configuration c(dir.path() + u'/', reporter, log, vault.get());
        c.LoadConfig(true);
        for (int i = 0; i < sessions; ++i) {
            SessionRecord r;
            r.name = QStringLiteral("Munkakörnyezet %1").arg(i);
            r.host = QStringLiteral("ftp%1.pelda.hu").arg(i);
            r.user = QStringLiteral("user");
            r.password = QStringLiteral("jelszó%1").arg(i);
            r.rememberPassword = QStringLiteral("1");
            r.webBase = QStringLiteral("http://www%1.pelda.hu/").arg(i);
            c.sessions().addSession(r);
            // Only the first document of each session gets true as its last argument.
            for (int d = 0; d < docsPerSession; ++d)
                c.sessions().addDocument(r.name, QStringLiteral("mappa/oldal%1.html").arg(d),
                                         QStringLiteral("1"), QStringLiteral("0"), d == 0);
        }
        // The local Configuration ends with this constructor, so its content has to be saved for
        // the benchmarks to load it again.
        c.SetOpt();
    }
};

// Setup runs before the loop and isn't timed. Each pass builds a new Configuration, so its
// construction and destruction count towards the result along with the load.
void BM_LoadConfig(benchmark::State &state)
{
    Setup s(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        Configuration c(s.dir.path() + u'/', s.reporter, s.log, s.vault.get());
        c.LoadConfig(true);
        benchmark::DoNotOptimize(c.sessions().sessions().rowCount());
    }
}
// The pairs are sessions and documents per session, giving 100, 2000 and 9000 documents in total.
BENCHMARK(BM_LoadConfig)->Args({10, 10})->Args({100, 20})->Args({300, 30})->Unit(benchmark::kMillisecond);

// Loading happens once, outside the timing; each pass then saves the same unchanged data over the
// previous result.
void BM_SaveConfig(benchmark::State &state)
{
    Setup s(int(state.range(0)), int(state.range(1)));
    Configuration c(s.dir.path() + u'/', s.reporter, s.log, s.vault.get());
    c.LoadConfig(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(c.SetOpt());
}
BENCHMARK(BM_SaveConfig)->Args({10, 10})->Args({100, 20})->Args({300, 30})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
