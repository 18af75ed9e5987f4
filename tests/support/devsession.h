/*
 * Fills a session record from a dev server's port, login and web address. The server must have
 * started before: until then ftpPort() is 0 and the record would carry port "0". Numbers and
 * switches go in as strings.
 */
#pragma once
// A session that points at a running dev server, password remembered.
#include "sessions/sessionstore.h"
#include "support/devserver.h"

namespace xet::test {

inline SessionRecord devSession(const DevServer &server, const QString &name = QStringLiteral("Dev"),
                                const QString &transferMode = QStringLiteral("auto"))
{
    SessionRecord s;
    s.name = name;
    s.host = QStringLiteral("127.0.0.1");
    s.user = server.user();
    s.password = server.password();
    s.rememberPassword = QStringLiteral("1");
    s.port = QString::number(server.ftpPort());
    s.timeOut = QStringLiteral("5");
    s.transferMode = transferMode;
    s.testFile = QStringLiteral("xet_test.tmp");
    s.webBase = server.httpBase();
    s.passive = QStringLiteral("1");
    return s;
}

} // namespace xet::test
