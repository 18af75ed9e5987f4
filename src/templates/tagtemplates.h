#pragma once
// The tag template file: one element per line (a toolbar button, its
// wizard and its code), with text macros and toolbar separators.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace xet {

struct TagButton
{
    bool separator = false;
    QString caption; // the tag in upper case, without "<", ">" and blanks
    QString hint;    // the title: after the first "|||" up to the next "|"
};

class TagTemplates
{
public:
    // Reads `lines` (the file's lines): comments, empty lines and macro
    // definitions out, macros expanded in definition order, a closing "|"
    // added to tag lines that lack one and hold no "???".
    void read(const QStringList &lines);
    // The file, read as our own files are (UTF-8, else Windows-1250); a
    // missing file leaves everything empty.
    void readFile(const QString &path);

    QStringList definitions() const { return m_definitions; }
    QList<QPair<QString, QString>> macros() const { return m_macros; }
    QList<TagButton> buttons() const { return m_buttons; }
    // The first line starting with "<tag|" or "<tag>" (case matters); empty when none.
    QString lookup(const QString &tag) const;

private:
    QStringList m_definitions;
    QList<QPair<QString, QString>> m_macros;
    QList<TagButton> m_buttons;
};

} // namespace xet
