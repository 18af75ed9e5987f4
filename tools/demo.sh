#!/bin/bash
# Starts the editor on a ready local demo: a dev server (FTP + HTTP on
# 127.0.0.1) with the sample site, and the session XET_test pointing at it.
# The server stops when the editor exits.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "No display: start it from a desktop session, or try it in a virtual one with: xvfb-run -a bash tools/demo.sh" >&2
  exit 1
fi
sh tools/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DXET_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --target xetrovan xetrovan-democonfig

home=${XETROVAN_HOME:-$repo/demo-home}
mkdir -p "$home"
home=$(cd "$home" && pwd)
# the site keeps the user's edits from earlier demo runs
[ -d "$home/site" ] || cp -r tools/demo/site "$home/site"
[ -f "$home/htmltags_hu.cfg" ] || cp tools/demo/htmltags_hu.cfg "$home/"
[ -f "$home/Xetrovan.html" ] || cp tools/demo/Xetrovan.html "$home/"

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
( umask 077; od -An -N12 -tx1 /dev/urandom | tr -d ' \n' > "$run/password" )
# the program's web site: the support files the help menu can fetch
mkdir -p "$run/website/download/update/Xetrovan"
cp tools/demo/Xetrovan.html "$run/website/download/update/Xetrovan/xetrovan.html"
cp tools/demo/htmltags_hu.cfg "$run/website/download/update/Xetrovan/htmltags_hu.cfg"
# the server lives as long as our end of this pipe stays open
exec 3> >(exec /usr/bin/python3 tools/devserver.py --root "$home/site" --user xet \
            --password "$(cat "$run/password")" --site "$run/website" > "$run/ready")
for _ in $(seq 1 300); do
  [ -s "$run/ready" ] && break
  sleep 0.1
done
[ -s "$run/ready" ] || { echo "the dev server did not start" >&2; exit 1; }
read -r ftp_port http_port < <(/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d["ftp_port"], d["http_port"])' "$run/ready")
echo "dev server: ftp://127.0.0.1:$ftp_port  http://127.0.0.1:$http_port/  (root $home/site)"

build-release/xetrovan-democonfig "$home" "$ftp_port" "$http_port" xet "$run/password"
rm -f "$run/password"

export XETROVAN_HOME="$home"
export XETROVAN_SITE="http://127.0.0.1:$http_port/"
status=0
build-release/xetrovan || status=$?
exec 3>&-
exit $status
