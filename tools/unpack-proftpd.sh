#!/bin/sh
# Unpacks Debian's proftpd (binaries and the TLS module) into
# $XET_PROFTPD_ROOT (default /opt/xetrovan-test/proftpd) without installing
# it: the package conflicts with vsftpd. The test fixture runs it from there.
set -eu
DEST="${XET_PROFTPD_ROOT:-/opt/xetrovan-test/proftpd}"
[ -x "$DEST/usr/sbin/proftpd" ] && [ -f "$DEST/usr/lib/proftpd/mod_tls.so" ] && exit 0
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
chmod 755 "$WORK"
cd "$WORK"
if ! apt-get download proftpd-core proftpd-mod-crypto; then
  apt-get update
  apt-get download proftpd-core proftpd-mod-crypto
fi
mkdir -p "$DEST"
for deb in proftpd-core_*.deb proftpd-mod-crypto_*.deb; do
  dpkg-deb -x "$deb" "$DEST"
done
"$DEST/usr/sbin/proftpd" -v
