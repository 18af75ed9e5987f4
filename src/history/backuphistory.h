#pragma once
// The saved states of one document in its backup folder, newest first.
#include <QList>
#include <QString>

namespace xet {

struct BackupState
{
    QString path;
    QString entry; // "date time  [size]  (file name)", the time in UTC as stored
};

// Every version of `name` in `folder` (`folder` ends with '/'): the numbered
// ones from the highest down, the unnumbered (oldest) one last. A missing
// number does not hide the versions above it.
QList<BackupState> backupStates(const QString &folder, const QString &name);

QString backupEntryText(const QString &path);

} // namespace xet
