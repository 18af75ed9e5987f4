/*
 * Exercises the document list and the drop-down menus built from it. Tests fill a fresh
 * DocumentList through AddFileToList, with strings that carry an address and optionally a bar and
 * a kind, and read the rows back by index. The menu tests put pointers to the list and to a
 * session table into a DropDownSources, and pUniFeltolt turns that into items. An empty list still
 * holds one blank row, so emptiness has to be asked with isEmpty and not by the row count.
 */
#include "documents/documentlist.h"
#include "documents/dropdownmenus.h"
#include "support/testmain.h"

using namespace xet;

namespace {
// The blank row of an empty list is counted too, so the result is then one empty string and not an
// empty QStringList.
QStringList addresses(const DocumentList &l)
{
    QStringList out;
    for (int r = 0; r < l.rowCount(); ++r)
        out << l.address(r);
    return out;
}
} // namespace

class TstDocumentList : public QObject
{
    Q_OBJECT
private slots:
    void addFillsFirstRowThenAppends()
    {
        DocumentList l;
        QVERIFY(l.isEmpty());
        QCOMPARE(l.rowCount(), 1);
        l.AddFileToList("index.html|1", "0");
        QCOMPARE(l.rowCount(), 1);
        // The first add overwrites the blank row, which is why the count stays at 1. The address
        // fills the first two columns, and the 1 after the bar lands in the fourth.
        QCOMPARE(l.table().row(0), QStringList({"index.html", "index.html", "0", "1", "0"}));
        QCOMPARE(l.selectedRow(), 0);
        l.AddFileToList("blog/post.htm");
        QCOMPARE(l.rowCount(), 2);
        // With no bar and no second argument, kind and highlighter stay empty; no default code is
        // filled in.
        QCOMPARE(l.kind(1), QString());
        QCOMPARE(l.highlighter(1), QString());
        QCOMPARE(l.selectedRow(), 1);
    }

    void addPresentInOtherCaseOnlySelects()
    {
        DocumentList l;
        l.AddFileToList("Index.html|1", "1");
        l.AddFileToList("style.css|2", "2");
        // Matches row 0 when case is ignored. The selection moves from row 1 back to row 0, and
        // the new kind 2 and highlighter 5 are dropped, so the row keeps its first spelling and
        // both its codes.
        l.AddFileToList("INDEX.HTML|2", "5");
        QCOMPARE(addresses(l), QStringList({"Index.html", "style.css"}));
        QCOMPARE(l.selectedRow(), 0);
        QCOMPARE(l.kind(0), QStringLiteral("1"));
        QCOMPARE(l.highlighter(0), QStringLiteral("1"));
    }

    void kindIsTheTextAfterTheFirstBar()
    {
        DocumentList l;
        l.AddFileToList("a.html|2|x");
        QCOMPARE(l.address(0), QStringLiteral("a.html"));
        QCOMPARE(l.kind(0), QStringLiteral("2|x"));
    }

    void removal_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("only one") << QStringList{"a"} << 0 << QStringList{""};
        QTest::newRow("middle of three") << QStringList{"a", "b", "c"} << 1 << QStringList{"a", "c"};
        QTest::newRow("last") << QStringList{"a", "b"} << 1 << QStringList{"a"};
        // Row -1 removes every document, and the single blank row comes back just as it does after
        // deleting an only document.
        QTest::newRow("all") << QStringList{"a", "b", "c"} << -1 << QStringList{""};
    }
    void removal()
    {
        QFETCH(QStringList, start);
        QFETCH(int, row);
        QFETCH(QStringList, left);
        DocumentList l;
        for (const QString &a : start)
            l.AddFileToList(a + "|1", "1");
        l.FilesDelete(row);
        QCOMPARE(addresses(l), left);
        if (left == QStringList{""}) {
            QVERIFY(l.isEmpty());
            // Five default strings, one for each column: the row that remains must be blank
            // throughout and not merely lack an address.
            QCOMPARE(l.table().row(0), QStringList(QList<QString>(5)));
        } else {
            for (int r = 0; r < l.rowCount(); ++r)
                QCOMPARE(l.kind(r), QStringLiteral("1"));
        }
    }

    void menusOfEmptyListsDoNotAppear()
    {
        DocumentList l;
        Table sessions(15);
        DropDownSources src;
        src.sessions = &sessions;
        src.documents = &l;
        QVERIFY(pUniFeltolt(DropDown::Documents, src).isEmpty());
        QVERIFY(pUniFeltolt(DropDown::Sessions, src).isEmpty());
        QVERIFY(pUniFeltolt(DropDown::InsertedCodes, src).isEmpty());
    }

    void sessionMenuChecksTheCurrentAndOffersDisconnect()
    {
        Table sessions(15);
        sessions.appendRow({"Teszt"});
        sessions.appendRow({"A&B"});
        // A session row with an empty name yields no menu item. The 4 items expected below are two
        // sessions, a separator and the disconnect entry.
        sessions.appendRow({""});
        DropDownSources src;
        src.sessions = &sessions;
        src.currentSession = "A&B";
        src.disconnectCaption = "Kapcsolat (ftp.x.hu) bontása";
        const auto items = pUniFeltolt(DropDown::Sessions, src);
        QCOMPARE(items.size(), 4);
        QVERIFY(!items[0].checked);
        QVERIFY(items[1].checked);
        QVERIFY(items[2].separator);
        QCOMPARE(items[3].kind, MenuItemKind::Disconnect);
        // The ampersand drops out of the displayed text, yet the session was still matched as
        // current by its full name A&B.
        QCOMPARE(menuItemText(items[1].caption), QStringLiteral("AB"));
        // one session whatever the letter case
        src.currentSession = "TESZT";
        const auto again = pUniFeltolt(DropDown::Sessions, src);
        QCOMPARE(again.size(), 4);
        QVERIFY(again[0].checked);
        // no current session: no disconnect item
        src.currentSession.clear();
        QCOMPARE(pUniFeltolt(DropDown::Sessions, src).size(), 2);
    }

    void documentAndHighlighterMenus()
    {
        DocumentList l;
        l.AddFileToList("index.html|1");
        l.AddFileToList("css/style.css|2");
        DropDownSources src;
        src.documents = &l;
        const auto docs = pUniFeltolt(DropDown::Documents, src);
        QCOMPARE(docs.size(), 2);
        QCOMPARE(docs[1].hint, QStringLiteral("css/style.css"));
        QCOMPARE(docs[1].kind, MenuItemKind::Document);
        const auto highs = pUniFeltolt(DropDown::Highlighters, src);
        QStringList captions;
        for (const auto &i : highs)
            captions << (i.separator ? QStringLiteral("-") : i.caption);
        // The list of highlighters is fixed and ends in a separator, which callers get as an item
        // like the others.
        QCOMPARE(captions, QStringList({"HTML", "CSS", "JS", "PHP", "XML", "-", "TXT", "-"}));
        // The empty line between the two codes makes no item of its own, and no line break is left
        // in the second caption.
        src.insertedCode = "<b>x</b>\r\n\r\n<i>y</i>";
        const auto codes = pUniFeltolt(DropDown::InsertedCodes, src);
        QCOMPARE(codes.size(), 2);
        QCOMPARE(codes[1].caption, QStringLiteral("<i>y</i>"));
    }
};

XET_TEST_MAIN(TstDocumentList)
#include "tst_documentlist.moc"
