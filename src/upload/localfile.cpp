#include "upload/localfile.h"

#include "core/messages.h"
#include "core/reporter.h"

#include <QFile>
#include <QSaveFile>

namespace xet {

QByteArray linesWithCrLf(const QString &text, TextEncoding encoding)
{
    // every line, the last one too, ends in CR LF
    TextFormat crlf;
    crlf.lineEnd = LineEnd::CRLF;
    crlf.finalLineEnd = true;
    return TextCodec::encode(restoreLineEnds(text, crlf), encoding);
}

bool saveBytes(const QByteArray &bytes, const QString &path, Reporter &reporter)
{
    QSaveFile f(path);
    // Unbuffered: a buffered write reports every byte as written even when
    // the disk took only part of them, and commit() would then put a
    // truncated file in place of the old one.
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (ok) {
        ok = f.write(bytes) == bytes.size() && f.size() == bytes.size();
        ok = ok ? f.commit() : (f.cancelWriting(), false);
    }
    if (!ok) {
        reporter.ShowM(QStringLiteral("e"), Messages::GM(95, {CRLF + path + CRLF + CRLF}));
        return false;
    }
    return true;
}

bool saveTransferBytes(const QByteArray &bytes, const QString &path, Reporter &reporter)
{
    QFile f(path);
    // unbuffered for the same reason as above
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
              && f.write(bytes) == bytes.size() && f.size() == bytes.size();
    f.close();
    if (!ok) {
        f.remove();
        reporter.ShowM(QStringLiteral("e"), Messages::GM(95, {CRLF + path + CRLF + CRLF}));
        return false;
    }
    return true;
}

bool Save2File(const QString &text, const QString &path, Reporter &reporter, TextEncoding encoding)
{
    return saveBytes(linesWithCrLf(text, encoding), path, reporter);
}

} // namespace xet
