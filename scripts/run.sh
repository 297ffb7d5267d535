#!/usr/bin/env bash
# Installs what is needed, builds and starts VelmoPersonal on the embedded SQLite database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only the program: the test suite is built by scripts/test.sh.
TARGET=velmopersonal scripts/build.sh
exec "${BUILD_DIR:-build}/velmopersonal" "$@"
