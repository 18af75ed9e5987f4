/*
 * Checks how the saved states of one file are found in a backup folder and how a single state is
 * described. The first test fills a temporary folder with files and compares the names that come
 * back, in order; the second sets a known file time and looks for it in the entry text. Both work
 * on real files, and a new folder is made for each run.
 */
#include "history/backuphistory.h"
#include "support/tempprogramdir.h"
#include "support/testmain.h"

#include <QFile>

using namespace xet;

class TstBackupHistory : public QObject
{
    Q_OBJECT
private slots:
    void states_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("newest first")
            << "index.html" << QStringList{"index.html", "index_1.html", "index_2.html"}
            << QStringList{"index_2.html", "index_1.html", "index.html"};
        QTest::newRow("a gap hides nothing") << "index.html" << QStringList{"index.html", "index_2.html"}
                                             << QStringList{"index_2.html", "index.html"};
        // By number 10 comes before 2 here; an order by text would put "a_2.css" ahead of
        // "a_10.css".
        QTest::newRow("numbers as numbers") << "a.css" << QStringList{"a.css", "a_2.css", "a_10.css"}
                                            << QStringList{"a_10.css", "a_2.css", "a.css"};
        QTest::newRow("no extension")
            << "README" << QStringList{"README", "README_1"} << QStringList{"README_1", "README"};
        // A letter, a leading zero and another extension each keep a file out of the list.
        QTest::newRow("look-alikes ignored")
            << "index.html" << QStringList{"index.html", "index_x.html", "index_01.html", "index_1.htm"}
            << QStringList{"index.html"};
        // Numbered files alone give an empty list: the unnumbered one has to exist.
        QTest::newRow("no unnumbered file") << "index.html" << QStringList{"index_1.html"} << QStringList{};
    }
    void states()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, files);
        QFETCH(QStringList, listed);
        test::TempProgramDir dir;
        for (const QString &f : files)
            dir.write("b/" + f, "x");
        QStringList got;
        // The folder is cut off the path, so the rows can hold bare names.
        for (const BackupState &s : backupStates(dir.file("b/"), name))
            got << s.path.mid(dir.file("b/").size());
        QCOMPARE(got, listed);
    }

    void entryShowsUtcTimeSizeAndName()
    {
        test::TempProgramDir dir;
        dir.write("index.html", "12345");
        QFile f(dir.file("index.html"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The time is given in UTC, so the expected text does not depend on the time zone of the
        // machine.
        const QDateTime when(QDate(2026, 7, 1), QTime(12, 30, 5), Qt::UTC);
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        f.close();
        const QString entry = backupEntryText(dir.file("index.html"));
        QVERIFY2(entry.contains(QLocale::system().toString(QTime(12, 30, 5), QLocale::LongFormat).left(5)),
                 qPrintable(entry));
        // The number in brackets is the size in bytes: "12345" gives 5.
        QVERIFY(entry.endsWith("  [5]  (index.html)"));
    }
};

XET_TEST_MAIN(TstBackupHistory)
#include "tst_backuphistory.moc"
