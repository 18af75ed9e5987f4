#pragma once
// What an upload would change on the server, line by line: the changed
// lines with a little context, "-" for the server's, "+" for ours.
#include <QString>

namespace xet::LineDiff {

QString unified(const QString &before, const QString &after, int context = 2);

} // namespace xet::LineDiff
