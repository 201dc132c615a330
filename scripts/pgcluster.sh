#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the server's tests: made in a temporary folder, listening on a
# Unix socket in that folder and on a free loopback port, started and stopped here.
#
#   scripts/pgcluster.sh start STATE   makes and starts a cluster with a database "yaro"; STATE (a file)
#                                      then holds "dir=", "url=" (the socket, no password) and
#                                      "tcp=" (the loopback port, with the cluster's generated password);
#                                      where the server package is missing, "skip=" and the reason
#   scripts/pgcluster.sh stop STATE    stops the cluster and removes its folder and STATE
#   scripts/pgcluster.sh halt STATE    stops the database server and keeps the cluster (a database
#                                      gone away), resume STATE starts it again on the same port
#
# initdb refuses to run as root: as root the cluster belongs to the postgres user.
set -euo pipefail

what=${1:-}
state=${2:-}
if [ -z "$what" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop|halt|resume STATE" >&2
  exit 2
fi

bin=""
for d in /usr/lib/postgresql/*/bin; do
  [ -x "$d/initdb" ] && bin=$d
done

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "$what" in
start)
  rm -f "$state"
  if [ -z "$bin" ]; then
    echo "skip=the PostgreSQL server package (postgresql-15) is not installed" >"$state"
    echo "pgcluster: no PostgreSQL server package; its tests are skipped" >&2
    exit 0
  fi
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "skip=running as root without a postgres user to own the cluster" >"$state"
    exit 0
  fi
  dir=$(mktemp -d /tmp/yaro-pg.XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  # A password for loopback TCP only; the socket in the cluster's own folder trusts its owner.
  pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  printf '%s\n' "$pw" >"$dir/pw"
  chmod 600 "$dir/pw"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pw"
  as_owner "$bin/initdb" -D "$dir/data" -U yaro --pwfile="$dir/pw" --auth-local=trust \
    --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    exit 1
  }
  rm -f "$dir/pw"
  # The port lies below the range the kernel hands out to connecting sockets: a halted cluster
  # keeps its port, and a test's outgoing connection given that port meanwhile made the resume fail.
  low=32768
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  top=$((low > 21000 ? low : 32768))
  started=""
  for _ in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % (top - 20000)))
    (: <"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c max_connections=200" \
      start >/dev/null; then
      started=$port
      break
    fi
  done
  if [ -z "$started" ]; then
    cat "$dir/server.log" >&2 || true
    rm -rf "$dir"
    exit 1
  fi
  as_owner "$bin/psql" -h "$dir" -p "$port" -U yaro -d postgres -qAt -c "CREATE DATABASE yaro" >/dev/null
  umask 077
  {
    echo "dir=$dir"
    echo "port=$port"
    echo "url=postgresql://yaro@/yaro?host=$dir&port=$port"
    echo "tcp=postgresql://yaro:$pw@127.0.0.1:$port/yaro"
  } >"$state"
  echo "pgcluster: PostgreSQL on $dir and 127.0.0.1:$port" >&2
  ;;
halt | resume)
  dir=$(sed -n 's/^dir=//p' "$state")
  port=$(sed -n 's/^port=//p' "$state")
  [ -n "$dir" ] && [ -n "$port" ] && [ -n "$bin" ] || exit 1
  if [ "$what" = halt ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  else
    # The port may be held a moment by someone else's socket: tried again for up to 10 s, then
    # the server's last words are shown.
    for try in 1 2 3 4 5 6; do
      if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c max_connections=200" \
        start >/dev/null; then
        exit 0
      fi
      [ "$try" -lt 6 ] && sleep 2
    done
    tail -n 20 "$dir/server.log" >&2 || true
    exit 1
  fi
  ;;
stop)
  [ -f "$state" ] || exit 0
  dir=$(sed -n 's/^dir=//p' "$state")
  if [ -n "$dir" ] && [ -d "$dir/data" ] && [ -n "$bin" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  fi
  case "$dir" in
  /tmp/yaro-pg.*) rm -rf "$dir" ;;
  esac
  rm -f "$state"
  ;;
*)
  echo "usage: $0 start|stop|halt|resume STATE" >&2
  exit 2
  ;;
esac
