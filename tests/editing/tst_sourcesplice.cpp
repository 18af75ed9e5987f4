// The edited page written back into its own source: only what changed is
// rewritten. The edited document is what a browser builds from the edited
// text, so it is read here with the same parser.
#include "editing/sourcesplice.h"
#include "platform/htmltree.h"

#include <QTest>

using namespace xet;

// Feeds SourceSplice a page source together with the tree of an edited version, then compares the
// text it returns with the source expected after the edit. The edited tree comes either from
// parsing a second source or from changing a parsed tree by hand, and in the second case the
// digests are computed again before splicing. A result is either mapped, with its text checked in
// full, or not mapped, where most cases also want a stated problem. Two groups go one step further
// and splice the original tree into the result, which shows what undoing the edit leaves in the
// source. The last tests check HtmlTree itself: how it serializes, and the source ranges its nodes
// carry.
class TstSourceSplice : public QObject
{
    Q_OBJECT
private slots:
    // What no place in the source gives is never written as if it did.
    void whatATableCannotGiveIsNotMapped_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("edited");
        const QString stray = "<body><table> stray <tr><td>c</table></body>";
        // white space alone would stay inside the table
        QTest::newRow("moved text emptied to its spaces")
            << stray << "<body>  <table><tr><td>c</table></body>";
        // the table's source holds the text that stays
        QTest::newRow("table deleted, moved text kept") << stray << "<body> stray </body>";
    }
    // Both halves matter: the splice has to refuse, and it has to give a reason. When it maps
    // after all, the failure message prints the text it would have written.
    void whatATableCannotGiveIsNotMapped()
    {
        QFETCH(QString, source);
        QFETCH(QString, edited);
        const SpliceResult r = SourceSplice(source).splice(HtmlTree::parse(edited.toUtf8()));
        QVERIFY2(!r.mapped, qPrintable(r.text));
        QVERIFY(!r.problem.isEmpty());
    }

    // Source and edited text may differ in tag case, quoting, line ends and the spelling of
    // references. Once parsed those differences are gone, so they must not count as edits, and the
    // expected text keeps the source's own spelling.
    void onlyTheChangeIsWritten_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("edited"); // the document the browser holds after the edit
        QTest::addColumn<QString>("expected");

        // Leaves out the end tags of HEAD, P, TR and TD and mixes case, references and CR LF, so a
        // writer that serialized the whole tree again could not give it back unchanged.
        const QString implied
            = "<HTML><HEAD><TITLE>T</TITLE>\r\n<BODY BGCOLOR=white>\r\n<P>One &mdash; two"
              "\r\n<P>Three &#64; four\r\n<TABLE><TR><TD>a<TD>b</TABLE>\r\n\r\n</BODY></HTML>";
        QTest::newRow("no edit: implied tags, upper case, references") << implied << implied << implied;
        // QString::replace changes the string it is called on, hence the copies; the const
        // original serves both rows.
        QTest::newRow("one word, references around it keep their spelling")
            << implied << QString(implied).replace("two", "2") << QString(implied).replace("two", "2");
        QTest::newRow("changed word next to a reference") << "<p>Hello&nbsp;world &copy; 2024</p>"
                                                          << "<p>Hello\u00a0there © 2024</p>"
                                                          << "<p>Hello&nbsp;there &copy; 2024</p>";
        // The edits lie far enough apart to be written as two changes, so the three references
        // between them keep their spelling, two of them without a semicolon. The next row is the
        // opposite case: five characters lie between its edits, they are written anew as one
        // change, and the reference comes out as the plain character.
        QTest::newRow("two edits in one text, references between them")
            << "<p>ab &copy cd &amp ef &mdash; gh, and more words, enough of them</p>"
            << "<p>aXb © cd & ef — gh, and more words, enough of thXm</p>"
            << "<p>aXb &copy cd &amp ef &mdash; gh, and more words, enough of thXm</p>";
        QTest::newRow("two edits near each other: one change") << "<p>ab &copy cd</p>"
                                                               << "<p>aXb © cXd</p>"
                                                               << "<p>aXb © cXd</p>";
        // The bold splits one text node into three. The pieces on both sides must still be found
        // in the source's single text, or the reference after the word would lose its spelling.
        QTest::newRow("bold on a word") << "<P CLASS=x>one two &amp; three\n"
                                        << "<p class=x>one <b>two</b> &amp; three\n"
                                        << "<P CLASS=x>one <b>two</b> &amp; three\n";
        // The edited text ends in LF and the source in CR LF. Parsing turns both into LF, so the
        // line end is no change and the source's bytes stay.
        QTest::newRow("bold between references") << "<P>a &mdash; word &copy; b\r\n"
                                                 << "<p>a — <b>word</b> © b\n"
                                                 << "<P>a &mdash; <b>word</b> &copy; b\r\n";
        QTest::newRow("picture put into a text") << "<p>one&nbsp;two</p>"
                                                 << "<p>one <img src=\"x.png\">two</p>"
                                                 << "<p>one&nbsp;<img src=\"x.png\">two</p>";
        // The edited side has no doctype, yet the expected text keeps it: a missing doctype does
        // not count as a deletion. The slash in the line break stays for the same reason as other
        // spelling, since the tree does not tell the two forms apart.
        QTest::newRow("xml declaration stays")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
               "Strict//EN\" \"x.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title>"
               "</head><body><p>word<br/>next</p></body></html>"
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
               "<head><title>x</title></head><body><p>other<br>next</p></body></html>"
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
               "Strict//EN\" \"x.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title>"
               "</head><body><p>other<br/>next</p></body></html>";
        // The new value goes inside the single quotes already there. The unquoted alt equals the
        // quoted one after parsing and is left alone.
        QTest::newRow("changed attribute keeps the others' quoting")
            << "<p><IMG SRC='a.png' alt=x WIDTH=\"3\">"
            << "<p><img src=\"b.png\" alt=\"x\" width=\"3\">"
            << "<p><IMG SRC='b.png' alt=x WIDTH=\"3\">";
        // A removed attribute takes the space before it along, and an added one goes in front of
        // the closing slash with its own space.
        QTest::newRow("attribute added and removed") << "<p id=a title=\"t\">x</p><hr />"
                                                     << "<p id=a>x</p><hr class=\"c\">"
                                                     << "<p id=a>x</p><hr class=\"c\" />";
        // With no end tag, the second item runs up to the end of the list and owns the line end
        // after its letter. Removing it takes that line end too, while the first item's stays.
        QTest::newRow("removed list item with an implied end tag") << "<ul>\n<li>a\n<li>b\n</ul>"
                                                                   << "<ul>\n<li>a\n</ul>"
                                                                   << "<ul>\n<li>a\n</ul>";
        // The parser puts a table body between table and row that has no tag in the source. The
        // cell must be reached through it without a tag being written for it.
        QTest::newRow("picture into a cell of an implied table body")
            << "<table><tr><td>x</table>"
            << "<table><tr><td>x<img src=\"p.png\" alt=\"\"></table>"
            << "<table><tr><td>x<img src=\"p.png\" alt=\"\"></table>";
        QTest::newRow("CR LF inside an edited text") << "<p>line one\r\nline two</p>\r\n"
                                                     << "<p>line one\nline 2</p>\n"
                                                     << "<p>line one\r\nline 2</p>\r\n";
        QTest::newRow("hidden address in numeric references")
            << "<p><a href=\"mailto:a&#64;b.hu\">a&#64;b.hu</a> word</p>"
            << "<p><a href=\"mailto:a@b.hu\">a@b.hu</a> words</p>"
            << "<p><a href=\"mailto:a&#64;b.hu\">a&#64;b.hu</a> words</p>";
        QTest::newRow("no final line end, blank lines before the end")
            << "<html><body><p>a</p>\n\n</body></html>"
            << "<html><body><p>b</p>\n\n</body></html>"
            << "<html><body><p>b</p>\n\n</body></html>";
        // The tree holds decoded characters, so new text has to be escaped when written or it
        // would read back as markup.
        QTest::newRow("typed less-than and ampersand are escaped") << "<p>a</p>"
                                                                   << "<p>a &lt; b &amp; c</p>"
                                                                   << "<p>a &lt; b &amp; c</p>";
        // The exception to escaping: a parser does not decode references inside a script, so an
        // escaped less-than would change the program.
        QTest::newRow("script text is written as it is") << "<script>var a = 1;</script><p>x"
                                                         << "<script>var a = 1 < 2;</script><p>x"
                                                         << "<script>var a = 1 < 2;</script><p>x";
        QTest::newRow("comment kept, paragraph inserted after")
            << "<body><!-- keep --><p>a</p></body>"
            << "<body><!-- keep --><p>a</p><p>b</p></body>"
            << "<body><!-- keep --><p>a</p><p>b</p></body>";
        // Text and source positions drift apart here: the reference is nine characters in the
        // source but two UTF-16 units in the text, and the accented letters take two bytes each in
        // UTF-8.
        QTest::newRow("surrogate reference and accented text") << "<p>&#x1F600; árvíz</p>"
                                                               << "<p>\U0001F600 árvíztűrő</p>"
                                                               << "<p>&#x1F600; árvíztűrő</p>";
    }
    // What a table cannot hold is put before it (text, most elements): an
    // edit there or in a cell is written where the source has it.
    void movedOutOfATableStaysInPlace_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("edited"); // a source that gives the edited document
        QTest::addColumn<QString>("expected");
        // the edit undone, when not the source itself: such text comes back
        // before the table, where it shows
        QTest::addColumn<QString>("undone");
        // Takes the string by value, so the caller's copy stays as it was. All occurrences are
        // replaced, so the searched piece should occur once in the source.
        const auto with = [](QString s, const char *from, const char *to) { return s.replace(from, to); };
        // An undone text left out arrives as an empty string, which the test reads as "the source
        // itself comes back".
        const auto row = [](const char *name, const QString &source, const QString &edited,
                            const QString &expected, const QString &undone = QString()) {
            QTest::newRow(name) << source << edited << expected << undone;
        };
        // For edits where the replaced source is both the input and the answer: parsing it moves
        // the text out just as a browser would, and the splice must lead back to the same place
        // inside the table.
        const auto same = [&](const char *name, const QString &source, const char *from, const char *to) {
            row(name, source, with(source, from, to), with(source, from, to));
        };
        // The newline before the table and the text inside it come out of the parser as one text
        // node in front of the table, though the source holds them in two places.
        const QString stray = "<body>\n<table>stray text<tr><td>cella</td></tr></table>\n<p>v</p></body>";
        same("cell edited", stray, "cella", "QQ");
        same("the moved text edited", stray, "stray", "QQ");
        same("typed at the start of the moved text", stray, "stray", "QQstray");
        // A second source for the same tree, with the text already in front of the table. Once the
        // edit has replaced or removed the text's old place, undoing it gives this form.
        const QString before = with(stray, "<table>stray text", "stray text<table>");
        // The bold is expected inside the table, where the word stood; on reading, the parser
        // moves it out again together with the text.
        row("a word of it made bold", stray, with(stray, "<table>stray text", "<b>stray</b> text<table>"),
            with(stray, "stray", "<b>stray</b>"), before);
        // the browser takes the newline before the word into the bold
        row("its first word made bold, the newline with it", stray,
            with(stray, "\n<table>stray text", "<b>\nstray</b> text<table>"),
            with(stray, "\n<table>stray", "<table><b>\nstray</b>"), with(stray, "\n<table>", "<table>\n"));
        row("a paragraph put after it", stray,
            with(stray, "<table>stray text", "stray text<p>new</p><table>"),
            with(stray, "text", "text<p>new</p>"));
        // After the deletion nothing inside the table marks where the text was, so putting it back
        // writes it before the table.
        row("the moved text deleted", stray, with(stray, "stray text", ""), with(stray, "stray text", ""),
            before);
        const QString element = "<table><b>x</b> y <tr><td>c</table>";
        same("element moved out, edited", element, ">x<", ">QQ<");
        same("element moved out, cell edited", element, ">c<", ">QQ<");
        // The form element stays in the table as an empty node while the text after it moves out
        // and joins the "q" before the table, giving the single text "qf".
        const QString form = "<div>q<table><form>f<tr><td>c</table></div>";
        same("text after a form in a table", form, ">f<", ">QQ<");
        // The edited text reads "AqfB". It has to be divided between its two places again: "Aq"
        // before the table, "fB" after the form.
        row("text before the table and the moved text, both edited", form,
            "<div>Aq<table><form>fB<tr><td>c</table></div>", "<div>Aq<table><form>fB<tr><td>c</table></div>");
        same("text after a script in a table", "<table><script>s()</script>z<tr><td>c</table>", ">z<",
             ">QQ<");
        same("table without an end", "<table><tr><td>a</td></tr>stray", "stray", "QQ");
        // The parser joins the three places into "xyz" before the table. Changing the middle
        // letter gives "xQz", and just the middle place may be rewritten.
        const QString three = "x<table>y<tr>z<td>w</table>";
        same("text of three places, the middle one edited", three, "y", "Q");
        // Undoing brings "y" and "z" back as one insertion next to the surviving "x", not in their
        // two former places.
        row("text of three places, two of them deleted", three, "x<table><tr><td>w</table>",
            "x<table><tr><td>w</table>", "xyz<table><tr><td>w</table>");
        // The counterpart to the moved text: white space alone is kept where it stands in the
        // table, so an edit in the cell must leave it untouched.
        same("white space stays in the table", "<table> <tr> <td>c</td> </tr> </table>", ">c<", ">QQ<");
    }
    // Checks the tree first, then the edit, then the undo. A wrong tree would make the later
    // comparisons meaningless.
    void movedOutOfATableStaysInPlace()
    {
        QFETCH(QString, source);
        QFETCH(QString, edited);
        QFETCH(QString, expected);
        QFETCH(QString, undone);
        const SourceSplice splice(source);
        // Used twice: as the measure for the splice's own tree, and as the document to return to
        // when the edit is undone.
        const HtmlNode original = HtmlTree::parse(source.toUtf8());
        // the tree as a browser builds it: text moved out joins the text before the table
        QCOMPARE(splice.tree().digest, original.digest);
        const SpliceResult r = splice.splice(HtmlTree::parse(edited.toUtf8()));
        QVERIFY2(r.mapped, qPrintable(r.problem));
        QCOMPARE(r.text, expected);
        // The undo starts from the written text as a new source, so it also shows that this text
        // parses into a tree the splice can work on.
        const SpliceResult back = SourceSplice(r.text).splice(original);
        QVERIFY2(back.mapped, qPrintable(back.problem));
        QCOMPARE(back.text, undone.isEmpty() ? source : undone);
    }

    void onlyTheChangeIsWritten()
    {
        QFETCH(QString, source);
        QFETCH(QString, edited);
        QFETCH(QString, expected);
        const SourceSplice splice(source);
        const SpliceResult r = splice.splice(HtmlTree::parse(edited.toUtf8()));
        // Checked before the text so that a refusal reports its problem rather than a plain
        // difference in text.
        QVERIFY2(r.mapped, qPrintable(r.problem));
        // one change from the first edit to the last: what lies between is written anew
        QCOMPARE(r.text, expected);
    }

    // A word of a text (or of a title attribute) replaced next to references
    // a parser reads in unusual ways: the saved source is the original with
    // only that word (and, where the new text would change how a reference
    // before it reads, that reference's semicolon) changed; undoing the edit
    // gives the original back byte for byte.
    void referencesKeepTheirSpelling_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("attribute"); // the edit is in the first element's title
        QTest::addColumn<QString>("word");   // replaced where it first occurs
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("undone"); // the edit undone, when not the source itself
        // The word is searched in the decoded text, not in the source, so a row can name the "&"
        // that the source spells as a reference. An undone text is wrapped just when given;
        // otherwise the empty paragraph would be compared instead of the source.
        const auto row = [](const char *name, const QString &src, const QString &word, const QString &by,
                            const QString &expected, const QString &undone = QString()) {
            QTest::newRow(name) << "<p>" + src + "</p>" << false << word << by << "<p>" + expected + "</p>"
                                << (undone.isEmpty() ? QString() : "<p>" + undone + "</p>");
        };
        // The value is passed with its own quotes, or none, so that rows can cover double-quoted,
        // single-quoted and unquoted attributes.
        const auto attr = [](const char *name, const QString &value, const QString &word, const QString &by,
                             const QString &expected, const QString &undone = QString()) {
            QTest::newRow(name) << "<p title=" + value + ">x</p>" << true << word << by
                                << "<p title=" + expected + ">x</p>"
                                << (undone.isEmpty() ? QString() : "<p title=" + undone + ">x</p>");
        };
        // In text, an old name such as copy is read without its semicolon even when letters or
        // digits follow, so no semicolon has to be added here.
        row("word after an old name without semicolon", "&copy2001&amp;x", "2001", "QQ", "&copyQQ&amp;x");
        row("word after the next reference", "&copy2001&amp;x", "x", "QQ", "&copy2001&amp;QQ");
        row("reference run into the next one", "egy&nbspQQ&#64;\u00f6t", "QQ", "n\u00e9gy",
            "egy&nbspn\u00e9gy&#64;\u00f6t");
        // The longer name notin needs its semicolon, so the parser stops at "not" and the text is
        // the not sign followed by "in".
        row("text after a shorter name", "&notin", "in", "QQ", "&notQQ");
        // Written plainly, the result would spell the complete name notin and read as one other
        // character. The added semicolon ends the shorter name, and it stays after the undo.
        row("typed text would spell a longer name", "&notin", "in", "in;", "&not;in;", "&not;in");
        row("edit inside an unknown name", "&notit;", "it", "in", "&not;in;", "&not;it;");
        row("reference run into its own name", "&ampamp;", "amp;", "QQ;", "&ampQQ;");
        row("hex reference before a letter past f", "&#x41g", "g", "QQ", "&#x41QQ");
        // Without the semicolon the digits would run on, and the reference would read as
        // hexadecimal 41f1 instead of 41 followed by "f1". The "g" in the row above cannot be a
        // digit and needs none.
        row("typed hex digits after a hex reference", "&#x41g", "g", "f1", "&#x41;f1", "&#x41;g");
        // The space ended the number 64. With a 5 in its place the reference would read as 645, so
        // a semicolon has to end it.
        row("typed digits after a decimal reference", "&#64 x", " x", "5", "&#64;5", "&#64; x");
        // In this row and the next three the parser gives a character other than the number says:
        // U+FFFD for zero, a surrogate and 1114112, which is one past U+10FFFF, and the euro sign
        // for 128. Writing the reference back from the decoded character would change it.
        row("word after a zero reference", "&#0;x", "x", "QQ", "&#0;QQ");
        row("word after a surrogate reference", "&#xD800;x", "x", "QQ", "&#xD800;QQ");
        row("word after a reference past the last code point", "&#1114112;x", "x", "QQ", "&#1114112;QQ");
        row("word after a windows-1252 number", "&#128;x", "x", "QQ", "&#128;QQ");
        row("word before a reference", "ab&amp;cd", "ab", "QQ", "QQ&amp;cd");
        row("reference replaced", "ab&amp;cd", "&", "+", "ab+cd");
        // The ampersand is plain text until the deletion brings "amp;" right behind it, so it has
        // to be escaped. The undo leaves it escaped, which reads the same.
        row("deletion that would spell a reference", "&x amp;", "x ", "", "&amp;amp;", "&amp;x amp;");
        // A less-than before a space is text, but before a letter it opens a tag. The edit leaves
        // that character alone and changes what follows it, yet it is the one to be escaped.
        row("deletion that would open a tag", "a < b", " b", "b", "a &lt;b", "a &lt; b");
        // The stray end tag leaves no node, so the text is one run with a gap in its source; the
        // gap has to survive.
        row("tag the parser drops inside the text", "egy</x>kett\u0151", "kett\u0151", "QQ", "egy</x>QQ");
        attr("attribute: word after =", "\"?a=1&copy=2&amp;x\"", "x", "QQ", "\"?a=1&copy=2&amp;QQ\"");
        // In an attribute, an old name without semicolon followed by "=" is no reference, so the
        // value holds the literal letters and they must not be turned into the sign.
        attr("attribute: value after an old name before =", "\"?a=1&copy=2\"", "2", "3", "\"?a=1&copy=3\"");
        // Unlike in text, a letter right after the old name would make an attribute read it
        // literally, so the semicolon is needed to keep the sign.
        attr("attribute: a letter after an old name", "\"&copy 2001\"", " 2001", "X", "\"&copy;X\"",
             "\"&copy; 2001\"");
        attr("attribute: quote typed into single quotes", "'a&amp;b'", "b", "c'd", "'a&amp;c&#39;d'");
        attr("attribute: unquoted", "egy&amp;ketto", "ketto", "harom", "egy&amp;harom");
        // A space would end an unquoted value, so quotes are added. They remain after the undo,
        // since the value is the same with them.
        attr("attribute: unquoted, a space typed", "egy&amp;ketto", "ketto", "k t", "\"egy&amp;k t\"",
             "\"egy&amp;ketto\"");
    }
    // Edits the parsed tree directly instead of parsing a second source, so the wanted text is
    // exact even where its plain spelling would read as something else.
    void referencesKeepTheirSpelling()
    {
        QFETCH(QString, source);
        QFETCH(bool, attribute);
        QFETCH(QString, word);
        QFETCH(QString, by);
        QFETCH(QString, expected);
        QFETCH(QString, undone);
        const HtmlNode original = HtmlTree::parse(source.toUtf8());
        // A separate copy, because the unchanged original is needed below as the document the undo
        // returns to.
        HtmlNode edited = original;
        // From the document to its root element, then to the last child, the body behind the
        // implied head, then to the first paragraph.
        HtmlNode &p = edited.children.front().children.back().children.front();
        QString &value = attribute ? p.attributes.front().value : p.children.front().text;
        const qsizetype at = value.indexOf(word);
        // Guards the replacement below: a word that is not in the decoded text would give the
        // position -1.
        QVERIFY2(at >= 0, qPrintable(value));
        value.replace(at, word.size(), by);
        // The copied nodes still carry the digests of the original, which no longer fit the
        // changed text.
        HtmlTree::computeDigests(edited);
        const SpliceResult r = SourceSplice(source).splice(edited);
        QVERIFY2(r.mapped, qPrintable(r.problem));
        QCOMPARE(r.text, expected);
        const SpliceResult back = SourceSplice(r.text).splice(original);
        QVERIFY2(back.mapped, qPrintable(back.problem));
        QCOMPARE(back.text, undone.isEmpty() ? source : undone);
    }

    // A comment written before the title would be read as standing before the root element, and
    // one after the title would no longer come before the head.
    void aChangeThatCannotBePlacedIsNotMapped()
    {
        // a comment inside the implied root element, before its implied head:
        // no source position gives that tree back
        const QString source = "<title>x</title><p>a";
        HtmlNode edited = HtmlTree::parse(source.toUtf8());
        HtmlNode &html = edited.children.front();
        // Makes sure the first node really is the implied root, since the insertion below relies
        // on it.
        QCOMPARE(html.tag, QStringLiteral("html"));
        HtmlNode comment;
        comment.kind = HtmlNode::Comment;
        comment.text = "c";
        html.children.insert(html.children.begin(), comment);
        HtmlTree::computeDigests(edited);
        const SpliceResult r = SourceSplice(source).splice(edited);
        QVERIFY(!r.mapped);
        QVERIFY(!r.problem.isEmpty());
    }

    // Deeper than a browser builds: an edit down there is not followed (it
    // overflowed the stack), one beside it is written in place.
    void deepNestingNeverCrashes_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("mapped");
        QTest::newRow("word at the bottom") << "deep" << false;
        QTest::newRow("word after the nesting") << "after" << true;
    }
    // Both rows parse and splice the whole nesting of 10000 elements; they differ in whether the
    // change lies at its bottom or beside it. For the refused row the text is not compared, just
    // the presence of a problem.
    void deepNestingNeverCrashes()
    {
        QFETCH(QString, word);
        QFETCH(bool, mapped);
        const QString source = "<body>" + QString("<div>").repeated(10000) + "deep"
                               + QString("</div>").repeated(10000) + "<p>after</p>";
        const QString edited = QString(source).replace(word, "QQ");
        const SpliceResult r = SourceSplice(source).splice(HtmlTree::parse(edited.toUtf8()));
        QCOMPARE(r.mapped, mapped);
        if (mapped)
            QCOMPARE(r.text, edited);
        else
            QVERIFY(!r.problem.isEmpty());
    }

    void aTableInsideAParagraphIsNotMapped()
    {
        // the browser's editing can put a table into a paragraph; written
        // there, the page would read back with the paragraph closed before it
        const QString source = "<!DOCTYPE html><html><body><div><p>a</p></div></body></html>";
        // The doctype is part of the case: without one, a parser in quirks mode leaves a table
        // inside an open paragraph, and the tree could be read back as it is.
        HtmlNode edited = HtmlTree::parse(source.toUtf8());
        // The doctype takes no place among the document's children, so the first child is still
        // the root element. The tag check below confirms the path.
        HtmlNode &p = edited.children.front().children.back().children.front().children.front();
        QCOMPARE(p.tag, QStringLiteral("p"));
        // No kind is set, unlike for the comment node above: a new node counts as an element by
        // default.
        HtmlNode table;
        table.tag = "table";
        p.children.push_back(table);
        HtmlTree::computeDigests(edited);
        const SpliceResult r = SourceSplice(source).splice(edited);
        QVERIFY(!r.mapped);
    }

    // The source mixes quote styles and leaves the paragraph open. Serializing gives double
    // quotes, a named reference for the no-break space, no end tag for the line break, an end tag
    // for the paragraph, and script text without escapes.
    void serializesAsABrowserWrites()
    {
        const HtmlNode doc = HtmlTree::parse(
            "<p class='a&amp;b' title=\"x\u00a0y\">1 &lt; 2 &amp;&nbsp;<br><script>if (a<b) x();</script>");
        const HtmlNode &body = doc.children.front().children.back();
        QCOMPARE(HtmlTree::serialize(body.children.front(), "body"),
                 QStringLiteral("<p class=\"a&amp;b\" title=\"x&nbsp;y\">1 &lt; 2 &amp;&nbsp;<br>"
                                "<script>if (a<b) x();</script></p>"));
    }

    // Ranges count bytes of the UTF-8 source, not characters, and their end lies one past the last
    // byte. Here the start tag is 0 to 10, the text 10 to 20 and the end tag 20 to 24.
    void rangesPointIntoTheSource()
    {
        const QByteArray src = "<P ID=\"x\">\xc3\xa1 &amp; b</P>";
        const HtmlNode doc = HtmlTree::parse(src);
        const HtmlNode &p = doc.children.front().children.back().children.front();
        QCOMPARE(src.mid(p.start, p.startTagEnd - p.start), QByteArray("<P ID=\"x\">"));
        QCOMPARE(src.mid(p.endTagStart, p.end - p.endTagStart), QByteArray("</P>"));
        // The value's range includes its quotes: bytes 6 to 9, ending where the attribute ends.
        QCOMPARE(src.mid(p.attributes[0].valueStart, p.attributes[0].end - p.attributes[0].valueStart),
                 QByteArray("\"x\""));
        const HtmlNode &t = p.children.front();
        QCOMPARE(t.text, QStringLiteral("á & b"));
        // Five characters of text come from ten bytes: two for the accented letter, five for the
        // reference and three for the spaces and the "b".
        QCOMPARE(src.mid(t.start, t.end - t.start), QByteArray("\xc3\xa1 &amp; b"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it has to
// stay, because the class with Q_OBJECT is defined in a source file and its generated code is
// compiled in from there.
QTEST_GUILESS_MAIN(TstSourceSplice)
#include "tst_sourcesplice.moc"
