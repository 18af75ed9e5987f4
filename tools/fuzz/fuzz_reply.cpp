// libFuzzer target: control-connection replies fed in random splits.
#include "platform/ftp/ftpreply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk length, so replies split at every place get tried.
    const size_t step = 1 + data[0] % 64;
    xet::FtpReplyParser p;
    for (size_t i = 1; i < size; i += step) {
        const size_t n = (size - i < step) ? size - i : step;
        p.feed(QByteArray(reinterpret_cast<const char *>(data + i), qsizetype(n)));
        while (p.hasReply()) {
            const xet::FtpReply r = p.next();
            if (r.code < 100 || r.code > 599 || r.lines.isEmpty())
                __builtin_trap();
            (void)r.text();
        }
    }
    return 0;
}
