#pragma once
// Parsing of detailed folder listings: Unix "ls -l" lines, DOS/IIS lines and
// MLSD fact lines. Pure QtCore so it can be fuzzed on its own.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace xet {

enum class FtpItemKind { File, Folder, Link };

struct FtpListItem
{
    QString name;
    qint64 size = 0;
    QDateTime modified; // as the server shows it, marked UTC; invalid when unknown
    FtpItemKind kind = FtpItemKind::File;
    QString linkTarget; // links only, when the server shows it

    bool operator==(const FtpListItem &) const = default;
};

namespace FtpListing {

// One line; nullopt for lines that are no entry ("total", blank, unknown).
// `now` decides the year of Unix dates shown with a time instead of a year.
std::optional<FtpListItem> parseLine(const QString &line, const QDateTime &now);
// A line of an MLSD answer: its own form first, then the others.
std::optional<FtpListItem> parseMlsdLine(const QString &line, const QDateTime &now);
QList<FtpListItem> parse(const QStringList &lines, const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace FtpListing
} // namespace xet
