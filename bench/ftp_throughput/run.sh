#!/bin/sh
# Builds and runs the FTP throughput bench; its last line holds the ratios.
set -eu
cd "$(dirname "$0")/../.."
BUILD="${BUILD_DIR:-build-bench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXET_BUILD_BENCH=ON -DXET_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target ftp_throughput >/dev/null
exec "$BUILD/bench/bin/ftp_throughput" "$@"
