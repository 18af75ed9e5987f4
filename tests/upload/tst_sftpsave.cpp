// The save's server steps over SFTP against OpenSSH's sshd: the backup of the
// server's copy, the upload under the test name and the rename onto the page.
#include "core/messages.h"
#include "core/reporter.h"
#include "platform/ftp/ftperror.h"
#include "platform/ftp/sftpclient.h"
#include "support/scriptedprompter.h"
#include "support/sshdserver.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"
#include "upload/serverbackup.h"

#include <QDir>
#include <QFile>

using namespace xet;

namespace {

// Stands in a marker for a file that cannot be opened, so a comparison fails visibly instead of
// mistaking a missing file for an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TstSftpSave : public QObject
{
    Q_OBJECT
private slots:
    void backupThenReplace()
    {
        test::TempProgramDir dir;
        test::SshdServer sshd;
        QString error;
        QVERIFY2(sshd.start(&error), qPrintable(error));
        // SSH clients look for their agent through this variable. It is set before the connection,
        // so that the key comes from the fixture's agent and not from the one of whoever runs the
        // test.
        qputenv("SSH_AUTH_SOCK", sshd.agentSocket().toLocal8Bit());
        SftpClient ftp;
        ftp.setHost(QStringLiteral("127.0.0.1"));
        ftp.setPort(sshd.port());
        ftp.setUsername(sshd.keyUser());
        ftp.setKnownHostsPath(dir.file(QStringLiteral("known_hosts")));
        // The known_hosts path lies in this run's temporary directory, so the host key may be
        // unknown; the callback accepts it without a question.
        ftp.confirmUnknownKey = [](const SshHostKey &) { return true; };
        ftp.connectToServer();

        test::ScriptedPrompter prompter;
        Reporter reporter{prompter};
        QStringList log;
        ServerBackup backup{ftp, reporter, [&](const QString &line) { log << line; }};
        const BackupPlace place{dir.path(), QStringLiteral("backup"), QStringLiteral("Biztonságos"),
                                QStringLiteral("index.html")};
        const QString page = sshd.root() + QStringLiteral("/index.html");

        // nothing on the server: nothing to keep
        QVERIFY(backup.backUp(place, QStringLiteral("index.html")));
        QVERIFY(log.isEmpty());

        // the server's copy is kept before it is replaced, and only the page remains
        struct Step
        {
            QByteArray onServer, saved;
        };
        // The second step starts from the bytes the first one saved, so its backup has to hold the
        // first upload and not the oldest copy again.
        const Step steps[] = {{"<p>régi</p>\r\n", "<p>új</p>\r\n"}, {"<p>új</p>\r\n", "<p>újabb</p>\r\n"}};
        for (const Step &s : steps) {
            QFile f(page);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(s.onServer);
            f.close();
            QVERIFY(backup.backUp(place, QStringLiteral("index.html")));
            // Checked before the upload: at this point the backup must already hold the bytes that
            // the rename is about to replace.
            QCOMPARE(readAll(backup.lastVersionPath()), s.onServer);
            ftp.putData(s.saved, QStringLiteral("xet_test.tmp"));
            ftp.rename(QStringLiteral("xet_test.tmp"), QStringLiteral("index.html"));
            QCOMPARE(readAll(page), s.saved);
            QCOMPARE(QDir(sshd.root()).entryList(QDir::Files), QStringList{QStringLiteral("index.html")});
        }
        // One line for each step's backup; the first call, with no file on the server, added none.
        QCOMPARE(log.size(), 2);
        QVERIFY(prompter.records().isEmpty());
    }
};

XET_TEST_MAIN(TstSftpSave)
#include "tst_sftpsave.moc"
