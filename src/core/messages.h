#pragma once
// The message table: every sentence the program composes comes from here.
#include <QString>
#include <QStringList>

namespace xet {

inline const QString CRLF = QStringLiteral("\r\n");

// Messages looked up by their use.
namespace Msg {
inline constexpr int TestFileRefused = 163;   // %s: the test file name
inline constexpr int SessionNameBar = 164;    // "|" in a session name
inline constexpr int HistoryOtherDoc = 165;   // %s: the history's document, %s: the open one
inline constexpr int ServerCopyChanged = 166; // the conflict dialog's question for a changed server copy
} // namespace Msg

class Messages
{
public:
    static constexpr int Count = 167;

    static QString GM(int index);
    // The template with its "%s" placeholders filled in order; missing
    // arguments leave the place empty.
    static QString GM(int index, const QStringList &args);
    static QString fill(const QString &tpl, const QStringList &args);
    static int placeholders(int index);

    // A field label ("Port:") turned into the field's name: one ':' removed.
    static QString LNo(const QString &text);

    // Hints have the form short "|" long; without "|" both are the whole.
    static QString longHint(const QString &hint);
    static QString shortHint(const QString &hint);
};

} // namespace xet
