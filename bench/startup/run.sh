#!/bin/sh
# Start-up time of the editor against a bare WebEngine window, interleaved
# runs; the last line is startup_vs_bare=R, the middle of the pairs' ratios
# (the machine's speed drifts in stretches that both runs of a pair share).
# One start's CPU time swung fourfold here (the same work in 0.10 to 0.38 s),
# so the pairs are many: with 21 the figure of one build moved between 0.82
# and 1.62 from run to run, with 61 between 0.89 and 1.28 (single starts of
# the same binary took 100 to 460 ms, the two of a pair not moving together).
# Usage: bench/startup/run.sh [BUILD_DIR] [RUNS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-201}
probe="$build/bench/bin/startup_probe"
[ -x "$probe" ] || probe="$build/startup_probe"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
printf '[Update]\r\nCheckAtStart=0\r\n' > "$home/config.ini"
export XETROVAN_HOME="$home"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu --disable-background-networking}"
xs=""; bs=""; rs=""
"$probe" bare >/dev/null 2>&1 || true  # warm the file cache once
"$probe" xet >/dev/null 2>&1 || true
i=0
# who goes first takes turns: the second one meets the first one's engine
# processes still exiting
while [ $i -lt "$runs" ]; do
  if [ $((i % 2)) -eq 0 ]; then
    b=$("$probe" bare 2>/dev/null | tail -n 1)
    x=$("$probe" xet 2>/dev/null | tail -n 1)
  else
    x=$("$probe" xet 2>/dev/null | tail -n 1)
    b=$("$probe" bare 2>/dev/null | tail -n 1)
  fi
  echo "run $i: xet=${x}ms bare=${b}ms"
  xs="$xs $x"; bs="$bs $b"
  rs="$rs $(awk -v x="$x" -v b="$b" 'BEGIN { printf "%.4f", x / b }')"
  i=$((i + 1))
done
median() { printf '%s\n' $1 | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mx=$(median "$xs"); mb=$(median "$bs")
echo "median: xet=${mx}ms bare=${mb}ms"
awk -v r="$(median "$rs")" 'BEGIN { printf "startup_vs_bare=%.2f\n", r }'
