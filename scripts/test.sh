#!/usr/bin/env bash
# Installs what is needed, builds, starts a throwaway PostgreSQL cluster on 127.0.0.1
# and runs every test against SQLite and PostgreSQL.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}

. scripts/servers.sh

cd "$BUILD_DIR"
set +e
ctest --output-on-failure -j"${JOBS:-$(nproc)}" "$@" 2>&1 | tee ctest.log
rc=${PIPESTATUS[0]}
set -e
pg=$(grep -hc '^PASS   : .*(postgresql' Testing/Temporary/LastTest.log 2>/dev/null || echo 0)
echo
echo "PostgreSQL-backed cases passed: $pg"
grep -E '^[0-9]+% tests passed|^Total Test time' ctest.log || true
exit "$rc"
