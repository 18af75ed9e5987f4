#pragma once
// Rules of the remote file browser that need no window: how rows and
// chosen documents are written, how server names and paths are taken
// apart, and which server names may become local file names.
#include "platform/ftp/ftplisting.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace xet::RemoteRules {

// The page's commands in toolbar order: name, caption, hint ("short|long"), shortcut.
struct ActionSpec
{
    const char *name;
    const char16_t *caption;
    const char16_t *hint;
    const char *shortcut;
};
const QList<ActionSpec> &actions();
// The hint of an action by name; empty for an unknown name.
QString actionHint(const char *name);

// The folder the positioning variant lists: "/" + root + "/" + the folder
// part of the document address, without a trailing "/" and without doubled ones.
QString positioningFolder(const QString &serverRoot, const QString &documentAddress);

// A chosen-documents line: the address, or address " [" kind "]".
QString chosenEntry(const QString &address, const QString &kind);
// A chosen-documents line as AddFileToList takes it: every "]" removed,
// every " [" turned into "|".
QString listEntry(const QString &line);

// The file list's three columns.
QString nameText(const FtpListItem &item);
QString sizeText(const FtpListItem &item);
QString dateText(const FtpListItem &item); // "yyyy.MM.dd hh:mm", empty when unknown

// folder + "/" + name, without doubling a "/" the folder ends with.
QString joinPath(const QString &folder, const QString &name);

struct RemoteSplit
{
    QString folder; // up to and with the last "/"; empty without one
    QString name;
};
RemoteSplit splitRemote(const QString &path);

// The local name a server file is downloaded under: every "/", "\" and
// control character becomes "_", and so does every run of two or more
// dots, so the name can neither leave the chosen folder nor climb out of
// it. nullopt when nothing usable is left ("", ".").
std::optional<QString> localDownloadName(const QString &serverName);

// The connection error box of the browser.
QString connectionErrorText(const QString &error);
// The delete error box; a folder gets the hint that it must be empty.
QString deleteErrorText(const QString &error, bool folder);
// The upload report (asked about with message 80) and its log entry.
QString uploadReport(const QStringList &lines);
QString uploadLogEntry(const QString &time, const QString &host, const QString &folder,
                       const QStringList &lines);
// The download report's question.
QString downloadReport(const QStringList &lines);

// Moves line `from` before line `before` (the line under the mouse);
// `before` -1 or past the end moves it to the end. False when nothing moved.
bool moveLine(QStringList &lines, int from, int before);

} // namespace xet::RemoteRules
