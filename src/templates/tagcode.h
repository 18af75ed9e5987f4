#pragma once
// Wizard definitions from a tag line (or from an element's own code when the
// template has no line for it), attribute reading and the generated code.
#include <QList>
#include <QString>
#include <QStringList>

namespace xet {

// Takes the attribute `name` out of `attributes` and answers its value.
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
};

// `line` is the template line (empty for a tag without one). Insert mode:
// `tag` is the current tag and `code` the code editor's text, used only for
// a tag without a line. Modify mode: `code` is the element's outer HTML.
// `selectedHtml` fills a show__text field in insert mode.
TagDefinition defineTag(const QString &line, const QString &tag, const QString &code, bool modify,
                        const QString &selectedHtml = QString());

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

} // namespace xet
