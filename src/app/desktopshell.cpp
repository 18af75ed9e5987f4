/*
 * Hands addresses, files, folders and mail to the desktop through QDesktopServices, and picks a
 * program itself when a file must open as plain text. For that, textEditor tries a terminal with
 * the user's editor first and then the application the desktop's association files name. The
 * functions in detail only read the environment and those files and return a Command; starting the
 * process is left to textEditor. An empty result at any stage means "try the next choice", so
 * failure is reported only when both routes are exhausted.
 */
#include "app/desktopshell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace xet {

bool DesktopShell::openAddress(const QString &url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

// fromLocalFile keeps characters such as '#' or '?' as part of the file name, where parsing the
// path as a URL would cut it there.
bool DesktopShell::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::openFolder(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::newMail(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + address));
}

bool DesktopShell::textEditor(const QString &path)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both commands are worked out before the loop begins, so the desktop lookup runs even when
    // the terminal editor then starts. A command that fails to start falls through to the next
    // one.
    for (const auto &command : {detail::terminalEditor(env, path), detail::plainTextApplication(env, path)}) {
        // the file travels as one argument, never through a shell
        if (command && QProcess::startDetached(command->program, command->arguments))
            return true;
    }
    return false;
}

namespace detail {

namespace {

// A name with a slash is taken as a path and only checked for being executable; a bare name is
// searched for on the PATH of env. Either way an empty string means not found.
QString findProgram(const QProcessEnvironment &env, const QString &name)
{
    if (name.contains(u'/'))
        return QFileInfo(name).isExecutable() ? name : QString();
    return QStandardPaths::findExecutable(name,
                                          env.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts));
}

// Empty parts are dropped before the test, so an unset variable, an empty one and a value like
// "::" all give the fallback list.
QStringList dirList(const QProcessEnvironment &env, const char *variable, const QString &fallback)
{
    QStringList dirs = env.value(QString::fromLatin1(variable)).split(u':', Qt::SkipEmptyParts);
    return dirs.isEmpty() ? fallback.split(u':') : dirs;
}

// An empty variable counts as unset. With HOME=/home/u and no XDG_CONFIG_HOME, "/.config" gives
// "/home/u/.config".
QString homeDir(const QProcessEnvironment &env, const char *variable, const QString &belowHome)
{
    const QString v = env.value(QString::fromLatin1(variable));
    return v.isEmpty() ? env.value(QStringLiteral("HOME")) + belowHome : v;
}

// Values of `key` in `group` of a desktop-style file (no QSettings: it
// would treat ';' lists and escapes its own way).
QStringList entryList(const QString &file, const QString &group, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        if (!inGroup)
            continue;
        const int eq = line.indexOf(u'=');
        // The first match in the group wins. "text/plain=a.desktop;b.desktop;" gives two ids, the
        // closing semicolon adding no empty third; eq > 0 passes over lines without a key.
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed().split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

// Unlike entryList, this returns the value whole, semicolons included, and only from the [Desktop
// Entry] group, so an Exec belonging to an action group further down isn't picked up. A missing
// file, a missing key and an empty value all look the same to the caller.
QString entryValue(const QString &file, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        const int eq = line.indexOf(u'=');
        if (inGroup && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

QStringList splitWords(const QString &line)
{
    QStringList words;
    QString word;
    // Tracks whether a word has begun, apart from its text, so that a quoted empty word survives:
    // "a ''" gives "a" and an empty string. A null quote means the scan is outside quotes.
    bool inWord = false;
    QChar quote;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // Single quotes are tested before the backslash because a backslash is an ordinary
        // character inside them.
        if (quote == u'\'') {
            if (c == u'\'')
                quote = QChar();
            else
                word += c;
        } else if (c == u'\\' && i + 1 < line.size()
                   && (quote.isNull() || QStringLiteral("\"\\$`").contains(line.at(i + 1)))) {
            word += line.at(++i);
            inWord = true;
        } else if (quote == u'"') {
            if (c == u'"')
                quote = QChar();
            else
                word += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no space after it to close it; one whose quote never closes is accepted as
    // it stands.
    if (inWord)
        words << word;
    return words;
}

std::optional<Command> terminalEditor(const QProcessEnvironment &env, const QString &path)
{
    // A VISUAL made up only of spaces is trimmed to nothing and gives way to EDITOR.
    QString editor = env.value(QStringLiteral("VISUAL")).trimmed();
    if (editor.isEmpty())
        editor = env.value(QStringLiteral("EDITOR")).trimmed();
    if (editor.isEmpty())
        return std::nullopt;
    const QStringList words = splitWords(editor);
    if (words.isEmpty())
        return std::nullopt;
    for (const char *terminal : {"x-terminal-emulator", "xterm"}) {
        const QString program = findProgram(env, QString::fromLatin1(terminal));
        // The editor's own options come before the file: "vim -n" with /tmp/a b.txt runs the
        // terminal with -e, vim, -n and /tmp/a b.txt as four separate arguments.
        if (!program.isEmpty())
            return Command{program, QStringList{QStringLiteral("-e")} + words + QStringList{path}};
    }
    return std::nullopt;
}

std::optional<Command> execLine(const QString &exec, const QString &path)
{
    const QStringList words = splitWords(exec);
    if (words.isEmpty())
        return std::nullopt;
    QStringList args;
    bool fileGiven = false;
    // Starts at 1 because word 0 is the program itself.
    for (int i = 1; i < words.size(); ++i) {
        const QString &w = words.at(i);
        if (w == u"%f" || w == u"%F") {
            args << path;
            fileGiven = true;
        } else if (w == u"%u" || w == u"%U") {
            args << QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
            fileGiven = true;
        } else if (w.size() == 2 && w.startsWith(u'%') && w != u"%%") {
            // %i, %c, %k and the deprecated codes carry nothing we have
        } else {
            // "%%" was kept out of the branch above so that it arrives here and becomes a single
            // percent sign. The copy is needed because replace changes the string in place.
            args << QString(w).replace(QStringLiteral("%%"), QStringLiteral("%"));
        }
    }
    // Without a field code in the line the program would start with no document, so the path goes
    // last.
    if (!fileGiven)
        args << path;
    return Command{words.first(), args};
}

std::optional<Command> plainTextApplication(const QProcessEnvironment &env, const QString &path)
{
    const QString type = QStringLiteral("text/plain");
    // The order of these directories is the order of preference: the user's own folder is searched
    // before the system ones, both for association lists and for the entries themselves.
    QStringList applicationDirs{homeDir(env, "XDG_DATA_HOME", QStringLiteral("/.local/share"))
                                + QStringLiteral("/applications")};
    for (const QString &d : dirList(env, "XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        applicationDirs << d + QStringLiteral("/applications");
    QStringList listFiles{homeDir(env, "XDG_CONFIG_HOME", QStringLiteral("/.config"))
                          + QStringLiteral("/mimeapps.list")};
    for (const QString &d : dirList(env, "XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        listFiles << d + QStringLiteral("/mimeapps.list");
    for (const QString &d : applicationDirs)
        listFiles << d + QStringLiteral("/mimeapps.list");

    // the user's choice first, then what installed programs declare
    QStringList candidates;
    // Each kind of entry is collected from all the lists before the next kind, so a default in the
    // last file still outranks an added association in the first.
    for (const QString &f : listFiles)
        candidates << entryList(f, QStringLiteral("Default Applications"), type);
    for (const QString &f : listFiles)
        candidates << entryList(f, QStringLiteral("Added Associations"), type);
    for (const QString &d : applicationDirs)
        candidates << entryList(d + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), type);

    for (const QString &id : candidates) {
        for (const QString &d : applicationDirs) {
            const QString file = d + u'/' + id;
            if (!QFileInfo::exists(file) || entryValue(file, QStringLiteral("Hidden")) == u"true")
                continue;
            const QString tryExec = entryValue(file, QStringLiteral("TryExec"));
            // TryExec names a program whose absence means the application isn't installed, so the
            // entry is passed over.
            if (!tryExec.isEmpty() && findProgram(env, tryExec).isEmpty())
                continue;
            if (auto command = execLine(entryValue(file, QStringLiteral("Exec")), path)) {
                const QString program = findProgram(env, command->program);
                if (program.isEmpty())
                    continue;
                // Stores the path that findProgram resolved with env, so that starting the command
                // doesn't depend on a second search.
                command->program = program;
                return command;
            }
        }
    }
    return std::nullopt;
}

} // namespace detail

} // namespace xet
