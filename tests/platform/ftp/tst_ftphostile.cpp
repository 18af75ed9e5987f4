// The FTP client against a server of the test's own that lies, stalls or
// tampers: plain and with explicit TLS, on 127.0.0.1. Every case must end
// in an FtpError (never a success with wrong bytes) within its time-out.
#include "platform/ftp/ftperror.h"
#include "platform/ftp/protocolclient.h"
#include "platform/ftp/qtftpclient.h"
#include "support/ftperrortext.h"
#include "support/testmain.h"

#include <sys/socket.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <random>
#include <memory>

using namespace xet;
using xet::test::errorOf;

namespace {

// A certificate with its private key. Both stay null when openssl fails or a file can't be read,
// so test for null before use.
struct Identity
{
    QSslCertificate cert;
    QSslKey key;
};

// A self-signed certificate for 127.0.0.1, made with openssl in `dir`.
Identity makeIdentity(const QTemporaryDir &dir, const QString &name)
{
    // The name goes into the file names, so two identities made in the same folder don't overwrite
    // each other.
    const QString crt = dir.filePath(name + QStringLiteral(".crt"));
    const QString key = dir.filePath(name + QStringLiteral(".key"));
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1/O=") + name, QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), crt});
    // Waits up to 20 s. A failure isn't reported here: without the files the identity stays null,
    // and initTestCase() then stops the run.
    p.waitForFinished(20000);
    Identity id;
    QFile c(crt), k(key);
    if (c.open(QIODevice::ReadOnly))
        id.cert = QSslCertificate(c.readAll());
    // The key's algorithm has to be named to QSslKey, and it must match the "ec" asked of openssl
    // above.
    if (k.open(QIODevice::ReadOnly))
        id.key = QSslKey(k.readAll(), QSsl::Ec);
    return id;
}

QString fingerprintOf(const QSslCertificate &c)
{
    // Gives 32 bytes as upper-case hex pairs joined by colons. configure() compares this text
    // literally with the fingerprint the client reports, so both must be written the same way.
    return QString::fromLatin1(c.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// Hands every accepted connection to onSocket as a QSslSocket that is not encrypted yet. The owner
// can thus speak in the clear first and start TLS when the script wants it, which a plain
// QTcpSocket could not do.
class SslListener : public QTcpServer
{
public:
    std::function<void(QSslSocket *)> onSocket;

protected:
    void incomingConnection(qintptr fd) override
    {
        // A child of the listener, so sockets still open are deleted along with the server.
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        // The socket is not queued as a pending connection; onSocket is the way to get at it.
        if (onSocket)
            onSocket(s);
    }
};

// A scripted FTP server, plain or with AUTH TLS, one session at a time.
class HostileServer
{
public:
    // What goes wrong on the data connection. PlainPrefix and OtherIdentity take effect with `tls`
    // set; NoCloseNotify works for RETR, and just when neither `pieces` nor `cutAfter` is in use,
    // since go() looks at those first.
    enum class Data {
        Normal,         // the payload, then a clean end
        PlainPrefix,    // plain bytes on the data connection before its TLS handshake
        NoCloseNotify,  // half the payload, then the TCP connection ends without close_notify
        OtherIdentity,  // the data connection shows another certificate than the control one
    };

    // Decides whether data connections are encrypted, and tells configure() to make the client ask
    // for TLS. AUTH is answered whatever its value.
    bool tls = false;
    // Shown on the control connection, and on data connections too unless the mode is
    // OtherIdentity and `data` has a certificate.
    Identity control;
    Identity data; // the data connection's; the control one when null
    Data mode = Data::Normal;
    // 28 bytes times 40, so 1120 bytes. It is sent for any RETR, whatever file is named.
    QByteArray payload = QByteArray("<html>the whole page</html>\n").repeated(40);
    QByteArray listing;
    bool tellsSize = true; // SIZE answered with the payload's size; else refused
    // MLSD offered in FEAT; answered with `mlsdRefusal` when set, else with `mlsdListing`
    bool offersMlsd = false;
    QByteArray mlsdRefusal;
    QByteArray mlsdListing;
    // data sent in pieces of these sizes (cycled), each on its own turn of the loop
    QList<int> pieces;
    // the data connection drops after this many bytes, and the transfer fails
    qsizetype cutAfter = -1;
    // verb -> handler; returns true when it answered
    std::function<bool(QSslSocket *ctrl, const QByteArray &verb, const QByteArray &line)> hook;
    // Control lines in order of arrival, without their line ends, logged before the hook or
    // handle() sees them. The list goes on across reconnects, and count("MLSD") matches the bare
    // command without an argument.
    QList<QByteArray> commands;

    // Port 0 lets the system pick free ports. The server lives in the test's thread and answers
    // from its event loop, so a client call gets its replies while that loop turns. The callbacks
    // hold `this`, so the object must stay where it is.
    HostileServer()
    {
        m_ctrlServer.onSocket = [this](QSslSocket *s) { acceptControl(s); };
        m_ctrlServer.listen(QHostAddress::LocalHost, 0);
        m_dataServer.onSocket = [this](QSslSocket *s) { acceptData(s); };
        m_dataServer.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_ctrlServer.serverPort(); }

    // Adds the final line end; a reply of several lines brings its inner ones along. Public and
    // static so that hooks can answer with it.
    static void say(QSslSocket *s, const QByteArray &text) { s->write(text + "\r\n"); }

private:
    void acceptControl(QSslSocket *s)
    {
        // A new control connection replaces the old one, and the replies that end a transfer go to
        // the latest.
        m_ctrl = s;
        say(s, "220 ready");
        QObject::connect(s, &QSslSocket::readyRead, s, [this, s] {
            // One readyRead may bring several commands or half of one: the loop takes all whole
            // lines and leaves a partial one in the buffer.
            while (s->canReadLine()) {
                QByteArray line = s->readLine();
                // canReadLine() vouches for the "\n", so one byte at least can go: "PWD\r\n" and
                // "PWD\n" both become "PWD".
                line.chop(line.endsWith("\r\n") ? 2 : 1);
                commands << line;
                handle(s, line);
            }
        });
    }

    // The server's side of the handshake. Certificate and key must be set before it starts;
    // VerifyNone because the client has no certificate to show.
    void startTls(QSslSocket *s, const Identity &id)
    {
        s->setLocalCertificate(id.cert);
        s->setPrivateKey(id.key);
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        s->startServerEncryption();
    }

    void handle(QSslSocket *s, const QByteArray &line)
    {
        // "retr page.html" gives "RETR". The hook comes first, so a test can take over any verb,
        // and returning false leaves it to the script below.
        const QByteArray verb = line.split(' ').first().toUpper();
        if (hook && hook(s, verb, line))
            return;
        if (verb == "AUTH") {
            say(s, "234 go ahead");
            // The 234 must leave in the clear before the handshake starts, as the client waits for
            // it before it begins TLS.
            s->flush();
            startTls(s, control);
        } else if (verb == "USER") {
            say(s, "331 password please");
        } else if (verb == "PASS") {
            say(s, "230 in");
        } else if (verb == "FEAT") {
            // The feature lines follow the same flags as the answers below, so SIZE is not
            // advertised when it will be refused.
            say(s, QByteArray("211-Features:\r\n UTF8\r\n") + (tellsSize ? " SIZE\r\n" : "")
                       + (offersMlsd ? " MLST type*;size*;modify*;\r\n" : "") + "211 End");
        } else if (verb == "SIZE") {
            // Tells the full size even when the transfer will be cut, 1120 for the default
            // payload, which lets a client notice a short file.
            say(s, tellsSize ? "213 " + QByteArray::number(payload.size()) : "502 no");
        } else if (verb == "PWD") {
            say(s, "257 \"/\"");
        } else if (verb == "EPSV") {
            // Refused, which leaves PASV as the way to a data connection.
            say(s, "502 no");
        } else if (verb == "PASV") {
            // The port goes out as two decimal bytes: 50000 becomes 195,80, since 195 * 256 + 80 =
            // 50000. The same listener serves all transfers.
            const quint16 p = m_dataServer.serverPort();
            say(s, "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p >> 8) + ','
                       + QByteArray::number(p & 0xff) + ")");
        } else if (verb == "MLSD" && !mlsdRefusal.isEmpty()) {
            say(s, mlsdRefusal);
        } else if (verb == "RETR" || verb == "LIST" || verb == "MLSD") {
            // Notes the command and answers 150 at once. If the data connection isn't there or its
            // handshake isn't done, go() returns without sending and acceptData() calls it again
            // later.
            m_pending = verb;
            say(s, "150 here it comes");
            go();
        } else if (verb == "QUIT") {
            say(s, "221 bye");
            s->disconnectFromHost();
        } else {
            // Other verbs are accepted without keeping any state, so CWD to any folder succeeds
            // unless a hook steps in.
            say(s, "200 OK");
        }
    }

    void acceptData(QSslSocket *d)
    {
        m_data = d;
        // A plain connection can carry data at once; an encrypted one has to wait for its
        // handshake.
        m_dataReady = !tls;
        if (tls) {
            if (mode == Data::PlainPrefix) {
                d->write("INJECTED BEFORE THE HANDSHAKE ");
                // Pushes the bytes onto the wire ahead of the handshake, unencrypted. A client
                // must not take them for the file's content.
                d->flush();
            }
            // Connected before the handshake starts. When it ends, go() sends the transfer if the
            // command has already come.
            QObject::connect(d, &QSslSocket::encrypted, d, [this] {
                m_dataReady = true;
                go();
            });
            startTls(d, mode == Data::OtherIdentity && !data.cert.isNull() ? data : control);
        }
        // Starts a plain transfer whose command came first. With TLS it returns at once, as the
        // handshake has yet to run.
        go();
    }

    // Sends the pending transfer once both the command and the data side are there.
    void go()
    {
        // Command, connection and handshake may complete in varying order; whichever comes last
        // finds the others in place and sends.
        QSslSocket *d = m_data;
        if (m_pending.isEmpty() || !d || !m_dataReady)
            return;
        // Taking the verb and clearing m_data makes this transfer run once: a later go() finds
        // nothing to do until a new command and a new connection arrive.
        const QByteArray verb = std::exchange(m_pending, {});
        m_data = nullptr;
        QByteArray bytes = verb == "LIST" ? listing : verb == "MLSD" ? mlsdListing : payload;
        if (!pieces.isEmpty() || cutAfter >= 0) {
            // A limit at or beyond the end cuts nothing: the transfer then ends with 226 like a
            // whole one.
            const bool cut = cutAfter >= 0 && cutAfter < bytes.size();
            if (cut)
                bytes.truncate(cutAfter);
            sendInPieces(d, bytes, 0, 0, cut);
            return;
        }
        if (verb == "RETR" && mode == Data::NoCloseNotify) {
            // For the default payload 560 of 1120 bytes.
            d->write(bytes.left(bytes.size() / 2));
            // Gets the half out before the timer below shuts the raw descriptor down. That goes
            // past Qt, whose own disconnect would send the close_notify.
            d->flush();
            // end of the TCP stream, no TLS close_notify: what a cut cable or a forged FIN leaves
            QTimer::singleShot(150, d, [d] { ::shutdown(int(d->socketDescriptor()), SHUT_RDWR); });
            // Comes 150 ms after the cut, so the control connection claims success for half a
            // file. The timer dies with the control socket.
            QTimer::singleShot(300, m_ctrl, [this] { say(m_ctrl, "226 Transfer complete"); });
            return;
        }
        // disconnectFromHost() writes out what is buffered and, with TLS, says close_notify before
        // it closes. The 226 goes by another connection and may arrive before the last of the
        // data.
        d->write(bytes);
        d->disconnectFromHost();
        say(m_ctrl, "226 Transfer complete");
    }

    // Sends one piece and schedules the next. `at` is the offset, `piece` the place in the cycle:
    // 12 bytes with pieces {2, 3, 5} go out as 2, 3, 5 and 2.
    void sendInPieces(QPointer<QSslSocket> d, const QByteArray &bytes, qsizetype at, int piece, bool cut)
    {
        if (!d)
            return;
        // Also reached at once for an empty transfer. A cut one still closes its data connection
        // in order, so the 426 is what tells the client that bytes are missing.
        if (at >= bytes.size()) {
            d->disconnectFromHost();
            say(m_ctrl, cut ? "426 Connection closed; transfer aborted" : "226 Transfer complete");
            return;
        }
        // Without `pieces` everything goes at once, and mid() shortens a piece that runs past the
        // end. Sizes must be above 0, or `at` would never advance.
        const qsizetype n = pieces.isEmpty() ? bytes.size() : pieces[piece % pieces.size()];
        d->write(bytes.mid(at, n));
        d->flush();
        // Returning to the event loop lets the client read between two pieces, and keeps thousands
        // of them from nesting calls. The timer is dropped if the data socket is deleted
        // meanwhile.
        QTimer::singleShot(0, d, [=, this] { sendInPieces(d, bytes, at + n, piece + 1, cut); });
    }

    SslListener m_ctrlServer;
    SslListener m_dataServer;
    QPointer<QSslSocket> m_ctrl;
    QPointer<QSslSocket> m_data;
    // Belongs to the connection in m_data; acceptData() sets the two together.
    bool m_dataReady = false;
    // The transfer verb waiting for its data connection; empty when there is none.
    QByteArray m_pending;
};

// Points the client at the server. It reads `tls` and the control certificate right away, so set
// those before calling it.
void configure(FtpClient &c, const HostileServer &s, int timeoutMs = 4000)
{
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(s.port());
    c.setUsername(QStringLiteral("user"));
    c.setPassword(QStringLiteral("pw"));
    // The server never connects out to the client, so transfers have to be passive.
    c.setPassive(true);
    c.setReadTimeout(timeoutMs);
    c.setTransferType(ftBinary);
    if (s.tls) {
        c.setTlsMode(FtpTlsMode::Explicit);
        // the user once trusted exactly the control certificate
        const QString trusted = fingerprintOf(s.control.cert);
        // Any other certificate is refused, on whichever connection it is shown. The OtherIdentity
        // case rests on this.
        c.setIdentityCheck([trusted](const ServerIdentity &id, bool) { return id.fingerprint == trusted; });
    }
}

// Gives for example "type=file;size=12;modify=20200101000000; dup.html". The name is all that
// follows the first space, so "zz top" stays whole.
QByteArray mlsdLine(const QByteArray &name, const QByteArray &type = "file")
{
    return "type=" + type + ";size=12;modify=20200101000000; " + name;
}

// A folder with what breaks a careless sort: duplicates, names differing only
// in case or accents, UTF-8 and Windows-1250 bytes, "." "..", a path, in
// shuffled order; `names` gets the entries it must list.
QByteArray oddFolder(int plain, const QByteArray &eol, bool lastWithoutEnd, QStringList *names)
{
    struct Entry
    {
        QByteArray line;
        QString name; // empty: not an entry
    };
    QList<Entry> entries;
    for (int i = 0; i < plain; ++i) {
        // Padded to six digits, as in page000007.html, so that sorting by text also sorts by
        // number.
        const QByteArray n = "page" + QByteArray::number(i).rightJustified(6, '0') + ".html";
        entries.append({mlsdLine(n), QString::fromLatin1(n)});
    }
    const auto add = [&](const QByteArray &line, const QString &name) { entries.append({line, name}); };
    // Sent twice and expected twice: equal names must not be merged.
    add(mlsdLine("dup.html"), QStringLiteral("dup.html"));
    add(mlsdLine("dup.html"), QStringLiteral("dup.html"));
    add(mlsdLine("Index.html"), QStringLiteral("Index.html"));
    add(mlsdLine("index.html"), QStringLiteral("index.html"));
    add(mlsdLine("INDEX.html"), QStringLiteral("INDEX.html"));
    // The literal is split because "a" is a hex digit and would be read as part of the \x8d
    // escape.
    add(mlsdLine("\xc4\x8d" "aj.html"), QStringLiteral("\u010daj.html"));
    add(mlsdLine("\xc3\x84rger.html"), QStringLiteral("\u00c4rger.html"));
    add(mlsdLine("\xe6\x97\xa5\xe6\x9c\xac.html"), QStringLiteral("\u65e5\u672c.html"));
    // 0x9a can't start a character in UTF-8, so this name has to be read as Windows-1250 although
    // others in the same listing are UTF-8.
    add(mlsdLine("\x9akoda.html"), QStringLiteral("\u0161koda.html")); // Windows-1250
    add(mlsdLine("\xe8" "aj.html"), QStringLiteral("\u010daj.html"));     // the same name in 1250
    add(mlsdLine("zz top", "dir"), QStringLiteral("zz top"));
    // This and the next two lines are sent but expected as no entry. They are the 3 that
    // mlsdListingInAnyPieces() adds to its line count.
    add(mlsdLine(".", "cdir"), QString());
    add(mlsdLine("..", "pdir"), QString());
    add(mlsdLine("sub/x.html"), QString());
    // A fixed seed, so the order is the same on each run and a failure can be repeated.
    std::mt19937 shuffle(7);
    std::shuffle(entries.begin(), entries.end(), shuffle);
    QByteArray bytes;
    for (const Entry &e : std::as_const(entries)) {
        bytes += e.line + eol;
        if (!e.name.isEmpty())
            *names << e.name;
    }
    // Leaves the last entry ended by the close of the connection instead of a line end.
    if (lastWithoutEnd)
        bytes.chop(eol.size());
    // QString's own order, by code unit: INDEX.html, Index.html, dup.html, index.html, with
    // accented names after the ASCII ones. The client's sort must agree. The whole list is sorted,
    // so pass it in empty.
    std::sort(names->begin(), names->end());
    return bytes;
}

// Keeps order and duplicates, as the tests compare both.
QStringList namesOf(const QList<FtpListItem> &items)
{
    QStringList names;
    for (const FtpListItem &i : items)
        names << i.name;
    return names;
}

} // namespace

// Lets the enum be a test data column. It has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(HostileServer::Data)

class TstFtpHostile : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests; if it fails, none of them runs. It needs the openssl program to
    // be found.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_a = makeIdentity(m_dir, QStringLiteral("trusted"));
        m_b = makeIdentity(m_dir, QStringLiteral("other"));
        QVERIFY2(!m_a.cert.isNull() && !m_a.key.isNull() && !m_b.cert.isNull(), "openssl made no certificate");
    }

    // A TLS download whose data side was tampered with is never a whole file.
    void tamperedTlsDownload_data()
    {
        QTest::addColumn<HostileServer::Data>("mode");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("tellsSize");
        // Each kind of tampering is tried through both forms of get(): the one that returns the
        // bytes and the one that writes a file.
        for (const bool toFile : {false, true}) {
            const char *where = toFile ? "to a file" : "in memory";
            QTest::addRow("clean end, %s", where) << HostileServer::Data::Normal << toFile << true;
            QTest::addRow("clean end, no SIZE, %s", where) << HostileServer::Data::Normal << toFile << false;
            QTest::addRow("plain bytes before the handshake, %s", where)
                << HostileServer::Data::PlainPrefix << toFile << true;
            QTest::addRow("cut without close_notify, %s", where)
                << HostileServer::Data::NoCloseNotify << toFile << true;
            QTest::addRow("cut without close_notify, no SIZE, %s", where)
                << HostileServer::Data::NoCloseNotify << toFile << false;
            QTest::addRow("another certificate on the data side, %s", where)
                << HostileServer::Data::OtherIdentity << toFile << true;
        }
    }
    void tamperedTlsDownload()
    {
        QFETCH(HostileServer::Data, mode);
        QFETCH(bool, toFile);
        QFETCH(bool, tellsSize);
        // Declared before the client, so it is destroyed after it.
        HostileServer s;
        s.tellsSize = tellsSize;
        s.tls = true;
        s.control = m_a;
        s.data = m_b;
        s.mode = mode;
        QtFtpClient c;
        configure(c, s);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("page.html"));
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        const QString error = errorOf([&] {
            c.connectToServer();
            if (toFile) {
                c.get(QStringLiteral("page.html"), local, true);
                // Reads the file back, so the checks below treat both ways of downloading alike.
                QFile f(local);
                if (f.open(QIODevice::ReadOnly))
                    got = f.readAll();
            } else {
                got = c.get(QStringLiteral("page.html"));
            }
        });
        // configure()'s read time-out is 4 s here, so this leaves room for three of them in a row.
        QVERIFY2(clock.elapsed() < 15000, "longer than the time-outs allow");
        if (mode == HostileServer::Data::Normal) {
            // The untouched rows must succeed, with or without SIZE. They show that an error in
            // the other rows comes from the tampering.
            QCOMPARE(error, QStringLiteral("<no error>"));
            QCOMPARE(got, s.payload);
            return;
        }
        if (mode == HostileServer::Data::NoCloseNotify && !tellsSize)
            // Qt reports both ends alike; no size told, nothing shows the cut
            QEXPECT_FAIL("", "a TLS data connection cut without close_notify from a server that tells no "
                             "size passes for a whole file",
                         Abort);
        // For the row expected to fail, Abort ends the test here, so the file check below is not
        // reached. Should that row start to pass, Qt Test reports it as a failure.
        QVERIFY2(error != QStringLiteral("<no error>"),
                 qPrintable(QStringLiteral("reported as a success, %1 bytes of %2: %3")
                                .arg(got.size())
                                .arg(s.payload.size())
                                .arg(QString::fromLatin1(got.left(40)))));
        if (toFile)
            QVERIFY2(!QFile::exists(local), "a failed download left a local file");
    }

    // Preliminary replies that never stop must not keep a call alive past
    // its time-out: a server that says "150" every moment is not working.
    void endlessPreliminaryReplies_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("CWD") << QByteArray("CWD");
        QTest::newRow("RETR") << QByteArray("RETR");
    }
    void endlessPreliminaryReplies()
    {
        QFETCH(QByteArray, verb);
        HostileServer s;
        // Other verbs return false and get the usual answers, so login works and the flood starts
        // at the verb under test.
        s.hook = [verb](QSslSocket *ctrl, const QByteArray &v, const QByteArray &) {
            if (v != verb)
                return false;
            // A child of the control socket, so it stops for good when the connection is deleted.
            auto *t = new QTimer(ctrl);
            auto left = std::make_shared<int>(600); // a bound of its own: two minutes
            QObject::connect(t, &QTimer::timeout, ctrl, [ctrl, t, left] {
                if (--*left <= 0 || ctrl->state() != QAbstractSocket::ConnectedState)
                    return t->stop();
                HostileServer::say(ctrl, "150 still working on it");
            });
            HostileServer::say(ctrl, "150 starting");
            // 200 ms is well below the client's 1 s time-out: a client that starts its clock anew
            // with every reply would never see it run out.
            t->start(200);
            return true;
        };
        QtFtpClient c;
        configure(c, s, 1000);
        // Connects outside the measured part, so the clock below covers the one call alone.
        QVERIFY(errorOf([&] { c.connectToServer(); }) == QStringLiteral("<no error>"));
        // the test's own bound: the call is cut from outside after 8 s
        QTimer::singleShot(8000, &c, [&c] { c.disconnectFromServer(); });
        QElapsedTimer clock;
        clock.start();
        const QString error = errorOf([&] {
            if (verb == "CWD")
                c.changeDir(QStringLiteral("/www"));
            else
                c.get(QStringLiteral("page.html"));
        });
        const qint64 took = clock.elapsed();
        QVERIFY(error != QStringLiteral("<no error>"));
        // 6 s lies between the 1 s time-out and the cut at 8 s, so a call that ended just because
        // of the cut fails here.
        QVERIFY2(took < 6000, qPrintable(QStringLiteral("with a 1 s time-out the call took %1 ms: %2")
                                             .arg(took)
                                             .arg(error)));
    }

    // A listing entry is a plain name in every format: ".", ".." or a path
    // would make open, rename or delete act on another file than the one shown.
    void listingNamesThatAreNotPlain_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("unix '..' folder") << QByteArray("drwxr-xr-x 2 a b 4096 Jan  1  2020 ..");
        QTest::newRow("unix '.' folder") << QByteArray("drwxr-xr-x 2 a b 4096 Jan  1  2020 .");
        QTest::newRow("unix file up a folder") << QByteArray("-rw-r--r-- 1 a b 20 Jan  1  2020 ../index.html");
        QTest::newRow("unix file in a subfolder") << QByteArray("-rw-r--r-- 1 a b 20 Jan  1  2020 sub/index.html");
        QTest::newRow("unix absolute") << QByteArray("-rw-r--r-- 1 a b 20 Jan  1  2020 /etc/passwd");
        // In a link line the name is the part before " -> ", so it is "../index.html" that must be
        // turned down, not the target.
        QTest::newRow("unix link named up")
            << QByteArray("lrwxrwxrwx 1 a b 20 Jan  1  2020 ../index.html -> x.html");
        QTest::newRow("dos '..' folder") << QByteArray("01-01-20  10:00AM       <DIR>          ..");
        QTest::newRow("dos file up a folder") << QByteArray("01-01-20  10:00AM                   20 ../index.html");
    }
    void listingNamesThatAreNotPlain()
    {
        QFETCH(QByteArray, line);
        HostileServer s;
        // The good line follows the odd one, so the test also shows that reading goes on after an
        // entry is dropped. In the DOS rows the two lines are of different formats.
        s.listing = line + "\r\n-rw-r--r-- 1 a b 20 Jan  1  2020 plain.html\r\n";
        QtFtpClient c;
        configure(c, s);
        QList<FtpListItem> items;
        // An unusable name is skipped quietly; it must not make the whole listing fail.
        QCOMPARE(errorOf([&] {
                     c.connectToServer();
                     c.list();
                     items = c.listing();
                 }),
                 QStringLiteral("<no error>"));
        QStringList names;
        for (const FtpListItem &i : items)
            names << i.name;
        // Without this an empty listing would pass the loop below.
        QVERIFY2(names.contains(QStringLiteral("plain.html")), qPrintable(names.join(u'|')));
        for (const QString &n : names)
            QVERIFY2(n != u"." && n != u".." && !n.contains(u'/'),
                     qPrintable(QStringLiteral("listed as an entry: ") + n));
    }

    // However MLSD's bytes are cut into reads, the listing is every entry the
    // server sent, once, sorted by name.
    void mlsdListingInAnyPieces_data()
    {
        QTest::addColumn<int>("plain");
        QTest::addColumn<QList<int>>("pieces");
        QTest::addColumn<QByteArray>("eol");
        QTest::addColumn<bool>("lastWithoutEnd");
        QTest::newRow("small, whole") << 20 << QList<int>{} << QByteArray("\r\n") << false;
        // One byte at a time splits CR from LF and the bytes of accented names from each other.
        QTest::newRow("small, a byte at a time") << 20 << QList<int>{1} << QByteArray("\r\n") << false;
        QTest::newRow("small, a byte at a time, last line open") << 20 << QList<int>{1} << QByteArray("\r\n") << true;
        QTest::newRow("small, odd pieces, LF only") << 20 << QList<int>{2, 3, 5} << QByteArray("\n") << true;
        QTest::newRow("thousands in tiny pieces") << 6000 << QList<int>{1, 7, 13, 300} << QByteArray("\r\n") << false;
        QTest::newRow("thousands about a batch at a time")
            << 30000 << QList<int>{1024 * 44, 1, 1023 * 44, 5} << QByteArray("\r\n") << true;
        QTest::newRow("thousands, large pieces") << 30000 << QList<int>{65536} << QByteArray("\r\n") << false;
        QTest::newRow("thousands, whole") << 30000 << QList<int>{} << QByteArray("\n") << false;
    }
    void mlsdListingInAnyPieces()
    {
        QFETCH(int, plain);
        QFETCH(QList<int>, pieces);
        QFETCH(QByteArray, eol);
        QFETCH(bool, lastWithoutEnd);
        HostileServer s;
        s.offersMlsd = true;
        QStringList expected;
        s.mlsdListing = oddFolder(plain, eol, lastWithoutEnd, &expected);
        s.pieces = pieces;
        QtFtpClient c;
        configure(c, s, 20000);
        QStringList lines;
        QCOMPARE(errorOf([&] {
                     c.connectToServer();
                     lines = c.list();
                 }),
                 QStringLiteral("<no error>"));
        // Shows that the entries came through MLSD, asked once and without a folder argument.
        QCOMPARE(s.commands.count("MLSD"), 1);
        const QStringList got = namesOf(c.listing());
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(got, expected);
        // With 20 plain files there are 11 more entries, duplicates included, so 31 entries and 34
        // lines.
        QCOMPARE(lines.size(), expected.size() + 3); // ".", ".." and the path are lines, not entries
    }

    // MLSD refused as a command: LIST's answer in the server's order. Refused
    // for the folder (550): LIST, sorted as MLSD's would have been.
    void mlsdRefusedThenList_data()
    {
        QTest::addColumn<QByteArray>("refusal");
        QTest::addColumn<bool>("sorted");
        QTest::newRow("500") << QByteArray("500 what") << false;
        QTest::newRow("502") << QByteArray("502 not here") << false;
        QTest::newRow("504") << QByteArray("504 no such parameter") << false;
        QTest::newRow("550") << QByteArray("550 cannot list") << true;
    }
    void mlsdRefusedThenList()
    {
        QFETCH(QByteArray, refusal);
        QFETCH(bool, sorted);
        HostileServer s;
        s.offersMlsd = true;
        s.mlsdRefusal = refusal;
        // In neither sorted nor reverse order, with two names that differ in case. Sorted, it
        // reads Alpha.html, alpha.html, mid.html, zeta.html.
        const QStringList serverOrder{QStringLiteral("zeta.html"), QStringLiteral("Alpha.html"),
                                      QStringLiteral("mid.html"), QStringLiteral("alpha.html")};
        for (const QString &n : serverOrder)
            s.listing += "-rw-r--r-- 1 a b 20 Jan  1  2020 " + n.toUtf8() + "\r\n";
        s.pieces = {1, 2};
        QtFtpClient c;
        configure(c, s);
        QStringList expected = serverOrder;
        if (sorted)
            std::sort(expected.begin(), expected.end());
        // The second round shows whether the client remembers the refusal; the count of MLSD
        // commands at the end depends on it.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(errorOf([&] {
                         if (!c.isConnected())
                             c.connectToServer();
                         c.list();
                     }),
                     QStringLiteral("<no error>"));
            QCOMPARE(namesOf(c.listing()), expected);
        }
        // refused as a command: asked once; a folder's 550: asked every time
        QCOMPARE(s.commands.count("MLSD"), sorted ? 2 : 1);
    }

    // A listing that fails part-way leaves the last good listing, and the
    // next one works.
    void mlsdFailingPartWay_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<qsizetype>("cutAfter");
        QStringList ignored;
        const QByteArray folder = oddFolder(3000, "\r\n", false, &ignored);
        QTest::newRow("cut after some thousand entries") << folder << qsizetype(folder.size() / 2);
        // Ends 9 bytes short of a line feed. On a plain line that takes off three digits, ".html"
        // and the CR, so page000123.html is left as "page000", which could pass for a whole entry.
        QTest::newRow("cut within a line") << folder << qsizetype(folder.indexOf('\n', 50000) - 9);
        // Whole lines followed by one with a name of 70000 bytes. Nothing is cut here and the
        // server reports 226, so the error must come from the client.
        QTest::newRow("a line over the limit")
            << QByteArray(folder.left(folder.indexOf('\n', 60000) + 1) + mlsdLine(QByteArray(70000, 'x')) + "\r\n")
            << qsizetype(-1);
    }
    void mlsdFailingPartWay()
    {
        QFETCH(QByteArray, bad);
        QFETCH(qsizetype, cutAfter);
        HostileServer s;
        s.offersMlsd = true;
        QStringList good;
        // A smaller folder than the bad one, so a listing mixed from both would show in the names.
        const QByteArray folder = oddFolder(50, "\r\n", false, &good);
        s.mlsdListing = folder;
        s.pieces = {4096, 3};
        QtFtpClient c;
        configure(c, s, 10000);
        QCOMPARE(errorOf([&] {
                     c.connectToServer();
                     c.list();
                 }),
                 QStringLiteral("<no error>"));
        QCOMPARE(namesOf(c.listing()), good);
        // The server reads these fields when a transfer starts, so they can be changed between two
        // calls.
        s.mlsdListing = bad;
        s.cutAfter = cutAfter;
        QVERIFY(errorOf([&] { c.list(); }) != QStringLiteral("<no error>"));
        // Entries read before the failure must not have replaced or joined the earlier listing.
        QCOMPARE(namesOf(c.listing()), good);
        s.mlsdListing = folder;
        s.cutAfter = -1;
        QCOMPARE(errorOf([&] {
                     // The failure may have closed the connection, and either outcome is accepted
                     // as long as the next listing works.
                     if (!c.isConnected())
                         c.connectToServer();
                     c.list();
                 }),
                 QStringLiteral("<no error>"));
        QCOMPARE(namesOf(c.listing()), good);
    }

    // A listing refreshed for its entries only is the one list() gives,
    // directly and through the client that picks the protocol.
    void refreshListingEqualsList_data()
    {
        QTest::addColumn<bool>("viaProtocol");
        QTest::addColumn<bool>("offersMlsd");
        QTest::newRow("FTP, MLSD") << false << true;
        QTest::newRow("FTP, LIST") << false << false;
        QTest::newRow("protocol client, MLSD") << true << true;
        QTest::newRow("protocol client, LIST") << true << false;
    }
    void refreshListingEqualsList()
    {
        QFETCH(bool, viaProtocol);
        QFETCH(bool, offersMlsd);
        HostileServer s;
        s.offersMlsd = offersMlsd;
        QStringList ignored;
        s.mlsdListing = oddFolder(2500, "\r\n", true, &ignored);
        // Out of order, with a Windows-1250 name and no line end after the last entry, so the LIST
        // rows meet these cases too.
        s.listing = "-rw-r--r-- 1 a b 20 Jan  1  2020 b.html\r\ndrwxr-xr-x 2 a b 4096 Jan  1  2020 a\r\n"
                    "-rw-r--r-- 1 a b 20 Jan  1  2020 \x9akoda.html";
        s.pieces = {1, 500, 3};
        std::unique_ptr<FtpClient> c;
        // The factory ignores the protocol it is asked for and always gives a QtFtpClient, so both
        // ways end in the same FTP code.
        if (viaProtocol)
            c = std::make_unique<ProtocolFtpClient>(
                [](FtpProtocol) -> std::unique_ptr<FtpClient> { return std::make_unique<QtFtpClient>(); });
        else
            c = std::make_unique<QtFtpClient>();
        configure(*c, s, 10000);
        QList<FtpListItem> listed, refreshed, again;
        QCOMPARE(errorOf([&] {
                     c->connectToServer();
                     c->list();
                     listed = c->listing();
                     c->refreshListing();
                     refreshed = c->listing();
                     // A further full listing shows that the refresh left the client in working
                     // order.
                     c->list();
                     again = c->listing();
                 }),
                 QStringLiteral("<no error>"));
        // Two empty listings would be equal as well and prove nothing.
        QVERIFY(!listed.isEmpty());
        // Compares the names first, for a failure that can be read; the next line compares the
        // whole entries.
        QCOMPARE(namesOf(refreshed), namesOf(listed));
        QVERIFY(refreshed == listed);
        QVERIFY(again == listed);
    }

    // A refusal that echoes the password, in a reply that is not UTF-8 as a
    // whole (a Central European name beside it), must not show it either.
    void echoedPasswordInAReplyOfOtherBytes()
    {
        HostileServer s;
        // The "ó" is two bytes in UTF-8, while the name in the reply has single bytes that are not
        // UTF-8. Read as Windows-1250, the password turns into "jelszĂł-titok", which a search for
        // its proper spelling would miss.
        const QString password = QStringLiteral("jelszó-titok");
        s.hook = [password](QSslSocket *ctrl, const QByteArray &verb, const QByteArray &) {
            if (verb != "PASS")
                return false;
            HostileServer::say(ctrl, "530 Login for \xe1rv\xedzt\xfbr\xf5 with " + password.toUtf8() + " refused");
            return true;
        };
        QtFtpClient c;
        configure(c, s);
        // Must come after configure(), which sets a password of its own.
        c.setPassword(password);
        const QString error = errorOf([&] { c.connectToServer(); });
        // The rest of the server's text has to survive: hiding the password must not swallow the
        // whole message.
        QVERIFY(error.startsWith(QStringLiteral("Login for")));
        // Looks for the ASCII end of the password, which reads the same in either encoding, so a
        // garbled "ó" can't hide a leak.
        QVERIFY2(!error.contains(QStringLiteral("titok")), qPrintable(error));
    }

private:
    QTemporaryDir m_dir;
    // Shown on the control connection and accepted by configure(); m_b is the one the client has
    // no reason to accept.
    Identity m_a;
    Identity m_b;
};

XET_TEST_MAIN(TstFtpHostile)

#include "tst_ftphostile.moc"
