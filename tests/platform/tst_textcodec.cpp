// Server files keep their bytes: decoding and encoding back gives the same
// bytes, whatever the file holds.
#include "core/messages.h"
#include "platform/textcodec.h"
#include "support/testmain.h"

#include <QRandomGenerator>
#include <QStringDecoder>

using namespace xet;

// Checks that bytes from a server survive being read as text and written back, first through
// TextCodec and its fixed set of encodings, then through decodeServerFile() and
// encodeServerFile(), which carry charset, mark and line ends in a TextFormat.
// IncrementalServerDecoder is held to the result of decodeServerFile() for the same bytes, however
// they are cut up. It is driven in a fixed order: reserve() if a size is known, feed() for the
// chunks, flush(), then finish(), after which shownIsFinal() and mixedLineEnds() are asked.
class TstTextCodec : public QObject
{
    Q_OBJECT
private slots:
    void serverFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("<p>a</p>") << int(TextEncoding::Utf8) << "<p>a</p>";
        QTest::newRow("utf-8") << QByteArray("\xc5\x91\xc5\xb1") << int(TextEncoding::Utf8) << "őű";
        QTest::newRow("utf-8 with bom")
            << QByteArray("\xef\xbb\xbf\xc3\xa1") << int(TextEncoding::Utf8Bom) << "á";
        QTest::newRow("windows-1250")
            << QByteArray("\xf5\xfb\x8a") << int(TextEncoding::Windows1250) << "őűŠ";
        // C0 AF is "/" spelled in two bytes, which UTF-8 forbids. The file is therefore read as
        // windows-1250, where C0 is Ŕ and AF is Ż.
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << int(TextEncoding::Windows1250) << "aŔŻ";
        // ED A0 80 would be U+D800, half of a surrogate pair and no character in UTF-8, so the
        // three bytes are read one by one.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << int(TextEncoding::Windows1250)
                                   << QString::fromUtf16(u"\u00ED\u00A0\u20AC");
        QTest::newRow("cut sequence") << QByteArray("x\xc3") << int(TextEncoding::Windows1250) << "xĂ";
        // Once the file turns out not to be UTF-8, the three bytes of the mark become characters
        // too. Dropping them as a mark would lose them when the text is written back.
        QTest::newRow("bom then invalid") << QByteArray("\xef\xbb\xbf\xff") << int(TextEncoding::Windows1250)
                                          << QString::fromUtf16(u"\u010F\u00BB\u017C\u02D9");
        // Bytes without a character in windows-1250 become the control character of the same
        // number, so 0x81 is U+0081 and can be written back as 0x81.
        QTest::newRow("unassigned 1250 bytes")
            << QByteArray("\x81\x83\x88\x90\x98") << int(TextEncoding::Windows1250)
            << QString::fromUtf16(u"\u0081\u0083\u0088\u0090\u0098");
    }
    void serverFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, text);
        TextEncoding enc;
        const QString decoded = TextCodec::decodeServer(bytes, &enc);
        QCOMPARE(int(enc), encoding);
        QCOMPARE(decoded, text);
        // Starts as false, so the check below passes only if encode() sets it.
        bool lossless = false;
        QCOMPARE(TextCodec::encode(decoded, enc, &lossless), bytes);
        QVERIFY(lossless);
    }

    void everyByteSurvivesARoundTrip()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        // Holds only if the table is one to one: two bytes sharing a character could not both come
        // back.
        QCOMPARE(TextCodec::encode1250(TextCodec::decode1250(all)), all);
        // random bytes are mostly not UTF-8, and still come back whole
        for (int round = 0; round < 50; ++round) {
            QByteArray b(4096, Qt::Uninitialized);
            for (char &c : b)
                c = char(QRandomGenerator::global()->bounded(256));
            TextEncoding enc;
            QCOMPARE(TextCodec::encode(TextCodec::decodeServer(b, &enc), enc), b);
        }
    }

    void charactersOutsideTheCodePageAreReported()
    {
        // Starts as true, so the false checked below has to come from encode().
        bool lossless = true;
        // € and ő have windows-1250 bytes, 0x80 and 0xF5. The Chinese character has none and
        // becomes "?", a loss that only the flag reports.
        QCOMPARE(TextCodec::encode(QStringLiteral("a€ő中"), TextEncoding::Windows1250, &lossless),
                 QByteArray("a\x80\xf5?"));
        QVERIFY(!lossless);
    }

    void ownFilesPreferUtf8()
    {
        QCOMPARE(TextCodec::decodeLocal("\xef\xbb\xbf\xc3\xa9"), QStringLiteral("é"));
        // E9 alone is a UTF-8 lead byte with nothing after it, so the text is read as 8-bit
        // instead.
        QCOMPARE(TextCodec::decodeLocal("\xe9"), QStringLiteral("é"));
        QVERIFY(TextCodec::isValidUtf8("\xc3\xa9"));
        QVERIFY(!TextCodec::isValidUtf8("\xc0\xaf"));
        QVERIFY(!TextCodec::isValidUtf8("\xed\xa0\x80"));
        // F4 90 80 80 would be U+110000, one past the last code point. The two lines before cover
        // an overlong form and a surrogate.
        QVERIFY(!TextCodec::isValidUtf8("\xf4\x90\x80\x80"));
    }
    // What a server file is read as, and that writing the text back in its
    // own format gives the very same bytes.
    void serverFileFormats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<bool>("finalLineEnd");
        QTest::addColumn<QString>("text");
        const int lf = int(LineEnd::LF), crlf = int(LineEnd::CRLF), cr = int(LineEnd::CR);
        QTest::newRow("utf-8, LF") << QByteArray("a\nb\n") << QByteArray("utf-8") << false << lf << true
                                   << QStringLiteral("a\nb\n");
        QTest::newRow("undeclared utf-8") << QByteArray("<p>\xc5\x91</p>") << QByteArray("utf-8") << false
                                          << lf << false << QStringLiteral("<p>ő</p>");
        // The literal is split after the mark because a hex escape takes in every hex digit that
        // follows, and the "a" would become part of it.
        QTest::newRow("utf-8 bom, CR LF, no final line end")
            << QByteArray("\xef\xbb\xbf"
                          "a\r\nb")
            << QByteArray("utf-8") << true << crlf << false << QStringLiteral("a\r\nb");
        // F5 tells the charsets apart: õ in latin-1, but ő in windows-1250, the reading without a
        // declaration. The charset is reported in lower case however the file spells it.
        QTest::newRow("latin-1 by meta charset")
            << QByteArray("<meta charset=\"ISO-8859-1\">\n<p>\xe9\xf5</p>\n") << QByteArray("iso-8859-1")
            << false << lf << true << QStringLiteral("<meta charset=\"ISO-8859-1\">\n<p>éõ</p>\n");
        QTest::newRow("latin-2 by http-equiv, content first, upper case")
            << QByteArray(
                   "<META CONTENT=\"text/html; charset=ISO-8859-2\" HTTP-EQUIV=\"Content-Type\">\xf5\xa9")
            << QByteArray("iso-8859-2") << false << lf << false
            << QStringLiteral(
                   "<META CONTENT=\"text/html; charset=ISO-8859-2\" HTTP-EQUIV=\"Content-Type\">őŠ");
        // An alias is reported under one name, so "latin1" comes back as "iso-8859-1"; the
        // declaration in the text keeps its own spelling.
        QTest::newRow("xml declaration with an alias")
            << QByteArray("<?xml version=\"1.0\" encoding='latin1'?>\r\n<a>\xe9</a>\r\n")
            << QByteArray("iso-8859-1") << false << crlf << true
            << QStringLiteral("<?xml version=\"1.0\" encoding='latin1'?>\r\n<a>é</a>\r\n");
        QTest::newRow("windows-1252 quotes")
            << QByteArray("<meta charset=windows-1252>\x93x\x94\x80") << QByteArray("windows-1252") << false
            << lf << false << QStringLiteral("<meta charset=windows-1252>“x”€");
        QTest::newRow("undeclared 8-bit is windows-1250")
            << QByteArray("\xf5\xfb\n") << QByteArray("windows-1250") << false << lf << true
            << QStringLiteral("őű\n");
        // Plain ASCII would read the same as UTF-8, but the declared charset is kept in the
        // format, so that an ő typed later is written as the F5 a reader of this page expects.
        QTest::newRow("pure ascii follows its declaration")
            << QByteArray("<meta charset=\"iso-8859-2\"><p>a</p>") << QByteArray("iso-8859-2") << false << lf
            << false << QStringLiteral("<meta charset=\"iso-8859-2\"><p>a</p>");
        // C5 91 is valid UTF-8 and ő. Latin-1 could read the same two bytes as well, so the bytes
        // have to be tried as UTF-8 before the declaration is followed.
        QTest::newRow("utf-8 bytes win over a latin-1 declaration")
            << QByteArray("<meta charset=\"iso-8859-1\">\xc5\x91") << QByteArray("utf-8") << false << lf
            << false << QStringLiteral("<meta charset=\"iso-8859-1\">ő");
        // F5 never occurs in UTF-8, so the declaration is disproved and the file is read like an
        // undeclared 8-bit one.
        QTest::newRow("declared utf-8 that is not")
            << QByteArray("<meta charset=\"utf-8\">\xf5") << QByteArray("windows-1250") << false << lf
            << false << QStringLiteral("<meta charset=\"utf-8\">ő");
        QTest::newRow("CR only") << QByteArray("a\rb\r") << QByteArray("utf-8") << false << cr << true
                                 << QStringLiteral("a\rb\r");
        // Two CR LF against one LF make CR LF the line end of the format, while the text keeps
        // each line end as it was.
        QTest::newRow("mixed, CR LF the most") << QByteArray("a\r\nb\r\nc\nd") << QByteArray("utf-8") << false
                                               << crlf << false << QStringLiteral("a\r\nb\r\nc\nd");
        // The size is given because the bytes hold NULs. After the mark each pair has its low byte
        // first, so 51 01 is U+0151, ő.
        QTest::newRow("utf-16le with its mark")
            << QByteArray("\xff\xfe"
                          "a\0\n\0\x51\x01",
                          8)
            << QByteArray("utf-16le") << true << lf << false << QStringLiteral("a\nő");
        QTest::newRow("utf-16be with its mark")
            << QByteArray("\xfe\xff\0a\0\r\0\n", 8) << QByteArray("utf-16be") << true << crlf << true
            << QStringLiteral("a\r\n");
        // This mark begins with FF FE, the whole utf-16le mark, so the longer one has to be looked
        // for first. Taken as utf-16le, the file would hold NUL characters.
        QTest::newRow("utf-32le with its mark")
            << QByteArray("\xff\xfe\0\0"
                          "a\0\0\0",
                          8)
            << QByteArray("utf-32le") << true << lf << false << QStringLiteral("a");
        QTest::newRow("a codec of the platform")
            << QByteArray("<meta charset=\"koi8-r\">\xc1") << QByteArray("koi8-r") << false << lf << false
            << QStringLiteral("<meta charset=\"koi8-r\">а");
        // 0x81 opens a two-byte character in Shift_JIS and nothing follows it. The file falls back
        // to windows-1250, where the byte is kept as U+0081.
        QTest::newRow("bytes the declared codec cannot read")
            << QByteArray("<meta charset=\"shift_jis\">\x81") << QByteArray("windows-1250") << false << lf
            << false << QString::fromUtf16(u"<meta charset=\"shift_jis\">\u0081");
        // The value of the second declaration ends at its semicolon, so "iso-8859-2; x" still
        // names iso-8859-2.
        QTest::newRow("a declaration in a comment declares nothing")
            << QByteArray("<!-- <meta charset=koi8-r> --><meta charset='iso-8859-2; x'>\xf5")
            << QByteArray("iso-8859-2") << false << lf << false
            << QStringLiteral("<!-- <meta charset=koi8-r> --><meta charset='iso-8859-2; x'>ő");
        // An empty file counts as having its final line end, so nothing is taken to be missing
        // from it.
        QTest::newRow("empty") << QByteArray() << QByteArray("utf-8") << false << lf << true << QString();
    }
    void serverFileFormats()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, charset);
        QFETCH(bool, bom);
        QFETCH(int, lineEnd);
        QFETCH(bool, finalLineEnd);
        QFETCH(QString, text);
        const DecodedText d = decodeServerFile(bytes);
        QVERIFY2(d.refusal.isEmpty(), qPrintable(d.refusal));
        QCOMPARE(d.format.charset, charset);
        QCOMPARE(d.format.bom, bom);
        QCOMPARE(int(d.format.lineEnd), lineEnd);
        QCOMPARE(d.format.finalLineEnd, finalLineEnd);
        QCOMPARE(d.text, text);
        // Each character came from a byte sequence of this very charset and can be written in it,
        // so allowing references must change nothing.
        for (const bool references : {false, true}) {
            const EncodedText e = encodeServerFile(d.text, d.format, references);
            QVERIFY2(e.error.isEmpty(), qPrintable(e.error));
            QCOMPARE(e.bytes, bytes);
        }
    }

    void filesRefusedAsText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("NUL byte") << QByteArray("<p>abc\0def</p>\r\n", 17) << Messages::GM(145);
        // Each of these bytes is valid UTF-8, NUL included. Without a mark it is the NULs that
        // give the file away, hence the same message as above.
        QTest::newRow("utf-16 without its mark") << QByteArray("<\0p\0>\0", 6) << Messages::GM(145);
        // After the mark comes D800, the first half of a surrogate pair, and the file ends before
        // the second.
        QTest::newRow("utf-16 mark, broken pair") << QByteArray("\xff\xfe\x00\xd8", 4) << Messages::GM(145);
        // E9 at the end is not UTF-8, so the file cannot be read without the charset it declares,
        // and the message names that charset.
        QTest::newRow("unknown charset") << QByteArray("<meta charset=\"x-nobody-7\">\xe9")
                                         << Messages::GM(146, {QStringLiteral("x-nobody-7")});
    }
    void filesRefusedAsText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        const DecodedText d = decodeServerFile(bytes);
        QCOMPARE(d.refusal, refusal);
        QVERIFY(d.text.isEmpty());
    }

    // A row expects either bytes or an error, never both: a text that cannot be written whole
    // gives no bytes at all.
    void encodingInACharset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<bool>("references");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // Latin-1 has no ő, so its code point is written in decimal: U+0151 is 337.
        QTest::newRow("typed ő on latin-1") << QStringLiteral("aő") << QByteArray("iso-8859-1") << false
                                            << true << QByteArray("a&#337;") << QString();
        QTest::newRow("ő on latin-2") << QStringLiteral("őŠ„") << QByteArray("iso-8859-2") << false << true
                                      << QByteArray("\xf5\xa9&#8222;") << QString();
        QTest::newRow("ő on windows-1252") << QStringLiteral("ő€") << QByteArray("windows-1252") << false
                                           << true << QByteArray("&#337;\x80") << QString();
        // The character is two units in a QString but must become one reference, U+1F600 being
        // 128512. A reference for each half would name two surrogates.
        QTest::newRow("beyond the basic plane") << QStringLiteral("x😀") << QByteArray("iso-8859-1") << false
                                                << true << QByteArray("x&#128512;") << QString();
        QTest::newRow("utf-8 mark") << QStringLiteral("á") << QByteArray("utf-8") << true << false
                                    << QByteArray("\xef\xbb\xbf\xc3\xa1") << QString();
        QTest::newRow("utf-16le mark") << QStringLiteral("a") << QByteArray("utf-16le") << true << false
                                       << QByteArray("\xff\xfe"
                                                     "a\0",
                                                     4)
                                       << QString();
        // encodeServerFile() leaves line ends alone, whatever the format says; bringing them into
        // line is the work of restoreLineEnds().
        QTest::newRow("line ends as they are") << QStringLiteral("a\nb\r\nc\r") << QByteArray("windows-1250")
                                               << false << false << QByteArray("a\nb\r\nc\r") << QString();
        QTest::newRow("platform codec, reference") << QStringLiteral("аő") << QByteArray("koi8-r") << false
                                                   << true << QByteArray("\xc1&#337;") << QString();
        QTest::newRow("character named with its line")
            << QStringLiteral("a\nb\r\ncő") << QByteArray("iso-8859-1") << false << false << QByteArray()
            << Messages::GM(
                   147, {QStringLiteral("„ő” (U+0151)"), QStringLiteral("3"), QStringLiteral("iso-8859-1")});
        QTest::newRow("CR lines counted")
            << QStringLiteral("a\rb\r\u2028") << QByteArray("windows-1250") << false << false << QByteArray()
            << Messages::GM(147,
                            {QStringLiteral("U+2028"), QStringLiteral("3"), QStringLiteral("windows-1250")});
        // The charset is looked up before anything is written: "a" is ASCII and references are on,
        // and still it fails.
        QTest::newRow("unknown charset") << QStringLiteral("a") << QByteArray("x-nobody-7") << false << true
                                         << QByteArray() << Messages::GM(146, {QStringLiteral("x-nobody-7")});
    }
    void encodingInACharset()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, charset);
        QFETCH(bool, bom);
        QFETCH(bool, references);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        TextFormat f;
        f.charset = charset;
        f.bom = bom;
        const EncodedText e = encodeServerFile(text, f, references);
        QCOMPARE(e.error, error);
        QCOMPARE(e.bytes, bytes);
    }

    // Our byte tables against the platform's codecs, which nobody here wrote.
    void tablesAgreeWithThePlatform_data()
    {
        QTest::addColumn<QByteArray>("charset");
        for (const char *name : {"iso-8859-1", "iso-8859-2", "windows-1250", "windows-1252"})
            QTest::newRow(name) << QByteArray(name);
    }
    void tablesAgreeWithThePlatform()
    {
        QFETCH(QByteArray, charset);
        // This decoder only tells whether the platform knows the name. The loops make a new one
        // for each byte, since a QStringDecoder carries state from one call to the next.
        QStringDecoder platform(charset.constData());
        if (!platform.isValid())
            QSKIP("the platform has no codec of this name");
        int compared = 0;
        for (int b = 0xA0; b < 0x100; ++b) {
            const QByteArray one(1, char(b));
            const QString theirs = QStringDecoder(charset.constData()).decode(one);
            TextFormat f;
            f.charset = charset;
            // a declaration keeps the file from being read as UTF-8
            const QByteArray page = "<meta charset=\"" + charset + "\">" + one;
            const DecodedText ours = decodeServerFile(page);
            QCOMPARE(ours.format.charset, charset);
            // The page is an ASCII declaration with one byte after it, so the last character is
            // the one under test.
            QCOMPARE(ours.text.right(1), theirs);
            ++compared;
        }
        QVERIFY(compared > 0);
        // In 0x80 to 0x9F the ISO charsets have control characters, while the Windows ones put
        // printable characters there, such as € at 0x80. Only those are compared.
        for (int b = 0x80; b < 0xA0; ++b) {
            const QString theirs = QStringDecoder(charset.constData()).decode(QByteArray(1, char(b)));
            if (theirs.size() != 1 || theirs.at(0).unicode() < 0xA0)
                continue; // unassigned there; ours keeps the byte as its C1 control
            const DecodedText ours
                = decodeServerFile("<meta charset=\"" + charset + "\">" + QByteArray(1, char(b)));
            QCOMPARE(ours.text.right(1), theirs);
        }
    }

    void readingInAGivenCharset_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("text");
        // The caller's charset is followed even where the bytes are valid UTF-8: C3 A9 gives the
        // two characters à and ©, not é.
        QTest::newRow("utf-8 bytes as latin-1")
            << QByteArray("\xc3\xa9") << QByteArray("iso-8859-1") << true << QStringLiteral("Ã©");
        // F5 cannot be read as UTF-8, and the answer is no text at all rather than one with a
        // replacement character in it.
        QTest::newRow("latin-2 bytes as utf-8")
            << QByteArray("\xf5") << QByteArray("utf-8") << false << QString();
        // The 0x81 waits for a second byte that never comes. An unfinished sequence at the end has
        // to count as a failure like a wrong byte does.
        QTest::newRow("cut shift_jis")
            << QByteArray("a\x81") << QByteArray("shift_jis") << false << QString();
        QTest::newRow("no codec") << QByteArray("a") << QByteArray("x-nobody-7") << false << QString();
    }
    void readingInAGivenCharset()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, charset);
        QFETCH(bool, exact);
        QFETCH(QString, text);
        const std::optional<QString> read = decodeInCharset(bytes, charset);
        // Has to come before the text is compared: reading the value of an empty optional is
        // undefined, and this line ends the test if there is none.
        QCOMPARE(read.has_value(), exact);
        if (exact)
            QCOMPARE(*read, text);
    }

    void lineEndsRestored_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<bool>("finalLineEnd");
        QTest::addColumn<bool>("everyLine");
        QTest::addColumn<QString>("restored");
        const int lf = int(LineEnd::LF), crlf = int(LineEnd::CRLF), cr = int(LineEnd::CR);
        // With everyLine on, each line end becomes that of the format, whichever kind it was.
        QTest::newRow("typed CR LF into an LF file")
            << QStringLiteral("a\nb\r\nc\n") << lf << true << true << QStringLiteral("a\nb\nc\n");
        QTest::newRow("LF only into a CR LF file")
            << QStringLiteral("a\nb\n") << crlf << true << true << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("lost final line end")
            << QStringLiteral("a\r\nb") << crlf << true << true << QStringLiteral("a\r\nb\r\n");
        // The file had no line end after its last line, so the one added is taken off again.
        QTest::newRow("added final line end")
            << QStringLiteral("a\rb\r") << cr << false << true << QStringLiteral("a\rb");
        // With everyLine off only the end of the text is touched. It gets the LF of the format,
        // although the line before it ends in CR LF.
        QTest::newRow("only the final one, mixed kept")
            << QStringLiteral("a\nb\r\nc") << lf << true << false << QStringLiteral("a\nb\r\nc\n");
        // Just one line end is removed, so the text still ends in one: three become two.
        QTest::newRow("blank lines at the end stay")
            << QStringLiteral("a\n\n\n") << lf << false << true << QStringLiteral("a\n\n");
        // The format asks for a final line end, but adding one would turn an empty file into a
        // file of one blank line.
        QTest::newRow("empty stays empty") << QString() << crlf << true << true << QString();
    }
    void lineEndsRestored()
    {
        QFETCH(QString, text);
        QFETCH(int, lineEnd);
        QFETCH(bool, finalLineEnd);
        QFETCH(bool, everyLine);
        QFETCH(QString, restored);
        TextFormat f;
        f.lineEnd = LineEnd(lineEnd);
        f.finalLineEnd = finalLineEnd;
        QCOMPARE(restoreLineEnds(text, f, everyLine), restored);
    }

    // A file decoded while it arrives, in chunks of any size, ends as the
    // whole file decodes; what was shown early is the start of that text, or
    // the caller is told to show it again. When what was shown is the text,
    // the decision leaves its own copy out.
    void decodedWhileArriving_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shownIsFinal");
        // Holds characters of one, two, three and four bytes, 20 bytes a line. The 6000 bytes are
        // more than the 4096 of the largest fixed chunk, so that way cuts them too.
        const QByteArray mixed
            = QByteArray("<p>a\xc5\x91\xe2\x82\xac\xf0\x9f\x98\x80z</p>\r\n").repeated(300);
        QTest::newRow("utf-8 of every length") << mixed << true;
        QTest::newRow("utf-8 after its mark") << QByteArray("\xef\xbb\xbf") + mixed << true;
        // a mark after the mark is a character of the text
        QTest::newRow("utf-8 after its mark twice") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") + mixed << true;
        QTest::newRow("utf-8, lines ended in three ways")
            << QByteArray("<p>\xc5\x91</p>\r<p>b</p>\n").repeated(200) + "<p>c</p>\r\n"
            << true;
        QTest::newRow("utf-8 without a final line end")
            << QByteArray("<p>\xc3\xa9</p>\r\n").repeated(200) + "x" << true;
        // EF BF BD is the replacement character itself, properly encoded. Finding it in the text
        // must not be taken for a sign that decoding failed.
        QTest::newRow("utf-8 that holds a replacement character")
            << QByteArray("<p>\xef\xbf\xbd</p>\n").repeated(200) << true;
        // 6000 valid bytes may have been shown as ő before E9 shows that the file is not UTF-8, so
        // all of it has to be shown again.
        QTest::newRow("a late byte that is not utf-8") << QByteArray("\xc5\x91").repeated(3000) + "\xe9\n"
                                                       << false;
        QTest::newRow("a late byte read in the declared charset")
            << QByteArray("<meta charset=\"iso-8859-2\">\n") + QByteArray("<p>x</p>\n").repeated(2000)
                   + "\xf5"
            << false;
        QTest::newRow("a late byte that reads the same in latin-1")
            << QByteArray("<meta charset=\"iso-8859-1\">\n") + QByteArray("<p>x</p>\n").repeated(2000)
                   + "\xe9</p>\n"
            << false;
        // The format reports iso-8859-2, yet the text is the same in either reading, so what was
        // shown stands.
        QTest::newRow("pure ascii that declares a charset")
            << QByteArray("<meta charset=\"iso-8859-2\">\n") + QByteArray("<p>x</p>\n").repeated(2000)
            << true;
        QTest::newRow("pure ascii that declares a charset of the platform's")
            << QByteArray("<meta charset=\"koi8-r\">\r\n") + QByteArray("<p>x</p>\r\n").repeated(2000)
            << true;
        // No codec goes by this name, so what was shown cannot stand, although the bytes are plain
        // ASCII.
        QTest::newRow("pure ascii that declares a charset nothing here writes")
            << QByteArray("<meta charset=\"x-nincs-ilyen\">\n") + QByteArray("<p>x</p>\n").repeated(200)
            << false;
        QTest::newRow("pure ascii after the utf-8 mark that declares a charset")
            << QByteArray("\xef\xbb\xbf<meta charset=\"iso-8859-2\">\n")
                   + QByteArray("<p>x</p>\n").repeated(200)
            << true;
        // A NUL passes as valid UTF-8, so it has to be looked for apart from that check, up to the
        // last byte.
        QTest::newRow("a late NUL") << QByteArray("<p>x</p>\n").repeated(2000) + QByteArray("\0", 1) << false;
        QTest::newRow("utf-16 with its mark") << QByteArray("\xff\xfe<\0p\0>\0", 8) << false;
        // E2 82 may still become a character while bytes arrive. Only the end of the file shows
        // that the third byte is not coming.
        QTest::newRow("a sequence cut by the end") << QByteArray("abcdef\xe2\x82") << false;
        QTest::newRow("an encoded surrogate") << QByteArray("abcdef\xed\xa0\x80gh") << false;
        // Valid UTF-8, but two bytes are fewer than the three of the mark. The row expects
        // finish() to hand over the text itself.
        QTest::newRow("shorter than a mark") << QByteArray("\xc5\x91") << false;
        QTest::newRow("empty") << QByteArray() << true;
    }
    void decodedWhileArriving()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shownIsFinal);
        const DecodedText whole = decodeServerFile(bytes);
        const qsizetype all = qMax(bytes.size(), qsizetype(1));
        // pieces of the wire, and the steps the decoder hands them on in
        const QList<std::pair<qsizetype, qsizetype>> ways = {
            {1, 0}, {2, 0}, {3, 0}, {7, 0}, {4096, 0}, {all, 0}, {1, 5}, {3, 4096}, {7, 1000}, {4096, 10000}};
        for (const auto &[chunk, step] : ways) {
            // Each way gets a new decoder, as the state it gathers belongs to one file.
            IncrementalServerDecoder decoder(step);
            QByteArray shown;
            // A QVERIFY that fails in here leaves only the lambda: the test is marked as failed,
            // but the loop goes on.
            const auto take = [&](QByteArrayView piece) {
                // every piece of a UTF-8 file is whole characters
                if (whole.format.charset == "utf-8")
                    QVERIFY(piece.isValidUtf8());
                shown += piece;
            };
            for (qsizetype at = 0; at < bytes.size(); at += chunk)
                take(decoder.feed(QByteArrayView(bytes).sliced(at, qMin(chunk, bytes.size() - at))));
            // What feed() kept back, because it was less than a step or an unfinished character,
            // comes out here, so flush() has to precede finish().
            take(decoder.flush());
            const DecodedText d = decoder.finish();
            QCOMPARE(d.refusal, whole.refusal);
            QCOMPARE(d.format.charset, whole.format.charset);
            QCOMPARE(d.format.bom, whole.format.bom);
            QCOMPARE(d.format.lineEnd, whole.format.lineEnd);
            QCOMPARE(d.format.finalLineEnd, whole.format.finalLineEnd);
            QCOMPARE(decoder.shownIsFinal(), shownIsFinal);
            if (shownIsFinal) {
                // What is shown is UTF-8 whatever charset the file has, and does not include its
                // mark, just as the text does not.
                QVERIFY(shown == whole.text.toUtf8());
                QVERIFY(d.text.isEmpty());
            } else {
                QCOMPARE(d.text, whole.text);
                // Read in another charset, the text may differ from what was shown early, so only
                // a UTF-8 file must begin with it.
                if (d.refusal.isEmpty() && d.format.charset == "utf-8")
                    QVERIFY(d.text.startsWith(QString::fromUtf8(shown)));
            }
            // A refused file has no text, so it must not report mixed line ends even if some were
            // seen as it arrived.
            QCOMPARE(decoder.mixedLineEnds(), whole.refusal.isEmpty() && hasMixedLineEnds(whole.text));
        }
    }

    // Large pieces are checked beside the one taking them in: a bad byte
    // anywhere must still leave the shown text not final and the decision
    // the whole-file one, and stop the pieces after it.
    void largePiecesCheckedBeside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<qsizetype>("badAt"); // -1: none
        const QByteArray line
            = "<p class=\"x\">\xc3\x81rv\xc3\xadzt\xc5\xb1r\xc5\x91 \xe2\x82\xac \xf0\x9f\x98\x80</p>\r\n";
        const QByteArray body = line.repeated(3 * 1024 * 1024 / line.size()); // three pieces and a bit
        // Inserts into a copy, so the rows share one untouched body and the file grows by the
        // length of the bad bytes.
        const auto with = [&](qsizetype at, QByteArrayView bad) {
            QByteArray b = body;
            b.insert(at, bad);
            return b;
        };
        QTest::newRow("all UTF-8, size announced") << body << qint64(body.size()) << qsizetype(-1);
        QTest::newRow("all UTF-8, no size") << body << qint64(0) << qsizetype(-1);
        QTest::newRow("a Latin-2 byte in the first piece")
            << with(1000, "\xe9") << qint64(0) << qsizetype(1000);
        // One byte was inserted, so the announced size is that of the body plus one.
        QTest::newRow("a Latin-2 byte in the middle, size announced")
            << with(1500000, "\xe9") << qint64(body.size() + 1) << qsizetype(1500000);
        QTest::newRow("a surrogate encoded in the last piece")
            << with(body.size() - 300000, "\xed\xa0\x80") << qint64(0) << qsizetype(body.size() - 300000);
        QTest::newRow("a NUL in the middle")
            << with(2200000, QByteArrayView("\0", 1)) << qint64(0) << qsizetype(2200000);
        QTest::newRow("a bad byte at the very end")
            << with(body.size() - 10, "\xff") << qint64(0) << qsizetype(body.size() - 10);
        // two pieces and a last one small enough to be checked at once
        const QByteArray shorter = line.repeated((2 * 1024 * 1024 + 100000) / line.size());
        // The two bytes added, FF and LF, make the announced size two more; the bad one stands
        // right after the valid part.
        QTest::newRow("a bad byte in a small last piece")
            << shorter + "\xff\n"
            << qint64(shorter.size() + 2) << qsizetype(shorter.size());
    }
    void largePiecesCheckedBeside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, announced);
        QFETCH(qsizetype, badAt);
        const qsizetype step = 1024 * 1024;
        const DecodedText whole = decodeServerFile(bytes);
        QByteArray shown;
        DecodedText d;
        {
            // The block destroys the decoder before the result is looked at, so what finish()
            // returned must not depend on it.
            IncrementalServerDecoder decoder(step);
            decoder.reserve(announced);
            // Sixteen of these 64 KiB chunks make one step of 1 MiB, so a piece is gathered over
            // many calls.
            for (qsizetype at = 0; at < bytes.size(); at += 65536)
                shown += decoder.feed(
                    QByteArrayView(bytes).sliced(at, qMin(qsizetype(65536), bytes.size() - at)));
            shown += decoder.flush();
            // The decoder keeps the raw file as it came, bad bytes included.
            QVERIFY(decoder.bytes() == bytes);
            d = decoder.finish();
            QCOMPARE(decoder.shownIsFinal(), badAt < 0);
            QCOMPARE(decoder.mixedLineEnds(), whole.refusal.isEmpty() && hasMixedLineEnds(whole.text));
        }
        QCOMPARE(d.refusal, whole.refusal);
        QCOMPARE(d.format.charset, whole.format.charset);
        QCOMPARE(d.format.lineEnd, whole.format.lineEnd);
        if (badAt < 0) {
            // The body has no mark and is all UTF-8, so the shown bytes are exactly those of the
            // file.
            QVERIFY(shown == bytes);
            QVERIFY(d.text.isEmpty());
            return;
        }
        QVERIFY(d.text == whole.text);
        // what was handed on is the file's start, and at most the piece
        // holding the bad byte went past it
        QVERIFY(bytes.startsWith(shown));
        // With the bad byte at 1500000 and a step of 1048576, fewer than 2548576 bytes may have
        // been handed on.
        QVERIFY(shown.size() < badAt + step);
    }

    // The size a server announces is only a hint: a lie costs no memory
    // and changes nothing in what is read.
    void announcedSizeIsOnlyAHint_data()
    {
        QTest::addColumn<qint64>("announced");
        // The file is 3000 lines of 10 bytes, ő taking two of them.
        QTest::newRow("the size") << qint64(30000);
        QTest::newRow("less than comes") << qint64(10);
        QTest::newRow("two gigabytes") << (qint64(1) << 31) - 1;
        QTest::newRow("a terabyte") << (qint64(1) << 40);
        QTest::newRow("negative") << qint64(-1);
    }
    void announcedSizeIsOnlyAHint()
    {
        QFETCH(qint64, announced);
        const QByteArray bytes = QByteArray("<p>\xc5\x91</p>\n").repeated(3000);
        IncrementalServerDecoder decoder;
        decoder.reserve(announced);
        // However much is announced, reserve() may set aside 64 MiB at most; a terabyte taken at
        // its word would exhaust the memory.
        QVERIFY(decoder.bytes().capacity() <= 64 * 1024 * 1024);
        QByteArray shown;
        for (qsizetype at = 0; at < bytes.size(); at += 1000)
            shown += decoder.feed(QByteArrayView(bytes).sliced(at, qMin(qsizetype(1000), bytes.size() - at)));
        shown += decoder.flush();
        // Also holds after the hint of 10 bytes, so the buffer has to grow past what was
        // announced.
        QVERIFY(decoder.bytes() == bytes);
        const DecodedText d = decoder.finish();
        QVERIFY(decoder.shownIsFinal());
        QCOMPARE(d.format.charset, QByteArray("utf-8"));
        QVERIFY(shown == bytes);
    }

    // Whatever a file declares, what it is read as writes back its bytes.
    void randomBytesComeBackWhole_data()
    {
        QTest::addColumn<QByteArray>("declared");
        // Several of these are multi-byte or switch state with escape sequences, where different
        // bytes can decode to the same text. A reading that would not write back the same bytes
        // must not be settled on.
        for (const char *name : {"", "iso-8859-1", "iso-8859-2", "windows-1252", "utf-8", "koi8-r",
                                 "shift_jis", "big5", "gb18030", "euc-kr", "iso-2022-jp", "utf-7", "utf-16"})
            QTest::newRow(*name ? name : "none") << QByteArray(name);
    }
    void randomBytesComeBackWhole()
    {
        QFETCH(QByteArray, declared);
        for (int round = 0; round < 30; ++round) {
            QByteArray b(2048, Qt::Uninitialized);
            // The lower bound leaves out NUL, since a file holding one is refused as text.
            for (char &c : b)
                c = char(QRandomGenerator::global()->bounded(1, 256));
            // a short run of ASCII text now and then keeps multi-byte codecs busy
            if (round % 2)
                b = b.left(64) + QByteArray("plain <p>text</p> + - ~ ") + b.mid(64);
            if (!declared.isEmpty())
                b.prepend("<meta charset=\"" + declared + "\">\n");
            const DecodedText d = decodeServerFile(b);
            QVERIFY2(d.refusal.isEmpty(), qPrintable(d.refusal));
            // With references off, a character the charset cannot write comes out as an error
            // instead of being replaced by a reference.
            const EncodedText e = encodeServerFile(d.text, d.format, false);
            QVERIFY2(e.error.isEmpty(), qPrintable(e.error));
            QCOMPARE(e.bytes, b);
        }
    }
};

XET_TEST_MAIN(TstTextCodec)
#include "tst_textcodec.moc"
