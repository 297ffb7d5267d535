#!/usr/bin/env bash
# Builds one benchmark (release with debug info) into ${BUILD_DIR:-build-bench}, starts the
# test servers (PostgreSQL, Radicale) and runs one benchmark on both engines:
#   scripts/bench.sh bench_kalendersync [benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: scripts/bench.sh <benchmark> [options]" >&2; exit 2; }
export BUILD_DIR=${BUILD_DIR:-build-bench}
VELMO_BENCH=ON TARGET=$1 scripts/build.sh
. scripts/servers.sh
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD_DIR/bench/$1" "${@:2}"
