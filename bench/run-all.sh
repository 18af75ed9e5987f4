#!/bin/sh
# Runs every bench of the project against the build in BUILD_DIR (configured
# with -DXET_BUILD_BENCH=ON, and -DXET_BUILD_TESTS=ON for the benches that
# use the dev server fixture; the programs are in BUILD_DIR/bench/bin) and
# prints each one's name=value lines, the lines its targets are read from
# (its last line when it prints none).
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
        figures=$(grep -E '^[a-z_]+=' "$log" | tr ' ' '\n' | grep -E '^[a-z_]+=')
        [ -n "$figures" ] || figures=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)
        printf '%s\n' "$figures" | while IFS= read -r line; do
            printf '%-15s %s\n' "$name" "$line"
        done
    else
        printf '%-15s FAILED (exit %s): %s\n' "$name" "$?" "$(tail -n 1 "$log")"
        status=1
    fi
}

printf '%-15s %s\n' load "$(cut -d' ' -f1-3 /proc/loadavg)"
for program in ftp_throughput download_peak open_code open_visual remote_listing roundtrip save bench_config; do
    if [ ! -x "$bin/$program" ]; then
        printf '%-15s MISSING (%s)\n' "$program" "$bin/$program"
        status=1
        continue
    fi
    run "$program" "$bin/$program"
done
run startup sh "$here/startup/run.sh" "$build"
printf '%-15s %s\n' load "$(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
