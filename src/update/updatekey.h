#pragma once
// The maker's public key that every update archive must be signed with
// (Ed25519, the 32 raw key bytes in base64). Only the maker holds the
// private half; replace both together.
#include <QByteArray>

namespace xet {

inline QByteArray updatePublicKey()
{
    return QByteArray::fromBase64("mJDRB+m1+3j712dz/rogPanKB9lDNMTHNLeE7n/dYBU=");
}

} // namespace xet
