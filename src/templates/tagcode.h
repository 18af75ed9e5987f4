#pragma once
// Wizard definitions from a tag line (or from an element's own code when the
// template has no line for it), attribute reading and the generated code.
#include "platform/browser/htmlview.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace xet {

using Attribute = HtmlView::Attribute;

// One attribute of a start tag's text: its span [start, end) in the text,
// its name as written and its value as written (quotes taken off).
struct AttributeToken
{
    QString name;
    QString value;
    bool hasValue = false;
    bool quoted = false;
    int start = 0;
    int end = 0;
};

// The attributes of a tag's text from `from` on, read the way a browser
// reads them: a ">" or a blank inside a quoted value belongs to the value.
// `tagEnd` (when given) gets the index after the closing ">" (or the length).
QList<AttributeToken> scanAttributes(const QString &text, int from = 0, int *tagEnd = nullptr);
// Where the start tag at the beginning of `html` ends (after its ">").
int startTagEnd(const QString &html);
// Character references of an attribute's text resolved (&amp; &quot; &#39; …).
QString decodeEntities(const QString &text);
// Attributes of free text ("a=1 b='x y' c"), values decoded.
QList<Attribute> parseAttributes(const QString &text);
// Attributes as free text: bare names for empty values, double quotes otherwise.
QString attributesText(const QList<Attribute> &attributes);

// Takes the attribute `name` (the whole name, any case) out of `attributes`
// and answers its value.
QString CutAttribute(QString &attributes, const QString &name);
// A bare attribute (`nowrap`) as a whole word; taken out when present.
bool CutFlagAttribute(QString &attributes, const QString &name);
// Quoting of an attribute value with the quote character `quote` (may be empty).
QString BC(const QString &value, bool force, const QString &quote);
// A drop-down entry's written part: before " (" and then before "(".
QString listEntryValue(const QString &entry);

struct WizardField
{
    enum Kind { Source, Edit, Colour, List, Check, LabelOnly };
    Kind kind = Edit;
    QString label;
    QString spec;
    QString attribute;    // the placeholder name, as written
    QString controlName;  // "aut" + normalised attribute; empty for Source/LabelOnly
    QStringList entries;  // List
    QString sourceName;   // Source: attribute read from the element
    bool picture = false; // Source: a picture
    QString value;        // initial text (Edit, Colour, List, Source)
    bool checked = false; // Check
};

struct TagDefinition
{
    bool hasLine = false;
    bool empty = true; // nothing to build: the code page is shown
    QString tag;       // the current tag
    QString title;
    QString description; // with CR LF line breaks
    QString browseAttribute;
    QString browseAnchor;
    bool browseQuoted = false;
    bool picture = false;
    bool closingTag = false;
    QStringList names;
    QList<WizardField> fields; // after the title, in order
    QString otherProperties;
    QString rest; // modify mode: the element's content and end tag
    // Modify mode: the element's attributes and its start tag's text.
    bool modify = false;
    QList<Attribute> attributes;
    QString startTag;
};

// `line` is the template line (empty for a tag without one). Insert mode:
// `tag` is the current tag and `code` the code editor's text, used only for
// a tag without a line. Modify mode: `code` is the element's outer HTML.
// `selectedHtml` fills a show__text field in insert mode.
// `attributes`, when given, are the element's own (read from the page) and
// are used instead of reading them out of `code`.
TagDefinition defineTag(const QString &line, const QString &tag, const QString &code, bool modify,
                        const QString &selectedHtml = QString(),
                        const QList<Attribute> *attributes = nullptr);

struct GeneratedControl
{
    WizardField::Kind kind = WizardField::Edit; // Edit, Colour, List or Check
    QString name;                               // the control's name, "aut" + normalised attribute
    QString text;                               // Edit/Colour/List text
    bool checked = false;
};

// The code of a filled wizard; `browseValue` is the source group's address.
QString generateCode(const TagDefinition &definition, const QList<GeneratedControl> &controls,
                     const QString &browseValue, const QString &quote);

// What a confirmed modify wizard changes in the element: only the attributes
// whose fields were changed; every other attribute stays as it is.
struct AttributeChange
{
    QList<Attribute> set;
    QStringList remove;
    bool isEmpty() const { return set.isEmpty() && remove.isEmpty(); }
};
AttributeChange modifyChange(const TagDefinition &definition, const QList<GeneratedControl> &controls,
                             const QString &browseValue);
// The element's start tag with `change` applied to its text: untouched
// attributes keep their spelling and quoting.
QString modifiedStartTag(const TagDefinition &definition, const AttributeChange &change,
                         const QString &quote);

} // namespace xet
