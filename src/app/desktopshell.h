#pragma once
// The desktop's associated programs behind Shell.
#include "core/shell.h"

namespace xet {

class DesktopShell : public Shell
{
public:
    bool openAddress(const QString &url) override;
    bool openFile(const QString &path) override;
    bool openFolder(const QString &path) override;
    bool newMail(const QString &address) override;
    bool textEditor(const QString &path) override;
};

} // namespace xet
