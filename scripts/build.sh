#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
WERROR=OFF; [ "${CI:-}" = "true" ] && WERROR=ON
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
      -DVELMO_WERROR=${VELMO_WERROR:-$WERROR} -DVELMO_BENCH=${VELMO_BENCH:-OFF} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
