#!/bin/sh
# Builds the fuzz targets with clang++ (libFuzzer + AddressSanitizer + UBSan)
# and runs each for SECONDS (default 60). Findings land in tools/fuzz/findings/.
set -eu
SECONDS_EACH="${1:-60}"
HERE="$(cd "$(dirname "$0")" && pwd)"
SRC="$HERE/../../src"
OUT="${FUZZ_OUT:-$HERE/build}"
mkdir -p "$OUT" "$HERE/findings"
QT_FLAGS="$(pkg-config --cflags Qt6Core)"
QT_LIBS="$(pkg-config --libs Qt6Core)"
CXX="${CXX:-clang++}"
FLAGS="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"

build() { # name sources...
  name="$1"; shift
  # shellcheck disable=SC2086
  "$CXX" $FLAGS -I"$SRC" $QT_FLAGS "$@" -o "$OUT/$name" $QT_LIBS
}
build fuzz_reply "$HERE/fuzz_reply.cpp" "$SRC/platform/ftp/ftpreply.cpp"
build fuzz_listing "$HERE/fuzz_listing.cpp" "$SRC/platform/ftp/ftplisting.cpp"

status=0
for t in reply listing; do
  work="$OUT/corpus-$t"
  mkdir -p "$work"
  echo "== fuzz_$t for ${SECONDS_EACH}s"
  if ! "$OUT/fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$HERE/findings/$t-" -print_final_stats=1 "$work" "$HERE/corpus/$t" \
      >"$OUT/fuzz_$t.log" 2>&1; then
    status=1
    echo "fuzz_$t: FINDING, see $OUT/fuzz_$t.log and $HERE/findings/"
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$OUT/fuzz_$t.log" | sed "s/^/fuzz_$t /" || true
done
exit $status
