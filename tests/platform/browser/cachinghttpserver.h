/*
 * Answers GET requests with a body made by the caller's function and tells afterwards how often a
 * path was asked for. A new connection gets its own buffer; once the header's end has arrived, the
 * path is counted, the function is called with that count, and the connection is closed after the
 * answer. It runs on the event loop of the thread that made it, so a test has to keep events going
 * while it waits.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 that invites caching (a long max-age) and
// counts the requests per path, to show that the view fetches afresh.
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace xet::test {

class CachingHttpServer : public QObject
{
public:
    // `body(path, n)` answers the n-th request (1-based) of `path`.
    using Body = std::function<QByteArray(const QString &path, int n)>;

    explicit CachingHttpServer(Body body) : m_body(std::move(body))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    // Port 0 lets the system choose a free port, so base() is right only after start() has
    // succeeded.
    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    int requests(const QString &path) const { return m_count.value(path); }

private:
    void serve(QTcpSocket *socket)
    {
        // A request may arrive in pieces. The buffer belongs to this connection and is freed when
        // it ends.
        auto *buffer = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Waits for the empty line that ends the header. Past 65536 bytes nothing is answered.
            if (!buffer->contains("\r\n\r\n") || buffer->size() > 65536)
                return;
            // The first line "GET /page.html HTTP/1.1" splits into three parts, and the middle one
            // is the path with its leading slash.
            const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QString path = first.size() > 1 ? QString::fromLatin1(first.at(1)) : QString();
            // A path not seen before starts from 0 in the hash, so its first request is number 1.
            const int n = ++m_count[path];
            const QByteArray body = m_body(path, n);
            QByteArray head = "HTTP/1.1 200 OK\r\n"
                              "Content-Type: text/html; charset=utf-8\r\n"
                              "Cache-Control: public, max-age=3600\r\n"
                              "Connection: close\r\n"
                              "Content-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n";
            socket->write(head + body);
            // Pending bytes are still sent before the socket closes.
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    Body m_body;
    QHash<QString, int> m_count;
};

} // namespace xet::test
