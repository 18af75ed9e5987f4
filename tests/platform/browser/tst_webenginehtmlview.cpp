/*
 * Drives a real WebEngineHtmlView through loading, editing, selecting, searching and reading back
 * its page. Pages are written into the folder of a local dev server, or answered by
 * CachingHttpServer where requests have to be counted, and then opened in the view. A view is made
 * before and destroyed after each test, while the dev server lives for the whole run. The engine
 * works in other processes, so most results are waited for by signals or polling, with one common
 * time limit. Scripts run either in the page's world or in the application's own, which matters
 * when page scripts are off.
 */
#include "platform/browser/htmlfindbar.h"
#include "platform/browser/webenginehtmlview.h"
#include "platform/htmltree.h"
#include "platform/textcodec.h"
#include "support/devserver.h"
#include "support/guitestenv.h"

#include "cachinghttpserver.h"

#include <QCheckBox>
#include <QClipboard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QDialog>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>
#include <optional>

using namespace xet;

// Makes the enum known to the meta type system, which carries it through the data column of
// clipboardCommands.
Q_DECLARE_METATYPE(xet::HtmlView::Command)

namespace {

// An upper bound, not a delay: the waits return as soon as their condition holds.
constexpr int LoadTimeoutMs = 30000;

// The tests count on the paragraph "t" holding one text node: characters 0 to 4 are "alma", 4 is
// the space, and 5 is the place just before "körte".
const char *const kEditPage
    = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Próba</title></head>"
      "<body><h1>Cím</h1><p id=\"t\">alma körte</p></body></html>\n";

} // namespace

// The helpers come first: serve() writes a page, load() opens an address and waits for its end,
// open() does both. The script helpers turn the engine's callbacks into plain return values. A
// test that needs another profile replaces m_view itself and must destroy that view before the
// profile.
class TstWebEngineHtmlView : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;
    std::unique_ptr<WebEngineHtmlView> m_view;

    // Puts a page into the served folder and gives its address.
    QString serve(const QString &name, const QByteArray &bytes)
    {
        // Gives an empty string when the file cannot be written in full. The name goes into the
        // address as it is, without escaping, and the locationAddress rows for spaces and accents
        // depend on that. The file is closed on return, so the bytes are on disk before the page
        // is asked for.
        QFile f(QDir(m_server.root()).filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return m_server.httpBase() + name;
    }

    bool load(const QString &address)
    {
        // The spy has to exist before navigate, or a quick end of the load would be missed. The
        // second argument of documentComplete tells whether the load succeeded, so a failed load
        // gives false just as a timeout does.
        QSignalSpy done(m_view.get(), &HtmlView::documentComplete);
        m_view->navigate(address);
        return done.wait(LoadTimeoutMs) && !done.isEmpty() && done.last().at(1).toBool();
    }

    bool open(const QString &name, const QByteArray &bytes) { return load(serve(name, bytes)); }

    // Runs a script in the page's own world, as the page itself would.
    QVariant pageScript(const QString &script)
    {
        // The result is shared with the callback, which may still come after this function has
        // given up waiting; a local variable would be gone by then. The optional tells "no answer
        // yet" from an answer that is itself an invalid QVariant.
        auto result = std::make_shared<std::optional<QVariant>>();
        m_view->page()->runJavaScript(script, [result](const QVariant &v) { *result = v; });
        // qWaitFor keeps the event loop running, and the callback arrives through it. After a
        // timeout the caller gets an invalid QVariant.
        if (!QTest::qWaitFor([&] { return result->has_value(); }, LoadTimeoutMs))
            return QVariant();
        return **result;
    }

    // Runs a script in our own world, where it runs with the page's scripts off.
    QVariant ownScript(const QString &script)
    {
        auto result = std::make_shared<std::optional<QVariant>>();
        // The application world sees the same document as the page but has its own script
        // variables. It can therefore change the selection or read styles while the page's own
        // scripts stay off.
        m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                      [result](const QVariant &v) { *result = v; });
        if (!QTest::qWaitFor([&] { return result->has_value(); }, LoadTimeoutMs))
            return QVariant();
        return **result;
    }

    // Selects characters [from, to) of the text inside the element `id`.
    void selectText(const QString &id, int from, int to)
    {
        // The element's first child must be a text node long enough for both offsets; otherwise
        // the script fails and the old selection stays. It runs through pageScript, so it needs
        // page scripts to be on. With "t", 0 and 4 on the common edit page, "alma" becomes
        // selected.
        pageScript(QStringLiteral("var n = document.getElementById('%1').firstChild;"
                                  "var r = document.createRange(); r.setStart(n, %2); r.setEnd(n, %3);"
                                  "var s = getSelection(); s.removeAllRanges(); s.addRange(r);")
                       .arg(id)
                       .arg(from)
                       .arg(to));
    }

    // Renderer processes of this test process: the forks of its zygotes.
    static int ourRenderers()
    {
        // Reads /proc, so it works on Linux only. First the parent of every readable process is
        // collected, then those whose grandparent is this process are counted: the zygote stands
        // between the test and its renderers.
        const QString self = QString::number(QCoreApplication::applicationPid());
        QHash<QString, QString> parent;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : pids) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            // A process may end between listing the folder and opening its file, so a missing one
            // is passed over.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray s = stat.readAll();
            // The command name stands in parentheses and may hold spaces or parentheses itself, so
            // the split begins after the last one. From "42 (a b) S 7 1" the rest is "S 7 1":
            // field 0 is the state and field 1 the parent's number.
            const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
            // State Z is a process that has ended but has not been collected by its parent yet, so
            // it no longer counts as running.
            if (f.size() >= 2 && f.at(0) != "Z")
                parent.insert(pid, QString::fromLatin1(f.at(1)));
        }
        int n = 0;
        // A parent that is not in the map gives an empty string, which never equals our own
        // number.
        for (auto it = parent.cbegin(); it != parent.cend(); ++it)
            if (parent.value(it.value()) == self)
                ++n;
        return n;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void init()
    {
        // A new view for every test, so no page, undo history or remembered element is carried
        // over. The size matters to the tests by point: (400, 400) must lie inside the view and
        // (5000, 5000) outside.
        m_view = std::make_unique<WebEngineHtmlView>();
        m_view->widget()->resize(800, 600);
        m_view->widget()->show();
        // Points, focus and key presses need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_view->widget()));
    }

    void cleanup() { m_view.reset(); }

    void emptyViewAnswersEmpty()
    {
        // Nothing has been loaded yet. Each question has to come back with an empty or negative
        // answer instead of waiting for a page.
        QVERIFY(!m_view->hasDocument());
        QVERIFY(m_view->locationAddress().isEmpty());
        QVERIFY(m_view->pageSource().isEmpty());
        QVERIFY(m_view->pageText().isEmpty());
        QCOMPARE(m_view->designMode(), QStringLiteral("Off"));
        QVERIFY(!m_view->queryCommandEnabled(QStringLiteral("Undo")));
        QVERIFY(!m_view->elementAt(QPoint(10, 10)).found);
        QVERIFY(!m_view->pasteHtml(QStringLiteral("<b>x</b>")));
    }

    void profileKeepsNothingOnDisk()
    {
        QWebEngineProfile *profile = m_view->profile();
        QVERIFY(profile->isOffTheRecord());
        // Either a memory cache or none will pass; only a cache on disk is ruled out.
        QVERIFY(profile->httpCacheType() != QWebEngineProfile::DiskHttpCache);
        QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    }

    void everyNavigationFetchesFresh_data()
    {
        QTest::addColumn<bool>("memoryCache");
        QTest::newRow("own profile") << false;
        QTest::newRow("given profile with a cache") << true;
    }
    void everyNavigationFetchesFresh()
    {
        QFETCH(bool, memoryCache);
        std::unique_ptr<QWebEngineProfile> profile;
        if (memoryCache) {
            // The view from init() goes before its replacement is made, so only one view exists at
            // a time.
            m_view.reset();
            profile = std::make_unique<QWebEngineProfile>();
            profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
            // The profile is passed as a bare pointer and stays owned by this test, so it must
            // outlive the view.
            m_view = std::make_unique<WebEngineHtmlView>(nullptr, profile.get());
            m_view->widget()->show();
        }
        // Declared after the profile, so it runs before the profile is destroyed. A failed check
        // returns from the middle of the test, and without the guard m_view would then live on
        // with pages on a deleted profile until cleanup().
        auto viewGoesFirst = qScopeGuard([&] { m_view.reset(); });
        // The server allows an hour of caching; we must still ask it every time.
        test::CachingHttpServer http([](const QString &, int n) {
            // The count n belongs to a path, so the text of page.html tells which of its own
            // fetches is shown, whatever was loaded in between.
            return QStringLiteral("<html><body><p>v%1</p><img src=\"/pic.png\"></body></html>")
                .arg(n)
                .toUtf8();
        });
        QVERIFY(http.start());
        const QString address = http.base() + QStringLiteral("page.html");

        QVERIFY(load(address));
        QVERIFY(load(http.base() + QStringLiteral("other.html")));
        QVERIFY(load(address));
        // Three loads, two of them of this path. An answer from the cache would leave the count at
        // 1 and the text at "v1".
        QCOMPARE(http.requests(QStringLiteral("/page.html")), 2);
        QVERIFY(m_view->pageText().contains(QStringLiteral("v2")));

        QSignalSpy done(m_view.get(), &HtmlView::documentComplete);
        // A reload has to reach the server as well: the third request brings "v3".
        m_view->refresh();
        QVERIFY(done.wait(LoadTimeoutMs));
        QCOMPARE(http.requests(QStringLiteral("/page.html")), 3);
        QVERIFY(m_view->pageText().contains(QStringLiteral("v3")));

        // No way back to the pages seen before.
        QVERIFY(!m_view->page()->history()->canGoBack());
        m_view->clearCache();
        // Clearing has to leave the history empty too, not only the navigation before it.
        QVERIFY(!m_view->page()->history()->canGoBack());
    }

    void clearingTheCacheNeverBlocksLoading_data()
    {
        // Both questions are crossed: whether a page has been loaded before the clearing, and
        // whether the profile has a memory cache.
        QTest::addColumn<bool>("loadFirst");
        QTest::addColumn<bool>("memoryCache");
        QTest::newRow("fresh view") << false << false;
        QTest::newRow("after a load") << true << false;
        QTest::newRow("memory cache, fresh view") << false << true;
        QTest::newRow("memory cache, after a load") << true << true;
    }
    void clearingTheCacheNeverBlocksLoading()
    {
        // Every visual opening clears the cache right before it navigates.
        QFETCH(bool, loadFirst);
        QFETCH(bool, memoryCache);
        std::unique_ptr<QWebEngineProfile> profile;
        if (memoryCache) {
            m_view.reset();
            profile = std::make_unique<QWebEngineProfile>();
            profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
            m_view = std::make_unique<WebEngineHtmlView>(nullptr, profile.get());
            m_view->widget()->show();
        }
        auto viewGoesFirst = qScopeGuard([&] { m_view.reset(); });
        const QString address = serve(QStringLiteral("clear.html"), kEditPage);
        if (loadFirst)
            QVERIFY(load(address));
        // The second round clears a view that already shows a page, even in the rows that start
        // with a fresh view.
        for (int i = 0; i < 2; ++i) {
            // The load follows at once, with no wait for the clearing to finish, so it fails here
            // if the two get in each other's way.
            m_view->clearCache();
            QVERIFY(load(address));
            QVERIFY(m_view->pageText().contains(QStringLiteral("alma")));
        }
    }

    // After a clearing each load starts on a page of its own, whether the
    // view had the time to make it beforehand or not: a style sheet the
    // server lets be cached for an hour still comes afresh.
    void pageAfterAClearingStartsEmpty_data()
    {
        QTest::addColumn<bool>("idleBetween");
        QTest::newRow("made while the window was idle") << true;
        QTest::newRow("asked for at once") << false;
    }
    void pageAfterAClearingStartsEmpty()
    {
        QFETCH(bool, idleBetween);
        test::CachingHttpServer http([](const QString &path, int n) {
            // The width carries the number of the fetch, so the computed style shows which copy of
            // the sheet the page really uses: 1px after the first, 2px after the second.
            if (path == QLatin1String("/s.css"))
                return QStringLiteral("#p { width: %1px; }").arg(n).toUtf8();
            return QByteArray("<html><head><link rel=\"stylesheet\" href=\"/s.css\"></head>"
                              "<body><p id=\"p\">x</p></body></html>");
        });
        QVERIFY(http.start());
        const QString address = http.base() + QStringLiteral("page.html");
        // Clears itself when the page is deleted. A plain pointer could match by chance if a new
        // page were made at the old one's address.
        QPointer<QWebEnginePage> last;
        for (int round = 1; round <= 3; ++round) {
            m_view->clearCache();
            QVERIFY(load(address));
            QVERIFY(m_view->page() != last);
            last = m_view->page();
            // The count on the server shows that the sheet was sent again, the width that it was
            // also applied. In round 2 both have to be 2.
            QCOMPARE(
                ownScript(QStringLiteral("getComputedStyle(document.getElementById('p')).width")).toString(),
                QStringLiteral("%1px").arg(round));
            QCOMPARE(http.requests(QStringLiteral("/s.css")), round);
            // In the idle row the view may finish its preparations before the next clearing; in
            // the other row the next clearing comes right after the load.
            if (idleBetween)
                QTRY_VERIFY_WITH_TIMEOUT(m_view->settled(), LoadTimeoutMs);
        }
        // the page shown is editable as ever
        QVERIFY(m_view->setDesignMode(true));
        QCOMPARE(m_view->designMode(), QStringLiteral("On"));
    }

    // The answers kept from the end of a load belong to the page loaded
    // last, and a page whose own scripts run may make itself editable.
    void editingModeAndCharsetOfEachLoad_data()
    {
        QTest::addColumn<bool>("pageScripts");
        QTest::newRow("page scripts off") << false;
        QTest::newRow("page scripts on") << true;
    }
    void editingModeAndCharsetOfEachLoad()
    {
        QFETCH(bool, pageScripts);
        // Set before the page is opened, since the script in it runs while it loads.
        m_view->setPageScriptsEnabled(pageScripts);
        // The byte F5 is ő in windows-1250, and the page says so in its meta tag.
        QVERIFY(open(QStringLiteral("a.html"),
                     "<html><head><meta charset=\"windows-1250\"></head><body><p>\xf5</p>"
                     "<script>document.designMode = 'on';</script></body></html>"));
        QCOMPARE(m_view->characterSet(), QStringLiteral("windows-1250"));
        // Nobody has called setDesignMode yet. With scripts on, the page has switched itself, and
        // the view must report what the page really does and not what it was last told.
        QCOMPARE(m_view->designMode(), pageScripts ? QStringLiteral("On") : QStringLiteral("Off"));
        QVERIFY(m_view->setDesignMode(true));
        QCOMPARE(m_view->designMode(), QStringLiteral("On"));

        // The second page has another character set and no script, so an answer kept from the
        // first would show up as windows-1250 or "On".
        QVERIFY(open(QStringLiteral("b.html"),
                     "<html><head><meta charset=\"utf-8\"></head><body><p>\xc5\x91</p></body></html>"));
        QCOMPARE(m_view->characterSet(), QStringLiteral("UTF-8"));
        // Editing was on for the page before; a new load starts with it off.
        QCOMPARE(m_view->designMode(), QStringLiteral("Off"));
        QVERIFY(m_view->setDesignMode(true));
        QCOMPARE(m_view->designMode(), QStringLiteral("On"));
        QVERIFY(m_view->setDesignMode(false));
        QCOMPARE(m_view->designMode(), QStringLiteral("Off"));
    }

    void loadingStateAndEvents()
    {
        const QString address = serve(QStringLiteral("events.html"),
                                      "<html><body><p>x</p><script>alert('szia');</script></body></html>");
        // All the spies are connected before navigate, because the first signals may come as soon
        // as it is called.
        QSignalSpy begin(m_view.get(), &HtmlView::downloadBegin);
        QSignalSpy progress(m_view.get(), &HtmlView::progressChanged);
        QSignalSpy complete(m_view.get(), &HtmlView::downloadComplete);
        QSignalSpy status(m_view.get(), &HtmlView::statusTextChanged);
        QSignalSpy document(m_view.get(), &HtmlView::documentComplete);

        m_view->navigate(address);
        // Busy must be true as soon as navigate returns, before any event has been handled.
        QVERIFY(m_view->busy());
        QVERIFY(document.wait(LoadTimeoutMs));
        QVERIFY(!m_view->busy());
        QVERIFY(m_view->hasDocument());
        QCOMPARE(m_view->locationAddress(), address);
        QCOMPARE(document.last().at(0).toString(), address);
        // One load may send this more than once, so only the lower bound is checked.
        QVERIFY(begin.size() >= 1);
        QVERIFY(complete.size() >= 1);
        QVERIFY(!progress.isEmpty());
        // The two arguments are the progress and its maximum, so the last report has to be 100 of
        // 100.
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QCOMPARE(progress.last().at(1).toInt(), 100);
        // The page's alert became status text instead of a blocking box.
        auto alerted = [&] {
            // All texts received are searched, because other status texts may come before or after
            // the alert's.
            for (const QList<QVariant> &args : std::as_const(status))
                if (args.at(0).toString() == QLatin1String("szia"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(alerted(), LoadTimeoutMs);
    }

    void locationAddress_data()
    {
        // The first column is added to the server's base address as it is, the second is the id of
        // a link to click or empty, and the third is what must be reported afterwards, again
        // without the base.
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("clickLink");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "loc.html"
                               << ""
                               << "loc.html";
        QTest::newRow("space and accent kept as given") << "alma körte.html"
                                                        << ""
                                                        << "alma körte.html";
        QTest::newRow("dot segments kept as given") << "sub/../loc.html"
                                                    << ""
                                                    << "sub/../loc.html";
        // The server sends a folder address on to the address with "/".
        QTest::newRow("redirect") << "sub"
                                  << ""
                                  << "sub/";
        QTest::newRow("followed link") << "loc.html"
                                       << "l"
                                       << "sub/index.html";
    }
    void locationAddress()
    {
        QFETCH(QString, requested);
        QFETCH(QString, clickLink);
        QFETCH(QString, expected);
        // The link is relative: from loc.html it leads to sub/index.html under the same base,
        // which is what the last row expects.
        const QByteArray page = "<html><body><a id=\"l\" href=\"sub/index.html\">tovább</a></body></html>";
        QVERIFY(QDir(m_server.root()).mkpath(QStringLiteral("sub")));
        serve(QStringLiteral("sub/index.html"), page);
        serve(QStringLiteral("loc.html"), page);
        serve(QStringLiteral("alma körte.html"), page);

        QVERIFY(load(m_server.httpBase() + requested));
        if (!clickLink.isEmpty()) {
            QSignalSpy done(m_view.get(), &HtmlView::documentComplete);
            // The click only starts a navigation, so the end of the load is waited for through a
            // spy made before it.
            pageScript(QStringLiteral("document.getElementById('%1').click();").arg(clickLink));
            QVERIFY(done.wait(LoadTimeoutMs));
        }
        QCOMPARE(m_view->locationAddress(), m_server.httpBase() + expected);
    }

    void localFileOpens()
    {
        // Backup copies are shown from local files.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The space and the accented letter have to survive the way from path to address and back.
        const QString path = dir.filePath(QStringLiteral("mentés 1.html"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kEditPage);
        f.close();
        const QString address = QUrl::fromLocalFile(path).toString();
        QVERIFY(load(address));
        QCOMPARE(m_view->locationAddress(), address);
        QVERIFY(m_view->pageText().contains(QStringLiteral("alma körte")));
        // A page from a local file must also take new body content, not only be shown.
        QVERIFY(m_view->setBodyInnerHtml(QStringLiteral("<p>visszaállítva</p>")));
        QCOMPARE(m_view->bodyInnerHtml(), QStringLiteral("<p>visszaállítva</p>"));
    }

    // Each opening after a clearing runs on a renderer of its own; the ones
    // left behind must end, including after failed loads and openings that
    // came before the next page was made.
    void manyOpeningsKeepFewRenderers()
    {
        // Listening and closing again gives a port number that was free a moment ago, so a
        // connection to it is refused and the load fails.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString gone = QStringLiteral("http://127.0.0.1:%1/x.html").arg(probe.serverPort());
        probe.close();
        const QString a = serve(QStringLiteral("ma.html"), kEditPage);
        const QString b = serve(QStringLiteral("mb.html"), kEditPage);
        // Thirty openings: the six with i = 4, 9, 14 and so on up to 29 go to the dead address,
        // the rest take the first page for odd i and the second for even i.
        for (int i = 0; i < 30; ++i) {
            m_view->clearCache();
            QSignalSpy done(m_view.get(), &HtmlView::documentComplete);
            m_view->navigate(i % 5 == 4 ? gone : (i % 2 ? a : b));
            // Only the end of the load is waited for; load() cannot be used here because the
            // failed ones would give false.
            QVERIFY(done.wait(LoadTimeoutMs));
            // Every third round lets the view settle, so the next clearing finds it ready; the
            // other rounds go on at once.
            if (i % 3 == 0)
                QTRY_VERIFY_WITH_TIMEOUT(m_view->settled(), LoadTimeoutMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_view->settled(), LoadTimeoutMs);
        // the page shown and the one made for the next opening
        QTRY_VERIFY_WITH_TIMEOUT(ourRenderers() <= 2, LoadTimeoutMs);
        // The upper bound alone would also pass if the search in /proc found nothing. The page on
        // show must have at least one renderer.
        QVERIFY(ourRenderers() >= 1);
    }

    void unreachableServerEndsTheLoad()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString address = QStringLiteral("http://127.0.0.1:%1/x.html").arg(probe.serverPort());
        probe.close();
        QSignalSpy done(m_view.get(), &HtmlView::documentComplete);
        m_view->navigate(address);
        QVERIFY(done.wait(LoadTimeoutMs));
        // documentComplete has to come for a failed load as well, with false as its second
        // argument; a caller waiting for it would otherwise wait for ever.
        QVERIFY(!done.last().at(1).toBool());
        QVERIFY(!m_view->busy());
    }

    void clipboardCommands_data()
    {
        // The clipboard starts with text other than "alma" in all rows, so after copy and cut the
        // expected content can only have come from the command.
        QTest::addColumn<HtmlView::Command>("command");
        QTest::addColumn<QString>("clipboardBefore");
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<QString>("clipboardAfter");
        QTest::newRow("copy") << HtmlView::Command::Copy << "x"
                              << "<p id=\"t\">alma körte</p>"
                              << "alma";
        // The engine keeps a leading space visible as &nbsp;.
        QTest::newRow("cut") << HtmlView::Command::Cut << "x"
                             << "<p id=\"t\">&nbsp;körte</p>"
                             << "alma";
        QTest::newRow("paste") << HtmlView::Command::Paste << "szilva"
                               << "<p id=\"t\">szilva körte</p>"
                               << "szilva";
    }
    void clipboardCommands()
    {
        QFETCH(HtmlView::Command, command);
        QFETCH(QString, clipboardBefore);
        QFETCH(QString, paragraph);
        QFETCH(QString, clipboardAfter);
        QVERIFY(open(QStringLiteral("clip.html"), kEditPage));
        QVERIFY(m_view->setDesignMode(true));
        m_view->focusPage();
        QApplication::clipboard()->setText(clipboardBefore);
        // "alma" is the text that is copied, cut or replaced by the paste.
        selectText(QStringLiteral("t"), 0, 4);
        m_view->controlCommand(command);
        // The command is carried out by the engine later, so clipboard and page are both polled.
        // For paste the clipboard is right from the start, and only the page check shows that it
        // was done.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), clipboardAfter, LoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->pageSource().contains(paragraph), LoadTimeoutMs);
    }

    void pageQuestionsAreDeclined_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("answer");
        // The answers are those of a cancelled box: false for confirm and null for prompt.
        QTest::newRow("confirm") << "confirm('Törlöd?')"
                                 << "false";
        QTest::newRow("prompt") << "prompt('Neved?', 'x')"
                                << "null";
    }
    void pageQuestionsAreDeclined()
    {
        QFETCH(QString, call);
        QFETCH(QString, answer);
        // The question is asked while the page loads, so a box waiting for an answer would hold up
        // the load itself. The answer is written into the paragraph as text.
        QVERIFY(open(QStringLiteral("ask.html"),
                     QStringLiteral("<html><body><p id=\"r\"></p><script>document.getElementById('r')"
                                    ".textContent = String(%1);</script></body></html>")
                         .arg(call)
                         .toUtf8()));
        // Cutting at "<" leaves an empty part before the paragraph, then the opening tag with its
        // text. For confirm that second part is: p id="r">false
        QCOMPARE(m_view->bodyInnerHtml().section(QLatin1Char('<'), 1, 1),
                 QStringLiteral("p id=\"r\">") + answer);
    }

    void leavingAnEditedPageIsNotHeldUp()
    {
        // The page asks to stay when left; the program has its own save check.
        const QString other = serve(QStringLiteral("other.html"), kEditPage);
        QVERIFY(open(QStringLiteral("stay.html"),
                     "<html><body><p id=\"t\">alma</p><script>window.addEventListener('beforeunload',"
                     " function (e) { e.preventDefault(); e.returnValue = 'maradj'; return 'maradj'; });"
                     "</script></body></html>"));
        QVERIFY(m_view->setDesignMode(true));
        selectText(QStringLiteral("t"), 0, 4);
        m_view->focusPage();
        // Keys have to go to the inner widget that the web view names as its focus proxy, not to
        // the view itself.
        QWidget *target = m_view->view()->focusProxy();
        QTRY_VERIFY_WITH_TIMEOUT(target && target->hasFocus(), LoadTimeoutMs);
        // Browsers ask the beforeunload question only on pages the user has acted on, so real key
        // presses are sent instead of changing the text by script.
        QTest::keyClicks(target, QStringLiteral("korte"));
        QTRY_VERIFY_WITH_TIMEOUT(m_view->pageText().contains(QStringLiteral("korte")), LoadTimeoutMs);
        // load() gives true only if the other page really came, so a page that held on to the view
        // would fail here.
        QVERIFY(load(other));
        QCOMPARE(m_view->locationAddress(), other);
    }

    void nestedQueriesEachGetTheirAnswer()
    {
        // A window event handled while one query waits may run another.
        QVERIFY(open(QStringLiteral("nested.html"), kEditPage));
        QString inner;
        // The zero timer fires when events are next handled, which is while pageText() below waits
        // for its answer. The second query thus starts inside the first.
        QTimer::singleShot(0, this, [&] { inner = m_view->bodyInnerHtml(); });
        const QString outer = m_view->pageText();
        QTRY_VERIFY_WITH_TIMEOUT(!inner.isEmpty(), LoadTimeoutMs);
        // The two answers can be told apart: page text has no "<", while body content begins with
        // a tag. If they were mixed up, one of these two checks would fail.
        QVERIFY2(outer.contains(QStringLiteral("alma körte")) && !outer.contains(QLatin1Char('<')),
                 qPrintable(outer));
        QVERIFY2(inner.startsWith(QStringLiteral("<h1>Cím</h1>")), qPrintable(inner));
    }

    void formattingChangesSourceAndUndoRestores_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bold") << true << "Bold"
                              << "<p id=\"t\"><b>alma</b> körte</p>";
        QTest::newRow("italic") << true << "Italic"
                                << "<p id=\"t\"><i>alma</i> körte</p>";
        QTest::newRow("underline") << true << "Underline"
                                   << "<p id=\"t\"><u>alma</u> körte</p>";
        // Outside editing mode the command has to return false and leave the source untouched.
        QTest::newRow("not editable") << false << "Bold"
                                      << "<p id=\"t\">alma körte</p>";
    }
    void formattingChangesSourceAndUndoRestores()
    {
        QFETCH(bool, editable);
        QFETCH(QString, command);
        QFETCH(QString, expected);

        QVERIFY(open(QStringLiteral("edit.html"), kEditPage));
        const QString loaded = m_view->pageSource();
        QVERIFY(loaded.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>")));
        QCOMPARE(m_view->designMode(), QStringLiteral("Off"));
        if (editable) {
            QVERIFY(m_view->setDesignMode(true));
            QCOMPARE(m_view->designMode(), QStringLiteral("On"));
        }
        // Neither loading nor switching to editing may count as a change, since Undo being enabled
        // is how the tests below recognise an edited page.
        QVERIFY(!m_view->queryCommandEnabled(QStringLiteral("Undo")));

        selectText(QStringLiteral("t"), 0, 4);
        QCOMPARE(m_view->execCommand(command), editable);
        const QString edited = m_view->pageSource();
        QVERIFY2(edited.contains(expected), qPrintable(edited));
        QCOMPARE(m_view->queryCommandEnabled(QStringLiteral("Undo")), editable);
        // Without a change there is nothing to undo, so this row ends here.
        if (!editable) {
            QCOMPARE(edited, loaded);
            return;
        }

        m_view->controlCommand(HtmlView::Command::Undo);
        // Undo must give back the source exactly as it was read after loading, not merely without
        // the new tag; Redo must give the edited one in the same way.
        QTRY_COMPARE_WITH_TIMEOUT(m_view->pageSource(), loaded, LoadTimeoutMs);
        m_view->controlCommand(HtmlView::Command::Redo);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->pageSource(), edited, LoadTimeoutMs);
    }

    void typingGoesIntoEditablePage()
    {
        QVERIFY(open(QStringLiteral("type.html"), kEditPage));
        QVERIFY(m_view->setDesignMode(true));
        // The selected word is replaced by what is typed, so "szilva" takes the place of "alma".
        selectText(QStringLiteral("t"), 0, 4);
        m_view->focusPage();
        QWidget *target = m_view->view()->focusProxy();
        QVERIFY(target);
        QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), LoadTimeoutMs);
        QTest::keyClicks(target, QStringLiteral("szilva"));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_view->pageSource().contains(QStringLiteral("<p id=\"t\">szilva körte</p>")), LoadTimeoutMs);
        QVERIFY(m_view->queryCommandEnabled(QStringLiteral("Undo")));
    }

    void pageSourceKeepsTopLevelParts_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("start");
        // The parser adds the missing head, and the source is put together with the doctype on a
        // line of its own.
        QTest::newRow("html5") << QByteArray("<!DOCTYPE html><html><body>x</body></html>")
                               << "<!DOCTYPE html>\n<html><head></head><body>x</body></html>";
        // The public and system identifiers must be kept, as they decide how browsers lay out the
        // page. The name becomes lower case in parsing.
        QTest::newRow("html4 with ids")
            << QByteArray("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                          "\"http://www.w3.org/TR/html4/strict.dtd\"><html><body>x</body></html>")
            << "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
               "\"http://www.w3.org/TR/html4/strict.dtd\">\n<html>";
        // A comment before the root element is not part of the html element, so it has to be
        // collected separately; it also gets its own line.
        QTest::newRow("comment before root")
            << QByteArray("<!DOCTYPE html><!-- fej --><html><body>x</body></html>")
            << "<!DOCTYPE html>\n<!-- fej -->\n<html>";
        // A page without a doctype must not be given one.
        QTest::newRow("no doctype") << QByteArray("<html><body>x</body></html>")
                                    << "<html><head></head><body>x</body></html>";
    }
    void pageSourceKeepsTopLevelParts()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, start);
        QVERIFY(open(QStringLiteral("top.html"), page));
        const QString source = m_view->pageSource();
        QVERIFY2(source.startsWith(start), qPrintable(source));
    }

    void textAndBody()
    {
        QVERIFY(open(QStringLiteral("text.html"), kEditPage));
        const QString text = m_view->pageText();
        QVERIFY2(text.contains(QStringLiteral("Cím")) && text.contains(QStringLiteral("alma körte")),
                 qPrintable(text));
        QVERIFY(!text.contains(QLatin1Char('<')));
        // The line break at the end of the file stands after the html end tag, but HTML parsing
        // moves it into the body, so it appears after the paragraph.
        QCOMPARE(m_view->bodyInnerHtml(), QStringLiteral("<h1>Cím</h1><p id=\"t\">alma körte</p>\n"));
        QVERIFY(m_view->setBodyInnerHtml(QStringLiteral("<p>régi állapot</p>")));
        QVERIFY(m_view->pageSource().contains(QStringLiteral("<body><p>régi állapot</p></body>")));
    }

    void picturesAndLinksInDocumentOrder()
    {
        const QString base = m_server.httpBase();
        QVERIFY(open(QStringLiteral("used.html"),
                     "<html><body><img src=\"b.png\"><a href=\"z.html\">z</a>"
                     "<p><img src=\"kepek/a.png\"><a href=\"http://127.0.0.1:1/k.html\">k</a></p>"
                     "<a name=\"nolink\">x</a><map><area href=\"m.html\"></map></body></html>"));
        // Addresses come back complete, resolved against the page: "kepek/a.png" gets the server's
        // base in front.
        QCOMPARE(m_view->pictures(), (QStringList{base + "b.png", base + "kepek/a.png"}));
        // The area element counts as a link and the anchor with only a name does not. The foreign
        // address is kept as written.
        QCOMPARE(m_view->links(),
                 (QStringList{base + "z.html", "http://127.0.0.1:1/k.html", base + "m.html"}));
    }

    void elementAtPoint_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("html");
        // The div covers 10 to 110 across and 10 to 60 down, so (30, 30) is inside it. The picture
        // covers 200 to 250 across at the same height, so (220, 30) hits that.
        QTest::newRow("div") << QPoint(30, 30) << true << "DIV"
                             << "<div id=\"a\" style=\"";
        QTest::newRow("picture") << QPoint(220, 30) << true << "IMG"
                                 << "<img id=\"b\"";
        QTest::newRow("empty body area") << QPoint(400, 400) << true << "BODY"
                                         << "<body";
        QTest::newRow("outside the view") << QPoint(5000, 5000) << false << ""
                                          << "";
    }
    void elementAtPoint()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, found);
        QFETCH(QString, tag);
        QFETCH(QString, html);
        QVERIFY(open(QStringLiteral("points.html"), pointsPage()));
        const HtmlView::Element e = m_view->elementAt(point);
        QCOMPARE(e.found, found);
        QCOMPARE(e.tagName, tag);
        // Only the beginning is compared, because the rest holds the whole style text. When
        // nothing is found, the markup must be empty too.
        QVERIFY2(found ? e.outerHtml.startsWith(html) : e.outerHtml.isEmpty(), qPrintable(e.outerHtml));
    }

    void outerHtmlReplacesTheRememberedElement()
    {
        QVERIFY(open(QStringLiteral("points.html"), pointsPage()));
        QVERIFY(m_view->setDesignMode(true));
        // Asking in this way also makes the element the remembered one, which setElementOuterHtml
        // later replaces.
        const HtmlView::Element picked = m_view->elementAt(QPoint(30, 30));
        QCOMPARE(picked.tagName, QStringLiteral("DIV"));

        // Mouse moves over another element meanwhile, and a modal dialog runs.
        bool answered = false;
        // This is the lookup with a callback, which must not change the remembered element. The
        // test waits for its answer, so the lookup has certainly run before the check.
        m_view->lookupElementAt(QPoint(220, 30), this, [&](const HtmlView::Element &e) {
            answered = e.tagName == QLatin1String("IMG");
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, LoadTimeoutMs);
        QDialog dialog;
        // The timer fires inside exec(), which handles events of its own, and closes the dialog
        // again.
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        dialog.exec();

        QCOMPARE(m_view->rememberedElement().tagName, QStringLiteral("DIV"));
        QVERIFY(m_view->setElementOuterHtml(QStringLiteral("<p id=\"uj\">új</p>")));
        const QString source = m_view->pageSource();
        QVERIFY2(source.contains(QStringLiteral("<p id=\"uj\">új</p>")), qPrintable(source));
        // The old element must be gone while its neighbour stays, so this was a replacement and
        // not an insertion.
        QVERIFY(!source.contains(QStringLiteral("id=\"a\"")));
        QVERIFY(source.contains(QStringLiteral("id=\"b\"")));
        // The replacement is what a second change acts on.
        QCOMPARE(m_view->rememberedElement().outerHtml, QStringLiteral("<p id=\"uj\">új</p>"));
        // A change made this way counts for the save check.
        QVERIFY(m_view->queryCommandEnabled(QStringLiteral("Undo")));

        // A new page forgets the element.
        QVERIFY(open(QStringLiteral("points2.html"), pointsPage()));
        QVERIFY(!m_view->rememberedElement().found);
        // With nothing remembered the call has to refuse, and the next line makes sure that the
        // new page was not touched.
        QVERIFY(!m_view->setElementOuterHtml(QStringLiteral("<p>x</p>")));
        QVERIFY(!m_view->pageSource().contains(QStringLiteral("<p>x</p>")));
    }

    void selectionAndPaste_data()
    {
        // A from of -1 stands for the selection made by the longer script in the test, which
        // reaches over two elements.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("htmlText");
        QTest::addColumn<QString>("after");
        QTest::newRow("text") << 0 << 4 << "Text"
                              << "alma"
                              << "<p id=\"t\"><i>dió</i> körte</p>";
        // Equal offsets give a caret with nothing selected. The type is "None", and the code goes
        // in before "körte", at offset 5.
        QTest::newRow("caret") << 5 << 5 << "None"
                               << ""
                               << "<p id=\"t\">alma <i>dió</i>körte</p>";
        // The heading is taken whole and the paragraph only up to its fourth letter, so the
        // selected code closes the paragraph by itself. Pasting removes both parts and leaves a
        // paragraph with " körte".
        QTest::newRow("across elements") << -1 << -1 << "Text"
                                         << "<h1>Cím</h1><p id=\"t\">alma</p>"
                                         << "<body><i>dió</i><p id=\"t\"> körte</p>";
    }
    void selectionAndPaste()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, type);
        QFETCH(QString, htmlText);
        QFETCH(QString, after);
        QVERIFY(open(QStringLiteral("sel.html"), kEditPage));
        QVERIFY(m_view->setDesignMode(true));
        if (from >= 0) {
            selectText(QStringLiteral("t"), from, to);
        } else {
            // From the heading's start to the fourth letter of the paragraph.
            pageScript(QStringLiteral(
                "var r = document.createRange(); r.setStartBefore(document.querySelector('h1'));"
                "r.setEnd(document.getElementById('t').firstChild, 4);"
                "var s = getSelection(); s.removeAllRanges(); s.addRange(r);"));
        }
        const HtmlView::Selection s = m_view->selection();
        QCOMPARE(s.type, type);
        QCOMPARE(s.htmlText, htmlText);
        // The parent is the nearest element around the whole selection: the paragraph for text
        // inside it, the body when the selection starts before the heading.
        QVERIFY2(s.parentOuterHtml.startsWith(from >= 0 ? QStringLiteral("<p id=\"t\">alma körte</p>")
                                                        : QStringLiteral("<body><h1>")),
                 qPrintable(s.parentOuterHtml));

        // Making and reading a selection must not count as a change.
        QVERIFY(!m_view->queryCommandEnabled(QStringLiteral("Undo")));
        QVERIFY(m_view->pasteHtml(QStringLiteral("<i>dió</i>")));
        QVERIFY2(m_view->pageSource().contains(after), qPrintable(m_view->pageSource()));
        // A pasted code counts for the save check.
        QVERIFY(m_view->queryCommandEnabled(QStringLiteral("Undo")));
    }

    void selectedPictureIsControl()
    {
        QVERIFY(open(QStringLiteral("points.html"), pointsPage()));
        // selectNode puts the range around the picture itself, so the selection holds one element
        // and no text.
        pageScript(
            QStringLiteral("var r = document.createRange(); r.selectNode(document.getElementById('b'));"
                           "var s = getSelection(); s.removeAllRanges(); s.addRange(r);"));
        const HtmlView::Selection s = m_view->selection();
        QCOMPARE(s.type, QStringLiteral("Control"));
        // For a selected picture the parent markup is that of the picture, not of the body around
        // it.
        QVERIFY(s.parentOuterHtml.startsWith(QStringLiteral("<img id=\"b\"")));
    }

    void characterSetOfPage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        // The text has ő and ű in both cases, letters that Latin-1 lacks, so reading the page in
        // the wrong set would show.
        const QString text = QStringLiteral("árvíztűrő tükörfúrógép ŐŰ");
        QTest::newRow("windows-1250")
            << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=windows-1250\"></head><body><p>")
                   + TextCodec::encode1250(text) + "</p></body></html>"
            << "windows-1250";
        QTest::newRow("utf-8") << QByteArray("<html><head><meta charset=\"utf-8\"></head><body><p>")
                                      + text.toUtf8() + "</p></body></html>"
                               << "UTF-8";
    }
    void characterSetOfPage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QVERIFY(open(QStringLiteral("cs.html"), bytes));
        QCOMPARE(m_view->characterSet(), charset);
        QVERIFY(m_view->pageText().contains(QStringLiteral("árvíztűrő tükörfúrógép ŐŰ")));
        // What an upload would write in the page's own encoding keeps the letters.
        const TextEncoding enc
            = charset == QLatin1String("UTF-8") ? TextEncoding::Utf8 : TextEncoding::Windows1250;
        // Starts as false, so the check below passes only if the encoder has really reported
        // success.
        bool lossless = false;
        const QByteArray out = TextCodec::encode(m_view->pageSource(), enc, &lossless);
        QVERIFY(lossless);
        // The bytes are searched in the same encoding they were written in; the letters differ in
        // bytes between the two.
        QVERIFY(out.contains(enc == TextEncoding::Utf8
                                 ? QStringLiteral("árvíztűrő tükörfúrógép ŐŰ").toUtf8()
                                 : TextCodec::encode1250(QStringLiteral("árvíztűrő tükörfúrógép ŐŰ"))));
    }

    void findBar()
    {
        QVERIFY(open(QStringLiteral("find.html"),
                     "<html><head><meta charset=\"utf-8\"></head><body><p>alma körte Alma</p>"
                     "<p>szilva ALMA</p><p>árvíz ÁRVÍZ</p></body></html>"));
        HtmlFindBar *bar = m_view->findBar();
        QVERIFY(!bar->isVisible());
        m_view->showFind();
        QVERIFY(bar->isVisible());
        QTRY_VERIFY(bar->edit()->hasFocus());

        QSignalSpy searched(bar, &HtmlFindBar::searched);
        QTest::keyClicks(bar->edit(), QStringLiteral("alma"));
        // Both numbers are polled together, since the engine reports the result later and an
        // earlier, shorter search term may still be counted. "alma" is there three times when case
        // is ignored: alma, Alma and ALMA.
        QTRY_VERIFY_WITH_TIMEOUT(bar->matches() == 3 && bar->activeMatch() == 1, LoadTimeoutMs);
        QCOMPARE(bar->resultText(), QStringLiteral("1/3"));

        // Return goes on to the next match, and with Shift it goes back.
        QTest::keyClick(bar->edit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(bar->activeMatch(), 2, LoadTimeoutMs);
        QTest::keyClick(bar->edit(), Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(bar->activeMatch(), 1, LoadTimeoutMs);

        bar->findChild<QCheckBox *>(QStringLiteral("chk_findcase"))->setChecked(true);
        // With case respected only the first "alma" is left of the three.
        QTRY_COMPARE_WITH_TIMEOUT(bar->matches(), 1, LoadTimeoutMs);

        bar->findChild<QCheckBox *>(QStringLiteral("chk_findcase"))->setChecked(false);
        bar->edit()->clear();
        for (const QChar c : QStringLiteral("árvíz")) {
            // The accented letters are sent as the text of an unknown key, one press and release
            // for each. The search must ignore case for them too: árvíz and ÁRVÍZ make two
            // matches.
            QTest::sendKeyEvent(QTest::Press, bar->edit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, bar->edit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QTRY_COMPARE_WITH_TIMEOUT(bar->matches(), 2, LoadTimeoutMs);

        bar->edit()->clear();
        QTest::keyClicks(bar->edit(), QStringLiteral("barack"));
        // Polled on the text, because the count also has to leave the value of the search before.
        QTRY_COMPARE_WITH_TIMEOUT(bar->resultText(), QStringLiteral("Nincs találat"), LoadTimeoutMs);
        QCOMPARE(bar->matches(), 0);

        QTest::keyClick(bar->edit(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
    }

    void busyPageTimesOutInsteadOfHanging()
    {
        QVERIFY(open(QStringLiteral("busy.html"),
                     "<html><body><p id=\"t\">x</p><button id=\"go\" onclick=\""
                     "var t = Date.now(); while (Date.now() - t < 8000) {}\">go</button></body></html>"));
        // 200 ms is far below the 8000 ms for which the button's handler keeps the page busy, so a
        // query made meanwhile has to run out of time.
        m_view->setQueryTimeout(200);
        // The page's own script keeps the page busy for a long time.
        m_view->page()->runJavaScript(
            QStringLiteral("setTimeout(function () { document.getElementById('go').click(); }, 0);"));
        // Once the script blocks, queries give up with an empty answer.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->pageSource().isEmpty(), LoadTimeoutMs);
        // With a limit longer than the handler runs, the query waits until the page is free again.
        // An earlier timeout must not leave the view without answers for good.
        m_view->setQueryTimeout(10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->pageSource().isEmpty(), LoadTimeoutMs);
    }

private:
    static QByteArray pointsPage()
    {
        // The zero margin and the absolute positions make page and view coordinates the same.
        // There is no doctype, so the page is in quirks mode, where the body fills the view and a
        // point on the empty area hits the body.
        return "<html><head><style>body { margin: 0; }</style></head><body>"
               "<div id=\"a\" style=\"position: absolute; left: 10px; top: 10px; width: 100px; height: "
               "50px\">A</div>"
               "<img id=\"b\" style=\"position: absolute; left: 200px; top: 10px; width: 50px; height: "
               "50px\">"
               "</body></html>";
    }

private slots:
    void failedLoadSaysWhy_data()
    {
        QTest::addColumn<QString>("file");     // empty: a port nobody listens on
        QTest::addColumn<QString>("expected"); // part of the reason; empty: it loaded
        QTest::newRow("missing page (404)") << "nincs.html"
                                            << "404";
        QTest::newRow("unreachable server") << ""
                                            << "ERR_";
        QTest::newRow("loaded") << "van.html"
                                << "";
    }
    void failedLoadSaysWhy()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QString address;
        QTcpServer probe;
        // A port that was opened and closed again stands for a server that cannot be reached.
        if (file.isEmpty()) {
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            address = QStringLiteral("http://127.0.0.1:%1/x.html").arg(probe.serverPort());
            probe.close();
        } else if (file == u"van.html") {
            address = serve(file, kEditPage);
        } else {
            // This name is never written into the served folder, so the server answers 404.
            address = m_server.httpBase() + file;
        }
        QSignalSpy done(m_view.get(), &HtmlView::documentComplete);
        m_view->navigate(address);
        QVERIFY(done.wait(LoadTimeoutMs));
        // After a good load the reason must be empty, so a caller can use it to tell the two cases
        // apart. Otherwise a part of the text is enough: the status number, or the start of the
        // engine's error name.
        if (expected.isEmpty())
            QVERIFY2(m_view->loadError().isEmpty(), qPrintable(m_view->loadError()));
        else
            QVERIFY2(m_view->loadError().contains(expected), qPrintable(m_view->loadError()));
    }

    void documentTreeIsTheParsersTree_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // No body end tag, P and TD left open, and line breaks after the last element: the places
        // of all these are settled by parsing rules, which the browser and HtmlTree must apply
        // alike.
        QTest::newRow("implied tags, upper case, references")
            << QByteArray("<HTML><HEAD><TITLE>T &amp; U</TITLE>\r\n<BODY BGCOLOR=white>\r\n<P>One &mdash; two"
                          "\r\n<P>Three &#64; four<TABLE><TR><TD>a<TD>b</TABLE><!-- c -->\r\n\r\n");
        QTest::newRow("xhtml with an xml declaration") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD "
            "XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html "
            "xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta charset=\"utf-8\"/></head><body>"
            "<p>\xc3\xa1<br/>b</p><ul><li>x<li>y</ul><svg viewBox=\"0 0 1 1\"><foreignObject/></svg>"
            "<template><p>t</p></template></body></html>");
        QTest::newRow("HTML 4 in quirks mode") << QByteArray(
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<HTML>\r\n<HEAD>"
            "\r\n<TITLE>x</TITLE>\r\n</HEAD>\r\n<BODY BGCOLOR=#FFFFFF>\r\n<P>a &mdash; b\r\n"
            "<P>C: <A HREF=\"mailto:i&#64;p.hu\">i&#64;p.hu</A><BR/>\r\n<TABLE BORDER=1><TR><TD>"
            "egy<TD>ketto</TABLE>\r\n\r\n</BODY>\r\n</HTML>\r\n");
        // Scripts are off, so the browser must not add the div, and the content of noscript
        // becomes ordinary elements as it does in a parse without scripting.
        QTest::newRow("a script that adds content")
            << QByteArray("<html><body><p id=\"p\">a</p><script>document.body.appendChild("
                          "document.createElement('div')).textContent = 'script';</script><noscript><p>n</p>"
                          "</noscript></body></html>");
    }
    void documentTreeIsTheParsersTree()
    {
        QFETCH(QByteArray, bytes);
        // Has to come before the load. A script that ran would change the document, and it could
        // no longer equal a parse of the bytes sent.
        m_view->setPageScriptsEnabled(false);
        QVERIFY(open(QStringLiteral("tree.html"), bytes));
        const std::optional<HtmlNode> tree = m_view->documentTree();
        QVERIFY(tree);
        const HtmlNode parsed = HtmlTree::parse(bytes);
        // Equal digests stand for equal trees. On a difference both trees are printed, as the
        // digests alone would not show where they part.
        QVERIFY2(tree->digest == parsed.digest,
                 qPrintable(HtmlTree::serialize(*tree) + "\n--\n" + HtmlTree::serialize(parsed)));
    }

    void withPageScriptsOffOurOwnStillEdit()
    {
        m_view->setPageScriptsEnabled(false);
        // the page declares no character set: it is read in the one we say
        m_view->setFallbackCharset("utf-8");
        QVERIFY(open(QStringLiteral("scripted.html"),
                     "<html><body><p id=\"t\">alma k\xc3\xb6rte</p><script>document.getElementById('t')"
                     ".textContent = 'script';</script></body></html>"));
        // The page's script would have replaced this text with "script", so finding it shows both
        // that the script did not run and that the bytes C3 B6 were read as ö.
        QVERIFY(m_view->pageSource().contains(QStringLiteral("alma körte")));
        QVERIFY(m_view->setDesignMode(true));
        QCOMPARE(m_view->designMode(), QStringLiteral("On"));
        // selectText() works in the page's world and is of no use here, so the same selection is
        // made from the application's.
        ownScript(QStringLiteral("var n = document.getElementById('t').firstChild;"
                                 "var r = document.createRange(); r.setStart(n, 0); r.setEnd(n, 4);"
                                 "var s = getSelection(); s.removeAllRanges(); s.addRange(r);"));
        QVERIFY(m_view->execCommand(QStringLiteral("Bold")));
        QVERIFY(m_view->queryCommandEnabled(QStringLiteral("Undo")));
        QVERIFY(m_view->pageSource().contains(QStringLiteral("<b>alma</b> körte")));
        QCOMPARE(m_view->selection().type, QStringLiteral("Text"));
        // The picture takes the place of the word still selected after Bold.
        QVERIFY(m_view->pasteHtml(QStringLiteral("<img src=\"k.png\">")));
        // value(0) gives an empty string for an empty list, so a missing picture fails the check
        // instead of reading past the end.
        QVERIFY(m_view->pictures().value(0).endsWith(QStringLiteral("k.png")));
    }
};

XET_GUI_TEST_MAIN(TstWebEngineHtmlView)
#include "tst_webenginehtmlview.moc"
