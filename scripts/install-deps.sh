#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
set -euo pipefail
PKGS=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev sqlite3
  postgresql postgresql-client libpq-dev
  libgcab-dev gcab
  libquazip1-qt6-dev libpugixml-dev
  libsane-dev sane-utils
  libical-dev radicale
  libzint-dev libsodium-dev
  libbenchmark-dev
  poppler-utils xvfb xauth libxcb1-dev libgl-dev
  libreoffice-calc-nogui
  fonts-dejavu-core
  dpkg-dev tcl make
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The repair's recovery tool is built from SQLite's own source of the installed version
# (the recover extension and sqlite_dbpage, which the distribution's library leaves out).
# The source comes from the distribution's source package of that same version, from the
# archive the binary package came from; CMake builds the tool from the folder below.
SQLITE_SRC=${VELMO_SQLITE_SRC:-/usr/local/src/velmo-sqlite}
sqlite_version=$(dpkg-query -W -f='${Version}' libsqlite3-0)
if [ "$(cat "$SQLITE_SRC/VERSION" 2>/dev/null)" != "$sqlite_version" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if ! apt-cache showsrc "sqlite3=$sqlite_version" 2>/dev/null | grep -q '^Package: sqlite3'; then
    # a source entry for each archive that serves the installed version
    list=/etc/apt/sources.list.d/velmo-sqlite-src.sources
    apt-cache madison libsqlite3-0 | awk -F'|' -v v="$sqlite_version" '
      { gsub(/ /, "", $2) } $2 == v { split($3, a, " "); split(a[2], b, "/"); print a[1], b[1], b[2] }' |
      sort -u | while read -r uri suite comp; do
        printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$suite" "$comp"
        # the key that signs the binary entry of the same archive
        keyring=$(awk -v u="$uri" 'BEGIN { RS = ""; FS = "\n" } index($0, u) {
          for (i = 1; i <= NF; i++) if ($i ~ /^Signed-By:/) { sub(/^Signed-By: */, "", $i); print $i } }' \
          /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
        [ -n "$keyring" ] && printf 'Signed-By: %s\n' "$keyring"
        echo
      done | $SUDO tee "$list" >/dev/null
    $SUDO apt-get update -qq
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (
    cd "$work"
    apt-get source -qq --download-only "sqlite3=$sqlite_version" >/dev/null 2>&1
    dpkg-source -x ./*.dsc src >/dev/null 2>&1
    mkdir bld && cd bld
    ../src/configure --disable-tcl >/dev/null
    make -s sqlite3.c >/dev/null
  )
  $SUDO rm -rf "$SQLITE_SRC.new"
  $SUDO mkdir -p "$SQLITE_SRC.new"
  $SUDO cp "$work/bld/sqlite3.c" "$work/bld/sqlite3.h" "$work/src/src/sqlite3ext.h" \
    "$work/src/ext/recover/sqlite3recover.c" "$work/src/ext/recover/sqlite3recover.h" "$SQLITE_SRC.new/"
  # dbdata.c moved from ext/misc to ext/recover in the versions that have the recovery
  $SUDO cp "$(ls "$work"/src/ext/recover/dbdata.c "$work"/src/ext/misc/dbdata.c 2>/dev/null | head -n1)" "$SQLITE_SRC.new/"
  echo "$sqlite_version" | $SUDO tee "$SQLITE_SRC.new/VERSION" >/dev/null
  $SUDO rm -rf "$SQLITE_SRC"
  $SUDO mv "$SQLITE_SRC.new" "$SQLITE_SRC"
fi
