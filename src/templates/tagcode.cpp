/*
 * Turns a template line or an element's own code into the fields of a tag wizard, and the
 * filled-in controls back into markup. defineTag builds the TagDefinition that the later steps
 * read. For a new element generateCode writes the whole tag from it; for an existing one
 * modifyChange works out which attributes differ and modifiedStartTag applies just those to the
 * original text. Attributes are read through scanAttributes, whose offsets allow edits in place.
 * Controls and fields find each other by control name, "aut" followed by the attribute.
 */
#include "templates/tagcode.h"

#include "core/messages.h"
#include "upload/filenames.h"

#include <QRegularExpression>

#include <algorithm>

namespace xet {

namespace {

// These two names stand for parts of the element that are not single attributes. The double
// underscore is what generateCode and modifyChange test for, so it has to stay in both.
const QString OtherProperties = QStringLiteral("other__properties");
const QString ShowText = QStringLiteral("show__text");

// True also for characters without case, such as digits. The spelling of an attribute in the
// template thus acts as a switch: "Href" forces quotes around the value, "href" leaves that to BC.
bool startsNonLower(const QString &s)
{
    return !s.isEmpty() && s.at(0).toUpper() == s.at(0);
}

// Skips line breaks, blanks and "<", then reads up to a blank or ">": "<IMG src=x>" gives "img".
QString wizardTagOf(const QString &startTag)
{
    int i = 0;
    while (i < startTag.size() && QStringLiteral("\r\n <").contains(startTag.at(i)))
        ++i;
    int end = i;
    while (end < startTag.size() && startTag.at(end) != QLatin1Char(' ')
           && startTag.at(end) != QLatin1Char('>'))
        ++end;
    return startTag.mid(i, end - i).toLower();
}

QString otherPropertiesOf(const QString &remaining)
{
    QString s = remaining;
    while (!s.isEmpty() && QStringLiteral("\"' >").contains(s.at(0)))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// The order of the tests decides. "browse_color" also contains "browse_", and "[X]" also has both
// brackets, so the narrower forms must come first. A single bracket makes a label without a
// control.
WizardField::Kind kindOf(const QString &spec)
{
    if (spec.contains(QLatin1String("browse_color")))
        return WizardField::Colour;
    if (spec.contains(QLatin1String("browse_")))
        return WizardField::Source;
    if (spec.contains(QLatin1String("[X]")))
        return WizardField::Check;
    const bool open = spec.contains(QLatin1Char('['));
    const bool close = spec.contains(QLatin1Char(']'));
    if (open && close)
        return WizardField::List;
    if (open || close)
        return WizardField::LabelOnly;
    return WizardField::Edit;
}

// "[left,right]" gives "left" and "right", untrimmed. The closing bracket must follow the opening
// one; otherwise the list is empty.
QStringList listEntries(const QString &spec)
{
    const int open = spec.indexOf(QLatin1Char('['));
    const int close = spec.indexOf(QLatin1Char(']'), open + 1);
    if (open < 0 || close < 0)
        return {};
    return spec.mid(open + 1, close - open - 1).split(QLatin1Char(','));
}

// The attribute is whatever follows the marker, so "browse_img_src" gives "src". With nothing
// after the marker, or no marker, a picture falls back to "src" and a link to "href".
QString sourceNameOf(const QString &spec, bool picture)
{
    const QString marker = picture ? QStringLiteral("browse_img_") : QStringLiteral("browse_");
    const int at = spec.indexOf(marker);
    QString name = at < 0 ? QString() : spec.mid(at + marker.size()).trimmed();
    if (name.isEmpty())
        name = picture ? QStringLiteral("src") : QStringLiteral("href");
    return name;
}

// Bars open and close a name in turn: "|alt||src|" gives alt and src. Text between a closing and
// the next opening bar is ignored, and a name whose closing bar is missing is dropped.
QStringList placeholderNames(const QString &prototype)
{
    QStringList names;
    bool open = false;
    QString current;
    for (QChar c : prototype) {
        if (c == QLatin1Char('|')) {
            if (open && !current.isEmpty())
                names << current;
            current.clear();
            open = !open;
        } else if (open) {
            current += c;
        }
    }
    return names;
}

// The source field's placeholder and the one before it, found by counting
// the bars before the field.
void findBrowse(const QString &prototype, const QString &fieldsPart, QString *attribute, QString *anchor)
{
    attribute->clear();
    anchor->clear();
    int pos = fieldsPart.indexOf(QLatin1String(";browse"));
    const int img = fieldsPart.indexOf(QLatin1String(";browse_img"));
    // A picture source wins over other browse fields, even one that stands earlier.
    if (img >= 0)
        pos = img;
    if (pos < 0)
        return;
    QString s = prototype;
    // The title's bar pairs with the prototype's opening bar, so the counts line up. With
    // "|alt||src|" and "Picture|Text|File;browse_img_src" two bars precede the field: the first
    // step leaves "alt||src|", the second sets the anchor to "alt" and leaves "src|", so the
    // attribute is "src".
    const int bars = int(fieldsPart.left(pos).count(QLatin1Char('|')));
    for (int i = 0; i < bars; ++i) {
        const int bar = s.indexOf(QLatin1Char('|'));
        if (bar < 0) {
            *anchor = s;
            s.clear();
            break;
        }
        *anchor = s.left(bar);
        s = s.mid(bar + 1);
        if (s.startsWith(QLatin1Char('|')))
            s.remove(0, 1);
    }
    if (s.startsWith(QLatin1Char('|')))
        s.remove(0, 1);
    const int bar = s.indexOf(QLatin1Char('|'));
    *attribute = bar < 0 ? s : s.left(bar);
}

// generateCode gets the attribute name back by cutting off these three letters, so the prefix must
// keep its length.
QString controlNameOf(const QString &attribute)
{
    return QStringLiteral("aut") + FileNameValidate(attribute);
}

} // namespace

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The pointer refers into the list passed in and holds only while that list lives unchanged. Null
// means the attribute is absent.
const Attribute *findAttribute(const QList<Attribute> &list, const QString &name)
{
    for (const Attribute &a : list) {
        if (a.name.compare(name, Qt::CaseInsensitive) == 0)
            return &a;
    }
    return nullptr;
}

// Gives the offset where attributes may begin, 4 for "<img src=x>". Without a "<" it is 0, so the
// text is scanned from its start.
int afterTagName(const QString &html)
{
    int i = int(html.indexOf(u'<'));
    if (i < 0)
        return 0;
    ++i;
    while (i < html.size() && !isBlank(html.at(i)) && html.at(i) != u'/' && html.at(i) != u'>')
        ++i;
    return i;
}

} // namespace

// Walks the text from i to the first ">" outside quotes and returns the attributes with their
// offsets. For "a=1 b>" the tokens cover 0 to 3 and 4 to 5, and tagEnd becomes 6. If no ">" ends
// the tag, tagEnd is the text length. Values stay raw here, with entities undecoded.
QList<AttributeToken> scanAttributes(const QString &t, int i, int *tagEnd)
{
    QList<AttributeToken> out;
    const int n = int(t.size());
    int end = n;
    while (true) {
        while (i < n && (isBlank(t.at(i)) || t.at(i) == u'/'))
            ++i;
        if (i >= n)
            break;
        if (t.at(i) == u'>') {
            end = i + 1;
            break;
        }
        AttributeToken tok;
        tok.start = i;
        int j = i;
        // An "=" where a name should begin is taken as the name's first character, so "=x" is a
        // name and not a value without one.
        if (t.at(j) == u'=')
            ++j;
        while (j < n && !isBlank(t.at(j)) && t.at(j) != u'/' && t.at(j) != u'>' && t.at(j) != u'=')
            ++j;
        tok.name = t.mid(i, j - i);
        tok.end = j;
        // The look past the blanks uses its own index, so a bare attribute still ends right after
        // its name when no "=" follows.
        int k = j;
        while (k < n && isBlank(t.at(k)))
            ++k;
        if (k < n && t.at(k) == u'=') {
            tok.hasValue = true;
            ++k;
            while (k < n && isBlank(t.at(k)))
                ++k;
            if (k < n && (t.at(k) == u'"' || t.at(k) == u'\'')) {
                tok.quoted = true;
                // A quote that is never closed takes the rest of the text as its value, which also
                // ends the scan.
                const int close = int(t.indexOf(t.at(k), k + 1));
                tok.value = t.mid(k + 1, (close < 0 ? n : close) - k - 1);
                tok.end = close < 0 ? n : close + 1;
            } else {
                // A slash does not end an unquoted value, so "href=a/b" is read whole.
                int m = k;
                while (m < n && !isBlank(t.at(m)) && t.at(m) != u'>')
                    ++m;
                tok.value = t.mid(k, m - k);
                tok.end = m;
            }
        }
        i = tok.end;
        out << tok;
    }
    if (tagEnd)
        *tagEnd = end;
    return out;
}

int startTagEnd(const QString &html)
{
    int end = int(html.size());
    scanAttributes(html, afterTagName(html), &end);
    return end;
}

// Decodes six named entities and numeric references in one pass; anything else stays as written.
// The result is not read again: "&amp;lt;" becomes "&lt;", not "<".
QString decodeEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    static const QList<std::pair<QString, QString>> named
        = {{QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
           {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
           {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QString(QChar(0xa0))}};
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int semi = c == u'&' ? int(text.indexOf(u';', i + 1)) : -1;
        // At most nine characters may stand between "&" and ";". This keeps a plain ampersand from
        // pairing with a semicolon far behind it.
        if (semi < 0 || semi - i > 10) {
            out += c;
            continue;
        }
        const QString ref = text.mid(i + 1, semi - i - 1);
        QString value;
        if (ref.startsWith(u'#')) {
            bool ok = false;
            const uint code = ref.size() > 1 && (ref.at(1) == u'x' || ref.at(1) == u'X')
                                  ? ref.mid(2).toUInt(&ok, 16)
                                  : ref.mid(1).toUInt(&ok, 10);
            // Zero and numbers above the last Unicode code point are no characters, so such
            // references stay as text.
            if (ok && code > 0 && code <= 0x10FFFF)
                value = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        } else {
            for (const auto &[name, text] : named)
                if (ref == name)
                    value = text;
        }
        // Just the "&" is copied here; the following characters then pass through the loop as
        // ordinary text.
        if (value.isEmpty()) {
            out += c;
            continue;
        }
        out += value;
        i = semi;
    }
    return out;
}

QList<Attribute> parseAttributes(const QString &text)
{
    QList<Attribute> out;
    for (const AttributeToken &t : scanAttributes(text)) {
        // The first of several attributes with the same name counts, as in HTML. A bare attribute
        // and one with an empty value look alike from here on.
        if (!t.name.isEmpty() && !findAttribute(out, t.name))
            out.append({t.name, decodeEntities(t.value)});
    }
    return out;
}

// Writes a list back as text, the counterpart of parseAttributes. Ampersands are replaced before
// quotes, or the "&" of a new "&quot;" would be escaped again.
QString attributesText(const QList<Attribute> &attributes)
{
    QStringList parts;
    for (const Attribute &a : attributes) {
        if (a.value.isEmpty())
            parts << a.name;
        else
            parts << a.name + QStringLiteral("=\"")
                         + QString(a.value)
                               .replace(u'&', QStringLiteral("&amp;"))
                               .replace(u'"', QStringLiteral("&quot;"))
                         + u'"';
    }
    return parts.join(u' ');
}

// Takes an attribute out of the text and returns its raw value. Line breaks are removed from the
// caller's text even when the name is not found.
QString CutAttribute(QString &attributes, const QString &name)
{
    attributes.remove(QStringLiteral("\r\n"));
    attributes.remove(QLatin1Char('\r'));
    attributes.remove(QLatin1Char('\n'));
    if (name.isEmpty())
        return {};
    // Whole attributes only: "alt" is not found inside "src=altar.png", nor
    // "align" inside "data-align" or a style's "text-align".
    for (const AttributeToken &t : scanAttributes(attributes)) {
        if (t.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A bare attribute, or one with nothing after its "=", stays in the text.
        if (!t.hasValue || (!t.quoted && t.value.isEmpty()))
            return {};
        // An unquoted value takes one following blank or ">" with it: cutting width from "width=5
        // height=2" leaves "height=2". After a quoted value that character remains.
        int end = t.end;
        if (!t.quoted && end < attributes.size()
            && (attributes.at(end) == u' ' || attributes.at(end) == u'>'))
            ++end;
        attributes.remove(t.start, end - t.start);
        return t.value;
    }
    return {};
}

bool CutFlagAttribute(QString &attributes, const QString &name)
{
    if (name.isEmpty())
        return false;
    // The name must stand alone, with no "=" after it even behind blanks. The blank before it is
    // part of the match, so cutting nowrap from "a nowrap b" leaves "a b".
    const QRegularExpression word(
        QStringLiteral("(^|\\s)%1(?=\\s|>|$)(?!\\s*=)").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = word.match(attributes);
    if (!m.hasMatch())
        return false;
    attributes.remove(m.capturedStart(), m.capturedLength());
    return true;
}

// Unless forced, quotes are added just for a value with a blank. A forced empty value gives a pair
// of quotes.
QString BC(const QString &value, bool force, const QString &quote)
{
    if (force || value.contains(QLatin1Char(' ')))
        return quote + value + quote;
    return value;
}

// Drops a remark in brackets from a list entry: "_blank (new window)" gives "_blank". Searching
// for the blank and bracket together first keeps a trailing blank out of the value.
QString listEntryValue(const QString &entry)
{
    QString s = entry;
    int cut = s.indexOf(QLatin1String(" ("));
    if (cut >= 0)
        s = s.left(cut);
    cut = s.indexOf(QLatin1Char('('));
    if (cut >= 0)
        s = s.left(cut);
    return s;
}

// Builds the wizard either from the template line or, without one, from the attributes in the
// code, then fills in the current values. In modify mode the code is split so that its start tag
// can be edited apart from the rest.
TagDefinition defineTag(const QString &templateLine, const QString &tag, const QString &code, bool modify,
                        const QString &selectedHtml, const QList<Attribute> *domAttributes)
{
    TagDefinition d;
    QString startTag;
    if (modify) {
        // Quote-aware: a ">" inside a value does not end the start tag.
        const int end = startTagEnd(code);
        startTag = code.left(end);
        d.rest = code.mid(end);
        d.modify = true;
        d.startTag = startTag;
    }
    // The element's attributes: from the page when it gave them, else read
    // out of the code at attribute boundaries.
    const auto attributesOf = [&](const QString &text) {
        if (domAttributes)
            return *domAttributes;
        return parseAttributes(text.mid(afterTagName(text)));
    };

    if (!templateLine.isEmpty()) {
        d.hasLine = true;
        QString line = templateLine;
        const int q = line.indexOf(QLatin1String("???"));
        if (q >= 0) {
            d.description = line.mid(q + 3).replace(QLatin1Char('|'), CRLF);
            line = line.left(q) + QLatin1Char('|');
        }
        const int firstBar = line.indexOf(QLatin1Char('|'));
        const int triple = line.indexOf(QLatin1String("|||"));
        QString prototype, fieldsPart;
        if (triple >= 0) {
            // The triple bar parts the placeholders from the title and field descriptions. Without
            // it there are names but no fields.
            prototype = line.mid(firstBar, triple - firstBar);
            fieldsPart = line.mid(triple + 3);
        } else if (firstBar >= 0) {
            prototype = line.mid(firstBar);
        }
        QString browseWritten;
        findBrowse(prototype, fieldsPart, &browseWritten, &d.browseAnchor);
        const QString browseLower = browseWritten.toLower();
        // findBrowse stops at any ";browse", colour fields included. A colour is an ordinary
        // control, so it must not become the source group.
        if (browseLower == QLatin1String("color") || browseLower == QLatin1String("bgcolor")) {
            browseWritten.clear();
            d.browseAnchor.clear();
        }
        d.tag = modify ? wizardTagOf(startTag) : tag.toLower();
        d.browseAttribute = browseWritten.toLower();
        // Reads the spelling as written; browseAttribute is already lowered and could not tell
        // "Href" from "href".
        d.browseQuoted = startsNonLower(browseWritten);
        // An existing element keeps its closing tag in d.rest, so one is asked for just when
        // creating.
        d.closingTag = !modify && (line.contains(QLatin1String("</")) || line.contains(QLatin1String("/>")));
        d.names = placeholderNames(prototype);
        if (modify)
            d.attributes = attributesOf(startTag);

        bool titleSeen = false;
        int n = 0;
        // The first field that is not empty is the title; later ones pair with the placeholders by
        // position. With the names src and alt, "Picture|File;browse_img_src|Text" ties File to
        // src and Text to alt.
        for (const QString &field : fieldsPart.split(QLatin1Char('|'))) {
            if (field.isEmpty())
                continue;
            if (!titleSeen) {
                d.title = field;
                titleSeen = true;
                continue;
            }
            // Counted before the skips below, so a field left out does not shift the ones after
            // it.
            const int index = n++;
            // A field past the last placeholder has no attribute to write.
            if (index >= d.names.size())
                continue;
            WizardField f;
            const int semi = field.indexOf(QLatin1Char(';'));
            // "Align;[left,right]" splits into label and spec. Without a semicolon the whole field
            // serves as both.
            f.label = semi < 0 ? field : field.left(semi);
            f.spec = semi < 0 ? field : field.mid(semi + 1);
            f.attribute = d.names.at(index);
            f.kind = kindOf(f.spec);
            if (f.kind == WizardField::Source
                && (d.browseAttribute.isEmpty()
                    || f.attribute.compare(d.browseAttribute, Qt::CaseInsensitive) != 0))
                f.kind = WizardField::Edit; // only the one source group exists
            // A source field gets no control name. Its value travels separately, as browseValue,
            // in generateCode and modifyChange.
            if (f.kind == WizardField::Source) {
                f.picture = f.spec.contains(QLatin1String("browse_img_"));
                f.sourceName = sourceNameOf(f.spec, f.picture);
                if (f.picture)
                    d.picture = true;
            } else if (f.kind != WizardField::LabelOnly) {
                f.controlName = controlNameOf(f.attribute);
            }
            if (f.kind == WizardField::List)
                f.entries = listEntries(f.spec);
            if (modify && f.attribute.toLower() == ShowText)
                continue; // the element keeps its content
            d.fields << f;
        }
        if (!titleSeen)
            d.title = d.tag;
        // What the line does not name is the other properties.
        QList<Attribute> others;
        for (const Attribute &a : std::as_const(d.attributes)) {
            bool named = false;
            for (const QString &name : std::as_const(d.names))
                named = named || name.compare(a.name, Qt::CaseInsensitive) == 0;
            for (const WizardField &f : std::as_const(d.fields))
                named = named
                        || (f.kind == WizardField::Source
                            && f.sourceName.compare(a.name, Qt::CaseInsensitive) == 0);
            if (!named)
                others << a;
        }
        d.otherProperties = attributesText(others);
    } else {
        // No line: the element's own attributes make the wizard; bare ones
        // (no value) stay in the free text, where they can be deleted.
        const int gt = code.indexOf(QLatin1Char('>'));
        QString start = gt < 0 ? code : code.left(gt);
        // The size test leaves at least one character, so at(0) stays valid for text made up of
        // blanks and brackets.
        while (start.size() > 1 && QStringLiteral("\r\n <").contains(start.at(0)))
            start.remove(0, 1);
        const int blank = start.indexOf(QLatin1Char(' '));
        d.tag = blank < 0 ? QString() : start.left(blank);
        const QString tagText = modify ? startTag : code.left(startTagEnd(code));
        d.attributes = attributesOf(tagText);
        QList<Attribute> bare;
        for (const Attribute &a : std::as_const(d.attributes)) {
            if (a.value.isEmpty())
                bare << a;
            else
                d.names << a.name;
        }
        // A plain "<b>" ends here: no blank follows the name, so the tag stays empty, and there
        // are no attributes. The return skips the line that clears d.empty.
        if (d.tag.isEmpty() && d.names.isEmpty())
            return d;
        d.otherProperties = attributesText(bare);
        d.title = d.tag;
        // Added last, and even when nothing is bare, so there is a field for typing new
        // attributes.
        d.names << OtherProperties;
        for (const QString &name : std::as_const(d.names)) {
            WizardField f;
            f.label = name;
            f.attribute = name;
            f.kind = WizardField::Edit;
            f.controlName = controlNameOf(name);
            d.fields << f;
        }
    }
    d.empty = false;

    // Runs after both branches because the free-text field needs the finished otherProperties. A
    // source is looked up by its sourceName, which may differ from its placeholder. Attributes the
    // element lacks leave the field's value as it was.
    for (WizardField &f : d.fields) {
        const QString lower = f.attribute.toLower();
        if (f.kind == WizardField::Source) {
            const Attribute *a = findAttribute(d.attributes, f.sourceName);
            f.value = a ? a->value : QString();
        } else if (lower == OtherProperties) {
            f.value = d.otherProperties;
        } else if (lower == ShowText) {
            f.value = selectedHtml;
        } else if (f.kind == WizardField::Check) {
            // Present is checked, bare or with a value ("nowrap", nowrap="").
            f.checked = findAttribute(d.attributes, f.attribute) != nullptr;
        } else if (const Attribute *a = findAttribute(d.attributes, f.attribute)) {
            f.value = a->value;
        }
    }
    return d;
}

// Writes attributes in the order of the controls. The source goes before the first control if it
// has no anchor, otherwise right after the anchor's control: tag img, source a.png and alt x give
// "<img src=a.png alt=x>".
QString generateCode(const TagDefinition &d, const QList<GeneratedControl> &controls,
                     const QString &browseValue, const QString &quote)
{
    QString code = QLatin1Char('<') + d.tag;
    QString elementText;
    bool browseWritten = false;
    // The flag keeps the source from being written twice, since three places below may call this.
    const auto writeBrowse = [&] {
        code += QLatin1Char(' ') + d.browseAttribute + QLatin1Char('=')
                + BC(browseValue, d.browseQuoted, quote);
        browseWritten = true;
    };
    for (const GeneratedControl &c : controls) {
        if (!c.name.startsWith(QLatin1String("aut")))
            continue;
        const QString name = c.name.mid(3);
        if (d.browseAnchor.isEmpty() && !d.browseAttribute.isEmpty() && !browseWritten
            && !browseValue.isEmpty())
            writeBrowse();
        const bool force = startsNonLower(name);
        if (c.kind == WizardField::Check) {
            if (c.checked)
                code += QLatin1Char(' ') + BC(name, force, quote);
        } else {
            const QString value = c.kind == WizardField::List ? listEntryValue(c.text) : c.text;
            if (!value.isEmpty()) {
                // Free text goes in as typed, without a name. The element's content has to wait
                // until the start tag is closed.
                if (name.contains(QLatin1String("__"))) {
                    if (name == ShowText)
                        elementText = value;
                    else
                        code += QLatin1Char(' ') + value;
                } else {
                    code += QLatin1Char(' ') + name + QLatin1Char('=') + BC(value, force, quote);
                }
            }
        }
        // Stands outside the value test, so the source follows its anchor even when that control
        // was left empty.
        if (!browseValue.isEmpty() && d.browseAnchor == name && !browseWritten)
            writeBrowse();
    }
    // A source group with no control to hang on still writes its address.
    if (!d.browseAttribute.isEmpty() && !browseWritten && !browseValue.isEmpty())
        writeBrowse();
    code += QLatin1Char('>') + elementText;
    if (d.closingTag)
        code += QStringLiteral("</") + d.tag + QLatin1Char('>');
    return code;
}

// Compares the controls with the values defineTag stored and collects just the differences, so
// untouched attributes are not rewritten.
AttributeChange modifyChange(const TagDefinition &d, const QList<GeneratedControl> &controls,
                             const QString &browseValue)
{
    AttributeChange change;
    const auto setTo = [&](const QString &name, const QString &value) {
        const Attribute *had = findAttribute(d.attributes, name);
        if (had && had->value == value)
            return;
        // Setting a name withdraws an earlier removal of it, for instance when an attribute
        // cleared in its own field was typed into the free text. An attribute already present
        // keeps its spelling.
        change.remove.removeIf([&](const QString &r) { return r.compare(name, Qt::CaseInsensitive) == 0; });
        change.set.append({had ? had->name : name.toLower(), value});
    };
    // Names the element does not have are ignored, so the list holds just removals that have
    // something to remove.
    const auto removeIt = [&](const QString &name) {
        if (const Attribute *had = findAttribute(d.attributes, name))
            change.remove << had->name;
    };
    for (const GeneratedControl &c : controls) {
        const WizardField *f = nullptr;
        for (const WizardField &field : d.fields)
            if (field.controlName == c.name)
                f = &field;
        if (!f)
            continue;
        const QString lower = f->attribute.toLower();
        if (lower == ShowText)
            continue;
        if (lower.contains(QLatin1String("__"))) {
            if (c.text == f->value)
                continue;
            // Free text is compared attribute by attribute: from "a=1 b" to "b c=2" removes a,
            // sets c and leaves b alone.
            const QList<Attribute> before = parseAttributes(f->value);
            const QList<Attribute> after = parseAttributes(c.text);
            for (const Attribute &a : before)
                if (!findAttribute(after, a.name))
                    removeIt(a.name);
            for (const Attribute &a : after)
                setTo(a.name, a.value);
            continue;
        }
        if (c.kind == WizardField::Check) {
            // Just a toggle counts, so nowrap="nowrap" keeps its value while the box stays
            // checked. A newly checked box is set with an empty value, which is later written as a
            // bare name.
            if (c.checked == f->checked)
                continue;
            if (c.checked)
                setTo(f->attribute, QString());
            else
                removeIt(f->attribute);
            continue;
        }
        if (c.text == f->value)
            continue;
        // A list text with a remark differs from the stored value although its entry may not;
        // setTo then finds equal values and records nothing.
        const QString value = c.kind == WizardField::List ? listEntryValue(c.text) : c.text;
        if (value.isEmpty())
            removeIt(f->attribute);
        else
            setTo(f->attribute, value);
    }
    if (!d.browseAttribute.isEmpty()) {
        // Without a source field this stays empty, so any address given counts as a change.
        QString before;
        for (const WizardField &f : d.fields)
            if (f.kind == WizardField::Source)
                before = f.value;
        if (browseValue != before) {
            if (browseValue.isEmpty())
                removeIt(d.browseAttribute);
            else
                setTo(d.browseAttribute, browseValue);
        }
    }
    return change;
}

// Edits the original start tag in place, so attributes outside the change keep their quotes, order
// and spacing. The result is the start tag alone, without d.rest.
QString modifiedStartTag(const TagDefinition &d, const AttributeChange &change, const QString &quote)
{
    const auto written = [&](const Attribute &a) {
        if (a.value.isEmpty())
            return a.name;
        // Characters that cannot stand in an unquoted value, apart from the blank, which is tested
        // separately. A value with one of them is written in double quotes with entities, whatever
        // quote the caller asked for.
        static const QString unsafe = QStringLiteral("\t\r\n\"'=<>`");
        const bool hasUnsafe
            = std::any_of(a.value.begin(), a.value.end(), [](QChar c) { return unsafe.contains(c); });
        const bool needsQuote = a.value.contains(u' ') || startsNonLower(a.name);
        if (!hasUnsafe && (!needsQuote || !quote.isEmpty()) && (quote.isEmpty() || !a.value.contains(quote)))
            return a.name + u'=' + BC(a.value, startsNonLower(a.name), quote);
        return a.name + QStringLiteral("=\"")
               + QString(a.value)
                     .replace(u'&', QStringLiteral("&amp;"))
                     .replace(u'"', QStringLiteral("&quot;"))
               + u'"';
    };
    QString out = d.startTag;
    int tagEnd = int(out.size());
    const QList<AttributeToken> tokens = scanAttributes(out, afterTagName(out), &tagEnd);
    QList<Attribute> pending = change.set;
    // Steps back over ">", a closing slash and blanks: in "<br />" the point moves from 5 to 4 to
    // 3, so a new attribute gives "<br clear=all />".
    int insertAt = tagEnd > 0 && out.at(tagEnd - 1) == u'>' ? tagEnd - 1 : tagEnd;
    while (insertAt > 0 && out.at(insertAt - 1) == u'/')
        --insertAt;
    while (insertAt > 0 && isBlank(out.at(insertAt - 1)))
        --insertAt;
    QString added;
    for (const Attribute &a : std::as_const(pending)) {
        bool existing = false;
        for (const AttributeToken &t : tokens)
            existing = existing || t.name.compare(a.name, Qt::CaseInsensitive) == 0;
        if (!existing)
            added += u' ' + written(a);
    }
    // Inserted before the edits below, because the point was counted in the unedited text and
    // replacements would shift it.
    out.insert(insertAt, added);
    // Goes from last to first so that a change in length leaves the offsets of the tokens still to
    // come valid.
    for (qsizetype i = tokens.size() - 1; i >= 0; --i) {
        const AttributeToken &t = tokens.at(i);
        bool removed = false;
        for (const QString &r : change.remove)
            removed = removed || r.compare(t.name, Qt::CaseInsensitive) == 0;
        if (removed) {
            // The blanks before the attribute go too: removing x from "<a x=1 y=2>" leaves "<a
            // y=2>" without a double gap.
            int from = t.start;
            while (from > 0 && isBlank(out.at(from - 1)))
                --from;
            out.remove(from, t.end - from);
            continue;
        }
        for (const Attribute &a : std::as_const(pending)) {
            if (a.name.compare(t.name, Qt::CaseInsensitive) == 0) {
                // Uses the name as it stands in the tag, so a changed value does not alter its
                // spelling.
                out.replace(t.start, t.end - t.start, written({t.name, a.value}));
                break;
            }
        }
    }
    return out;
}

} // namespace xet
