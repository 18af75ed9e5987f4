#pragma once
// Runs a real FTP server from Debian (vsftpd, proftpd) for one test on a
// loopback port, with its own configuration, log, served folder and, for
// explicit TLS, a certificate made at run time. Both need root (they
// switch to the test account after the login); without it, or without the
// server's files, start() says why and the test skips.
//
// The login is a system account made for these tests ("xetftp", no home);
// its random password is made once and kept for root alone in
// /run/xetrovan-test, so tests and the bench can run side by side.
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace xet::test {

class InteropServer
{
public:
    enum class Kind { Vsftpd, Proftpd };
    struct Options
    {
        Kind kind = Kind::Vsftpd;
        bool tls = false;  // explicit TLS required on control and data
        bool utf8 = true;  // the server offers UTF8 (vsftpd only: without it names are bytes)
        bool ascii = true; // text mode converts line ends (vsftpd's ascii_*_enable)
    };

    explicit InteropServer(Options o);
    ~InteropServer();
    InteropServer(const InteropServer &) = delete;
    InteropServer &operator=(const InteropServer &) = delete;

    // Empty when the server answers with its greeting; else why it cannot run.
    QString start();
    void stop();

    static QString name(Kind k)
    {
        return k == Kind::Vsftpd ? QStringLiteral("vsftpd") : QStringLiteral("proftpd");
    }
    int port() const { return m_port; }
    QString root() const { return m_root; } // absolute, no trailing '/'
    QString user() const;
    QString password() const;
    QString certPath() const { return m_cert; } // PEM; empty without TLS
    QString logText() const;                    // the server's own log, for failure messages
    QString tlsLogText() const;                 // proftpd's TLS log, whole; empty for vsftpd
    // Makes a file or folder below root() the test account's, as an upload would.
    void hand(const QString &path) const { hand(QFileInfo(path).absoluteFilePath().toUtf8()); }
    void hand(const QByteArray &nativePath) const;

private:
    QString writeConfig();
    QString makeCertificate();

    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_root;
    QString m_cert;
    QString m_key;
    QString m_log;
};

} // namespace xet::test
