#!/usr/bin/env bash
# Idle CPU of the client and of the loopback servers: starts yaroservers and yaroclient (on a
# virtual X server of its own, in a copy of the default world pointed at the servers), lets the
# client settle at its start view, then reads both processes' user and system ticks from
# /proc/<pid>/stat over a window of SECONDS (default 30) and prints each one's CPU share, where
# 100 % is one core busy. Nothing is pressed or moved meanwhile: the client only draws its frames.
# Usage: bench/idle_cpu.sh [build folder, default build-release] [seconds]
# Needs a built tree (yaroclient, default_world, YaroWebBrowser, yaroservers) and Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds=${2:-30}
settle=${YARO_BENCH_SETTLE:-20}

world=$(sed -n 's/^YARO_WORLD_DIR:PATH=//p' "$build/CMakeCache.txt")
client="$build/client/yaroclient"
servers="$build/tests/peers/yaroservers"
for f in "$client" "$servers" "$world/Packages/yfPackFileIndex.dat"; do
  [ -e "$f" ] || { echo "idle_cpu: missing $f (build yaroclient, default_world, yaroservers)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/yaro-idle.XXXXXX)
xpid="" spid="" cpid=""
cleanup() {
  for p in $cpid $spid $xpid; do kill "$p" 2>/dev/null || true; done
  for p in $cpid $spid $xpid; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$world" "$work/world"
mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
: >"$work/world/ylerror.log"
# No first-run welcome page: the client starts on its plain start view.
prefs="$work/config/yaro/Software/Yaro/YaroSpace"
mkdir -p "$prefs"
printf 'WelcomePage=True\n' >"$prefs/Preferences"
chmod -R go-rwx "$work/config"

# The servers on their usual ports, as the world's service list names them.
"$servers" --hours 1 >"$work/servers.out" 2>&1 &
spid=$!

# A display of its own: the first free number from 90 on.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "idle_cpu: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

(cd "$work/world" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS=disabled: ALSOFT_DRIVERS=null "$client") >"$work/client.out" 2>&1 &
cpid=$!

for _ in $(seq 1 600); do
  grep -q "entering the main loop" "$work/world/ylerror.log" 2>/dev/null && break
  kill -0 "$cpid" 2>/dev/null || { echo "idle_cpu: the client ended at start" >&2; cat "$work/client.out" >&2; exit 1; }
  sleep 0.2
done
grep -q "entering the main loop" "$work/world/ylerror.log" || { echo "idle_cpu: the client did not start" >&2; exit 1; }
kill -0 "$spid" 2>/dev/null || { echo "idle_cpu: yaroservers ended (ports 7000 and 7001 taken?)" >&2; cat "$work/servers.out" >&2; exit 1; }
sleep "$settle"

# utime + stime (fields 14 and 15 of /proc/<pid>/stat, after the parenthesised name), in ticks.
ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
hz=$(getconf CLK_TCK)
# Per thread as well: name and ticks of every task of both processes.
tasks() { for t in /proc/"$1"/task/*; do printf '%s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" "$(ticks "${t#/proc/}")"; done 2>/dev/null; }
c0=$(ticks "$cpid"); s0=$(ticks "$spid"); t0=$(date +%s.%N)
tasks "$cpid" >"$work/tasks0"; tasks "$spid" >>"$work/tasks0"
sleep "$seconds"
c1=$(ticks "$cpid"); s1=$(ticks "$spid"); t1=$(date +%s.%N)
tasks "$cpid" >"$work/tasks1"; tasks "$spid" >>"$work/tasks1"
threads=$(ls "/proc/$cpid/task" | wc -l)
awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" -v n="$threads" -v b="$build" 'BEGIN {
  w = t1 - t0
  printf "idle CPU over %.1f s (%s)\n", w, b
  printf "  yaroclient   %6.1f %%  (%d threads)\n", 100 * c / hz / w, n
  printf "  yaroservers  %6.1f %%\n", 100 * s / hz / w
}'
if [ -n "${YARO_BENCH_THREADS:-}" ]; then
  echo "busiest threads (tid name %):"
  join <(sort "$work/tasks0") <(sort "$work/tasks1") | awk -v hz="$hz" -v w="$seconds" \
    '{ printf "  %-8s %-16s %6.1f\n", $1, $2, 100 * ($5 - $3) / hz / w }' | sort -k3 -rn | head -12
fi
