/*
 * Decides whether a server's identity is accepted and keeps the accepted ones as tab-separated
 * lines in a text file. check() looks up the fingerprint stored for the kind, host and port, asks
 * the user when it is missing or differs, and hands a yes to remember(). Entries are not cached:
 * lookups read the file anew, while remember() and forget() read it, alter the list and write it
 * back whole. The checker() functions wrap check() in a callable that a client can hold.
 */
#include "core/servertrust.h"

#include "core/messages.h"
#include "core/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace xet {

namespace {

const QString kHeader = QStringLiteral("# kind\thost\tport\tfingerprint: server identities the user trusted");

// Host names are compared without case; a field never holds a tab or a line break.
QString hostKey(const QString &host)
{
    return host.trimmed().toLower();
}

// A tab would shift the columns and a line break would split the entry in two, so remember()
// refuses such values before it touches the file.
bool cleanField(const QString &s)
{
    return !s.isEmpty() && !s.contains(u'\t') && !s.contains(u'\n') && !s.contains(u'\r');
}

QString hostAndPort(const ServerIdentity &id)
{
    return id.host + u':' + QString::number(id.port);
}

QString shownDetails(const ServerIdentity &id)
{
    QStringList lines = id.details;
    lines << GM(Msg::TrustFingerprint, {id.fingerprint});
    if (!id.problem.isEmpty())
        lines << GM(Msg::TrustProblem, {id.problem});
    return lines.join(CRLF);
}

} // namespace

ServerTrust::ServerTrust(QString filePath) : m_path(std::move(filePath)) {}

QString ServerTrust::pathIn(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("trusted-servers.txt"));
}

namespace {

// A trust file is small; a huge one is not ours and is not read whole.
constexpr qint64 kMaxFile = 4 * 1024 * 1024;

} // namespace

QList<ServerTrust::Entry> ServerTrust::read(QByteArrayList *otherLines, bool *whole) const
{
    QList<Entry> out;
    if (whole)
        *whole = true;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A missing file counts as whole and empty, which lets the first remember() create it. One
        // that exists but cannot be opened is not whole, which blocks writing.
        if (whole)
            *whole = !f.exists();
        return out;
    }
    // One byte more than the limit is asked for: a file of exactly kMaxFile bytes still counts as
    // whole, and a longer one is noticed.
    const QByteArray bytes = f.read(kMaxFile + 1);
    if (whole && bytes.size() > kMaxFile)
        *whole = false;
    for (const QByteArray &raw : bytes.left(kMaxFile).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const QStringList f4 = line.split(u'\t');
        bool ok = false;
        // An entry needs exactly four fields and a numeric port: "tls", "example.org", "990",
        // "AB:CD" gives port 990. With three fields `ok` stays false and the line is treated as
        // foreign.
        const int port = f4.size() == 4 ? f4[2].toInt(&ok) : 0;
        if (line.isEmpty() || line.startsWith(u'#') || !ok) {
            // comments and lines of someone else's stay in the file
            if (otherLines && !line.isEmpty() && line != kHeader)
                *otherLines << raw.trimmed();
            continue;
        }
        // The host is normalised on reading too, so an entry typed by hand in capitals still
        // matches.
        out.append({f4[0], hostKey(f4[1]), port, f4[3]});
    }
    return out;
}

bool ServerTrust::write(const QList<Entry> &entries, const QByteArrayList &otherLines) const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Foreign lines go before the entries, so a comment that stood between two entries moves above
    // them at the next write.
    QByteArray out = kHeader.toUtf8() + "\r\n";
    for (const QByteArray &line : otherLines)
        out += line + "\r\n";
    for (const Entry &e : entries)
        out += (e.kind + u'\t' + e.host + u'\t' + QString::number(e.port) + u'\t' + e.fingerprint).toUtf8()
               + "\r\n";
    f.write(out);
    // commit() also fails when the write before it failed, so its result covers both, and the old
    // file then stays as it was.
    return f.commit();
}

std::optional<QString> ServerTrust::remembered(const QString &kind, const QString &host, int port) const
{
    const QString h = hostKey(host);
    // If the file holds duplicates, the first matching entry counts.
    for (const Entry &e : read())
        if (e.kind == kind && e.host == h && e.port == port)
            return e.fingerprint;
    return std::nullopt;
}

ServerTrust::Match ServerTrust::lookup(const ServerIdentity &id) const
{
    const auto known = remembered(id.kind, id.host, id.port);
    if (!known)
        return Match::Unknown;
    // Changed needs a stored entry for the same kind, host and port; the same host on another port
    // is Unknown.
    return *known == id.fingerprint ? Match::Same : Match::Changed;
}

bool ServerTrust::remember(const ServerIdentity &id)
{
    if (!cleanField(id.kind) || !cleanField(id.host) || !cleanField(id.fingerprint))
        return false;
    QByteArrayList others;
    bool whole = true;
    QList<Entry> entries = read(&others, &whole);
    // a file that could not be read whole is never written over what it holds
    if (!whole)
        return false;
    const QString h = hostKey(id.host);
    // Earlier entries for this identity go first, duplicates included, so exactly one is left
    // after the append.
    entries.removeIf([&](const Entry &e) { return e.kind == id.kind && e.host == h && e.port == id.port; });
    entries.append({id.kind, h, id.port, id.fingerprint});
    return write(entries, others);
}

bool ServerTrust::forget(const QString &kind, const QString &host, int port)
{
    QByteArrayList others;
    bool whole = true;
    QList<Entry> entries = read(&others, &whole);
    const QString h = hostKey(host);
    const auto removed
        = entries.removeIf([&](const Entry &e) { return e.kind == kind && e.host == h && e.port == port; });
    // When nothing matched, the file is not rewritten and the call succeeds, provided the file was
    // read whole.
    return whole && (removed == 0 || write(entries, others));
}

bool ServerTrust::check(const ServerIdentity &id, Prompter *prompter, OnChange onChange)
{
    // An empty fingerprint is turned down before the lookup, so it can neither match an entry nor
    // reach the user.
    if (id.fingerprint.isEmpty())
        return false;
    const auto known = remembered(id.kind, id.host, id.port);
    if (known && *known == id.fingerprint)
        return true;
    if (!prompter)
        return false;
    const QString title = GM(Msg::TrustTitle);
    bool yes = false;
    if (!known) {
        yes = prompter->confirm(
            title, GM(Msg::TrustUnknown, {hostAndPort(id), CRLF + CRLF, shownDetails(id), CRLF + CRLF}));
    } else {
        prompter->message(BoxKind::Warning, title,
                          GM(Msg::TrustChanged, {hostAndPort(id), CRLF + CRLF, *known, CRLF, id.fingerprint,
                                                 CRLF + CRLF, shownDetails(id) + CRLF + CRLF}));
        // Refusing leaves the old fingerprint stored, so the next attempt that may ask warns
        // again.
        if (onChange == OnChange::Refuse)
            return false;
        yes = prompter->confirm(title, GM(Msg::TrustReplace));
    }
    if (!yes)
        return false;
    if (!remember(id))
        // Trusted for this connection; the user learns it will be asked again.
        prompter->message(BoxKind::Warning, title, GM(Msg::TrustNotSaved, {m_path}));
    return true;
}

std::function<bool(const ServerIdentity &, bool)> ServerTrust::checker(Prompter &prompter, OnChange onChange)
{
    // The callable holds `this` and the prompter by reference; both must outlive it.
    return [this, &prompter, onChange](const ServerIdentity &id, bool mayAsk) {
        return check(id, mayAsk ? &prompter : nullptr, onChange);
    };
}

std::function<bool(const ServerIdentity &, bool)> ServerTrust::checker(const QString &filePath,
                                                                       Prompter &prompter, OnChange onChange)
{
    auto trust = std::make_shared<ServerTrust>(filePath);
    // Copies of the callable share one ServerTrust, which lives as long as the last of them. The
    // prompter is still only referenced and must outlive them.
    return [trust, &prompter, onChange](const ServerIdentity &id, bool mayAsk) {
        return trust->check(id, mayAsk ? &prompter : nullptr, onChange);
    };
}

} // namespace xet
