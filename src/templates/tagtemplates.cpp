/*
 * Turns the lines of a tag template file into macros, expanded definition lines and toolbar
 * buttons. Macro lines are set aside first and then applied to what is left; one last pass adds a
 * definition and a button per line, so both lists match index by index, separators included.
 * Reading starts from cleared lists and can be repeated.
 */
#include "templates/tagtemplates.h"

#include "platform/textcodec.h"

#include <QFile>

namespace xet {

void TagTemplates::read(const QStringList &fileLines)
{
    m_definitions.clear();
    m_macros.clear();
    m_buttons.clear();

    QStringList lines;
    for (const QString &line : fileLines) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.trimmed().startsWith(u'%')) {
            const int eq = line.indexOf(u'=');
            // a "%" line without "=" defines nothing usable; reading goes on
            if (eq < 0)
                continue;
            QString name = line.left(eq).trimmed();
            if (!name.endsWith(u'%'))
                name += u'%';
            m_macros.append({name, line.mid(eq + 1).trimmed()});
            continue;
        }
        lines << line;
    }
    // Runs once the whole file is collected, so a macro may stand below the lines that use it. A
    // value that names a later macro is still expanded by that macro's pass; one that names an
    // earlier macro is not.
    for (const auto &[name, value] : std::as_const(m_macros))
        for (QString &line : lines)
            line.replace(name, value, Qt::CaseSensitive);

    for (QString line : std::as_const(lines)) {
        if (line.trimmed() == u"<>") {
            m_definitions << line;
            TagButton sep;
            sep.separator = true;
            m_buttons << sep;
            continue;
        }
        if (!line.endsWith(u'|') && !line.contains(QStringLiteral("???")))
            line += u'|';
        m_definitions << line;
        TagButton b;
        // "<img|||Picture|" gives the caption "IMG" and the hint "Picture": the first bar is at 4,
        // the title starts at 7 and ends at 14.
        const int bar = line.indexOf(u'|');
        QString caption = bar < 0 ? line : line.left(bar);
        caption.remove(u'<').remove(u'>').remove(u' ');
        b.caption = caption.toUpper();
        const int proto = line.indexOf(QStringLiteral("|||"));
        if (proto >= 0) {
            const int start = proto + 3;
            const int end = line.indexOf(u'|', start);
            // a title followed directly by "???" is no title
            QString title = end < 0 ? QString() : line.mid(start, end - start);
            const int desc = title.indexOf(QStringLiteral("???"));
            if (desc >= 0)
                title.clear();
            b.hint = title;
        }
        m_buttons << b;
    }
}

void TagTemplates::readFile(const QString &path)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        read({});
        return;
    }
    QString text = TextCodec::decodeLocal(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    read(lines);
}

QString TagTemplates::lookup(const QString &tag) const
{
    // The bar or ">" belongs to the match; without it "b" would also find "<br|".
    const QString a = u'<' + tag + u'|';
    const QString b = u'<' + tag + u'>';
    for (const QString &line : m_definitions)
        if (line.startsWith(a) || line.startsWith(b))
            return line;
    return QString();
}

} // namespace xet
