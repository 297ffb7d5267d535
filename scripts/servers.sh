# Sourced by test.sh and bench.sh: starts a throwaway PostgreSQL cluster and a Radicale
# CalDAV server on loopback, exports VELMO_TEST_PG_* and VELMO_TEST_CALDAV_* for the
# programs run after it, and stops both (removing their folders) when the script exits.
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
PGUSER_OS=velmotest
if [ "$(id -u)" -eq 0 ]; then
  id "$PGUSER_OS" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$PGUSER_OS"
  RUNAS=(runuser -u "$PGUSER_OS" --)
else
  RUNAS=()
fi
PGTMP=$(mktemp -d /tmp/velmo-pg.XXXXXX)
chmod 755 "$PGTMP"
[ "$(id -u)" -eq 0 ] && chown "$PGUSER_OS" "$PGTMP"
PGPORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
RADTMP=$(mktemp -d /tmp/velmo-caldav.XXXXXX)
RADPID=""
stop_servers() {
  "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$PGTMP/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$PGTMP"
  if [ -n "$RADPID" ]; then kill "$RADPID" 2>/dev/null || true; wait "$RADPID" 2>/dev/null || true; fi
  rm -rf "$RADTMP"
}
trap stop_servers EXIT
trap 'exit 130' INT TERM
"${RUNAS[@]}" "$PGBIN/initdb" -D "$PGTMP/data" -U velmo -A trust -E UTF8 --locale=C.UTF-8 >"$PGTMP/initdb.log" 2>&1 \
  || { cat "$PGTMP/initdb.log"; exit 1; }
PGOPTS="-h 127.0.0.1 -p $PGPORT -k $PGTMP -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"
"${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$PGTMP/data" -l "$PGTMP/server.log" -w -o "$PGOPTS" start >/dev/null \
  || { cat "$PGTMP/server.log"; exit 1; }
export VELMO_TEST_PG_HOST=127.0.0.1 VELMO_TEST_PG_PORT=$PGPORT VELMO_TEST_PG_USER=velmo
# What a test needs to stop, start or restart this server itself (the server going away
# under open windows): pg_ctl, its data folder, log, start options and the user it runs as
# (empty: the caller's own). Such tests run alone (RUN_SERIAL).
export VELMO_TEST_PG_CTL="$PGBIN/pg_ctl" VELMO_TEST_PG_DATA="$PGTMP/data" VELMO_TEST_PG_LOG="$PGTMP/server.log" \
  VELMO_TEST_PG_OPTIONS="$PGOPTS" VELMO_TEST_PG_RUNAS="${RUNAS[2]:-}"
echo "PostgreSQL test server on 127.0.0.1:$PGPORT (PostgreSQL-backed cases enabled)"

# A CalDAV server (Radicale) on loopback with a throwaway storage folder and a plain
# htpasswd user, for the calendar synchronisation tests.
RADPORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
RADPASS=$(python3 -c 'import secrets; print(secrets.token_hex(12))')
mkdir -p "$RADTMP/collections"
printf 'velmo:%s\n' "$RADPASS" >"$RADTMP/users"
chmod 600 "$RADTMP/users"
radicale --config "" --server-hosts "127.0.0.1:$RADPORT" --storage-filesystem-folder "$RADTMP/collections" \
  --auth-type htpasswd --auth-htpasswd-filename "$RADTMP/users" --auth-htpasswd-encryption plain \
  --rights-type owner_only --logging-level warning >"$RADTMP/server.log" 2>&1 &
RADPID=$!
for _ in $(seq 1 50); do
  python3 -c "import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(('127.0.0.1',$RADPORT)))" && break
  sleep 0.2
done
python3 -c "import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(('127.0.0.1',$RADPORT)))" \
  || { cat "$RADTMP/server.log"; exit 1; }
export VELMO_TEST_CALDAV_URL="http://127.0.0.1:$RADPORT/velmo/" VELMO_TEST_CALDAV_USER=velmo VELMO_TEST_CALDAV_PASSWORD=$RADPASS
# Its storage folder, for benchmarks that fill a collection with thousands of items at once.
export VELMO_TEST_CALDAV_STORAGE="$RADTMP/collections"
echo "CalDAV test server on 127.0.0.1:$RADPORT (calendar synchronisation cases enabled)"
