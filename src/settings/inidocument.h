#pragma once
// config.ini in memory: section lines and key=value lines, kept in file
// order so that a rewrite leaves everything it does not touch as it was.
// Sections and keys are found without regard to case; the first of
// duplicates wins.
#include "platform/textcodec.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace xet {

class IniDocument
{
public:
    enum class LoadResult { Missing, Loaded, Unreadable };

    // UTF-8 when valid (BOM dropped), else Windows-1250.
    static IniDocument fromBytes(const QByteArray &bytes);
    LoadResult load(const QString &path);

    // The value, or `defaultValue` when the key is missing; a present key
    // with nothing after "=" gives the empty text.
    QString value(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    bool contains(const QString &section, const QString &key) const;
    // Replaces the key where it stands; a new key goes to the end of its
    // section, a new section to the end of the document.
    void setValue(const QString &section, const QString &key, const QString &value);
    void eraseSection(const QString &section);
    bool isEmpty() const;
    // How the bytes were read: the bytes behind a value are
    // TextCodec::encode(value, encoding()).
    TextEncoding encoding() const { return m_encoding; }

    // UTF-8 with CR LF after every line.
    QByteArray toBytes() const;
    // Whole file through a temporary file renamed over the old one.
    bool save(const QString &path, QString *error = nullptr) const;

    // The file exists and may not be written: no write permission bit at
    // all (honoured even for root) or no write access for this user.
    static bool isReadOnly(const QString &path);

private:
    struct Line
    {
        QString text; // as it will be written
        QString key;  // on a key line, else empty
    };
    // A section line and the lines up to the next one; the first block
    // holds what stands before any section and has no name.
    struct Block
    {
        QString name;
        QString header;
        bool isSection = false;
        QList<Line> lines;
        QHash<QString, int> keys; // folded key -> first line holding it
        void add(const QString &text, int at = -1);
    };
    static QString fold(const QString &name) { return name.toCaseFolded(); }
    Block *findBlock(const QString &section);
    const Block *findBlock(const QString &section) const;
    void reindex();

    QList<Block> m_blocks;
    QHash<QString, int> m_index; // folded section name -> first block
    TextEncoding m_encoding = TextEncoding::Utf8;
};

} // namespace xet
