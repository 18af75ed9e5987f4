#!/bin/sh
# Runs every bench of the project against the build in BUILD_DIR (configured
# with -DXET_BUILD_BENCH=ON; the programs are in BUILD_DIR/bench/bin) and
# prints each one's last line, the line its target is read from.
# Usage: bench/run-all.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/run-all.sh BUILD_DIR}" && pwd)
bin="$build/bench/bin"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# name | command
run() {
    name=$1
    shift
    if "$@" >"$log" 2>/dev/null; then
        printf '%-15s %s\n' "$name" "$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)"
    else
        printf '%-15s FAILED (exit %s): %s\n' "$name" "$?" "$(tail -n 1 "$log")"
        status=1
    fi
}

for program in ftp_throughput open_code open_visual roundtrip save bench_config; do
    if [ ! -x "$bin/$program" ]; then
        printf '%-15s MISSING (%s)\n' "$program" "$bin/$program"
        status=1
        continue
    fi
    run "$program" "$bin/$program"
done
run startup sh "$here/startup/run.sh" "$build"
exit $status
