#pragma once
// The message table: every sentence the program composes comes from here.
#include <QString>
#include <QStringList>

namespace xet {

inline const QString CRLF = QStringLiteral("\r\n");

// What kind of failure a network or server error is; each has a Hungarian
// sentence shown before the component's own words.
enum class ErrorClass {
    None,
    ConnectionRefused,
    HostNotFound,
    NetworkUnreachable,
    TimedOut,
    NotConnected,
    ConnectionLost,
    Tls,
    LoginRefused,
    ServerUnavailable, // 421: the server closes the connection
    ServerTemporary,   // other 4xx replies
    ServerRefused,     // other 5xx replies
    LocalFile,
};

// Sentences of the Linux desktop beside the numbered table.
enum class DesktopText {
    NoTextEditor, // %s: the file that could not be opened
};

// Messages looked up by their use.
namespace MsgNo {
inline constexpr int TestFileRefused = 163;    // %s: the test file name
inline constexpr int SessionNameBar = 164;     // "|" in a session name
inline constexpr int HistoryOtherDoc = 165;    // %s: the history's document, %s: the open one
inline constexpr int ServerCopyChanged = 166;  // the conflict dialog's question for a changed server copy
inline constexpr int RecoveryNotWritten = 167; // %s: the copy's path, %s: the reason, %s: a break
// the conflict dialog's question when the opened copy is not known
inline constexpr int ServerCopyUnknown = 168;
inline constexpr int ReplaceNotUndoable = 169; // %s: the number of matches
inline constexpr int PageDidNotAnswer = 171;   // a save's read of the page gave up waiting
inline constexpr int TestFileIsPage = 172;     // %s: the test file name, the same as the page's
} // namespace MsgNo

class Messages
{
public:
    static constexpr int Count = 173;

    static QString GM(int index);
    // The template with its "%s" placeholders filled in order; missing
    // arguments leave the place empty.
    static QString GM(int index, const QStringList &args);
    static QString fill(const QString &tpl, const QStringList &args);
    static int placeholders(int index);

    // A field label ("Port:") turned into the field's name: one ':' removed.
    static QString errorClass(ErrorClass c);
    static QString desktop(DesktopText t, const QStringList &args = {});

    static QString LNo(const QString &text);

    // Hints have the form short "|" long; without "|" both are the whole.
    static QString longHint(const QString &hint);
    static QString shortHint(const QString &hint);
};

// Sentences of what the program does beyond its numbered table (server
// identities, protocol guards), looked up by name; "%s" fills in order.
enum class Msg {
    TrustTitle,
    TrustUnknown,
    TrustChanged,
    TrustReplace,
    TrustNotSaved,
    TrustSubject,
    TrustIssuer,
    TrustValidity,
    TrustFingerprint,
    TrustProblem,
    RenameOntoExisting,
    MsgCount
};
QString GM(Msg m, const QStringList &args = {});

} // namespace xet
