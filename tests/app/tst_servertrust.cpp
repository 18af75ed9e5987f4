// Trusted server identities: what is asked, what is kept, and that a
// changed identity is never accepted without a warning.
#include "core/messages.h"
#include "core/servertrust.h"
#include "support/scriptedprompter.h"
#include "support/testmain.h"

#include <QFile>
#include <QTemporaryDir>

using namespace xet;
using xet::test::ScriptedPrompter;

namespace {

// Only the fingerprint has to be given; the defaults describe one TLS server on port 21, so a test
// changes just the part it is about. The details line and the problem text are the same for all
// callers, which lets decision() search the prompts for them.
ServerIdentity identity(const QString &fingerprint, const QString &host = QStringLiteral("ftp.example.hu"),
                        int port = 21, const QString &kind = QStringLiteral("tls"))
{
    return {kind,
            host,
            port,
            fingerprint,
            {QStringLiteral("Tulajdonos: example")},
            QStringLiteral("self-signed")};
}

} // namespace

// Each test works in a QTemporaryDir of its own, so no trust file exists at the start and no test
// sees entries left by another. Expectations are checked through what ServerTrust returns, what
// the prompter recorded and what the file holds afterwards.
class TstServerTrust : public QObject
{
    Q_OBJECT
private slots:
    // A row combines a stored fingerprint, an offered one and the user's answer. A warning is
    // expected exactly where both fingerprints are present and differ; a question is expected
    // where the answer is 0 or 1.
    void decision_data()
    {
        QTest::addColumn<QString>("stored"); // "" = nothing stored
        QTest::addColumn<QString>("offered");
        QTest::addColumn<int>("answer"); // -1 = no question expected, 0 no, 1 yes
        QTest::addColumn<bool>("refuseChanges");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("keptAfter");
        QTest::newRow("known: no box") << "AA:BB"
                                       << "AA:BB" << -1 << false << true << 0 << "AA:BB";
        QTest::newRow("unknown, yes: kept") << ""
                                            << "AA:BB" << 1 << false << true << 0 << "AA:BB";
        QTest::newRow("unknown, no: nothing kept") << ""
                                                   << "AA:BB" << 0 << false << false << 0 << "";
        QTest::newRow("changed, no") << "AA:BB"
                                     << "CC:DD" << 0 << false << false << 1 << "AA:BB";
        QTest::newRow("changed, yes: replaced") << "AA:BB"
                                                << "CC:DD" << 1 << false << true << 1 << "CC:DD";
        // Refusal still warns once but asks nothing, so the answer is -1 and the stored
        // fingerprint has to survive.
        QTest::newRow("changed, refused outright") << "AA:BB"
                                                   << "CC:DD" << -1 << true << false << 1 << "AA:BB";
    }
    void decision()
    {
        QFETCH(QString, stored);
        QFETCH(QString, offered);
        QFETCH(int, answer);
        QFETCH(bool, refuseChanges);
        QFETCH(bool, accepted);
        QFETCH(int, warnings);
        QFETCH(QString, keptAfter);
        QTemporaryDir dir;
        ServerTrust trust(ServerTrust::pathIn(dir.path()));
        // With nothing stored the trust file is never written here, so the check starts from an
        // unknown server.
        if (!stored.isEmpty())
            QVERIFY(trust.remember(identity(stored)));
        ScriptedPrompter prompter;
        // An answer is queued only where a question is due. The later checks then catch both
        // mistakes: a question too many, or a queued answer that was never used.
        if (answer >= 0)
            prompter.answerConfirm(answer == 1);
        const auto onChange
            = refuseChanges ? ServerTrust::OnChange::Refuse : ServerTrust::OnChange::AskAfterWarning;
        QCOMPARE(trust.check(identity(offered), &prompter, onChange), accepted);
        QVERIFY(prompter.unexpected().isEmpty());
        QCOMPARE(prompter.pendingAnswers(), 0);
        QCOMPARE(prompter.count(QStringLiteral("warning")), warnings);
        QCOMPARE(prompter.count(QStringLiteral("confirm")), answer >= 0 ? 1 : 0);
        // The known server passes silently, so there is no text to search in that row.
        if (answer >= 0 || warnings) {
            // What is shown: host and port, the offered fingerprint, the details and the problem.
            QVERIFY(prompter.hasText(QStringLiteral("ftp.example.hu:21")));
            QVERIFY(prompter.hasText(offered));
            QVERIFY(prompter.hasText(QStringLiteral("Tulajdonos: example")));
            QVERIFY(prompter.hasText(QStringLiteral("self-signed")));
        }
        if (warnings)
            QVERIFY(prompter.hasText(stored)); // the old fingerprint beside the new
        // A fresh object reads the same file.
        ServerTrust again(ServerTrust::pathIn(dir.path()));
        // value_or turns a missing entry into an empty string, which is how the table writes
        // "nothing kept". Reading through a second object proves that the result reached the disk
        // and not just the memory of the first.
        QCOMPARE(
            again.remembered(QStringLiteral("tls"), QStringLiteral("ftp.example.hu"), 21).value_or(QString()),
            keptAfter);
    }

    // Without a prompter (while a handshake waits) only what is stored passes.
    void noPrompterAcceptsOnlyTheStored()
    {
        QTemporaryDir dir;
        ServerTrust trust(ServerTrust::pathIn(dir.path()));
        QVERIFY(trust.remember(identity(QStringLiteral("AA:BB"))));
        QVERIFY(trust.check(identity(QStringLiteral("AA:BB")), nullptr));
        // The three refusals differ in their reason: here a changed fingerprint for a known
        // server, then a host with no entry, then an empty fingerprint for the known server. With
        // a null prompter nobody can be asked, so each has to end in false.
        QVERIFY(!trust.check(identity(QStringLiteral("CC:DD")), nullptr));
        QVERIFY(!trust.check(identity(QStringLiteral("AA:BB"), QStringLiteral("other.hu")), nullptr));
        QVERIFY(!trust.check(identity(QString()), nullptr));
    }

    // An entry is identified by host, port and kind together. Each row after the first varies one
    // of them against the stored ftp.example.hu, 21, tls; only a difference in the host's letter
    // case still finds the same entry.
    void keys_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("same");
        QTest::newRow("same") << "ftp.example.hu" << 21 << "tls" << true;
        QTest::newRow("host in other case") << "FTP.Example.HU" << 21 << "tls" << true;
        QTest::newRow("other port") << "ftp.example.hu" << 990 << "tls" << false;
        QTest::newRow("other host") << "www.example.hu" << 21 << "tls" << false;
        QTest::newRow("ssh key of the same host") << "ftp.example.hu" << 21 << "ssh-ed25519" << false;
    }
    // The same steps give two outcomes. If the keys are equal, storing EE:FF replaces AA:BB, so
    // looking up AA:BB reports Changed. If they differ, two entries stand side by side and AA:BB
    // is still Same.
    void keys()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, kind);
        QFETCH(bool, same);
        QTemporaryDir dir;
        ServerTrust trust(ServerTrust::pathIn(dir.path()));
        QVERIFY(trust.remember(identity(QStringLiteral("AA:BB"))));
        QCOMPARE(trust.lookup(identity(QStringLiteral("AA:BB"), host, port, kind)),
                 same ? ServerTrust::Match::Same : ServerTrust::Match::Unknown);
        // Remembering another key leaves the first one alone.
        QVERIFY(trust.remember(identity(QStringLiteral("EE:FF"), host, port, kind)));
        QCOMPARE(trust.lookup(identity(QStringLiteral("AA:BB"))),
                 same ? ServerTrust::Match::Changed : ServerTrust::Match::Same);
        // The entry is forgotten under the row's own spelling, so FTP.Example.HU has to remove
        // what was first stored as ftp.example.hu.
        QVERIFY(trust.forget(kind, host, port));
        QCOMPARE(trust.lookup(identity(QStringLiteral("EE:FF"), host, port, kind)),
                 ServerTrust::Match::Unknown);
    }

    // Fields that would break the file's lines are refused, and foreign lines are skipped.
    void fileStaysWellFormed()
    {
        QTemporaryDir dir;
        const QString path = ServerTrust::pathIn(dir.path());
        ServerTrust trust(path);
        // A tab separates the fields of an entry and a line break ends it, so either inside a
        // value would be read back as different fields or entries. An empty host is refused as
        // well.
        QVERIFY(!trust.remember(identity(QStringLiteral("AA\tBB"))));
        QVERIFY(!trust.remember(identity(QStringLiteral("AA:BB"), QStringLiteral("evil\nhost"))));
        QVERIFY(!trust.remember(identity(QStringLiteral("AA:BB"), QString())));
        {
            // The inner scope closes the file, which flushes the bytes before the lookup reads
            // them.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Four lines: one without tabs, one whose port is not a number, an empty one, and one
            // valid entry that has to be found despite the others.
            f.write("garbage line\r\ntls\tx.hu\tnotaport\tAA\r\n\r\ntls\tftp.example.hu\t21\tAA:BB\r\n");
        }
        // The trust object was built before this content was written, so the lookup must reflect
        // the file as it is now.
        QCOMPARE(trust.lookup(identity(QStringLiteral("AA:BB"))), ServerTrust::Match::Same);
        // Adding an entry rewrites a file that also holds bad lines; the valid entry from before
        // must come through.
        QVERIFY(trust.remember(identity(QStringLiteral("11:22"), QStringLiteral("b.hu"))));
        QCOMPARE(trust.lookup(identity(QStringLiteral("AA:BB"))), ServerTrust::Match::Same);
        QCOMPARE(trust.lookup(identity(QStringLiteral("11:22"), QStringLiteral("b.hu"))),
                 ServerTrust::Match::Same);
    }

    // What the file holds beside our entries (a user's comment, a line of
    // another program, entries past what is read) is never lost by a write.
    void aWriteLosesNothingTheFileHeld_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("written");
        QTest::newRow("comments and foreign lines")
            << QByteArray("# a szolgaltato gepe\r\ngarbage line\r\ntls\tx.hu\tnotaport\tAA\r\n"
                          "tls\tftp.example.hu\t21\tAA:BB\r\n")
            << true;
        // One comment line of 5 * 1024 * 1024 = 5242880 bytes stands before the entry. A write
        // based on a partial read would drop that entry, so both remember and forget are expected
        // to refuse.
        QTest::newRow("entries past what is read")
            << (QByteArray(5 * 1024 * 1024, '#') + "\r\ntls\tftp.example.hu\t21\tAA:BB\r\n") << false;
    }
    void aWriteLosesNothingTheFileHeld()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = ServerTrust::pathIn(dir.path());
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        ServerTrust trust(path);
        QCOMPARE(trust.remember(identity(QStringLiteral("11:22"), QStringLiteral("b.hu"))), written);
        // The new host is added before the old one is removed, so both kinds of write run over the
        // same foreign lines.
        QCOMPARE(trust.forget(QStringLiteral("tls"), QStringLiteral("ftp.example.hu"), 21), written);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        // After a refusal the file must be identical byte for byte, not merely still contain the
        // entry.
        if (!written) {
            QCOMPARE(now, content);
            return;
        }
        // Lines are compared trimmed because splitting at the line feed leaves the carriage return
        // on them. The ftp.example.hu line is skipped since forget has just removed it.
        for (const QByteArray &line : content.split('\n'))
            if (!line.trimmed().isEmpty() && !line.contains("ftp.example.hu"))
                QVERIFY2(now.contains(line.trimmed()), line.constData());
        QVERIFY(!now.contains("ftp.example.hu"));
        QCOMPARE(trust.lookup(identity(QStringLiteral("11:22"), QStringLiteral("b.hu"))),
                 ServerTrust::Match::Same);
    }

    // A yes still lets this connection go on when the file cannot be written; the user is told.
    void unwritableFileIsSaid()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("blocked"))));
        // The trust file's place is taken by a folder: it can never be written.
        ServerTrust trust(dir.filePath(QStringLiteral("blocked")));
        ScriptedPrompter prompter;
        prompter.answerConfirm(true);
        QVERIFY(trust.check(identity(QStringLiteral("AA:BB")), &prompter));
        // This warning is about the failed save; the server was unknown, so no changed identity is
        // involved.
        QCOMPARE(prompter.count(QStringLiteral("warning")), 1);
        // The expected text is built from the message id and the path, so a rewording of the
        // message does not break the test.
        QVERIFY(prompter.hasText(GM(Msg::TrustNotSaved, {dir.filePath(QStringLiteral("blocked"))})));
    }
};

// The moc output is included below because a Q_OBJECT class declared in a .cpp file needs its
// generated code in the same translation unit.
XET_TEST_MAIN(TstServerTrust)
#include "tst_servertrust.moc"
