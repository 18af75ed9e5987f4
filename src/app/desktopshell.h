#pragma once
// The desktop's associated programs behind Shell.
#include "core/shell.h"

#include <QStringList>

#include <optional>

class QProcessEnvironment;

namespace xet {

class DesktopShell : public Shell
{
public:
    bool openAddress(const QString &url) override;
    bool openFile(const QString &path) override;
    bool openFolder(const QString &path) override;
    bool newMail(const QString &address) override;
    // $VISUAL or $EDITOR in a terminal when one is set, else the desktop's
    // default program for plain text (never the file's own association:
    // a ".bak" or ".cfg" is text all the same). False when nothing started.
    bool textEditor(const QString &path) override;
};

namespace detail {

struct Command
{
    QString program;
    QStringList arguments;
};

// The user's editor in a terminal emulator; none when neither variable is set
// or no terminal is found on PATH.
std::optional<Command> terminalEditor(const QProcessEnvironment &env, const QString &path);
// The program the desktop names for text/plain (mimeapps.list, then the
// mimeinfo.cache of the applications folders), with the file filled in.
std::optional<Command> plainTextApplication(const QProcessEnvironment &env, const QString &path);
// Words of a command line as a POSIX shell splits them (quotes, backslashes),
// without running anything: $VISUAL values and Exec lines.
QStringList splitWords(const QString &line);
// A desktop entry's Exec line with its field codes filled for one file.
std::optional<Command> execLine(const QString &exec, const QString &path);

} // namespace detail

} // namespace xet
