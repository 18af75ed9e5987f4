#pragma once
// The maker's public key that every update archive must be signed with
// (Ed25519, the 32 raw key bytes in base64). tools/release/xet-release.py
// keygen makes the pair and rewrites the line below; the private half stays
// with the maker, never in the repository.
#include <QByteArray>

namespace xet {

inline QByteArray shippedUpdatePublicKey()
{
    return QByteArray::fromBase64("8C2vGxlDXiG/8x4mu1YJIYEahnL0B5u/ByoRSrqrGUw=");
}

// Tests sign releases with a pair of their own and hand its public half
// over in XETROVAN_TEST_UPDATE_KEY; without it only the shipped key counts.
inline QByteArray updatePublicKey()
{
    const QByteArray test = qgetenv("XETROVAN_TEST_UPDATE_KEY");
    return test.isEmpty() ? shippedUpdatePublicKey() : QByteArray::fromBase64(test.trimmed());
}

} // namespace xet
