#pragma once
// What an FTP call ended with, as a text a test can compare.
#include "platform/ftp/ftperror.h"

#include <QString>

#include <functional>

namespace xet::test {

// The text of the FtpError that `fn` ends with; "<no error>" when it succeeds.
inline QString errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const FtpError &e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace xet::test
