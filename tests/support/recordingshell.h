/*
 * Stands in for the desktop in tests: each override builds one line of text and hands it to rec(),
 * which appends it to calls and returns result, so a test can read back what was asked and in
 * which order.
 */
#pragma once
// A Shell for tests: records each call as "verb target" and answers `result`.
#include "core/shell.h"

#include <QStringList>

namespace xet::test {

class RecordingShell : public Shell
{
public:
    QStringList calls;
    // Set it to false to play a failing desktop; the calls are recorded all the same.
    bool result = true;

    bool openAddress(const QString &url) override { return rec(QStringLiteral("address ") + url); }
    bool openFile(const QString &path) override { return rec(QStringLiteral("file ") + path); }
    bool openFolder(const QString &path) override { return rec(QStringLiteral("folder ") + path); }
    bool newMail(const QString &address) override { return rec(QStringLiteral("mail ") + address); }
    bool textEditor(const QString &path) override { return rec(QStringLiteral("editor ") + path); }

private:
    bool rec(const QString &call)
    {
        calls << call;
        return result;
    }
};

} // namespace xet::test
