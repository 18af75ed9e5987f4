// Which run may keep its copy in the program directory.
#include "editing/recoveryfile.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

using namespace xet;

class TstRecoveryFile : public QObject
{
    Q_OBJECT
private slots:
    // A lock file nobody is named in is what a run killed while making it
    // leaves: the next run takes it. One just made may be a run about to
    // name itself, and a live run's lock is never taken. The earlier run's
    // copy stays either way.
    void claimTakesOnlyALockNobodyHolds_data()
    {
        QTest::addColumn<QByteArray>("lockBytes");
        QTest::addColumn<int>("ageSecs");
        QTest::addColumn<bool>("heldHere");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("no lock") << QByteArray() << -1 << false << true;
        QTest::newRow("empty, a minute old") << QByteArray() << 60 << false << true;
        QTest::newRow("garbled, a minute old") << QByteArray("\x01\x02xyz\n") << 60 << false << true;
        QTest::newRow("empty, just made") << QByteArray() << 0 << false << false;
        QTest::newRow("held by a live run") << QByteArray() << -1 << true << false;
    }
    void claimTakesOnlyALockNobodyHolds()
    {
        QFETCH(QByteArray, lockBytes);
        QFETCH(int, ageSecs);
        QFETCH(bool, heldHere);
        QFETCH(bool, claimed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString programDir = dir.path() + u'/';
        const QString lockPath = programDir + QStringLiteral("xet_recovery.lock");
        QVERIFY(RecoveryFile(programDir).write({"Dev", "index.html", "2", "korabbi"}));
        if (ageSecs >= 0) {
            QFile f(lockPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(lockBytes), lockBytes.size());
            QVERIFY(f.flush());
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs),
                                  QFileDevice::FileModificationTime));
        }
        QLockFile other(lockPath);
        if (heldHere)
            QVERIFY(other.tryLock(0));

        RecoveryFile copy(programDir);
        QCOMPARE(copy.claim(), claimed);
        QVERIFY(copy.exists());
        QCOMPARE(copy.read()->text, QStringLiteral("korabbi"));
        // a second run comes after the first has claimed
        if (claimed)
            QVERIFY(!RecoveryFile(programDir).claim());
    }
};

QTEST_GUILESS_MAIN(TstRecoveryFile)
#include "tst_recoveryfile.moc"
