#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Paths relative to the checkout, so ccache hits across checkouts in other folders.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
WERROR=OFF; [ "${CI:-}" = "true" ] && WERROR=ON
# moc does not pick up headers added since the last configure: start autogen afresh when
# the set of headers changed.
mkdir -p "$BUILD_DIR"
hdrs=$(find src tests -name '*.h' | sort | md5sum | cut -d' ' -f1)
if [ "$(cat "$BUILD_DIR/.headers" 2>/dev/null)" != "$hdrs" ]; then
  rm -rf "$BUILD_DIR"/*_autogen "$BUILD_DIR"/tests/*_autogen
  echo "$hdrs" > "$BUILD_DIR/.headers"
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
      -DVELMO_WERROR=${VELMO_WERROR:-$WERROR} -DVELMO_BENCH=${VELMO_BENCH:-OFF} >/dev/null
# TARGET builds just that one (and what it needs).
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" ${TARGET:+--target "$TARGET"}
