#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need; only the missing ones.
# The documentation packages (valgrind ... zlib1g-dev) bring real pages that tests and
# bench/roundtrip read from the system (bench/roundtrip/pages.txt).
set -eu
PKGS="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-webengine-dev qt6-webengine-dev-tools
libqscintilla2-qt6-dev qtkeychain-qt6-dev libfontconfig-dev libzip-dev libssl-dev libbenchmark-dev
qt6-image-formats-plugins
python3 python3-pyftpdlib python3-openssl openssl curl xvfb xauth fonts-dejavu-core
libgumbo-dev libssh-dev vsftpd openssh-server openssh-client libxslt1-dev
qt6-translations-l10n desktop-file-utils appstream libqt6svg6
valgrind nodejs libffi-dev libjs-underscore base-passwd passwd
bc bzip2-doc ccache fontconfig libexpat1-dev libjson-c5 ninja-build python3-dev shared-mime-info
xtrans-dev zlib1g-dev
libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23 libidn2-0 libcap2 libacl1"
missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ -n "$missing" ]; then
  if ! $SUDO apt-get install -y --no-install-recommends $missing; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends $missing
  fi
fi
# proftpd for the interoperability tests: Debian's proftpd packages conflict
# with vsftpd, so its two packages are unpacked (not installed) into a folder
# of their own; the libraries it needs are listed above.
$SUDO sh "$(dirname "$0")/unpack-proftpd.sh"
