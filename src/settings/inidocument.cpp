#include "settings/inidocument.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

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

// The section name of a section line.
std::optional<QString> sectionName(const QString &text)
{
    const QString t = trimBlanks(text);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close <= 0)
        return std::nullopt;
    return trimBlanks(t.mid(1, close - 1));
}

QString keyOf(const QString &text)
{
    const QString t = trimBlanks(text);
    if (t.startsWith(u';') || t.startsWith(u'['))
        return {};
    const qsizetype eq = t.indexOf(u'=');
    return eq > 0 ? trimBlanks(t.left(eq)) : QString();
}

} // namespace

void IniDocument::Block::add(const QString &text, int at)
{
    // callers insert only after the block's last key line (before trailing
    // blank lines at most), so no indexed line moves
    const QString key = keyOf(text);
    if (at < 0 || at > lines.size())
        at = int(lines.size());
    lines.insert(at, {text, key});
    if (!key.isEmpty() && !keys.contains(fold(key)))
        keys.insert(fold(key), at);
}

void IniDocument::reindex()
{
    m_index.clear();
    for (int i = 0; i < m_blocks.size(); ++i)
        if (m_blocks.at(i).isSection && !m_index.contains(fold(m_blocks.at(i).name)))
            m_index.insert(fold(m_blocks.at(i).name), i);
}

IniDocument::Block *IniDocument::findBlock(const QString &section)
{
    const auto it = m_index.constFind(fold(section));
    return it == m_index.constEnd() ? nullptr : &m_blocks[it.value()];
}

const IniDocument::Block *IniDocument::findBlock(const QString &section) const
{
    const auto it = m_index.constFind(fold(section));
    return it == m_index.constEnd() ? nullptr : &m_blocks.at(it.value());
}

bool IniDocument::isEmpty() const
{
    for (const Block &b : m_blocks)
        if (b.isSection || !b.lines.isEmpty())
            return false;
    return true;
}

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    IniDocument doc;
    const QString text = TextCodec::decodeServer(bytes, &doc.m_encoding);
    doc.m_blocks.append(Block());
    if (text.isEmpty())
        return doc;
    // Lines end at LF only: a lone CR or a NUL inside a value (an old
    // scrambled password can hold one) stays part of that value.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString l = lines.at(i);
        if (l.endsWith(u'\r'))
            l.chop(1);
        if (i == lines.size() - 1 && l.isEmpty())
            break; // the final line break
        if (const auto name = sectionName(l)) {
            Block b;
            b.name = *name;
            b.header = l;
            b.isSection = true;
            doc.m_blocks.append(b);
        } else {
            Block &b = doc.m_blocks.last();
            const QString key = keyOf(l);
            b.lines.append({l, key});
            if (!key.isEmpty() && !b.keys.contains(fold(key)))
                b.keys.insert(fold(key), int(b.lines.size() - 1));
        }
    }
    doc.reindex();
    return doc;
}

IniDocument::LoadResult IniDocument::load(const QString &path)
{
    *this = IniDocument();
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

QString IniDocument::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Block *b = findBlock(section);
    if (!b)
        return defaultValue;
    const auto it = b->keys.constFind(fold(key));
    if (it == b->keys.constEnd())
        return defaultValue;
    const QString &t = b->lines.at(it.value()).text;
    QString v = trimBlanks(t.mid(t.indexOf(u'=') + 1));
    if (quoted(v))
        v = v.mid(1, v.size() - 2);
    return v;
}

bool IniDocument::contains(const QString &section, const QString &key) const
{
    const Block *b = findBlock(section);
    return b && b->keys.contains(fold(key));
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString k = trimBlanks(oneLine(key));
    if (k.isEmpty() || k.startsWith(u';') || k.startsWith(u'[') || k.contains(u'='))
        return;
    const QString text = k + u'=' + encodeValue(value);
    Block *b = findBlock(section);
    if (!b) {
        if (m_blocks.isEmpty())
            m_blocks.append(Block());
        // a blank line before a new section, unless the file ends in one
        Block &last = m_blocks.last();
        const bool endsBlank
            = last.lines.isEmpty() ? (!last.isSection) : trimBlanks(last.lines.last().text).isEmpty();
        if (!endsBlank)
            last.add(QString());
        Block nb;
        nb.name = trimBlanks(oneLine(section));
        nb.header = u'[' + nb.name + u']';
        nb.isSection = true;
        m_blocks.append(nb);
        reindex();
        b = &m_blocks.last();
    }
    const auto it = b->keys.constFind(fold(k));
    if (it != b->keys.constEnd()) {
        b->lines[it.value()] = {text, k};
        return;
    }
    // after the section's last non-blank line, so blank separators stay last
    int at = int(b->lines.size());
    while (at > 0 && trimBlanks(b->lines.at(at - 1).text).isEmpty())
        --at;
    b->add(text, at);
}

void IniDocument::eraseSection(const QString &section)
{
    // every copy: a second one would otherwise surface with stale values
    const QString f = fold(section);
    m_blocks.removeIf([&f](const Block &b) { return b.isSection && fold(b.name) == f; });
    reindex();
}

QByteArray IniDocument::toBytes() const
{
    QString text;
    for (const Block &b : m_blocks) {
        if (b.isSection) {
            text += b.header;
            text += QLatin1String("\r\n");
        }
        for (const Line &l : b.lines) {
            text += l.text;
            text += QLatin1String("\r\n");
        }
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
