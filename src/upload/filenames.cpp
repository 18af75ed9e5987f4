/*
 * Turns names into a form fit for local files and decides whether a session's test file name may
 * be used. That check looks at both forms, since the server gets the name as given and the program
 * directory gets the normalised one.
 */
#include "upload/filenames.h"

#include "core/programdir.h"

namespace xet {

QString FileNameValidate(const QString &name)
{
    static const QString removed = QStringLiteral("><\\/|*?:\"'\n\r\t\b");
    // Both strings must keep the same length and order, as the index found here picks the letter
    // in the other: "Ő" at index 12 gives "o".
    static const QString accented = QStringLiteral("éáűőúöüóíÉÁŰŐÚÖÜÓÍ");
    static const QString plain = QStringLiteral("eauououoieauououoi");

    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == u' ' || c == u',') {
            out += u'_';
            continue;
        }
        if (removed.contains(c))
            continue;
        const qsizetype a = accented.indexOf(c);
        if (a >= 0) {
            out += plain.at(a);
            continue;
        }
        if (c >= u'A' && c <= u'Z')
            out += QChar(c.unicode() + 32);
        else
            out += c;
    }
    return out;
}

bool isUsableTestFileName(const QString &name, const QString &programDir, const QStringList &configured)
{
    if (name.isEmpty())
        return true;
    // the server gets the name as it is: no folder of its own, no line breaks
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    if (name == u"." || name == u"..")
        return false;
    const QString local = FileNameValidate(name);
    // Dropping characters can empty a name or leave a folder reference: "..?" passes the checks
    // above but becomes "..".
    if (local.isEmpty() || local == u"." || local == u"..")
        return false;
    return !isProgramOwnName(programDir, local, configured)
           && !isProgramOwnName(programDir, name, configured);
}

QString testFileNameOr(const QString &configured)
{
    return configured.isEmpty() ? QStringLiteral("xet_test.tmp") : configured;
}

} // namespace xet
