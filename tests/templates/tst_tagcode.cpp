/*
 * Checks the tag wizard's path from a definition line to HTML. defineTag() turns a line, an
 * existing element or both into a TagDefinition; fill() plays the wizard page by making controls
 * from its fields; generateCode() then writes a new tag, or modifyChange() and modifiedStartTag()
 * alter an existing start tag. CutAttribute() and BC() are tested alone, for taking an attribute
 * out of text and for quoting a value. The data rows pin exact spelling, blanks and quotes, so
 * small changes in the output show up here.
 */
#include "templates/tagcode.h"
#include "support/testmain.h"

#include <QMap>

using namespace xet;

namespace {

const QString ImgLine = QStringLiteral(
    "<img|src||alt||width||align|>|||Picture|Source;browse_img_src|Alternative text|Width|"
    "Alignment;[left (balra),right (jobbra),middle]|???Inserts a picture.|The picture is uploaded too.");
// show__text stands between the tags, so it is the element's content and not an attribute.
const QString LinkLine = QStringLiteral(
    "<a|href||target|>|show__text|</a>|||Link|Target;browse_href|Window;[_blank,_self]|Text|");
// "[X]" asks for a check box and browse_color for a colour field.
const QString CellLine
    = QStringLiteral("<td|nowrap||bgcolor|>|||Cell|No wrapping;[X]|Background;browse_color|");

// The wizard's controls as the page builds them, filled with `values`
// (attribute -> text, "1" checks a box).
QList<GeneratedControl> fill(const TagDefinition &d, const QMap<QString, QString> &values)
{
    QList<GeneratedControl> controls;
    for (const WizardField &f : d.fields) {
        if (f.controlName.isEmpty())
            continue;
        GeneratedControl c;
        c.kind = f.kind;
        c.name = f.controlName;
        c.text = values.value(f.attribute, f.value);
        // For a listed attribute "1" checks the box and other text clears it; an unlisted one
        // keeps the state read from the element.
        c.checked
            = values.contains(f.attribute) ? values.value(f.attribute) == QLatin1String("1") : f.checked;
        controls << c;
    }
    return controls;
}

using Values = QMap<QString, QString>;

} // namespace

class TstTagCode : public QObject
{
    Q_OBJECT
private slots:
    // "left" is the text that must remain after the attribute has been cut out of it.
    void cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("left");
        // The blank that ends an unquoted value is removed with it, so "height=50" is left without
        // a leading blank.
        QTest::newRow("first of two") << "width=100 height=50"
                                      << "width"
                                      << "100"
                                      << "height=50";
        // Names match in either case. The blank before the attribute stays, here at the end of the
        // rest.
        QTest::newRow("last") << "width=100 height=50"
                              << "HEIGHT"
                              << "50"
                              << "width=100 ";
        // A quoted value ends at its closing quote, so the blank behind it stays, unlike after an
        // unquoted value.
        QTest::newRow("apostrophes") << "alt='a b' x=1"
                                     << "alt"
                                     << "a b"
                                     << " x=1";
        QTest::newRow("double quotes") << "alt=\"a b\">"
                                       << "alt"
                                       << "a b"
                                       << ">";
        QTest::newRow("blanks after equals") << "alt=  x y=1"
                                             << "alt"
                                             << "x"
                                             << "y=1";
        // The ">" that ends an unquoted value is consumed just as a blank would be.
        QTest::newRow("ends at gt") << "alt=x>rest"
                                    << "alt"
                                    << "x"
                                    << "rest";
        // "alt" also begins "altar.png", which must not count as a match.
        QTest::newRow("whole names only") << "src=altar.png alt=x"
                                          << "alt"
                                          << "x"
                                          << "src=altar.png ";
        QTest::newRow("not inside another name") << "data-align=x align=center"
                                                 << "align"
                                                 << "center"
                                                 << "data-align=x ";
        // The search has to step over quoted values, or the "align" in "text-align" would be cut
        // instead.
        QTest::newRow("not inside a value") << "style=\"text-align:center\" align=left"
                                            << "align"
                                            << "left"
                                            << "style=\"text-align:center\" ";
        // Inside quotes ">" is ordinary text and does not end the search for later attributes.
        QTest::newRow("gt inside quotes") << "title=\"1 > 0\" alt=y"
                                          << "alt"
                                          << "y"
                                          << "title=\"1 > 0\" ";
        QTest::newRow("not found") << "src=a.png"
                                   << "alt"
                                   << ""
                                   << "src=a.png";
        // With nothing behind the equals sign the text stays whole, so the result looks the same
        // as for a missing attribute.
        QTest::newRow("no value after equals") << "alt="
                                               << "alt"
                                               << ""
                                               << "alt=";
        // CR and LF do not end the value; they are dropped from it, and the value runs on to the
        // blank.
        QTest::newRow("line breaks removed") << "alt=a\r\nb x=1"
                                             << "alt"
                                             << "ab"
                                             << "x=1";
    }
    void cut()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, left);
        // The call shortens text in place, which the next comparison relies on.
        QCOMPARE(CutAttribute(text, name), value);
        QCOMPARE(text, left);
    }

    // Quotes are expected when the value contains a blank or when force is set.
    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << "x.png" << false << "\""
                               << "x.png";
        QTest::newRow("blank") << "a b" << false << "\""
                               << "\"a b\"";
        QTest::newRow("apostrophe") << "a b" << false << "'"
                                    << "'a b'";
        QTest::newRow("forced") << "x" << true << "\""
                                << "\"x\"";
        // Without a quote character the value is returned bare, even with a blank in it.
        QTest::newRow("no quote character") << "a b" << false << ""
                                            << "a b";
        // BC() adds the outer quotes and does not escape inner ones; the escaping is expected when
        // an existing element is modified, see the last row of modify_data().
        QTest::newRow("inner quote kept") << "a\"b c" << false << "\""
                                          << "\"a\"b c\"";
    }
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(bool, force);
        QFETCH(QString, quote);
        QFETCH(QString, result);
        QCOMPARE(BC(value, force, quote), result);
    }

    void definitionOfLines()
    {
        // The last argument is false for a new tag, and the element before it is then empty.
        const TagDefinition img = defineTag(ImgLine, QStringLiteral("img"), QString(), false);
        QCOMPARE(img.names, QStringList({"src", "alt", "width", "align"}));
        QCOMPARE(img.title, QStringLiteral("Picture"));
        // The attribute comes from the label's browse_img_src; the "img" in it also marks the tag
        // as a picture, while the link's browse_href does not.
        QCOMPARE(img.browseAttribute, QStringLiteral("src"));
        // The source is the first placeholder, so there is no attribute before it to serve as an
        // anchor.
        QCOMPARE(img.browseAnchor, QString());
        QVERIFY(img.picture);
        QVERIFY(!img.closingTag);
        // The "|" in the description becomes a CR LF pair.
        QCOMPARE(img.description, QStringLiteral("Inserts a picture.\r\nThe picture is uploaded too."));
        QCOMPARE(img.fields.size(), 4);
        QCOMPARE(img.fields.at(0).kind, WizardField::Source);
        QCOMPARE(img.fields.at(3).kind, WizardField::List);
        QCOMPARE(img.fields.at(3).entries.size(), 3);
        // Control names are "aut" plus the attribute, which is how fill() ties a control to its
        // field.
        QCOMPARE(img.fields.at(1).controlName, QStringLiteral("autalt"));

        const TagDefinition link = defineTag(LinkLine, QStringLiteral("a"), QString(), false);
        // True because the template contains "</a>"; the img line has no such piece.
        QVERIFY(link.closingTag);
        QCOMPARE(link.browseAttribute, QStringLiteral("href"));
        QVERIFY(!link.picture);

        const TagDefinition cell = defineTag(CellLine, QStringLiteral("td"), QString(), false);
        // browse_color opens a colour choice and must not be mistaken for a file address.
        QVERIFY(cell.browseAttribute.isEmpty());
        QCOMPARE(cell.fields.at(0).kind, WizardField::Check);
        QCOMPARE(cell.fields.at(1).kind, WizardField::Colour);
    }

    void browseAfterAnchor()
    {
        // The label says just "browse_", so the attribute name comes from the placeholder, in
        // lower case. The anchor is the attribute before it, title, and marks where the address
        // belongs.
        const TagDefinition d
            = defineTag(QStringLiteral("<x|title||HREF||name|>|||X|Title|Target;browse_|Name|"),
                        QStringLiteral("x"), QString(), false);
        QCOMPARE(d.browseAttribute, QStringLiteral("href"));
        QCOMPARE(d.browseAnchor, QStringLiteral("title"));
        QVERIFY(d.browseQuoted); // written in upper case in the line
        // "p.html" has no blank and would normally stay bare; the quotes come from browseQuoted.
        const QString code = generateCode(d, fill(d, Values{{"title", "T"}, {"name", "n"}}),
                                          QStringLiteral("p.html"), QStringLiteral("\""));
        QCOMPARE(code, QStringLiteral("<x title=T href=\"p.html\" name=n>"));
    }

    void generation_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("browse");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("code");
        // The address contains a blank and is quoted, while "Logo" and "80" are not. The remark in
        // parentheses belongs to the list entry and is removed, so "left (balra)" writes
        // align=left.
        QTest::newRow("picture") << ImgLine << "img"
                                 << Values{{"alt", "Logo"}, {"width", "80"}, {"align", "left (balra)"}}
                                 << "pics/a b.png"
                                 << "\""
                                 << "<img src=\"pics/a b.png\" alt=Logo width=80 align=left>";
        // Width and alignment are not filled in and leave no trace, not even an empty attribute.
        QTest::newRow("picture apostrophe") << ImgLine << "img" << Values{{"alt", "Logo"}} << "pics/a b.png"
                                            << "'"
                                            << "<img src='pics/a b.png' alt=Logo>";
        // An empty address drops src in the same way.
        QTest::newRow("no source address") << ImgLine << "img" << Values{{"alt", "Logo"}} << ""
                                           << "\""
                                           << "<img alt=Logo>";
        QTest::newRow("link") << LinkLine << "a" << Values{{"target", "_blank"}, {"show__text", "Home"}}
                              << "x.html"
                              << "\""
                              << "<a href=x.html target=_blank>Home</a>";
        // The content is HTML already and goes between the tags without quoting or escaping.
        QTest::newRow("link keeps html text")
            << LinkLine << "a" << Values{{"show__text", "<b>Hi</b>"}} << "x.html"
            << "\""
            << "<a href=x.html><b>Hi</b></a>";
        // A checked box writes the bare attribute name with no value.
        QTest::newRow("cell") << CellLine << "td" << Values{{"nowrap", "1"}, {"bgcolor", "red"}} << ""
                              << "\""
                              << "<td nowrap bgcolor=red>";
        QTest::newRow("unchecked box") << CellLine << "td" << Values{{"nowrap", "0"}} << ""
                                       << "\""
                                       << "<td>";
        // A name that starts with a digit gets its value quoted even where the value alone would
        // not need it.
        QTest::newRow("digit name forced")
            << QStringLiteral("<x|3d|>|||X|Depth|") << "x" << Values{{"3d", "1"}} << ""
            << "\""
            << "<x 3d=\"1\">";
        // other__properties is pasted as typed, without a name or quotes of its own, so one field
        // can carry several attributes.
        QTest::newRow("other properties free text")
            << QStringLiteral("<p|align||other__properties|>|||P|Align;[center (középre)]|Other|") << "p"
            << Values{{"align", "center (középre)"}, {"other__properties", "id=a class=\"b c\""}} << ""
            << "\""
            << "<p align=center id=a class=\"b c\">";
    }
    void generation()
    {
        QFETCH(QString, line);
        QFETCH(QString, tag);
        QFETCH(Values, values);
        QFETCH(QString, browse);
        QFETCH(QString, quote);
        QFETCH(QString, code);
        const TagDefinition d = defineTag(line, tag, QString(), false);
        QCOMPARE(generateCode(d, fill(d, values), browse, quote), code);
    }

    // An existing element fills the wizard; what the wizard does not change
    // stays as it was, spelling and quoting included.
    void modify_data()
    {
        // browseExisting is the address expected to be read from the element, browse the one
        // chosen in the wizard; where the two are equal the address is left alone.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("element");
        QTest::addColumn<Values>("changes");
        QTest::addColumn<QString>("browseExisting");
        QTest::addColumn<QString>("browse");
        QTest::addColumn<QString>("code");
        // Has a free text field, so attributes without a field of their own, such as id and style,
        // appear there. The div line has none.
        const QString pLine = QStringLiteral(
            "<p|align||other__properties|>|show__text|</p>|||P|Align;[left (balra),right]|Other|Text|");
        const QString divLine = QStringLiteral(
            "<div|id||class||align|>|show__text|</div>|||Div|Id|Class|Align;[left,center]|Text|");
        QTest::newRow("link new address")
            << LinkLine << "<a href=x.html target=_blank>Home</a>" << Values{} << "x.html"
            << "y.html"
            << "<a href=y.html target=_blank>Home</a>";
        // The link line has no field for class, so it must survive untouched. The quotes around
        // x.html stay although a newly written value would not get them.
        QTest::newRow("unshown attributes kept")
            << LinkLine << "<a href=\"x.html\" class=k>Home</a>" << Values{} << "x.html"
            << "x.html"
            << "<a href=\"x.html\" class=k>Home</a>";
        QTest::newRow("box read back bare") << CellLine << "<td nowrap bgcolor=red>c</td>" << Values{} << ""
                                            << ""
                                            << "<td nowrap bgcolor=red>c</td>";
        // An empty value still counts as checked, and an unchanged box keeps its own spelling
        // instead of turning into a bare name.
        QTest::newRow("box read back with empty value")
            << CellLine << "<td nowrap=\"\" bgcolor=red>c</td>" << Values{} << ""
            << ""
            << "<td nowrap=\"\" bgcolor=red>c</td>";
        // Clearing the box removes name, value and one blank, so no double blank is left.
        QTest::newRow("box unchecked")
            << CellLine << "<td nowrap=\"\" bgcolor=red>c</td>" << Values{{"nowrap", "0"}} << ""
            << ""
            << "<td bgcolor=red>c</td>";
        QTest::newRow("value added") << CellLine << "<td nowrap>c</td>" << Values{{"bgcolor", "red"}} << ""
                                     << ""
                                     << "<td nowrap bgcolor=red>c</td>";
        // The element has alt before src, the line has src first. The element's order wins, and
        // width is replaced where it stands.
        QTest::newRow("picture values")
            << ImgLine << "<img alt='A b' src=p.png width=5>" << Values{{"width", "6"}} << "p.png"
            << "p.png"
            << "<img alt='A b' src=p.png width=6>";
        // Emptying a field deletes the attribute; it does not leave "width=" behind.
        QTest::newRow("value emptied")
            << ImgLine << "<img src=p.png width=5 alt=x>" << Values{{"width", ""}} << "p.png"
            << "p.png"
            << "<img src=p.png alt=x>";
        QTest::newRow("align beside a style's text-align")
            << pLine << "<p id=\"q\" style=\"text-align:center\" align=\"left\">Hello world</p>" << Values{}
            << ""
            << ""
            << "<p id=\"q\" style=\"text-align:center\" align=\"left\">Hello world</p>";
        // A changed value is written afresh, so "right" loses the quotes that "left" had, while
        // its neighbours keep theirs.
        QTest::newRow("one field changed")
            << pLine << "<p id=\"q\" style=\"text-align:center\" align=\"left\">Hello world</p>"
            << Values{{"align", "right"}} << ""
            << ""
            << "<p id=\"q\" style=\"text-align:center\" align=right>Hello world</p>";
        QTest::newRow("data- attribute beside align")
            << divLine << "<div data-align=\"x\" align=\"center\">d</div>" << Values{} << ""
            << ""
            << "<div data-align=\"x\" align=\"center\">d</div>";
        QTest::newRow("gt inside a value")
            << LinkLine << "<a title=\"1 > 0\" href=\"x\">T</a>" << Values{} << "x"
            << "x"
            << "<a title=\"1 > 0\" href=\"x\">T</a>";
        // The edited text replaces the old set: id changes, class is gone because it is no longer
        // listed, and title is new. Its apostrophes become double quotes, so the inner ones must
        // be written as &quot;.
        QTest::newRow("other properties edited")
            << pLine << "<p id=\"q\" class=\"c\">t</p>"
            << Values{{"other__properties", "id=\"r\" title='a \"b\"'"}} << ""
            << ""
            << "<p id=r title=\"a &quot;b&quot;\">t</p>";
    }
    void modify()
    {
        QFETCH(QString, line);
        QFETCH(QString, element);
        QFETCH(Values, changes);
        QFETCH(QString, browseExisting);
        QFETCH(QString, browse);
        QFETCH(QString, code);
        // No tag name is passed, as the element itself provides it; true selects changing an
        // existing element.
        const TagDefinition d = defineTag(line, QString(), element, true);
        // False even for lines with a closing tag, because the element's own end tag is already in
        // d.rest and would otherwise be written twice.
        QVERIFY(!d.closingTag);
        for (const WizardField &f : d.fields) {
            QVERIFY2(f.attribute != QLatin1String("show__text"), "content is not a field");
            if (f.kind == WizardField::Source)
                QCOMPARE(f.value, browseExisting);
        }
        const AttributeChange change = modifyChange(d, fill(d, changes), browse);
        // Only the start tag is rebuilt; content and end tag come back unchanged through d.rest.
        QCOMPARE(modifiedStartTag(d, change, QStringLiteral("\"")) + d.rest, code);
        // A change must be reported exactly when the code differs, so an untouched wizard yields
        // an empty change.
        QCOMPARE(change.isEmpty(), code == element);
    }

    // With no definition line the fields come from the element's own attributes, followed by a
    // free text field for the rest.
    void withoutLine_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("code");
        // With no attributes there is nothing to edit, so the definition is flagged as empty.
        QTest::newRow("bare element") << "<b>x</b>" << true << "" << QStringList() << ""
                                      << "";
        // The leading line break and blank are skipped. The name list keeps "Class" as written,
        // but newly generated code has it in lower case.
        QTest::newRow("attributes") << "\r\n <span id=\"a b\" Class=k>t</span>" << false << "span"
                                    << QStringList({"id", "Class", "other__properties"}) << ""
                                    << "<span id=\"a b\" class=k>t</span>";
        // "controls" has no equals sign, so it gets no field of its own and stays in the free
        // text.
        QTest::newRow("flag left over") << "<video src=v.mp4 controls>" << false << "video"
                                        << QStringList({"src", "other__properties"}) << "controls"
                                        << "<video src=v.mp4 controls>";
    }
    void withoutLine()
    {
        QFETCH(QString, element);
        QFETCH(bool, empty);
        QFETCH(QString, tag);
        QFETCH(QStringList, names);
        QFETCH(QString, other);
        QFETCH(QString, code);
        const TagDefinition d = defineTag(QString(), QString(), element, true);
        QCOMPARE(d.empty, empty);
        QCOMPARE(d.tag, tag);
        QCOMPARE(d.names, names);
        QCOMPARE(d.otherProperties, other);
        // An empty definition is not examined further; last() needs at least one field.
        if (!empty) {
            QCOMPARE(d.fields.last().value, other);
            // Passing no values writes back what was read, so this is a full round trip from
            // element to fields to code.
            QCOMPARE(generateCode(d, fill(d, {}), QString(), QStringLiteral("\"")) + d.rest, code);
        }
    }

    // Covers a list whose closing bracket is missing and a label too many; both must leave a
    // usable wizard.
    void brokenAndExtraFields()
    {
        const TagDefinition d
            = defineTag(QStringLiteral("<x|a||b|>|||X|A;[1,2|B|C|"), QStringLiteral("x"), QString(), false);
        QCOMPARE(d.fields.size(), 2); // C has no placeholder
        // The unclosed list keeps its label but offers no control, so attribute a cannot be filled
        // and is absent from the code below, while b still works.
        QCOMPARE(d.fields.at(0).kind, WizardField::LabelOnly);
        QVERIFY(d.fields.at(0).controlName.isEmpty());
        QCOMPARE(generateCode(d, fill(d, Values{{"b", "2"}}), QString(), QStringLiteral("\"")),
                 QStringLiteral("<x b=2>"));
    }
};

XET_TEST_MAIN(TstTagCode)
#include "tst_tagcode.moc"
