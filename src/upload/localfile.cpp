#include "upload/localfile.h"

#include "core/messages.h"
#include "core/reporter.h"

#include <QSaveFile>

namespace xet {

QByteArray linesWithCrLf(const QString &text, TextEncoding encoding)
{
    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        out += QStringView(text).mid(start, i - start);
        out += QLatin1String("\r\n");
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // a last line without a break still gets one
    if (start < n) {
        out += QStringView(text).mid(start);
        out += QLatin1String("\r\n");
    }
    return TextCodec::encode(out, encoding);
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

bool Save2File(const QString &text, const QString &path, Reporter &reporter, TextEncoding encoding)
{
    return saveBytes(linesWithCrLf(text, encoding), path, reporter);
}

} // namespace xet
