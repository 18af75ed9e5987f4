// Server files keep their bytes: decoding and encoding back gives the same
// bytes, whatever the file holds.
#include "platform/textcodec.h"
#include "support/testmain.h"

#include <QRandomGenerator>

using namespace xet;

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
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << int(TextEncoding::Windows1250) << "aŔŻ";
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << int(TextEncoding::Windows1250)
                                   << QString::fromUtf16(u"\u00ED\u00A0\u20AC");
        QTest::newRow("cut sequence") << QByteArray("x\xc3") << int(TextEncoding::Windows1250) << "xĂ";
        QTest::newRow("bom then invalid") << QByteArray("\xef\xbb\xbf\xff") << int(TextEncoding::Windows1250)
                                          << QString::fromUtf16(u"\u010F\u00BB\u017C\u02D9");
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
        bool lossless = false;
        QCOMPARE(TextCodec::encode(decoded, enc, &lossless), bytes);
        QVERIFY(lossless);
    }

    void everyByteSurvivesARoundTrip()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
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
        bool lossless = true;
        QCOMPARE(TextCodec::encode(QStringLiteral("a€ő中"), TextEncoding::Windows1250, &lossless),
                 QByteArray("a\x80\xf5?"));
        QVERIFY(!lossless);
    }

    void ownFilesPreferUtf8()
    {
        QCOMPARE(TextCodec::decodeLocal("\xef\xbb\xbf\xc3\xa9"), QStringLiteral("é"));
        QCOMPARE(TextCodec::decodeLocal("\xe9"), QStringLiteral("é"));
        QVERIFY(TextCodec::isValidUtf8("\xc3\xa9"));
        QVERIFY(!TextCodec::isValidUtf8("\xc0\xaf"));
        QVERIFY(!TextCodec::isValidUtf8("\xed\xa0\x80"));
        QVERIFY(!TextCodec::isValidUtf8("\xf4\x90\x80\x80"));
    }
};

XET_TEST_MAIN(TstTextCodec)
#include "tst_textcodec.moc"
