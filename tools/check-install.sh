#!/bin/sh
# Installs a build into a scratch prefix and checks what a desktop needs:
# the launcher, the program, its shipped files, a valid desktop entry and metainfo.
# Usage: tools/check-install.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/xetrovan libexec/xetrovan/xetrovan share/xetrovan/htmltags_hu.cfg share/xetrovan/Xetrovan.html \
         share/applications/xetrovan.desktop share/metainfo/xetrovan.metainfo.xml \
         share/icons/hicolor/scalable/apps/xetrovan.svg; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ -x "$prefix/bin/xetrovan" ] || { echo "the launcher is not executable"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/xetrovan.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/xetrovan.metainfo.xml"
fi
# the launcher seeds a fresh program directory, then runs the program (here a stand-in)
home=$(mktemp -d)
printf '#!/bin/sh\necho "home=$XETROVAN_HOME"\n' > "$prefix/libexec/xetrovan/xetrovan"
out=$(XETROVAN_HOME="$home/p" "$prefix/bin/xetrovan")
[ "$out" = "home=$home/p" ] || { echo "launcher passed: $out"; exit 1; }
[ -f "$home/p/htmltags_hu.cfg" ] && [ -f "$home/p/Xetrovan.html" ] || { echo "program directory not seeded"; exit 1; }
rm -rf "$home"
echo "install ok"
