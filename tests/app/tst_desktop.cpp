// What the Linux desktop gives the program: Qt's Hungarian texts, message
// boxes that never read markup, and the user's text editor.
#include "app/application.h"
#include "app/desktopshell.h"
#include "app/qtprompter.h"
#include "core/messages.h"
#include "support/guitestenv.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace xet;

namespace {

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard
{
public:
    // A name that held no value before is unset again, not left as an empty string, because a
    // program can tell an empty variable from a missing one.
    ~EnvGuard()
    {
        for (auto it = m_old.cbegin(); it != m_old.cend(); ++it) {
            if (it.value().has_value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }
    // The old value is recorded before it is overwritten; the other way round the destructor would
    // put the test's own value back.
    void set(const char *name, const QString &value)
    {
        remember(name);
        qputenv(name, value.toLocal8Bit());
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    // Keeps the first value seen for a name. After set("PATH", a) and set("PATH", b) the map still
    // holds the value from before the guard, since the second call returns early.
    void remember(const char *name)
    {
        if (m_old.contains(name))
            return;
        // qgetenv() gives an empty array both for an unset and for an empty variable, so whether
        // the variable exists has to be asked separately.
        m_old.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                           : std::nullopt);
    }
    // Keyed by a copy of the name, so a caller's pointer need not outlive the guard; nullopt
    // stands for "was not set".
    QMap<QByteArray, std::optional<QByteArray>> m_old;
};

// Creates missing parent directories, so callers can name any path below their root. A QVERIFY in
// here returns from this helper only: the test is marked as failed, but the caller runs on.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// A file that cannot be opened reads as empty, the same as an empty one, so the caller waits for
// the file to exist before it compares.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A recorder program: writes each argument on its own line into `out`.
QByteArray recorder(const QString &out)
{
    // The lines go to a ".part" file that is renamed at the end, so whoever waits for `out` to
    // exist never reads it half written. "$@" in quotes keeps an argument with spaces on one line.
    // The path stands in single quotes, so it must not contain one itself.
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.toLocal8Bit()
           + ".part'\nmv '" + out.toLocal8Bit() + ".part' '" + out.toLocal8Bit() + "'\n";
}

} // namespace

// What a label shows of its text: with a buddy, "&&" is one "&" and a
// lone "&" marks the shortcut letter (it is not shown).
static QString shownBy(const QLabel *label)
{
    const QString text = label->text();
    if (!label->buddy())
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps over the marker and takes the next character as it is, so the second "&" of a pair
        // is not read as a new marker: "R&&D" gives "R&D" and "&Név" gives "Név". An "&" at the
        // very end has nothing after it and is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

class TstDesktop : public QObject
{
    Q_OBJECT
private slots:
    void qtsOwnTextsAreHungarian()
    {
        // The texts must be loaded before the button box is built, because its standard buttons
        // are given their captions then.
        QVERIFY2(Application::loadQtTranslations(), "qtbase_hu.qm missing (qt6-translations-l10n)");
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Mégse"));
        // Only part of the caption is compared, which leaves room for a shortcut marker as in
        // "&Igen".
        QVERIFY(box.button(QDialogButtonBox::Yes)->text().contains(QStringLiteral("Igen")));
    }

    // The number selects the branch of the if chain in the test; 4 is its final else.
    void boxesShowMarkupAsText_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("message") << 0;
        QTest::newRow("confirmation") << 1;
        QTest::newRow("question") << 2;
        QTest::newRow("confirmation with details") << 3;
        QTest::newRow("input") << 4;
    }
    void boxesShowMarkupAsText()
    {
        QFETCH(int, which);
        // a server's reply or a file name: markup, an entity, a link, an "&"
        const QString text = QStringLiteral("<b>index.html</b> &amp; <a href=x>y</a> & R&D");
        QtPrompter prompter;
        Qt::TextFormat format = Qt::AutoText;
        bool found = false;
        // Queued before the blocking call below, so it runs inside the box's own event loop. The
        // locals it captures by reference are still alive then, because the prompter call has not
        // returned yet.
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            // text() returns the raw string however the label draws it, so a match alone proves
            // nothing about markup; the label's text format is what decides. shownBy() lets a
            // label with a buddy match too, although its "&" signs have to be doubled.
            for (const QLabel *label : box->findChildren<QLabel *>())
                if (shownBy(label) == text) {
                    found = true;
                    format = label->textFormat();
                }
            // Ends the modal loop; without it the prompter call below would not return.
            box->close();
        });
        if (which == 0)
            prompter.message(BoxKind::Error, QStringLiteral("Hiba!"), text);
        else if (which == 1)
            prompter.confirm(QStringLiteral("Megerősítés"), text);
        else if (which == 2)
            prompter.question(QStringLiteral("Megerősítés"), text);
        else if (which == 3)
            prompter.confirmDetails(QStringLiteral("Megerősítés"), text, QStringLiteral("<i>részletek</i>"));
        else
            prompter.input(QStringLiteral("Átnevezés"), text, QString(), false);
        // Checked first, so that a box without a matching label is reported as such. `format`
        // starts as AutoText, which would fail the second check as well.
        QVERIFY(found);
        QCOMPARE(format, Qt::PlainText);
    }

    void textEditorFallbacks_data()
    {
        // VISUAL/EDITOR, a terminal on PATH, a text/plain default; what starts
        QTest::addColumn<QString>("visual");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("desktopDefault");
        QTest::addColumn<QString>("started"); // "terminal", "desktop" or "" (nothing)
        QTest::addColumn<QStringList>("argumentsBeforeFile");
        // VISUAL wins over EDITOR. Its text is split into words and put after "-e", so the
        // terminal is expected to record four lines: -e, vim, -n and the file.
        QTest::newRow("VISUAL in a terminal")
            << "vim -n"
            << "nano" << true << true << "terminal" << QStringList{"-e", "vim", "-n"};
        // The quotes hold "my editor" together as one program name with a space in it.
        QTest::newRow("EDITOR when VISUAL is empty")
            << ""
            << "'my editor' --wait" << true << true << "terminal" << QStringList{"-e", "my editor", "--wait"};
        // vim is installed in this row as well, but without a terminal to run it in the variable
        // is passed over.
        QTest::newRow("no terminal: the desktop's text program")
            << "vim"
            << "" << false << true << "desktop" << QStringList{"--new-window"};
        QTest::newRow("no variable: the desktop's text program")
            << ""
            << "" << true << true << "desktop" << QStringList{"--new-window"};
        QTest::newRow("VISUAL names no installed program: the desktop's text program")
            << "no-such-editor --wait"
            << "" << true << true << "desktop" << QStringList{"--new-window"};
        // The text is split into words, never given to a shell, so its first word is just the name
        // of a program that does not exist.
        QTest::newRow("VISUAL with shell syntax is no program")
            << "$(touch pwned); vim"
            << "" << true << true << "desktop" << QStringList{"--new-window"};
        // The quotes yield a word of no length, which must not count as a program name.
        QTest::newRow("VISUAL of empty quotes")
            << "''"
            << "" << true << true << "desktop" << QStringList{"--new-window"};
        // An empty `started` means that textEditor() has to return false; the test ends there for
        // such a row.
        QTest::newRow("missing editor, no desktop program") << "no-such-editor"
                                                            << "" << true << false << "" << QStringList{};
        QTest::newRow("nothing at all") << ""
                                        << "" << false << false << "" << QStringList{};
    }
    void textEditorFallbacks()
    {
        QFETCH(QString, visual);
        QFETCH(QString, editor);
        QFETCH(bool, terminal);
        QFETCH(bool, desktopDefault);
        QFETCH(QString, started);
        QFETCH(QStringList, argumentsBeforeFile);

        QTemporaryDir tmp;
        const QString root = tmp.path();
        // Declared after the temporary directory and so destroyed before it: the old environment
        // is back before the directory is removed.
        EnvGuard env;
        env.set("VISUAL", visual);
        env.set("EDITOR", editor);
        // The home and XDG directories all point below the temporary root, so the settings and
        // desktop files of the user who runs the test cannot decide the outcome.
        env.set("HOME", root + "/home");
        env.set("XDG_CONFIG_HOME", root + "/config");
        env.set("XDG_CONFIG_DIRS", root + "/etc-xdg");
        env.set("XDG_DATA_HOME", root + "/data");
        env.set("XDG_DATA_DIRS", root + "/share");
        // The test's own bin comes first, so its vim is found before an installed one. The system
        // directories stay because the recorder script calls mv.
        env.set("PATH", root + "/bin:/usr/bin:/bin");
        if (terminal)
            writeFile(root + "/bin/x-terminal-emulator", recorder(root + "/terminal.out"), true);
        // the editors the rows name exist; the terminal only records how it was asked
        writeFile(root + "/bin/vim", "#!/bin/sh\n", true);
        writeFile(root + "/bin/my editor", "#!/bin/sh\n", true);
        if (desktopDefault) {
            writeFile(root + "/bin/plain-editor", recorder(root + "/desktop.out"), true);
            // a program that claims text/plain in the cache loses to the user's choice
            writeFile(root + "/share/applications/other.desktop",
                      "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/false %F\n");
            // If this entry won, /bin/false would run and record nothing, and the wait for
            // desktop.out would fail.
            writeFile(root + "/share/applications/mimeinfo.cache",
                      "[MIME Cache]\ntext/plain=other.desktop;\n");
            writeFile(root + "/data/applications/plain.desktop",
                      "[Desktop Entry]\nType=Application\nName=Plain\nExec=plain-editor --new-window %f\n");
            // The first entry names a desktop file that does not exist, so the lookup has to go on
            // to the second instead of giving up.
            writeFile(root + "/config/mimeapps.list",
                      "[Default Applications]\ntext/plain=missing.desktop;plain.desktop;\n");
        }
        // a name a shell would read as commands stays one argument
        const QString file = root + "/actual file $(touch pwned); x.bak";
        writeFile(file, "<p>szöveg</p>");

        DesktopShell shell;
        const bool ok = shell.textEditor(file);
        // The return value must tell whether anything was started, in both directions.
        QCOMPARE(ok, !started.isEmpty());
        if (started.isEmpty())
            return;
        // The value of `started` doubles as the name of the recorder's output, for example
        // terminal.out.
        const QString out = root + u'/' + started + ".out";
        // The recorder runs as a process of its own and may finish after textEditor() has
        // returned, hence the polling.
        QTRY_VERIFY(QFile::exists(out));
        // The whole output is compared, so an extra, missing or split argument fails. For the
        // desktop program it is "--new-window", a line break, the file path and a line break.
        QCOMPARE(QString::fromLocal8Bit(readAll(out)),
                 (argumentsBeforeFile + QStringList{file}).join(u'\n') + u'\n');
        // Had a shell read the file name or VISUAL, touch would have left this file in the working
        // directory.
        QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
    }

    void execLineFieldCodes_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        const QString f = QStringLiteral("/tmp/a b.txt");
        QTest::newRow("%f") << "gedit %f"
                            << "gedit" << QStringList{f};
        // %U asks for an address, so the space in "a b.txt" must arrive as %20, while %f passes
        // the plain path.
        QTest::newRow("%U as a file address") << "kate -b %U"
                                              << "kate" << QStringList{"-b", "file:///tmp/a%20b.txt"};
        QTest::newRow("no field code: file appended") << "mousepad"
                                                      << "mousepad" << QStringList{f};
        // The three codes must vanish altogether, not leave empty arguments behind, and the quoted
        // path with a space stays one program name.
        QTest::newRow("icon and name codes dropped") << "\"/opt/my ed/ed\" %i %c %k %F"
                                                     << "/opt/my ed/ed" << QStringList{f};
        // "100%%" becomes "100%", and the %f after it is still replaced by the file.
        QTest::newRow("%% is a percent sign") << "ed --x=100%% %f"
                                              << "ed" << QStringList{"--x=100%", f};
    }
    void execLineFieldCodes()
    {
        QFETCH(QString, exec);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        // Only the Exec text is taken apart here; nothing is started. The result can be empty, so
        // it is tested before it is dereferenced.
        const auto c = detail::execLine(exec, QStringLiteral("/tmp/a b.txt"));
        QVERIFY(c);
        QCOMPARE(c->program, program);
        QCOMPARE(c->arguments, arguments);
    }
};

XET_GUI_TEST_MAIN(TstDesktop)
#include "tst_desktop.moc"
