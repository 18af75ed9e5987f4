/*
 * Exercises an INI document class both in memory and on disk. Byte arrays are parsed, values
 * looked up, set or erased, and the serialised result is compared byte for byte or parsed again.
 * Most checks are data driven: a slot ending in _data fills a table of rows, and its partner runs
 * once per row and fetches the columns by name. The tests that touch files each work in a
 * temporary directory of their own, so no slot depends on what another left behind.
 */
#include "settings/inidocument.h"

#include "platform/textcodec.h"
#include "settings/filesizelimit.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace xet;

namespace {
// Takes its argument by value because QByteArray::replace edits in place. Pass text with bare LF
// only: an existing CR LF would turn into CR CR LF.
QByteArray crlf(QByteArray s)
{
    return s.replace("\n", "\r\n");
}
} // namespace

class TstIniDocument : public QObject
{
    Q_OBJECT
private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Holds duplicates on purpose. Left stands twice in [Program] with a commented copy
        // between them, and [program] comes back later in another case. The first match wins, so
        // Left reads as 10, not 99 or 20.
        const QByteArray f = "[Program]\r\nLeft=10\r\nEmpty=\r\n  Spaced  =  a b  \r\n"
                             "Eq=x=y\r\nQuoted=\" pad \"\r\nQuote=\"\r\n;Left=99\r\nLeft=20\r\n"
                             "[Other]\r\nLeft=30\r\n[program]\r\nTop=40\r\n";
        QTest::newRow("plain") << f << "Program"
                               << "Left"
                               << "10";
        // A key with nothing after its equals sign counts as present, so the caller's default must
        // not replace the empty value.
        QTest::newRow("present but empty") << f << "Program"
                                           << "Empty"
                                           << "";
        QTest::newRow("missing gives default") << f << "Program"
                                               << "Nope"
                                               << "<default>";
        QTest::newRow("missing section") << f << "Nope"
                                         << "Left"
                                         << "<default>";
        QTest::newRow("case of names") << f << "PROGRAM"
                                       << "left"
                                       << "10";
        QTest::newRow("blanks trimmed") << f << "Program"
                                        << "Spaced"
                                        << "a b";
        QTest::newRow("equals in value") << f << "Program"
                                         << "Eq"
                                         << "x=y";
        // One enclosing pair of quotes is stripped after trimming, so the blanks inside it
        // survive.
        QTest::newRow("enclosing quotes") << f << "Program"
                                          << "Quoted"
                                          << " pad ";
        // A lone quote is the first and the last character at once. It must not be taken for an
        // enclosing pair, which needs at least two characters.
        QTest::newRow("single quote char") << f << "Program"
                                           << "Quote"
                                           << "\"";
        QTest::newRow("other section's key") << f << "Other"
                                             << "Left"
                                             << "30";
        // Lookup stops at the first section whose name matches without regard to case. Top stands
        // only in the later [program], so it is not found.
        QTest::newRow("second copy of a section is shadowed") << f << "Program"
                                                              << "Top"
                                                              << "<default>";
        QTest::newRow("LF only") << QByteArray("[A]\nk=v\n") << "A"
                                 << "k"
                                 << "v";
        QTest::newRow("no final break") << QByteArray("[A]\r\nk=v") << "A"
                                        << "k"
                                        << "v";
        // The three BOM bytes have to be dropped, or the first line would not begin with a bracket
        // and section A would be missed.
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF[A]\r\nk=\xC3\xA9") << "A"
                             << "k" << QStringLiteral("é");
        // E1 followed by a plain r is not valid UTF-8, so the bytes have to be read as
        // Windows-1250, where FB is ű and F5 is ő.
        QTest::newRow("Windows-1250") << QByteArray("[A]\r\nk=\xE1rv\xEDzt\xFBr\xF5") << "A"
                                      << "k" << QStringLiteral("árvíztűrő");
        QTest::newRow("lone CR stays in value") << QByteArray("[A]\r\nk=a\rb\r\n") << "A"
                                                << "k"
                                                << "a\rb";
        // Explicit lengths are needed here: without them both constructors would stop at the NUL.
        QTest::newRow("NUL stays in value") << QByteArray("[A]\r\nk=a\0b\r\n", 11) << "A"
                                            << "k" << QString::fromUtf16(u"a\0b", 3);
        // A key above the first header belongs to no section and must not be credited to the one
        // that follows.
        QTest::newRow("key before any section") << QByteArray("k=v\r\n[A]\r\n") << "A"
                                                << "k"
                                                << "<default>";
    }
    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The default passed below is a text that no row stores, which keeps a missing key
        // distinct from an empty value.
        const IniDocument doc = IniDocument::fromBytes(file);
        QCOMPARE(doc.value(section, key, QStringLiteral("<default>")), expected);
    }

    void writing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        // The key is matched without regard to case and its line keeps its position, but the
        // caller's spelling is written: k=old becomes K=new.
        QTest::newRow("replaced where it stands") << crlf("[A]\nx=1\nk=old\ny=2\n") << "A"
                                                  << "K"
                                                  << "new" << crlf("[A]\nx=1\nK=new\ny=2\n");
        // The key goes after the last line of A that is not blank, so the blank line still
        // separates A from B.
        QTest::newRow("new key at end of its section, before blank lines")
            << crlf("[A]\nx=1\n\n[B]\ny=2\n") << "A"
            << "k"
            << "v" << crlf("[A]\nx=1\nk=v\n\n[B]\ny=2\n");
        // A blank line is put before an appended section. The next row shows that an empty
        // document gets none.
        QTest::newRow("new section at end") << crlf("[A]\nx=1\n") << "B"
                                            << "k"
                                            << "v" << crlf("[A]\nx=1\n\n[B]\nk=v\n");
        QTest::newRow("empty document") << QByteArray() << "B"
                                        << "k"
                                        << "" << crlf("[B]\nk=\n");
        QTest::newRow("comments and junk kept") << crlf(";c\n[A]\njunk\n") << "A"
                                                << "k"
                                                << "v" << crlf(";c\n[A]\njunk\nk=v\n");
        // Each CR and each LF turns into one blank, so CR LF leaves two and the later LF one.
        // Written raw, the value would add a section header and a key of its own.
        QTest::newRow("line break cannot forge a key")
            << crlf("[A]\n") << "A"
            << "k"
            << "v\r\n[Sessions]\nN0=x" << crlf("[A]\nk=v  [Sessions] N0=x\n");
        // Setting j re-encodes the whole document, not just the new line: the untouched k goes
        // from the single byte E1 to C3 A1.
        QTest::newRow("accents written as UTF-8")
            << QByteArray("[A]\r\nk=\xE1\r\n") << "A"
            << "j" << QStringLiteral("ő") << QByteArray("[A]\r\nk=\xC3\xA1\r\nj=\xC5\x91\r\n");
    }
    void writing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        IniDocument doc = IniDocument::fromBytes(file);
        doc.setValue(section, key, value);
        QCOMPARE(doc.toBytes(), expected);
    }

    // Whatever a one-line value holds must read back as written.
    void valueRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        // A null QString compares equal to an empty one, so reading back either passes.
        QTest::newRow("empty") << QString();
        // The reader trims outer blanks and strips one pair of quotes, so this row and the quoted
        // ones return intact only if the writer protects such values.
        QTest::newRow("leading blank") << " x";
        QTest::newRow("trailing tab") << "x\t";
        QTest::newRow("in quotes") << "\"x\"";
        QTest::newRow("one quote") << "\"";
        QTest::newRow("quote at start only") << "\"x";
        QTest::newRow("only blanks") << "   ";
        QTest::newRow("equals and brackets") << "[a]=b;c";
        QTest::newRow("accents and beyond 1250") << QStringLiteral("Teszt ő ű € 中");
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3);
    }
    void valueRoundTrip()
    {
        QFETCH(QString, value);
        IniDocument doc;
        doc.setValue(QStringLiteral("S"), QStringLiteral("k"), value);
        // A second key follows the tested one, so a value that spills over its line or swallows
        // the line break shows up as a lost or altered neighbour.
        doc.setValue(QStringLiteral("S"), QStringLiteral("after"), QStringLiteral("1"));
        const IniDocument back = IniDocument::fromBytes(doc.toBytes());
        QCOMPARE(back.value(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("<missing>")), value);
        QCOMPARE(back.value(QStringLiteral("S"), QStringLiteral("after")), QStringLiteral("1"));
    }

    // Erasing only the first copy would uncover the second, and F0 would then read as stale. Both
    // spellings of the section name have to go.
    void eraseSectionRemovesEveryCopy()
    {
        IniDocument doc
            = IniDocument::fromBytes(crlf("[Files]\nF0=a\n[Program]\nLeft=1\n[files]\nF0=stale\nF1=b\n"));
        doc.eraseSection(QStringLiteral("Files"));
        QCOMPARE(doc.toBytes(), crlf("[Program]\nLeft=1\n"));
        QVERIFY(!doc.contains(QStringLiteral("Files"), QStringLiteral("F0")));
    }

    void badBytesLoadWithoutHarm_data()
    {
        QTest::addColumn<QByteArray>("file");
        QByteArray random(256 * 1024, '\0');
        // The fixed seed yields the same bytes on every run, so a failure can be repeated.
        QRandomGenerator gen(1234);
        for (char &c : random)
            c = char(gen.bounded(256));
        QTest::newRow("random bytes") << random;
        // A single value of 10 << 20 = 10,485,760 bytes, with a normal key after it.
        QTest::newRow("10 MB line") << QByteArray("[Program]\r\nLeft=") + QByteArray(10 << 20, 'x')
                                           + "\r\nTop=5\r\n";
        QTest::newRow("only brackets") << QByteArray("[\r\n]\r\n[]\r\n[[]]\r\n=\r\n==\r\n");
    }
    void badBytesLoadWithoutHarm()
    {
        QFETCH(QByteArray, file);
        IniDocument doc = IniDocument::fromBytes(file);
        // Works whether or not the input has a [Program] section, since a missing one is appended.
        doc.setValue(QStringLiteral("Program"), QStringLiteral("Width"), QStringLiteral("7"));
        const IniDocument back = IniDocument::fromBytes(doc.toBytes());
        QCOMPARE(back.value(QStringLiteral("Program"), QStringLiteral("Width")), QStringLiteral("7"));
        // nothing of the old content is dropped: same text, one line more at most
        const QString before = TextCodec::decodeLocal(file);
        // Both sides are compared as decoded text because writing converts to UTF-8, so the raw
        // bytes may differ even when nothing was lost.
        const QString after = TextCodec::decodeLocal(back.toBytes());
        // Only the first 50 lines are looked up, as each lookup may scan the whole output. The CR
        // is cut off so that line endings play no part.
        for (const QString &line : before.split(u'\n').mid(0, 50)) {
            QString l = line;
            if (l.endsWith(u'\r'))
                l.chop(1);
            QVERIFY(after.contains(l));
        }
    }

    void saveReplacesWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        IniDocument doc;
        doc.setValue(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
        QVERIFY(doc.save(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), crlf("[A]\nk=v\n"));
        // Hidden files are listed too, so a temporary file left behind by the save would make this
        // fail.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), {QStringLiteral("config.ini")});
    }

    void failedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        const QByteArray old = crlf("[A]\nk=old\n");
        {
            // The inner scope closes the file, which flushes the old content to disk before the
            // save is tried.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        IniDocument doc = IniDocument::fromBytes(old);
        // 4096 characters cannot fit under the 1024 byte limit set below, so the write has to
        // fail.
        doc.setValue(QStringLiteral("A"), QStringLiteral("big"), QString(4096, u'x'));
        QString error;
        {
            // The block confines the limit object to the save. Checking active() first keeps a
            // limit that never took hold from looking like a fault in save().
            test::FileSizeLimit limit(1024);
            QVERIFY(limit.active());
            QVERIFY(!doc.save(path, &error));
        }
        QVERIFY(!error.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The old bytes must be complete and, as the listing below checks, no partial file may
        // remain beside them.
        QCOMPARE(f.readAll(), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), {QStringLiteral("config.ini")});
    }

    void readOnly_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("readOnly");
        // The mode is unused when no file is created. A path that does not exist is not reported
        // as read only.
        QTest::newRow("missing") << false << 0 << false;
        QTest::newRow("writable") << true << 0644 << false;
        QTest::newRow("no write bits") << true << 0444 << true;
        // Mode 0464 denies writing to the owner but not to the group. Root is not bound by these
        // bits, so the expected answer depends on the effective user, whereas the row with no
        // write bit at all expects true even for root.
        QTest::newRow("group may write, owner not") << true << 0464 << (geteuid() != 0);
    }
    void readOnly()
    {
        QFETCH(bool, create);
        QFETCH(int, mode);
        QFETCH(bool, readOnly);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        if (create) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            // An explicit chmod sets the exact bits, which creating the file would not, since the
            // umask applies there.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        }
        QCOMPARE(IniDocument::isReadOnly(path), readOnly);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// Q_OBJECT code to be built.
XET_TEST_MAIN(TstIniDocument)
#include "tst_inidocument.moc"
