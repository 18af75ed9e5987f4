#include "upload/filenames.h"

namespace xet {

QString FileNameValidate(const QString &name)
{
    static const QString removed = QStringLiteral("><\\/|*?:\"'\n\r\t\b");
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

} // namespace xet
