/*
 * Reads the site's answer and decides whether it offers a later version. parseUpdateAnswer only
 * splits the text, so a caller must still put the version through parseVersion and the file
 * through isSafeArchiveName before using the offer. The functions share no state.
 */
#include "update/updatecheck.h"

#include "core/messages.h"

namespace xet {

std::optional<UpdateAnswer> parseUpdateAnswer(const QString &text)
{
    QString rest = text.trimmed();
    QString fields[3];
    for (QString &field : fields) {
        const int bar = rest.indexOf(u'|');
        if (bar < 0)
            return std::nullopt;
        field = rest.left(bar);
        rest = rest.mid(bar + 1);
    }
    return UpdateAnswer{fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed(), rest.trimmed()};
}

std::optional<VersionNumbers> parseVersion(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    VersionNumbers numbers{};
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts.at(i);
        // Nine digits give at most 999999999, which fits quint32, so the conversion below cannot
        // overflow.
        if (p.isEmpty() || p.size() > 9)
            return std::nullopt;
        // toUInt alone would also accept surrounding spaces or a plus sign.
        for (QChar c : p) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        numbers[i] = p.toUInt();
    }
    return numbers;
}

bool isNewerVersion(const QString &running, const QString &offered)
{
    const auto a = parseVersion(running);
    const auto b = parseVersion(offered);
    // The arrays compare number by number from the left, and equal versions are not newer.
    return a && b && *a < *b;
}

bool isSafeArchiveName(const QString &name)
{
    // only ever a zip archive: a program file's name ("xetrovan", "config.ini") is refused
    if (name.size() < 5 || name.size() > 200 || name.startsWith(u'.') || name.startsWith(u'-')
        || !name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        return false;
    // ASCII ranges keep out letters of other scripts, and '/', ':', '%' and spaces fail as well.
    for (QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                        || c == u'.' || c == u'_' || c == u'-' || c == u'+';
        if (!ok)
            return false;
    }
    return true;
}

QString updateMemoText(const UpdateAnswer &answer, const QString &updateBase)
{
    const QString nl = QStringLiteral("\n");
    return Messages::GM(129, {QStringLiteral("===< "), QStringLiteral(" >===") + nl + nl,
                              u' ' + answer.version + nl, u' ' + answer.date + nl,
                              u' ' + answer.size + QStringLiteral(" b") + nl,
                              u' ' + updateBase + answer.file + nl});
}

QString updateCheckAddress(const QString &siteBase)
{
    return siteBase + QStringLiteral("update.php?prog=15");
}

} // namespace xet
