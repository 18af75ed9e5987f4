#pragma once
// Makes the FTP client for a session's protocol: FTP and FTPS on Qt Network,
// SFTP on libssh with the program's own known_hosts beside config.ini and the
// host-key questions put to the user.
#include "platform/ftp/protocolclient.h"

#include <QString>
#include <memory>

namespace xet {

class Prompter;

// The file SFTP host keys are remembered in.
QString knownHostsPath(const QString &programDir);

std::unique_ptr<FtpClient> makeFtpClient(FtpProtocol protocol, const QString &programDir, Prompter &prompter);
// One client object whose connection follows the protocol set on it.
std::unique_ptr<ProtocolFtpClient> makeSessionClient(const QString &programDir, Prompter &prompter);

} // namespace xet
