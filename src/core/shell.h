#pragma once
// The desktop: opening addresses, files and folders with the associated
// program, a new mail, the user's text editor. Tests use RecordingShell.
#include <QString>

namespace xet {

class Shell
{
public:
    virtual ~Shell() = default;
    virtual bool openAddress(const QString &url) = 0;
    virtual bool openFile(const QString &path) = 0;
    virtual bool openFolder(const QString &path) = 0;
    virtual bool newMail(const QString &address) = 0;
    virtual bool textEditor(const QString &path) = 0;
};

} // namespace xet
