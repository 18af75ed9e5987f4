#include "settings/inidocument.h"

#include "platform/textcodec.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace xet {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

bool quoted(const QString &s)
{
    return s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"');
}

// A line break inside a name or value would start a new line in the file
// and could forge keys, so it becomes a blank.
QString oneLine(QString s)
{
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

// Blanks at either end are trimmed when reading, and an enclosing pair of
// quotes is dropped; quoting such values keeps them intact.
QString encodeValue(const QString &value)
{
    const QString v = oneLine(value);
    if (!v.isEmpty() && (isBlank(v.front()) || isBlank(v.back()) || quoted(v)))
        return u'"' + v + u'"';
    return v;
}

} // namespace

IniDocument::Line IniDocument::parse(const QString &text)
{
    Line line;
    line.text = text;
    const QString t = trimBlanks(text);
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.isSection = true;
            line.section = trimBlanks(t.mid(1, close - 1));
        }
        return line;
    }
    if (t.startsWith(u';'))
        return line;
    const qsizetype eq = t.indexOf(u'=');
    if (eq > 0)
        line.key = trimBlanks(t.left(eq));
    return line;
}

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    IniDocument doc;
    const QString text = TextCodec::decodeServer(bytes, &doc.m_encoding);
    if (text.isEmpty())
        return doc;
    // Lines end at LF only: a lone CR or a NUL inside a value (an old
    // scrambled password can hold one) stays part of that value.
    const QStringList lines = text.split(u'\n');
    doc.m_lines.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString l = lines.at(i);
        if (l.endsWith(u'\r'))
            l.chop(1);
        if (i == lines.size() - 1 && l.isEmpty())
            break; // the final line break
        doc.m_lines.append(parse(l));
    }
    return doc;
}

IniDocument::LoadResult IniDocument::load(const QString &path)
{
    m_lines.clear();
    QFile f(path);
    if (!f.exists())
        return LoadResult::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return LoadResult::Unreadable;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return LoadResult::Unreadable;
    *this = fromBytes(bytes);
    return LoadResult::Loaded;
}

int IniDocument::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines.at(i).isSection
            && m_lines.at(i).section.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniDocument::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < m_lines.size() && !m_lines.at(i).isSection)
        ++i;
    return i;
}

int IniDocument::findKey(const QString &section, const QString &key) const
{
    const int s = findSection(section);
    if (s < 0)
        return -1;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i)
        if (!m_lines.at(i).key.isEmpty()
            && m_lines.at(i).key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString IniDocument::value(const QString &section, const QString &key,
                           const QString &defaultValue) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return defaultValue;
    const QString &t = m_lines.at(i).text;
    QString v = trimBlanks(t.mid(t.indexOf(u'=') + 1));
    if (quoted(v))
        v = v.mid(1, v.size() - 2);
    return v;
}

bool IniDocument::contains(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString k = trimBlanks(oneLine(key));
    if (k.isEmpty())
        return;
    Line line = parse(k + u'=' + encodeValue(value));
    const int existing = findKey(section, k);
    if (existing >= 0) {
        m_lines[existing] = line;
        return;
    }
    const int s = findSection(section);
    if (s < 0) {
        if (!m_lines.isEmpty() && !trimBlanks(m_lines.last().text).isEmpty())
            m_lines.append(parse(QString()));
        m_lines.append(parse(u'[' + trimBlanks(oneLine(section)) + u']'));
        m_lines.append(line);
        return;
    }
    // after the section's last non-blank line, so blank separators stay last
    int at = sectionEnd(s);
    while (at > s + 1 && trimBlanks(m_lines.at(at - 1).text).isEmpty())
        --at;
    m_lines.insert(at, line);
}

void IniDocument::eraseSection(const QString &section)
{
    // every copy: a second one would otherwise surface with stale values
    for (int s = findSection(section); s >= 0; s = findSection(section))
        m_lines.remove(s, sectionEnd(s) - s);
}

QByteArray IniDocument::toBytes() const
{
    QString text;
    for (const Line &l : m_lines) {
        text += l.text;
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

bool IniDocument::save(const QString &path, QString *error) const
{
    QSaveFile f(path);
    // Unbuffered: a buffered write reports every byte as written even when
    // the disk took only part of them, and commit() would then put a
    // truncated file in place of the old one.
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (ok) {
        const QByteArray bytes = toBytes();
        ok = f.write(bytes) == bytes.size() && f.size() == bytes.size();
        if (ok)
            ok = f.commit();
        else
            f.cancelWriting();
    }
    if (!ok && error)
        *error = f.errorString();
    return ok;
}

bool IniDocument::isReadOnly(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(native.constData(), W_OK) != 0;
}

} // namespace xet
