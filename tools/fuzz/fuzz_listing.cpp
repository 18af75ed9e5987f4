// libFuzzer target: listing lines of every dialect the parser knows.
#include "platform/ftp/ftplisting.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A fixed clock makes a failing input fail again on any day.
    static const QDateTime now(QDate(2026, 12, 20), QTime(21, 0), Qt::UTC);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = text.split(u'\n');
    const QList<xet::FtpListItem> items = xet::FtpListing::parse(lines, now);
    for (const xet::FtpListItem &i : items) {
        // Whatever the input, a parsed item must have a name and a size of zero or more; the trap
        // reports a breach as a crash.
        if (i.name.isEmpty() || i.size < 0)
            __builtin_trap();
    }
    return 0;
}
