/*
 * Checks the option table: turning text into numbers, the typed getters and setters, lookup by
 * section and key, trimming of path separators and the built-in definitions. Rows are addressed by
 * Opt constants, and values are held as text that the getters interpret on each read. Each test
 * builds a fresh table or calls static functions, so the slots can run in any order.
 */
#include "settings/optiontable.h"

#include "support/testmain.h"

using namespace xet;

class TstOptionTable : public QObject
{
    Q_OBJECT
private slots:
    // The fallback -99 marks a refusal. No row uses it as a real number, so a valid 0 or -7 cannot
    // be mistaken for a failure.
    void toNum_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "21" << 21;
        // Blanks are skipped only in front. A trailing blank or a leading tab is refused in the
        // rows below.
        QTest::newRow("leading blanks") << "   15" << 15;
        QTest::newRow("plus") << "+7" << 7;
        QTest::newRow("minus") << "-7" << -7;
        QTest::newRow("dollar hex") << "$1F" << 31;
        QTest::newRow("0x hex") << "0x1f" << 31;
        // The sign comes before the prefix: hex 10 is 16, negated to -16.
        QTest::newRow("0X hex, signed") << "-0X10" << -16;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("empty") << "" << -99;
        QTest::newRow("blanks only") << "   " << -99;
        QTest::newRow("trailing blank") << "21 " << -99;
        QTest::newRow("trailing text") << "21a" << -99;
        QTest::newRow("sign only") << "-" << -99;
        QTest::newRow("prefix only") << "0x" << -99;
        QTest::newRow("dollar only") << "$" << -99;
        // Hex digits count only after $ or 0x; without a prefix the f makes the whole text
        // invalid.
        QTest::newRow("hex digit in decimal") << "1f" << -99;
        QTest::newRow("tab before") << "\t5" << -99;
        QTest::newRow("decimal point") << "1.5" << -99;
        QTest::newRow("int max") << "2147483647" << 2147483647;
        // The LL suffix gives the literal a type that holds 2147483648 before the minus is
        // applied. The result then fits int exactly.
        QTest::newRow("int min") << "-2147483648" << int(-2147483648LL);
        // One above the largest int has to yield the fallback and not wrap round to the smallest.
        QTest::newRow("overflow") << "2147483648" << -99;
        QTest::newRow("huge") << "99999999999999999999999" << -99;
        // Unicode classes this character as a digit, but only the ASCII digits are accepted.
        QTest::newRow("full-width digit") << QStringLiteral("１") << -99;
    }
    void toNum()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(OptionTable::toNum(text, -99), expected);
    }

    void typedAccessors_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<int>("oki");
        QTest::addColumn<bool>("okb");
        QTest::newRow("number") << "42"
                                << "21" << 42 << true;
        QTest::newRow("empty falls back on the default") << ""
                                                         << "21" << 21 << true;
        // Text that is no number makes OKI use the default 10, while OKS still returns abc.
        QTest::newRow("hand-edited text") << "abc"
                                          << "10" << 10 << true;
        QTest::newRow("zero") << "0"
                              << "1" << 0 << false;
        // OKI reads 0 here, yet OKB is true: it compares the text with a single 0 and does not
        // look at the number.
        QTest::newRow("double zero is true") << "00"
                                             << "1" << 0 << true;
        QTest::newRow("one") << "1"
                             << "0" << 1 << true;
        // When neither the value nor the default is a number, OKI ends at 0.
        QTest::newRow("no usable default") << "x"
                                           << "" << 0 << true;
    }
    void typedAccessors()
    {
        QFETCH(QString, value);
        QFETCH(QString, defaultValue);
        QFETCH(int, oki);
        QFETCH(bool, okb);
        OptionTable t;
        t.setRow(Opt::FTPPort,
                 {QStringLiteral("Program"), QStringLiteral("FTPPort"), value, defaultValue, QString()});
        QCOMPARE(t.OKI(Opt::FTPPort), oki);
        QCOMPARE(t.OKB(Opt::FTPPort), okb);
        // OKS returns the stored text as it is, with no fallback on the default, so an empty value
        // stays empty.
        QCOMPARE(t.OKS(Opt::FTPPort), value);
    }

    void settersAddRowsAndIgnoreNegativeRows()
    {
        OptionTable t;
        // A new table already has one row. Writing to row n beyond the end grows it to n + 1 rows.
        QCOMPARE(t.rowCount(), 1);
        t.OBI(Opt::FTPTimeOut, 30);
        QCOMPARE(t.rowCount(), Opt::FTPTimeOut + 1);
        QCOMPARE(t.OKS(Opt::FTPTimeOut), QStringLiteral("30"));
        t.OBB(Opt::SaveLog, true);
        QCOMPARE(t.OKS(Opt::SaveLog), QStringLiteral("1"));
        t.OBB(Opt::SaveLog, false);
        QCOMPARE(t.OKS(Opt::SaveLog), QStringLiteral("0"));
        // Negative rows are ignored by the setters: nothing is stored and the row count stays the
        // same.
        t.OBB(-1, true);
        t.OBS(-3, QStringLiteral("x"));
        QCOMPARE(t.rowCount(), Opt::FTPTimeOut + 1);
        // an empty row reads as empty and OKB counts that as true
        QVERIFY(t.OKB(Opt::BackUpMode));
    }

    // Unlike the lookup in the INI document, this one tells upper from lower case. A miss gives an
    // empty string, not the option's default.
    void sgKiIsCaseSensitive_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "Program"
                               << "FTPPort"
                               << "2121";
        QTest::newRow("section case") << "program"
                                      << "FTPPort"
                                      << "";
        QTest::newRow("key case") << "Program"
                                  << "ftpport"
                                  << "";
        QTest::newRow("other section") << "Insert"
                                       << "FTPPort"
                                       << "";
    }
    void sgKiIsCaseSensitive()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        OptionTable t;
        // Fills every row from its definition first, since the lookup needs the section and key
        // names in the table.
        for (int r = 0; r < Opt::Count; ++r)
            t.setRowFromDefinition(r, QString::fromUtf16(OptionTable::definition(r).defaultValue));
        // Differs from the default 21, so the exact row proves that the stored value is returned.
        t.OBS(Opt::FTPPort, QStringLiteral("2121"));
        QCOMPARE(t.SgKi(section, key), expected);
    }

    void deletePathLastPer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing backslash") << "C:\\bak\\" << false << "C:\\bak";
        QTest::newRow("trailing slash") << "bak/" << false << "bak";
        // One separator at most is removed per call, so bak// keeps one of its two.
        QTest::newRow("only one removed") << "bak//" << false << "bak/";
        QTest::newRow("slash alone") << "/" << false << "";
        QTest::newRow("none") << "bak" << false << "bak";
        QTest::newRow("empty") << "" << false << "";
        // With the flag set only the front is looked at: /dir/ loses its first slash and keeps the
        // last.
        QTest::newRow("at start") << "/dir/" << true << "dir/";
        QTest::newRow("at start, none") << "dir/" << true << "dir/";
    }
    void deletePathLastPer()
    {
        QFETCH(QString, text);
        QFETCH(bool, atStart);
        QFETCH(QString, expected);
        QCOMPARE(OptionTable::DeletePathLastPer(text, atStart), expected);
    }

    void definitionsMatchTheFile_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("control");
        // Each entry lists the row, section, key, default and control name. The section does not
        // follow from the key: NeedBackUp is kept under Update, not Backup. An empty control name
        // means that no control is tied to the row.
        const struct
        {
            int row;
            const char *s, *k, *d, *c;
        } rows[] = {
            {Opt::Left, "Program", "Left", "200", ""},
            {Opt::SaveLog, "Program", "SaveLog", "0", "chk_opt2"},
            {Opt::PicsPath, "Insert", "PicsPath", "", ""},
            {Opt::ApostrofChar, "Insert", "ApostrofChar", "\"", "edt_opt5"},
            {Opt::ActualSession, "Program", "ActualSession", "", ""},
            {Opt::HtmlTAGFile, "Program", "HtmlTAGFile", "htmltags_hu.cfg", "edt_opt1"},
            {Opt::FTPPort, "Program", "FTPPort", "21", "edt_opt2num"},
            {Opt::FTPTimeOut, "Program", "FTPTimeOut", "10", "edt_opt3num"},
            {Opt::NeedBackUp, "Update", "NeedBackUp", "1", "chk_opt5"},
            {Opt::LogHeight, "Program", "LogHeight", "100", ""},
            {Opt::WordWrap, "CodeEdit", "WordWrap", "0", "chk_opt7"},
            {Opt::CheckAtStart, "Update", "CheckAtStart", "1", "chk_opt10"},
            {Opt::BackUpRemoteDir, "Backup", "BackUpRemoteDir", "backup", "edt_opt7"},
            {Opt::BackUpMode, "Backup", "BackUpMode", "1", ""},
        };
        for (const auto &r : rows)
            QTest::newRow(r.k) << r.row << r.s << r.k << r.d << r.c;
    }
    void definitionsMatchTheFile()
    {
        QFETCH(int, row);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, defaultValue);
        QFETCH(QString, control);
        const OptionDefinition &d = OptionTable::definition(row);
        QCOMPARE(QString::fromUtf16(d.section), section);
        QCOMPARE(QString::fromUtf16(d.key), key);
        QCOMPARE(QString::fromUtf16(d.defaultValue), defaultValue);
        QCOMPARE(QString::fromUtf16(d.control), control);
        // The reverse lookup is tried only where a control is named. Several rows share the empty
        // name, so it could not lead back to a single row.
        if (!control.isEmpty())
            QCOMPARE(OptionTable::rowOfControl(control), row);
    }
};

// The moc output is included below because the Q_OBJECT class lives in this .cpp file.
XET_TEST_MAIN(TstOptionTable)
#include "tst_optiontable.moc"
