#pragma once
// Runs tools/devserver.py (FTP + HTTP of one folder on 127.0.0.1) for a test.
// The server exits on its own when this object's pipe closes, so a crashed
// test leaves nothing behind.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace xet::test {

class DevServer
{
public:
    struct Options
    {
        bool tls = false;      // explicit TLS required on control and data
        bool tlsReuse = false; // with tls: data connections must resume the control's TLS session
        QString root;          // served folder; empty: a fresh temp folder
        QString site;          // program web site folder (update.php, download/)
        QString user = QStringLiteral("xet");
        QString password = QStringLiteral("secret-xet");
        QStringList faults; // misbehaviours of tools/devserver.py (its FAULT_MODES), one --fault each
    };

    DevServer();
    explicit DevServer(Options o);
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    // Starts the server and waits (bounded) for its ready line.
    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const;

    int ftpPort() const { return m_ftpPort; }
    int httpPort() const { return m_httpPort; }
    QString root() const { return m_root; } // absolute, no trailing '/'
    QString user() const { return m_options.user; }
    QString password() const { return m_options.password; }
    QString httpBase() const;                   // "http://127.0.0.1:PORT/"
    QString certPath() const { return m_cert; } // PEM; empty without TLS
    bool tls() const { return m_options.tls; }

private:
    Options m_options;
    QProcess m_process;
    int m_ftpPort = 0;
    int m_httpPort = 0;
    QString m_root;
    QString m_cert;
};

} // namespace xet::test
