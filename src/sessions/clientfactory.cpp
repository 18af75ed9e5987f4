/*
 * Builds a client for a protocol and ties its trust questions to the user: a certificate check for
 * FTP and FTPS, two host-key callbacks for SFTP. makeSessionClient hands makeFtpClient on as a
 * factory, called with the protocol in use. The SFTP callbacks and that factory keep the prompter
 * by pointer, so it must outlive the clients.
 */
#include "sessions/clientfactory.h"

#include "core/messages.h"
#include "core/prompter.h"
#include "core/servertrust.h"
#include "platform/ftp/qtftpclient.h"
#include "platform/ftp/sftpclient.h"

namespace xet {

QString knownHostsPath(const QString &programDir)
{
    // "C:/xet" and "C:/xet/" both give "C:/xet/known_hosts".
    return (programDir.endsWith(u'/') ? programDir : programDir + u'/') + QStringLiteral("known_hosts");
}

std::unique_ptr<FtpClient> makeFtpClient(FtpProtocol protocol, const QString &programDir, Prompter &prompter)
{
    if (protocol != FtpProtocol::Sftp) {
        auto c = std::make_unique<QtFtpClient>();
        c->setTlsMode(protocol == FtpProtocol::Ftps ? FtpTlsMode::Explicit : FtpTlsMode::None);
        // A certificate the system does not vouch for is the user's decision, kept beside config.ini.
        c->setIdentityCheck(ServerTrust::checker(ServerTrust::pathIn(programDir), prompter));
        return c;
    }
    auto c = std::make_unique<SftpClient>();
    const QString file = knownHostsPath(programDir);
    c->setKnownHostsPath(file);
    Prompter *p = &prompter;
    c->confirmUnknownKey = [p](const SshHostKey &k) {
        return p->confirm(Messages::GM(137), Messages::GM(159, {k.host, QString::number(k.port), CRLF + CRLF,
                                                                k.type, CRLF, k.fingerprint, CRLF + CRLF}));
    };
    // Only informs: unlike the question above it returns no decision. `file` is captured by value
    // because the callback outlives this function.
    c->warnChangedKey = [p, file](const SshHostKey &k) {
        p->message(BoxKind::Warning, Messages::GM(137),
                   Messages::GM(160, {k.host, QString::number(k.port), CRLF + CRLF, k.type, k.fingerprint,
                                      CRLF, k.remembered, CRLF + CRLF, file}));
    };
    return c;
}

std::unique_ptr<ProtocolFtpClient> makeSessionClient(const QString &programDir, Prompter &prompter)
{
    Prompter *p = &prompter;
    // programDir is copied into the factory, which may run long after the caller's string is gone.
    return std::make_unique<ProtocolFtpClient>(
        [programDir, p](FtpProtocol protocol) { return makeFtpClient(protocol, programDir, *p); });
}

} // namespace xet
