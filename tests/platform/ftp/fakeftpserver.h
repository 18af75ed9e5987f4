#pragma once
// A scripted FTP server on 127.0.0.1 for faults a real server will not
// produce on demand. It runs in the test's own thread: the client's waiting
// loop serves its sockets too.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <QTimer>

#include <functional>
#include <memory>

namespace xet::test {

class FakeFtpServer
{
public:
    enum class Greeting { Normal, Silent, CloseAtOnce, Garbage };
    enum class Retr { Normal, DropAllMidway, Fail426Midway, ShortButComplete, NeverConnect, ReplyBeforeData };
    // How control replies travel: whole, or each byte in a packet of its own.
    enum class Wire { Whole, ByteByByte };
    enum class Pasv { Loopback, Unspecified, Private, RefusedPort };
    enum class Stor { Normal, CutShortButClaimSuccess, StopsReading };
    // What a hostile server does; each sends without end (up to a bound far
    // beyond the client's limits) unless the client stops it.
    enum class Attack {
        None,
        ReplyFlood,         // PWD answered by an endless stream of replies
        EndlessListing,     // LIST data that never ends
        EndlessListingLine, // LIST data: one line without end
        EndlessReplyLine,   // PWD: one reply line without end
        HugeReply,          // PWD: a multi-line reply without end
        LongErrorText,      // CWD: a refusal of 100 lines of 2,000 characters
        StaleReply,         // CWD: a second, unasked reply right after the answer
        TrickledGreeting,   // the greeting, one byte at a time, never finished
    };

    Greeting greeting = Greeting::Normal;
    Retr retr = Retr::Normal;
    Pasv pasv = Pasv::Loopback;
    Stor stor = Stor::Normal;
    Wire wire = Wire::Whole;
    Attack attack = Attack::None;
    bool userLogsIn = false; // USER answered with 230
    bool epsv = false;       // else 502, so the client falls back to PASV
    QByteArray pwdReply = "257 \"/\" is the current directory";
    QMap<QByteArray, QByteArray> replies; // verb -> whole reply line(s), overriding the defaults
    QByteArray payload = "0123456789abcdefghij";

    QList<QByteArray> commands; // every line received
    QByteArray stored;          // bytes of the last STOR
    std::function<void()> onConnection;
    std::function<void(const QByteArray &line)> onCommand; // before the command is answered

    FakeFtpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_dataServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_dataServer, &QTcpServer::newConnection, &m_dataServer, [this] {
            while (m_dataServer.hasPendingConnections())
                setData(m_dataServer.nextPendingConnection());
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    bool received(const QByteArray &prefix) const
    {
        for (const QByteArray &c : commands)
            if (c.startsWith(prefix))
                return true;
        return false;
    }

    // The server ends the session on its own, as after an idle time-out.
    void hangUp()
    {
        if (!m_ctrl)
            return;
        reply(m_ctrl, "421 Timeout.");
        m_ctrl->disconnectFromHost();
    }

private:
    void accept()
    {
        QTcpSocket *s = m_server.nextPendingConnection();
        m_ctrl = s;
        if (onConnection)
            onConnection();
        switch (greeting) {
        case Greeting::Silent:
            break;
        case Greeting::CloseAtOnce:
            s->disconnectFromHost();
            return;
        case Greeting::Garbage:
            s->write("HELLO THERE\r\n");
            break;
        case Greeting::Normal:
            if (attack == Attack::TrickledGreeting) {
                trickle(s, "220-", 'x');
                break;
            }
            reply(s, "220-Fake server\r\n220 ready");
            break;
        }
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
            while (s->canReadLine()) {
                QByteArray line = s->readLine();
                line.chop(line.endsWith("\r\n") ? 2 : 1);
                commands << line;
                if (onCommand)
                    onCommand(line);
                handle(s, line);
            }
        });
    }

    void reply(QTcpSocket *s, const QByteArray &text)
    {
        if (wire == Wire::Whole) {
            s->write(text + "\r\n");
            return;
        }
        // one byte a pass of the event loop, without delay: as many packets as bytes
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const bool idle = m_drip.isEmpty();
        m_drip += text + "\r\n";
        m_dripTo = s;
        if (idle)
            dripNext();
    }
    void dripNext()
    {
        if (m_drip.isEmpty() || !m_dripTo || m_dripTo->state() != QAbstractSocket::ConnectedState) {
            m_drip.clear();
            return;
        }
        m_dripTo->write(m_drip.left(1));
        m_dripTo->flush();
        m_drip.remove(0, 1);
        if (!m_drip.isEmpty())
            QTimer::singleShot(0, m_dripTo, [this] { dripNext(); });
    }

    void handle(QTcpSocket *s, const QByteArray &line)
    {
        if (greeting == Greeting::Silent)
            return;
        const QByteArray verb = line.split(' ').first().toUpper();
        if (verb == "PWD" && attack == Attack::ReplyFlood)
            return pump(s, "257 \"/\"\r\n", "200 nobody asked\r\n");
        if (verb == "PWD" && attack == Attack::EndlessReplyLine)
            return pump(s, "257 \"/", "a");
        if (verb == "PWD" && attack == Attack::HugeReply)
            return pump(s, "257-here it comes\r\n", QByteArray(1000, 'h') + "\r\n");
        if (verb == "CWD" && attack == Attack::LongErrorText) {
            QByteArray r = "550-No.\r\n";
            for (int i = 0; i < 100; ++i)
                r += QByteArray(2000, 'e') + "\r\n";
            return reply(s, r + "550 No.");
        }
        if (verb == "CWD" && attack == Attack::StaleReply)
            return reply(s, "250 Changed.\r\n550 Stale reply nobody asked for.");
        if (replies.contains(verb)) {
            reply(s, replies.value(verb));
            if (replies.value(verb).startsWith("421"))
                s->disconnectFromHost();
            return;
        }
        if (verb == "USER")
            reply(s, userLogsIn ? "230 No password needed" : "331 Password please");
        else if (verb == "PASS")
            reply(s, "230 Logged in");
        else if (verb == "FEAT")
            reply(s, "211-Features:\r\n UTF8\r\n SIZE\r\n211 End");
        else if (verb == "PWD")
            reply(s, pwdReply);
        else if (verb == "EPSV" && epsv)
            reply(s, "229 Entering Extended Passive Mode (|||" + QByteArray::number(m_dataServer.serverPort())
                         + "|)");
        else if (verb == "EPSV")
            reply(s, "502 Not implemented");
        else if (verb == "PASV")
            reply(s, pasvReply());
        else if (verb == "PORT" || verb == "EPRT") {
            m_activePort = activePort(line);
            reply(s, "200 OK");
        } else if (verb == "RETR" || verb == "LIST" || verb == "NLST" || verb == "STOR") {
            startTransfer(s, verb);
        } else if (verb == "QUIT") {
            reply(s, "221 Bye");
            s->disconnectFromHost();
        } else if (verb == "ABOR") {
            reply(s, "226 Nothing to abort");
        } else {
            reply(s, "200 OK");
        }
    }

    QByteArray pasvReply()
    {
        quint16 p = m_dataServer.serverPort();
        QByteArray host = "127,0,0,1";
        if (pasv == Pasv::Unspecified)
            host = "0,0,0,0";
        else if (pasv == Pasv::Private)
            host = "10,1,2,3";
        else if (pasv == Pasv::RefusedPort) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            p = probe.serverPort(); // closed again when probe goes
        }
        return "227 Entering Passive Mode (" + host + ',' + QByteArray::number(p >> 8) + ','
               + QByteArray::number(p & 0xff) + ")";
    }

    static quint16 activePort(const QByteArray &line)
    {
        if (line.startsWith("EPRT")) {
            const QList<QByteArray> f = line.mid(5).split('|');
            return f.size() > 3 ? quint16(f[3].toUInt()) : 0;
        }
        const QList<QByteArray> n = line.mid(5).split(',');
        return n.size() == 6 ? quint16(n[4].toUInt() * 256 + n[5].toUInt()) : 0;
    }

    void setData(QTcpSocket *d)
    {
        m_data = d;
        if (stor == Stor::StopsReading) {
            d->setReadBufferSize(1); // the kernel's buffers fill, then the window closes
            return;
        }
        QObject::connect(d, &QTcpSocket::readyRead, d, [this, d] {
            stored += d->readAll();
            if (stor == Stor::CutShortButClaimSuccess && m_pendingVerb == "STOR" && !stored.isEmpty()) {
                m_pendingVerb.clear();
                d->abort();
                reply(m_ctrl, "226 Stored");
            }
        });
        QObject::connect(d, &QTcpSocket::disconnected, d, [this, d] {
            if (d->isOpen())
                stored += d->readAll();
            if (m_pendingVerb == "STOR" && m_ctrl)
                reply(m_ctrl, "226 Stored");
            m_pendingVerb.clear();
        });
        if (!m_pendingVerb.isEmpty())
            runTransfer();
    }

    void startTransfer(QTcpSocket *s, const QByteArray &verb)
    {
        m_pendingVerb = verb;
        if (verb == "STOR")
            stored.clear();
        if (verb == "RETR" && retr == Retr::ShortButComplete)
            reply(s, "150 Opening (" + QByteArray::number(payload.size() * 2) + " bytes)");
        else
            reply(s, "150 Opening data connection");
        if (m_activePort) {
            if (retr == Retr::NeverConnect)
                return;
            auto *d = new QTcpSocket(s);
            QObject::connect(d, &QTcpSocket::connected, d, [this, d] { setData(d); });
            d->connectToHost(QHostAddress::LocalHost, m_activePort);
            m_activePort = 0;
            return;
        }
        if (m_data)
            runTransfer();
    }

    void runTransfer()
    {
        QTcpSocket *d = m_data;
        if (m_pendingVerb == "STOR")
            return; // wait for the client's end of file
        const QByteArray verb = m_pendingVerb;
        m_pendingVerb.clear();
        m_data = nullptr;
        if (verb == "LIST" && attack == Attack::EndlessListing)
            return pump(d, {}, "-rw-r--r-- 1 a b 20 Jan  1  2020 another file in an endless folder.txt\r\n");
        if (verb == "LIST" && attack == Attack::EndlessListingLine)
            return pump(d, "-rw-r--r-- 1 a b 20 Jan  1  2020 ", "n");
        if (verb == "LIST" || verb == "NLST") {
            d->write("-rw-r--r-- 1 a b 20 Jan  1  2020 file.txt\r\n");
            d->disconnectFromHost();
            reply(m_ctrl, "226 Done");
            return;
        }
        switch (retr) {
        case Retr::Normal:
            d->write(payload);
            d->disconnectFromHost();
            reply(m_ctrl, "226 Done");
            break;
        case Retr::ShortButComplete:
            d->write(payload);
            d->disconnectFromHost();
            reply(m_ctrl, "226 Done");
            break;
        case Retr::DropAllMidway:
            d->write(payload.left(payload.size() / 2));
            d->disconnectFromHost();
            m_ctrl->disconnectFromHost();
            break;
        case Retr::Fail426Midway:
            d->write(payload.left(payload.size() / 2));
            d->disconnectFromHost();
            reply(m_ctrl, "426 Connection closed; transfer aborted.");
            break;
        case Retr::NeverConnect:
            break;
        case Retr::ReplyBeforeData:
            // the final reply overtakes the data, as it can with two connections
            reply(m_ctrl, "226 Done");
            QTimer::singleShot(100, d, [d, payload = payload] {
                d->write(payload);
                d->disconnectFromHost();
            });
            break;
        }
    }

    // Writes `unit` again and again after `head`, never more than a little
    // ahead of the reader, until the peer goes or the bound is reached.
    void pump(QTcpSocket *s, const QByteArray &head, const QByteArray &unit)
    {
        constexpr qint64 Bound = 1024LL * 1024 * 1024;
        QByteArray block;
        while (block.size() < 64 * 1024)
            block += unit;
        auto sent = std::make_shared<qint64>(0);
        s->write(head);
        auto more = [s, block, sent] {
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 256 * 1024
                   && *sent < Bound) {
                s->write(block);
                *sent += block.size();
            }
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
        more();
    }

    // One byte, then the next when the timer fires: a greeting that never ends.
    void trickle(QTcpSocket *s, const QByteArray &head, char unit)
    {
        s->write(head);
        auto *timer = new QTimer(s);
        auto left = std::make_shared<int>(100000);
        QObject::connect(timer, &QTimer::timeout, s, [s, unit, left, timer] {
            if (--*left <= 0 || s->state() != QAbstractSocket::ConnectedState)
                return timer->stop();
            s->write(&unit, 1);
        });
        timer->start(20);
    }

    QTcpServer m_server;
    QTcpServer m_dataServer;
    QPointer<QTcpSocket> m_ctrl;
    QPointer<QTcpSocket> m_data;
    QPointer<QTcpSocket> m_dripTo;
    QByteArray m_drip; // control bytes not yet sent, with Wire::ByteByByte
    QByteArray m_pendingVerb;
    quint16 m_activePort = 0;
};

} // namespace xet::test
