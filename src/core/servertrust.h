#pragma once
// Server identities the user chose to trust: a TLS certificate the system's
// roots do not vouch for, or an SSH host key. Kept per (kind, host, port) in
// one small file in the program directory, beside config.ini. An unknown
// identity is shown and remembered only on the user's word; a changed one is
// a loud warning, never a silent accept.
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace xet {

class Prompter;

// What a client learnt about the server it reached.
struct ServerIdentity
{
    QString kind; // "tls" for a certificate; an SSH key type such as "ssh-ed25519"
    QString host; // as the session names it
    int port = 0;
    QString fingerprint; // compared as text; a certificate's SHA-256 as "AB:CD:…"
    QStringList details; // shown lines: subject, issuer, validity; or the key's type and size
    QString problem;     // why it could not be verified (the TLS library's words); may be empty
};

class ServerTrust
{
public:
    enum class Match { Unknown, Same, Changed };
    // What a changed identity leads to after the warning.
    enum class OnChange { AskAfterWarning, Refuse };

    explicit ServerTrust(QString filePath);
    // The trust file of a program directory.
    static QString pathIn(const QString &programDir);
    QString filePath() const { return m_path; }

    // The file is read on every lookup, so two clients (or two windows) agree.
    Match lookup(const ServerIdentity &id) const;
    std::optional<QString> remembered(const QString &kind, const QString &host, int port) const;
    // Written at once (whole file, renamed into place, lines that are not
    // entries kept); false when it could not be written, or when the file is
    // there but could not be read whole (it is never written over then).
    bool remember(const ServerIdentity &id);
    bool forget(const QString &kind, const QString &host, int port);

    // The whole decision. Same: true without a box. Without a prompter
    // (e.g. while a handshake waits) nothing else is accepted. Unknown: the
    // identity is shown and remembered when the user says yes. Changed: a
    // warning with both fingerprints, then (AskAfterWarning) the same
    // question, whose default is no.
    bool check(const ServerIdentity &id, Prompter *prompter, OnChange onChange = OnChange::AskAfterWarning);

    // A checker for FtpClient::setIdentityCheck: asks through `prompter`
    // only when the client may ask.
    std::function<bool(const ServerIdentity &, bool mayAsk)>
    checker(Prompter &prompter, OnChange onChange = OnChange::AskAfterWarning);
    // The same for a trust file, owning its ServerTrust: e.g.
    // client.setIdentityCheck(ServerTrust::checker(ServerTrust::pathIn(programDir), prompter)).
    static std::function<bool(const ServerIdentity &, bool mayAsk)>
    checker(const QString &filePath, Prompter &prompter, OnChange onChange = OnChange::AskAfterWarning);

private:
    struct Entry
    {
        QString kind, host;
        int port = 0;
        QString fingerprint;
    };
    // `otherLines`: what is not an entry (comments, foreign lines), kept on
    // a write; `whole` false when the file is there but could not be read whole.
    QList<Entry> read(QByteArrayList *otherLines = nullptr, bool *whole = nullptr) const;
    bool write(const QList<Entry> &entries, const QByteArrayList &otherLines) const;

    QString m_path;
};

} // namespace xet
