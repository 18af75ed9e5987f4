#pragma once
// The web site's answer to the update question and the version rule.
#include <QString>
#include <array>
#include <optional>

namespace xet {

struct UpdateAnswer
{
    QString version;
    QString date;
    QString size;
    QString file; // everything after the third '|'
};

// Four fields separated by '|'; the last takes the rest. The text is trimmed
// first (a page ends in a line break). Fewer than four fields: nothing.
std::optional<UpdateAnswer> parseUpdateAnswer(const QString &text);

using VersionNumbers = std::array<quint32, 4>;
// Exactly four decimal numbers joined by '.'.
std::optional<VersionNumbers> parseVersion(const QString &text);

// True when `offered` is a later version than `running`, number by number
// (0.7.10.0 is later than 0.7.9.0); false when either is not a version.
bool isNewerVersion(const QString &running, const QString &offered);

// A name the archive may be fetched and stored under: plain, no path, no
// leading '.' or '-', ending in ".zip".
bool isSafeArchiveName(const QString &name);

// The update page's memo for an offered version (lines end in "\n").
QString updateMemoText(const UpdateAnswer &answer, const QString &updateBase);

// The address the check asks.
QString updateCheckAddress(const QString &siteBase);

} // namespace xet
