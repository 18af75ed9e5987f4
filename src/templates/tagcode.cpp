#include "templates/tagcode.h"

#include "core/messages.h"
#include "upload/filenames.h"

#include <QRegularExpression>

namespace xet {

namespace {

const QString OtherProperties = QStringLiteral("other__properties");
const QString ShowText = QStringLiteral("show__text");

bool startsNonLower(const QString &s)
{
    return !s.isEmpty() && s.at(0).toUpper() == s.at(0);
}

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

QStringList listEntries(const QString &spec)
{
    const int open = spec.indexOf(QLatin1Char('['));
    const int close = spec.indexOf(QLatin1Char(']'), open + 1);
    if (open < 0 || close < 0)
        return {};
    return spec.mid(open + 1, close - open - 1).split(QLatin1Char(','));
}

QString sourceNameOf(const QString &spec, bool picture)
{
    const QString marker = picture ? QStringLiteral("browse_img_") : QStringLiteral("browse_");
    const int at = spec.indexOf(marker);
    QString name = at < 0 ? QString() : spec.mid(at + marker.size()).trimmed();
    if (name.isEmpty())
        name = picture ? QStringLiteral("src") : QStringLiteral("href");
    return name;
}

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
    if (img >= 0)
        pos = img;
    if (pos < 0)
        return;
    QString s = prototype;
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

QString controlNameOf(const QString &attribute)
{
    return QStringLiteral("aut") + FileNameValidate(attribute);
}

} // namespace

QString CutAttribute(QString &attributes, const QString &name)
{
    attributes.remove(QStringLiteral("\r\n"));
    attributes.remove(QLatin1Char('\r'));
    attributes.remove(QLatin1Char('\n'));
    if (name.isEmpty())
        return {};
    const int at = attributes.indexOf(name, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const int eq = attributes.indexOf(QLatin1Char('='), at + name.size());
    if (eq < 0 || eq >= attributes.size() - 1)
        return {};
    int p = eq + 1;
    while (p < attributes.size() && attributes.at(p) == QLatin1Char(' '))
        ++p;
    QChar ender = QLatin1Char(' ');
    if (p < attributes.size()
        && (attributes.at(p) == QLatin1Char('"') || attributes.at(p) == QLatin1Char('\''))) {
        ender = attributes.at(p);
        ++p;
    }
    int end = p;
    while (end < attributes.size() && attributes.at(end) != ender && attributes.at(end) != QLatin1Char('>'))
        ++end;
    const QString value = attributes.mid(p, end - p);
    const int removeTo = end < attributes.size() ? end + 1 : end;
    attributes.remove(at, removeTo - at);
    return value;
}

bool CutFlagAttribute(QString &attributes, const QString &name)
{
    if (name.isEmpty())
        return false;
    const QRegularExpression word(
        QStringLiteral("(^|\\s)%1(?=\\s|>|$)(?!\\s*=)").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = word.match(attributes);
    if (!m.hasMatch())
        return false;
    attributes.remove(m.capturedStart(), m.capturedLength());
    return true;
}

QString BC(const QString &value, bool force, const QString &quote)
{
    if (force || value.contains(QLatin1Char(' ')))
        return quote + value + quote;
    return value;
}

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

TagDefinition defineTag(const QString &templateLine, const QString &tag, const QString &code, bool modify,
                        const QString &selectedHtml)
{
    TagDefinition d;
    QString existing;
    QString startTag;
    if (modify) {
        const int gt = code.indexOf(QLatin1Char('>'));
        startTag = gt < 0 ? code : code.left(gt + 1);
        d.rest = gt < 0 ? QString() : code.mid(gt + 1);
    }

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
            prototype = line.mid(firstBar, triple - firstBar);
            fieldsPart = line.mid(triple + 3);
        } else if (firstBar >= 0) {
            prototype = line.mid(firstBar);
        }
        QString browseWritten;
        findBrowse(prototype, fieldsPart, &browseWritten, &d.browseAnchor);
        const QString browseLower = browseWritten.toLower();
        if (browseLower == QLatin1String("color") || browseLower == QLatin1String("bgcolor")) {
            browseWritten.clear();
            d.browseAnchor.clear();
        }
        d.tag = modify ? wizardTagOf(startTag) : tag.toLower();
        d.browseAttribute = browseWritten.toLower();
        d.browseQuoted = startsNonLower(browseWritten);
        d.closingTag = !modify && (line.contains(QLatin1String("</")) || line.contains(QLatin1String("/>")));
        d.names = placeholderNames(prototype);
        if (modify) {
            const int blank = startTag.indexOf(QLatin1Char(' '));
            if (blank >= 0) {
                existing = startTag.mid(blank + 1);
                const int gt = existing.indexOf(QLatin1Char('>'));
                if (gt >= 0)
                    existing = existing.left(gt);
            }
        }

        bool titleSeen = false;
        int n = 0;
        for (const QString &field : fieldsPart.split(QLatin1Char('|'))) {
            if (field.isEmpty())
                continue;
            if (!titleSeen) {
                d.title = field;
                titleSeen = true;
                continue;
            }
            const int index = n++;
            // A field past the last placeholder has no attribute to write.
            if (index >= d.names.size())
                continue;
            WizardField f;
            const int semi = field.indexOf(QLatin1Char(';'));
            f.label = semi < 0 ? field : field.left(semi);
            f.spec = semi < 0 ? field : field.mid(semi + 1);
            f.attribute = d.names.at(index);
            f.kind = kindOf(f.spec);
            if (f.kind == WizardField::Source
                && (d.browseAttribute.isEmpty()
                    || f.attribute.compare(d.browseAttribute, Qt::CaseInsensitive) != 0))
                f.kind = WizardField::Edit; // only the one source group exists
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
    } else {
        // No line: the element's own code tells its attributes.
        const int gt = code.indexOf(QLatin1Char('>'));
        QString start = gt < 0 ? code : code.left(gt);
        while (start.size() > 1 && QStringLiteral("\r\n <").contains(start.at(0)))
            start.remove(0, 1);
        const int blank = start.indexOf(QLatin1Char(' '));
        existing = blank < 0 ? QString() : start.mid(blank + 1);
        d.tag = blank < 0 ? QString() : start.left(blank);
        QString t = existing;
        for (;;) {
            const int eq = t.indexOf(QLatin1Char('='));
            if (eq < 0)
                break;
            const int before = eq > 0 ? t.lastIndexOf(QLatin1Char(' '), eq - 1) : -1;
            QString name = t.mid(before + 1, eq - before - 1);
            name.remove(QLatin1Char(' '));
            if (!name.isEmpty())
                d.names << name;
            t = t.mid(eq + 1);
        }
        if (d.tag.isEmpty() && d.names.isEmpty())
            return d;
        d.title = d.tag;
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

    // Values: check boxes take their bare word, the rest their value, in the
    // placeholder order; what is left over is the other properties.
    const QString wholeAttributes = existing;
    for (WizardField &f : d.fields) {
        if (f.kind == WizardField::Check)
            f.checked = CutFlagAttribute(existing, f.attribute);
    }
    QStringList values;
    for (const QString &name : std::as_const(d.names)) {
        bool isCheck = false;
        for (const WizardField &f : std::as_const(d.fields))
            isCheck = isCheck || (f.kind == WizardField::Check && f.attribute == name);
        values << (isCheck ? QString() : CutAttribute(existing, name));
    }
    d.otherProperties = otherPropertiesOf(existing);
    for (WizardField &f : d.fields) {
        const int index = int(d.names.indexOf(f.attribute));
        const QString lower = f.attribute.toLower();
        if (f.kind == WizardField::Source) {
            QString attributes = wholeAttributes;
            f.value = CutAttribute(attributes, f.sourceName);
        } else if (lower == OtherProperties) {
            f.value = d.otherProperties;
        } else if (lower == ShowText) {
            f.value = selectedHtml;
        } else if (index >= 0) {
            f.value = values.at(index);
        }
    }
    return d;
}

QString generateCode(const TagDefinition &d, const QList<GeneratedControl> &controls,
                     const QString &browseValue, const QString &quote)
{
    QString code = QLatin1Char('<') + d.tag;
    QString elementText;
    bool browseWritten = false;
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

} // namespace xet
