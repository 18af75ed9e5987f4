// The remote file browser page in a real dialog, against the real dev server.
#include "app/application.h"
#include "app/frmmain.h"
#include "core/messages.h"
#include "dialog/dialoggeometry.h"
#include "dialog/frminput.h"
#include "platform/ftp/qtftpclient.h"
#include "remote/remotebrowser.h"
#include "remote/remotepage.h"
#include "remote/remoterules.h"
#include "sessions/connection.h"
#include "sessions/sessionstore.h"
#include "support/devserver.h"
#include "support/guitestenv.h"
#include "support/recordingshell.h"
#include "support/scriptedprompter.h"
#include "support/tempprogramdir.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

using namespace xet;

namespace {

// Expected prompter texts and log lines are joined with this pair, so a message that used a bare
// line feed would fail the comparisons.
const QString CR2 = QStringLiteral("\r\n");

// Gives a marker text instead of an empty array when the file cannot be opened, so a comparison
// tells a file that is absent from one that is there but empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// Creates the missing parent folders first, then replaces whatever the file held. QVERIFY returns
// from the function it stands in, so a failed open marks the test as failed but the caller still
// runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Passes FTP control connections through to the dev server; freeze() turns
// the open ones into silent ones, as a connection the server dropped
// without a word looks to the client.
class ControlProxy : public QObject
{
public:
    // Listens on a loopback port picked by the system, which port() reads back; a session is
    // pointed at the proxy by giving it that port.
    explicit ControlProxy(int target) : m_target(target)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, hence the loop until
            // nothing is pending.
            while (QTcpSocket *inner = m_server.nextPendingConnection()) {
                // The server-side socket is a child of the client-side one, so deleting the inner
                // socket also deletes the outer one and ends both forwarding connections.
                auto *outer = new QTcpSocket(inner);
                // The flag is shared by the two forwarding lambdas and m_frozen. It therefore
                // outlives the sockets, and freeze() may still write to it after a connection has
                // gone.
                auto frozen = std::make_shared<bool>(false);
                m_frozen << frozen;
                connect(inner, &QTcpSocket::readyRead, outer, [inner, outer, frozen] {
                    // The bytes are read even when the connection is frozen and are then dropped.
                    // The socket stays open, so the client gets neither a reply nor a disconnect
                    // and can notice the silence only by waiting.
                    const QByteArray bytes = inner->readAll();
                    if (!*frozen)
                        outer->write(bytes);
                });
                connect(outer, &QTcpSocket::readyRead, inner, [inner, outer, frozen] {
                    const QByteArray bytes = outer->readAll();
                    if (!*frozen)
                        inner->write(bytes);
                });
                // When the client hangs up, the inner socket is deleted from the event loop rather
                // than inside its own signal, and the outer socket goes with it.
                connect(inner, &QTcpSocket::disconnected, inner, &QObject::deleteLater);
                outer->connectToHost(QHostAddress::LocalHost, quint16(m_target));
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    // Sets the flags of the connections accepted so far. A connection made afterwards gets a new
    // flag that is false, so a client that reconnects through the same port is served normally.
    void freeze()
    {
        for (const auto &f : m_frozen)
            *f = true;
    }

private:
    QTcpServer m_server;
    int m_target;
    QList<std::shared_ptr<bool>> m_frozen;
};

// One application with a scripted user and its own dialog and page. A test queues the prompter's
// answers, runs its steps through inPage(), and then checks the prompter, the shell and the files.
// Member order matters: members are built from the top down and destroyed from the bottom up.
struct Run
{
    test::ScriptedPrompter prompter;
    test::RecordingShell shell;
    QtFtpClient browserClient; // outlives the page, which the dialog owns
    // Receives the addresses of the prompter and the shell, so both must be declared above it and
    // be destroyed after it.
    Application app{&prompter, &shell};
    TfrmInput *dialog = nullptr;
    // Declared below the application and the FTP client because it is built from parts of both;
    // reverse destruction releases it while they still exist.
    std::unique_ptr<RemotePage> page;
    QStringList logged;

    // start() comes before the first use of main(), from which the dialog and the page take their
    // reporter, connection, sessions, options and document list. Texts the page hands to its log
    // callback are collected in `logged`.
    Run()
    {
        app.start();
        // A dialog of our own, so the page is the only one on it.
        dialog = new TfrmInput(main()->reporter(), main());
        page = std::make_unique<RemotePage>(*dialog, browserClient, main()->connection(), main()->sessions(),
                                            main()->options(), main()->files(), main()->reporter(), shell,
                                            app.programDir(), [this](const QString &t) { logged << t; });
    }
    TfrmMain *main() { return app.main(); }

    // Adds a session named Teszt and makes it the current one. The password "-" is a marker for
    // the server's real password, stored as remembered. Any other value, the null string included,
    // is stored as given with remembering off, which is how the tests get the password question.
    // An empty port means the FTP port of `srv`.
    void useSession(const test::DevServer &srv, const QString &port = QString(),
                    const QString &password = QStringLiteral("-"), const QString &root = "www")
    {
        SessionRecord s;
        s.name = QStringLiteral("Teszt");
        s.host = QStringLiteral("127.0.0.1");
        s.user = srv.user();
        s.password = password == u"-" ? srv.password() : password;
        s.port = port.isEmpty() ? QString::number(srv.ftpPort()) : port;
        s.timeOut = QStringLiteral("5");
        s.transferMode = QStringLiteral("binary");
        s.testFile = QStringLiteral("xet_test.tmp");
        s.rememberPassword = password == u"-" ? QStringLiteral("1") : QStringLiteral("0");
        s.rootFolder = root;
        s.webBase = srv.httpBase() + root + u'/';
        s.passive = QStringLiteral("1");
        main()->sessions().addSession(s);
        // A failure here returns from this helper alone; the calling test goes on with the session
        // it has.
        QVERIFY(main()->ChangeFTPConnect(s.name));
    }

    // Opens the page and runs `work` while it shows; the page is closed
    // afterwards unless `work` closed it. False when the page never showed.
    bool inPage(const std::function<void()> &work, bool positioning = false,
                const QString &document = QString())
    {
        bool ran = false;
        auto c = QObject::connect(dialog, &TfrmInput::shown, dialog, [&](int) {
            QTimer::singleShot(0, dialog, [&] {
                ran = true;
                work();
                // `work` may have pressed OK already. Rejecting a dialog that is still visible,
                // and no other, leaves that result alone.
                if (dialog->isVisible())
                    dialog->reject();
            });
        });
        page->pickDocuments(positioning, document);
        // The same dialog is shown again by the next inPage() of a test. Without this, the old
        // handler would fire again and use references to locals of a call that has ended.
        QObject::disconnect(c);
        return ran;
    }

    QListWidget *list() { return dialog->findChild<QListWidget *>("lstftpfiles"); }
    QListWidget *chosen() { return dialog->findChild<QListWidget *>("lst_addfiles"); }
    QString path() { return dialog->findChild<QLineEdit *>("edtftppath")->text(); }
    QStringList chosenLines()
    {
        QStringList out;
        for (int i = 0; i < chosen()->count(); ++i)
            out << chosen()->item(i)->text();
        return out;
    }
    // Finds an entry by its bare name, whether it is a file or a folder: "site" matches the line
    // "<site>", "a.txt" matches "a.txt". Gives -1 when there is no such line.
    int row(const QString &name)
    {
        for (int i = 0; i < list()->count(); ++i) {
            const QString t = list()->item(i)->text();
            if (t == name || t == u'<' + name + u'>')
                return i;
        }
        return -1;
    }
    // Replaces the selection with the named entries. It returns false at the first name that is
    // not listed, with the names before it already selected, so callers wrap it in QVERIFY.
    bool select(const QStringList &names)
    {
        list()->clearSelection();
        for (const QString &n : names) {
            const int r = row(n);
            if (r < 0)
                return false;
            // The first name becomes the current row as well as a selected one. The later ones are
            // just added, because moving the current row again could drop the selection built so
            // far.
            if (n == names.first())
                list()->setCurrentRow(r);
            else
                list()->item(r)->setSelected(true);
        }
        return true;
    }
    void act(const char *name) { page->action(QString::fromLatin1(name))->trigger(); }
    void ok() { dialog->findChild<QPushButton *>("btnwiz1")->click(); }
};

} // namespace

// All tests share one dev server, and init() puts its files back before each test function and
// each data row. A test therefore may rename, delete or overwrite them, but must not count on what
// another test left.
class TstRemotePage : public QObject
{
    Q_OBJECT
private:
    test::DevServer m_server;
    QString site() const { return m_server.root() + QStringLiteral("/www/"); }

private slots:
    // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
    // without a server.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    // Empties the server's root folder, hidden entries included, and builds the starting tree
    // again. The root folder itself stays, since the running server is using it.
    void init()
    {
        QDir root(m_server.root());
        for (const QFileInfo &fi :
             root.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)) {
            // A folder needs the recursive removal, because the tests and this function put files
            // into the folders.
            if (fi.isDir())
                QDir(fi.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(fi.absoluteFilePath());
        }
        // Later checks rest on these contents. "alpha" is 5 bytes, the size expected for a.txt;
        // "old" holds a file, so the server refuses to delete it; "img" is empty, so it can be
        // deleted, and it serves as the folder to rename or to collide with.
        writeFile(site() + "index.html", "<html>fooldal</html>");
        writeFile(site() + "site/index.html", "<html>aloldal</html>");
        writeFile(site() + "old/keep.txt", "keep");
        writeFile(site() + "a.txt", "alpha");
        writeFile(site() + "b.txt", "beta");
        QVERIFY(QDir().mkpath(site() + "img"));
    }

    void walkingFolders()
    {
        // Declared before Run, here and in the other tests, so the temporary program folder exists
        // before the application starts and is removed after the application is gone.
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server);
        // The up command is enabled while the page shows and disabled otherwise; the same check is
        // made again after the page has closed.
        QVERIFY(!r.page->action("mi_ftpup")->isEnabled());
        QVERIFY(r.inPage([&] {
            QCOMPARE(r.dialog->windowTitle(), Messages::GM(64));
            QVERIFY(r.page->action("mi_ftpup")->isEnabled());
            QCOMPARE(r.path(), QStringLiteral("/www"));
            const int img = r.row("img");
            QVERIFY(img >= 0);
            // A folder is told from a file in three ways: angle brackets round the name, bold
            // type, and a text in the user role where a file has its size, such as "5" for a.txt.
            QCOMPARE(r.list()->item(img)->text(), QStringLiteral("<img>"));
            QVERIFY(r.list()->item(img)->font().bold());
            QCOMPARE(r.list()->item(img)->data(Qt::UserRole).toString(), "<" + Messages::GM(69) + ">");
            const int a = r.row("a.txt");
            QVERIFY(!r.list()->item(a)->font().bold());
            // a selected row is drawn on the highlight colour
            r.list()->setCurrentRow(a);
            const QRect cell = r.list()->visualItemRect(r.list()->item(a));
            QCOMPARE(cell.height(), 16);
            const QImage shot = r.list()->viewport()->grab().toImage();
            // Samples a point just inside the left edge, halfway down the row, to read the
            // background the row was painted with rather than its text.
            QCOMPARE(shot.pixelColor(cell.left() + 1, cell.center().y()),
                     r.list()->palette().color(QPalette::Highlight));
            QCOMPARE(r.list()->item(a)->data(Qt::UserRole).toString(), QStringLiteral("5"));
            QVERIFY(!r.list()->item(a)->data(Qt::UserRole + 1).toString().isEmpty());

            // open a folder, go up, go up with the right mouse button
            QVERIFY(r.select({"site"}));
            r.act("mi_ftpedit");
            QCOMPARE(r.path(), QStringLiteral("/www/site"));
            QVERIFY(r.row("index.html") >= 0);
            r.act("mi_ftpup");
            QCOMPARE(r.path(), QStringLiteral("/www"));
            // The press alone, without a release, must go up. It also shows that the session's
            // root folder is no limit: from /www the page reaches / and lists www as an ordinary
            // folder.
            QTest::mousePress(r.list()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
            QCOMPARE(r.path(), QStringLiteral("/"));
            QVERIFY(r.row("www") >= 0);
            // at the top, up does nothing and says nothing
            r.act("mi_ftpup");
            QCOMPARE(r.path(), QStringLiteral("/"));
            QVERIFY(r.row("www") >= 0);
        }));
        QVERIFY(!r.page->action("mi_ftpup")->isEnabled());
        // The prompter records every question and error box, so an empty list shows that the whole
        // walk, including the step up at the top, stayed quiet.
        QVERIFY(r.prompter.records().isEmpty());
    }

    void keysReachTheCommands()
    {
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server);
        QVERIFY(r.inPage([&] {
            // Key shortcuts are delivered to the active window and the widget in focus, so the
            // test waits for activation before it types; otherwise the keys could go nowhere.
            r.dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(r.dialog));
            QVERIFY(r.select({"site"}));
            r.list()->setFocus();
            // In a dialog, Return normally presses the default button. Here it has to open the
            // selected folder instead, which the last check of this block confirms by finding the
            // dialog still visible.
            QTest::keyClick(r.list(), Qt::Key_Return);
            QCOMPARE(r.path(), QStringLiteral("/www/site"));
            QTest::keyClick(r.list(), Qt::Key_Left);
            QCOMPARE(r.path(), QStringLiteral("/www"));
            QVERIFY(r.dialog->isVisible()); // Enter did not close the dialog
        }));
    }

    void chosenDocumentsRebuildTheListOnOk_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    // The page edits a copy of the document list: the lines change while it is open, and the
    // application's own list is rebuilt from them on OK. Cancel leaves both documents, with
    // highlighter "3" on the first, as they were.
    void chosenDocumentsRebuildTheListOnOk()
    {
        QFETCH(bool, confirm);
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server);
        // The text before the bar is the address and the one after it the kind, so "index.html|1"
        // is shown as "index.html [1]"; the second argument is the highlighter.
        r.main()->AddFileToList("index.html|1", "3");
        r.main()->AddFileToList("css/main.css|2", "1");
        QVERIFY(r.inPage([&] {
            QCOMPARE(r.chosenLines(), QStringList({"index.html [1]", "css/main.css [2]"}));
            // a document already listed with its kind gets a second line without it
            QVERIFY(r.select({"index.html"}));
            r.act("mi_ftpedit");
            // Lines are compared as whole texts. "index.html" differs from "index.html [1]", so
            // the command adds a third line, at row 2, instead of removing the first.
            QCOMPARE(r.chosenLines().last(), QStringLiteral("index.html"));
            QCOMPARE(r.chosen()->currentRow(), 2);
            // toggling in a sub folder adds, removes and adds again
            QVERIFY(r.select({"site"}));
            r.act("mi_ftpedit");
            QVERIFY(r.select({"index.html"}));
            r.act("mi_ftpedit");
            // The line holds the path relative to the session's root folder: index.html inside
            // /www/site becomes site/index.html.
            QCOMPARE(r.chosenLines().last(), QStringLiteral("site/index.html"));
            r.act("mi_ftpedit");
            QCOMPARE(r.chosenLines().size(), 3);
            r.act("mi_ftpedit");
            QCOMPARE(r.chosenLines().size(), 4);
            // a double click removes a line
            r.chosen()->setCurrentRow(1);
            // Row 1 is css/main.css. A real double click starts with a single click on the same
            // spot, so both events are sent.
            const QRect cell = r.chosen()->visualItemRect(r.chosen()->item(1));
            QTest::mouseClick(r.chosen()->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(r.chosen()->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(r.chosenLines(), QStringList({"index.html [1]", "index.html", "site/index.html"}));
            // dropping the last line on the first moves it before it
            r.page->lst_addfilesDragDrop(2, 0);
            QCOMPARE(r.chosenLines(), QStringList({"site/index.html", "index.html [1]", "index.html"}));
            if (confirm)
                r.ok();
        }));
        const DocumentList &files = r.main()->files();
        if (!confirm) {
            QCOMPARE(files.rowCount(), 2);
            QCOMPARE(files.highlighter(0), QStringLiteral("3"));
            return;
        }
        // Three lines give two documents: site/index.html, then index.html with kind 1. The later
        // plain index.html has the same address and is dropped, so the first line decides the
        // kind. Rows are made anew, which is why the highlighter "3" is no longer there.
        QCOMPARE(files.rowCount(), 2);
        QCOMPARE(files.address(0), QStringLiteral("site/index.html"));
        QCOMPARE(files.kind(0), QString());
        QCOMPARE(files.address(1), QStringLiteral("index.html"));
        QCOMPARE(files.kind(1), QStringLiteral("1"));
        QCOMPARE(files.highlighter(1), QString());
        QVERIFY(r.prompter.records().isEmpty());
    }

    // The document is given relative to the root folder www, so site/index.html should open
    // /www/site with index.html as the current row. A folder that does not exist ends at /
    // instead, and the empty `selected` means that no row is checked.
    void positioningShowsTheDocumentsFolder_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("selected");
        QTest::newRow("sub folder") << "site/index.html"
                                    << "/www/site"
                                    << "index.html";
        QTest::newRow("root folder") << "b.txt"
                                     << "/www"
                                     << "b.txt";
        QTest::newRow("gone folder") << "nincs/x.html"
                                     << "/"
                                     << "";
    }
    void positioningShowsTheDocumentsFolder()
    {
        QFETCH(QString, document);
        QFETCH(QString, folder);
        QFETCH(QString, selected);
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server);
        QVERIFY(r.inPage(
            [&] {
                QCOMPARE(r.path(), folder);
                if (!selected.isEmpty())
                    QCOMPARE(r.list()->currentRow(), r.row(selected));
            },
            true, document));
        QVERIFY(r.prompter.records().isEmpty()); // errors of this step are not shown
    }

    void uploadNormalisesNamesAndOffersTheLog_data()
    {
        QTest::addColumn<bool>("log");
        QTest::newRow("logged") << true;
        QTest::newRow("not logged") << false;
    }
    // Accents are removed, capitals lowered and spaces turned into underscores in the name used on
    // the server: "Árvíztűrő tükör.html" arrives as arvizturo_tukor.html. The third file does not
    // exist locally; its failure is reported without stopping the others.
    void uploadNormalisesNamesAndOffersTheLog()
    {
        QFETCH(bool, log);
        test::TempProgramDir dir;
        QTemporaryDir local;
        const QString accented = local.filePath("Árvíztűrő tükör.html");
        const QString plain = local.filePath("plain.html");
        writeFile(accented, "tukor");
        writeFile(plain, "plain");
        Run r;
        r.useSession(m_server);
        r.prompter.answerOpenFiles({accented, plain, local.filePath("nincs.html")});
        // Answers the question that closes the upload; true hands the report to the log callback,
        // false leaves `logged` empty.
        r.prompter.answerConfirm(log);
        QVERIFY(r.inPage([&] {
            QVERIFY(r.select({"site"}));
            r.act("mi_ftpedit");
            r.act("mi_ftpupload");
            // The browser page must be the active one again after the transfer, with its OK button
            // back, so the user can carry on in the same dialog.
            QCOMPARE(r.dialog->activePage(), DialogPage::RemoteBrowser);
            QVERIFY(r.dialog->findChild<QPushButton *>("btnwiz1")->isVisible());
            QVERIFY(r.row("arvizturo_tukor.html") >= 0);
            QVERIFY(r.row("plain.html") >= 0);
        }));
        QCOMPARE(readFile(site() + "site/arvizturo_tukor.html"), QByteArray("tukor"));
        QCOMPARE(readFile(site() + "site/plain.html"), QByteArray("plain"));
        QCOMPARE(r.prompter.records()[0].kind, QStringLiteral("openFiles"));
        QCOMPARE(r.prompter.records()[0].title, QStringLiteral("Fájl feltöltése a kiszolgálóra"));
        const QString question = r.prompter.records()[1].text;
        // A renamed file is reported with message 76 and its new name, an unchanged one with
        // message 77.
        const QString line1 = "Árvíztűrő tükör.html > " + Messages::GM(76, {"arvizturo_tukor.html"});
        const QString line2 = "plain.html > " + Messages::GM(77);
        // The line of the missing file is matched up to its arrow, because the reason after it is
        // not fixed here. The next check makes sure that it is not the success text.
        QVERIFY2(question.contains(line1 + CR2 + line2 + CR2 + "nincs.html > "), qPrintable(question));
        QVERIFY(!question.contains("nincs.html > " + Messages::GM(77)));
        QVERIFY(question.startsWith(Messages::GM(78, {QString()}) + CR2 + CR2 + Messages::GM(79)));
        QVERIFY(question.endsWith(CR2 + CR2 + Messages::GM(80)));
        QCOMPARE(r.logged.size(), log ? 1 : 0);
        if (log) {
            // The log entry has a heading with the host and the folder, followed by the report
            // lines, each indented by one space.
            QVERIFY(r.logged[0].contains(", 127.0.0.1 > /www/site]" + CR2 + " " + line1 + CR2 + " " + line2));
        }
        QVERIFY(r.prompter.unexpected().isEmpty());
    }

    // An upload over a file of the server goes under a name of its own and
    // takes the file's name at the end: cut short, the server's file stays
    // whole; a server that will not rename onto a file still gets it replaced.
    void uploadOverAFileNeverLeavesItHalf_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("replaced");
        // The last two rows upload files whose names meet the helper names: xet_test.tmp itself,
        // and the same name with .old added, to which the server's old file is moved. Both must
        // still end with the new content under the right name.
        QTest::addColumn<QString>("name"); // beside the session's test file name xet_test.tmp
        QTest::newRow("plain") << QString() << true << "a.txt";
        QTest::newRow("rename onto a file refused") << "rename-no-overwrite" << true << "a.txt";
        QTest::newRow("connection lost half way") << "drop-mid-upload" << false << "a.txt";
        QTest::newRow("the file has the test file's name") << "rename-no-overwrite" << true << "xet_test.tmp";
        QTest::newRow("the file has the name the old one goes aside to")
            << "rename-no-overwrite" << true << "xet_test.tmp.old";
    }
    // Faults are passed when a server is constructed, so each row starts one of its own and leaves
    // the shared server without any.
    void uploadOverAFileNeverLeavesItHalf()
    {
        QFETCH(QString, fault);
        QFETCH(bool, replaced);
        QFETCH(QString, name);
        test::DevServer::Options o;
        if (!fault.isEmpty())
            o.faults = QStringList{fault};
        test::DevServer own(o);
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        const QString www = own.root() + QStringLiteral("/www/");
        writeFile(www + name, "alpha");
        test::TempProgramDir dir;
        QTemporaryDir local;
        // Two mebibytes of one letter, against the five bytes "alpha" already on the server: a
        // partial upload would match neither, so the comparison below catches a half-written file.
        const QByteArray fresh(2 * 1024 * 1024, 'n');
        writeFile(local.filePath(name), fresh);
        Run r;
        r.useSession(own);
        r.prompter.answerOpenFiles({local.filePath(name)});
        r.prompter.answerConfirm(false);
        QVERIFY(r.inPage([&] {
            r.act("mi_ftpedit");
            r.act("mi_ftpupload");
        }));
        QCOMPARE(readFile(www + name), replaced ? fresh : QByteArray("alpha"));
        // Hidden files are listed too, so a leftover temporary file or a moved old one fails the
        // test. After a lost connection the listing is not checked, just the content of the
        // target.
        if (replaced)
            QCOMPARE(QDir(www).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        const QString report = r.prompter.records().last().text;
        // The success text must appear beside the name exactly when the file was replaced; an
        // interrupted upload may not be reported as done.
        QCOMPARE(report.contains(name + " > " + Messages::GM(77)), replaced);
    }

    void newFolder_data()
    {
        // An invalid QVariant becomes std::nullopt, the cancelled question. QVariant("") is valid
        // and stands for OK pressed on an empty field. Both must create nothing and show no error.
        QTest::addColumn<QVariant>("answer"); // invalid: cancelled
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("error");
        QTest::newRow("created and opened") << QVariant("uj") << "/www/uj" << false;
        QTest::newRow("cancelled") << QVariant() << "/www" << false;
        QTest::newRow("empty") << QVariant("") << "/www" << false;
        QTest::newRow("exists") << QVariant("img") << "/www" << true;
    }
    void newFolder()
    {
        QFETCH(QVariant, answer);
        QFETCH(QString, path);
        QFETCH(bool, error);
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server);
        r.prompter.answerInput(answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt);
        QVERIFY(r.inPage([&] {
            r.act("mi_ftpnewdir");
            QCOMPARE(r.path(), path);
        }));
        QCOMPARE(r.prompter.records()[0].title, Messages::GM(86));
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(66));
        if (path != u"/www")
            QVERIFY(QFileInfo(site() + answer.toString()).isDir());
        QCOMPARE(r.prompter.count("error"), error ? 1 : 0);
        if (error)
            QVERIFY(
                r.prompter.records().last().text.startsWith(Messages::GM(0) + CR2 + CR2 + Messages::GM(88)));
    }

    void rename_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("absent");
        QTest::addColumn<int>("replaceAnswer"); // -1: no question expected, else the answer
        QTest::addColumn<QByteArray>("presentBytes");
        QTest::newRow("file") << "a.txt" << QVariant("c.txt") << "c.txt"
                              << "a.txt" << -1 << QByteArray("alpha");
        QTest::newRow("onto an existing file, confirmed") << "a.txt" << QVariant("b.txt") << "b.txt"
                                                          << "a.txt" << 1 << QByteArray("alpha");
        QTest::newRow("onto an existing file, declined") << "a.txt" << QVariant("b.txt") << "b.txt"
                                                         << "" << 0 << QByteArray("beta");
        QTest::newRow("folder") << "img" << QVariant("kepek") << "kepek"
                                << "img" << -1 << QByteArray();
        QTest::newRow("same name") << "a.txt" << QVariant("a.txt") << "a.txt"
                                   << "" << -1 << QByteArray("alpha");
        QTest::newRow("cancelled") << "a.txt" << QVariant() << "a.txt"
                                   << "" << -1 << QByteArray("alpha");
    }
    // A question is expected just when the new name belongs to another entry. Renaming a.txt to
    // b.txt and confirming leaves b.txt with "alpha" and no a.txt; declining leaves b.txt with
    // "beta". Giving the old name back asks nothing and changes nothing.
    void rename()
    {
        QFETCH(QString, entry);
        QFETCH(QVariant, answer);
        QFETCH(QString, present);
        QFETCH(QString, absent);
        QFETCH(int, replaceAnswer);
        QFETCH(QByteArray, presentBytes);
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server);
        r.prompter.answerInput(answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt);
        if (replaceAnswer >= 0)
            r.prompter.answerConfirm(replaceAnswer == 1);
        QVERIFY(r.inPage([&] {
            QVERIFY(r.select({entry}));
            r.act("mi_ftprename");
            QVERIFY(r.row(present) >= 0);
            if (!absent.isEmpty())
                QCOMPARE(r.row(absent), -1);
        }));
        // The exact number of records also rules out an error box: one for the name, and one more
        // for the replace question where it is due.
        QCOMPARE(r.prompter.records().size(), replaceAnswer >= 0 ? 2 : 1);
        QCOMPARE(r.prompter.records()[0].title, Messages::GM(89));
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(90) + ":");
        if (replaceAnswer >= 0) {
            QCOMPARE(r.prompter.records()[1].kind, QStringLiteral("confirm"));
            QVERIFY(r.prompter.records()[1].text.startsWith(present + QStringLiteral(" már létezik")));
        }
        QVERIFY(QFileInfo::exists(site() + present));
        // Empty bytes mark the folder row, where there is no content to read.
        if (!presentBytes.isEmpty()) {
            QFile f(site() + present);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), presentBytes);
        }
        if (!absent.isEmpty())
            QVERIFY(!QFileInfo::exists(site() + absent));
    }

    void deleteGoesOnPastAFolderThatIsNotEmpty_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }
    // "old" still holds keep.txt, so its deletion fails, yet a.txt and img must be deleted all the
    // same. The list is checked inside the page and the disk after it, so a list that was not
    // refreshed would show up.
    void deleteGoesOnPastAFolderThatIsNotEmpty()
    {
        QFETCH(bool, yes);
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server);
        r.prompter.answerConfirm(yes);
        QVERIFY(r.inPage([&] {
            QVERIFY(r.select({"old", "a.txt", "img"}));
            r.act("mi_ftpdel");
            QCOMPARE(r.row("old") >= 0, true);
            QCOMPARE(r.row("a.txt") >= 0, !yes);
            QCOMPARE(r.row("img") >= 0, !yes);
        }));
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(37) + CR2 + "Kijelölt fájl törlése");
        QVERIFY(QFileInfo::exists(site() + "old/keep.txt"));
        QCOMPARE(QFileInfo::exists(site() + "a.txt"), !yes);
        QCOMPARE(QFileInfo::exists(site() + "img"), !yes);
        // One box in all, shown after the question, carries the failure; nothing is shown when the
        // deletion was declined.
        QCOMPARE(r.prompter.count("error"), yes ? 1 : 0);
        if (yes) {
            const QString box = r.prompter.records()[1].text;
            QVERIFY2(box.startsWith(Messages::GM(0) + CR2 + CR2 + Messages::GM(87) + CR2 + CR2
                                    + Messages::GM(88) + CR2),
                     qPrintable(box));
        }
    }

    void downloadKeepsHostileNamesInTheChosenFolder()
    {
        test::TempProgramDir dir;
        QTemporaryDir local;
        const QString target = local.filePath("cel");
        QVERIFY(QDir().mkpath(target));
        // Here the backslashes are part of one file name, but on a system that reads them as
        // separators it would lead two folders up. It has to arrive as ____evil.txt inside the
        // chosen folder.
        const QString hostile = QStringLiteral("..\\..\\evil.txt");
        writeFile(site() + hostile, "evil");
        // a bar must not cut the report short
        writeFile(site() + "a|b.txt", "bar");
        Run r;
        r.useSession(m_server);
        r.prompter.answerFolder(target);
        r.prompter.answerConfirm(true);
        QVERIFY(r.inPage([&] {
            QVERIFY(r.select({hostile, "a.txt", "a|b.txt", "img"}));
            r.act("mi_ftpsave");
            QCOMPARE(r.dialog->activePage(), DialogPage::RemoteBrowser);
        }));
        QCOMPARE(r.prompter.records()[0].kind, QStringLiteral("folder"));
        QCOMPARE(r.prompter.records()[0].title, Messages::GM(84));
        QCOMPARE(readFile(target + "/____evil.txt"), QByteArray("evil"));
        QCOMPARE(readFile(target + "/a.txt"), QByteArray("alpha"));
        QCOMPARE(readFile(target + "/a|b.txt"), QByteArray("bar"));
        // Four entries were selected and three arrive: the folder img is left out, and the report
        // has no line for it. The next check looks one level up, where "cel" must still be the
        // sole entry.
        QCOMPARE(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 3);
        QCOMPARE(QDir(local.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"cel"});
        const QString report = r.prompter.records()[1].text;
        QCOMPARE(report, Messages::GM(85, {CR2 + CR2 + hostile + " > ____evil.txt" + CR2 + "a.txt > a.txt"
                                           + CR2 + "a|b.txt > a|b.txt" + CR2 + CR2 + CR2}));
        // The closing question was answered with yes, which opens the target folder through the
        // shell.
        QCOMPARE(r.shell.calls, QStringList{"folder " + target});
    }

    void downloadAsksBeforeReplacing_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replaced") << true;
        QTest::newRow("kept") << false;
    }
    // Declining to replace a.txt ends the whole download: b.txt, which collides with nothing, is
    // not fetched either, and no closing report is asked about.
    void downloadAsksBeforeReplacing()
    {
        QFETCH(bool, replace);
        test::TempProgramDir dir;
        QTemporaryDir local;
        writeFile(local.filePath("a.txt"), "old");
        Run r;
        r.useSession(m_server);
        r.prompter.answerFolder(local.path());
        r.prompter.answerConfirm(replace);
        // When the download goes through, a second question offers to open the folder, so a second
        // answer is queued for that row alone. An answer left over or missing would mean that the
        // order of the questions had changed.
        if (replace)
            r.prompter.answerConfirm(false);
        QVERIFY(r.inPage([&] {
            QVERIFY(r.select({"a.txt", "b.txt"}));
            r.act("mi_ftpsave");
        }));
        QCOMPARE(r.prompter.records()[1].text,
                 Messages::GM(37) + CR2 + "Állomány letöltése a kiszolgálóról" + CR2 + "a.txt");
        QCOMPARE(readFile(local.filePath("a.txt")), replace ? QByteArray("alpha") : QByteArray("old"));
        QCOMPARE(QFileInfo::exists(local.filePath("b.txt")), replace);
        QVERIFY(r.shell.calls.isEmpty());
        QVERIFY(r.prompter.unexpected().isEmpty());
    }

    // The server's config.ini has the same name as the program's own settings file. Quick view
    // writes to a separate folder under the program folder, so the program's file must never gain
    // the key "kiszolgalo", which occurs just in the server's copy.
    void quickViewOpensThroughTheShellAndCleansUp()
    {
        test::TempProgramDir dir;
        writeFile(site() + "config.ini", "[Program]\r\nkiszolgalo=1\r\n");
        Run r;
        r.useSession(m_server);
        const QString folder = r.page->browser().quickViewFolder();
        QVERIFY(folder.startsWith(r.app.programDir()));
        QVERIFY(r.inPage([&] {
            QVERIFY(r.select({"a.txt"}));
            r.act("mi_ftpview");
            QCOMPARE(r.shell.calls, QStringList{"file " + folder + "a.txt"});
            QCOMPARE(readFile(folder + "a.txt"), QByteArray("alpha"));
            // what is opened for viewing is never made runnable
            QVERIFY(!(QFileInfo(folder + "a.txt").permissions() & (QFile::ExeOwner | QFile::ExeUser)));
            // the next quick view removes the first file
            QVERIFY(r.select({"config.ini"}));
            r.act("mi_ftpview");
            QVERIFY(!QFileInfo::exists(folder + "a.txt"));
            QCOMPARE(readFile(folder + "config.ini"), QByteArray("[Program]\r\nkiszolgalo=1\r\n"));
            QVERIFY(dir.exists("config.ini"));
            QVERIFY(!dir.read("config.ini").contains("kiszolgalo"));
            // folders are not viewed
            QVERIFY(r.select({"img"}));
            r.act("mi_ftpview");
            // Still two calls, from the two files viewed before; selecting a folder adds none.
            QCOMPARE(r.shell.calls.size(), 2);
            QCOMPARE(r.dialog->activePage(), DialogPage::RemoteBrowser);
        }));
        // closing the page removes the quick-view file; the program's own file is untouched
        QVERIFY(!QFileInfo::exists(folder + "config.ini"));
        QVERIFY(dir.exists("config.ini"));
        QVERIFY(!dir.read("config.ini").contains("kiszolgalo"));
        QVERIFY(r.prompter.records().isEmpty());
    }

    void pageOpensOnlyWhenConnected_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("no session") << "none";
        QTest::newRow("server refuses") << "refused";
        QTest::newRow("password cancelled") << "cancel";
    }
    // In all three cases the dialog must stay hidden, which inPage() reports by returning false
    // because its work never ran. The cases differ in what the user is told: one question, one
    // error box, or two password questions without an error.
    void pageOpensOnlyWhenConnected()
    {
        QFETCH(QString, how);
        test::TempProgramDir dir;
        Run r;
        if (how == u"refused") {
            // Listening for a moment yields a port that was free, and closing it leaves nobody
            // there, so the connection attempt is refused instead of waiting for a timeout.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const QString port = QString::number(probe.serverPort());
            probe.close();
            r.useSession(m_server, port);
        } else if (how == u"cancel") {
            // An empty password that is not remembered makes both connections ask for it.
            r.useSession(m_server, QString(), QString());
            r.prompter.answerInput(std::nullopt); // the session's own connection
            r.prompter.answerInput(std::nullopt); // the browser's
        } else {
            r.prompter.answerConfirm(false);
        }
        QVERIFY(!r.inPage([] {}));
        QVERIFY(!r.dialog->isVisible());
        if (how == u"none") {
            QCOMPARE(r.prompter.records().size(), 1);
            QCOMPARE(r.prompter.records()[0].text, Messages::GM(38, {CR2 + CR2}));
        } else if (how == u"refused") {
            QCOMPARE(r.prompter.count("error"), 1);
            const QString box = r.prompter.records().last().text;
            QVERIFY(box.startsWith(Messages::GM(39, {CR2 + CR2}) + CR2 + CR2 + Messages::GM(88) + CR2));
            QVERIFY(box.endsWith(Messages::GM(42) + CR2 + Messages::GM(40, {CR2, CR2, CR2})));
        } else {
            QCOMPARE(r.prompter.count("input"), 2);
            QCOMPARE(r.prompter.count("error"), 0);
        }
        QVERIFY(r.prompter.unexpected().isEmpty());
    }

    void aKeptConnectionShowsTheFolderAsItIsNow()
    {
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server);
        // Reads the browser's items rather than the texts in the list. A missing name gives -1,
        // which no file size can equal; the cast keeps both returns of the lambda at the same
        // type.
        auto sizeOf = [&](const QString &name) {
            for (const FtpListItem &item : r.page->browser().items())
                if (item.name == name)
                    return item.size;
            return qint64(-1);
        };
        QVERIFY(r.inPage([&] { QCOMPARE(sizeOf("a.txt"), qint64(5)); }));
        // a save (or anyone) changes the file while the page is closed
        writeFile(site() + "a.txt", "alpha, most már hosszabb");
        writeFile(site() + "new.txt", "új");
        QVERIFY(r.inPage([&] {
            // The size is counted in bytes: the text has 24 characters, but "á" takes two bytes in
            // UTF-8, so the server should report 25.
            QCOMPARE(sizeOf("a.txt"), qint64(QByteArray("alpha, most már hosszabb").size()));
            QVERIFY(r.row("new.txt") >= 0);
            QCOMPARE(r.path(), QStringLiteral("/www"));
        }));
        QVERIFY(r.prompter.records().isEmpty());
    }

    // The first visit leaves a connection open in /www/site. After the freeze it no longer
    // answers, so the page has to give it up, connect again through the proxy and return to that
    // folder without telling the user.
    void aSilentKeptConnectionIsReplaced()
    {
        test::TempProgramDir dir;
        ControlProxy proxy(m_server.ftpPort());
        Run r;
        r.useSession(m_server, QString::number(proxy.port()));
        // Lowers the session's time-out from 5 to 1, because a silent connection is noticed by
        // waiting for an answer that does not come.
        r.main()->sessions().FTPPar(SessionCol::TimeOut, true, QStringLiteral("1"));
        QVERIFY(r.inPage([&] {
            QVERIFY(r.select({"site"}));
            r.act("mi_ftpedit");
            QCOMPARE(r.path(), QStringLiteral("/www/site"));
        }));
        proxy.freeze();
        QVERIFY(r.inPage([&] {
            // reconnected in the folder the path line showed
            QCOMPARE(r.path(), QStringLiteral("/www/site"));
            r.act("mi_ftpup");
            QCOMPARE(r.path(), QStringLiteral("/www"));
        }));
        QVERIFY(r.prompter.records().isEmpty());
    }

    void anotherHostClosesTheKeptConnection()
    {
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server);
        QVERIFY(r.inPage([] {}));
        QCOMPARE(r.browserClient.host(), QStringLiteral("127.0.0.1"));
        // localhost reaches the same dev server, but the text differs from 127.0.0.1. That is
        // enough for the kept connection to be closed and a new one made, as the client's host
        // shows below.
        r.main()->sessions().FTPPar(SessionCol::Host, true, QStringLiteral("localhost"));
        QVERIFY(r.inPage([&] { QCOMPARE(r.path(), QStringLiteral("/www")); }));
        QCOMPARE(r.browserClient.host(), QStringLiteral("localhost"));
        QVERIFY(r.prompter.records().isEmpty());
    }

    // Two answers are needed on the first opening: one for the session's own connection, one for
    // the browser's. The typed password is then available as the session's parameter even though
    // remembering is off.
    void typedPasswordServesTheBrowser()
    {
        test::TempProgramDir dir;
        Run r;
        r.useSession(m_server, QString(), QString());
        r.prompter.answerInput(m_server.password());
        r.prompter.answerInput(m_server.password());
        QVERIFY(r.inPage([&] { QCOMPARE(r.path(), QStringLiteral("/www")); }));
        QCOMPARE(r.prompter.records()[0].text, Messages::GM(49, {m_server.user()}));
        QCOMPARE(r.main()->FTPPar(SessionCol::Password), m_server.password());
        // the kept connection is used again without asking
        QVERIFY(r.inPage([&] { QCOMPARE(r.path(), QStringLiteral("/www")); }));
        // Still two after the second opening, so the kept connection needed no further question.
        QCOMPARE(r.prompter.count("input"), 2);
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this .cpp and not
// in a header.
XET_GUI_TEST_MAIN(TstRemotePage)
#include "tst_remotepage.moc"
