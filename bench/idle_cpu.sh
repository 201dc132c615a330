#!/usr/bin/env bash
# Idle CPU of the client and of the loopback servers: starts yaroservers and yaroclient (on a
# virtual X server of its own, in a copy of the default world pointed at the servers), lets the
# client settle at its start view, then reads both processes' user and system ticks from
# /proc/<pid>/stat over a window of SECONDS (default 30) and prints each one's CPU share, where
# 100 % is one core busy. Nothing is pressed or moved meanwhile: the client only draws its frames.
# Then the view turns (the Left key held through xdotool) for MOVE seconds (YARO_BENCH_MOVE,
# default 20): the client's CPU share and its frames drawn and presented per second while moving.
# Also printed: the time from the client's start to its first settled frame (the frame from which
# on its start view stays the same, which the client logs).
# The client's frame reports (a debug line every 10 s: frames drawn, unchanged frames not drawn,
# presents) give the frame figures; a client without them prints n/a there.
# YARO_BENCH_LABELS=off starts the client with the site labels off (its stored preference),
# YARO_BENCH_SKY=off with the sky off (each frame then begins with a clear of the view).
# YARO_BENCH_AVATAR=on measures the idle window with the user's own avatar in view (third person).
# YARO_BENCH_KEEP=FILE keeps a copy of the client's log there (its output in FILE.out). YARO_BENCH_SCREEN=WxH sizes the
# virtual screen (default 1024x768). YARO_BENCH_PERF=FILE records a call-graph profile of the
# client (perf record) while the view turns, YARO_BENCH_PERF_IDLE=FILE one of the idle window
# (with YARO_BENCH_AVATAR=on: the animated avatar's frames), and YARO_BENCH_THREADS=1 prints the busiest threads
# of the idle window and of the move. When another run holds the servers'
# usual ports, the client runs without servers (pointed at a port nothing listens on) and the
# servers' share is not measured.
# YARO_BENCH_STARTS=N measures warm starts only: N starts of the client, each one's time to its
# first settled frame, then the lowest, median and highest. A warm start is that of a returning
# user: one start of each tree, not counted, brings the files into the page cache and ends by
# closing the main window as the user would, which saves the user's place and preferences; every
# counted start begins from the user's folders as that close left them. YARO_BENCH_USER=new starts
# each counted one with fresh user folders instead. Both start at the home place, which by default
# is the new user's place, above the ground: the view falls to it first. YARO_BENCH_USER=stay is a
# returning user who chose not to return home on start (StartHomeLocation FALSE): the start is at
# the place the close saved, on the ground. With
# YARO_BENCH_BEFORE=<build folder> the starts alternate between that tree (before) and this one
# (after), on the same servers and display; the machine's load (one-minute average) is written
# with every start. A start's settled frame is the last one the client logs before its view has
# stayed at rest for YARO_BENCH_QUIET seconds (default 5), within YARO_BENCH_SETTLE seconds;
# YARO_BENCH_KEEP=FILE keeps each start's log as FILE.<tree>.<start>.
# Usage: bench/idle_cpu.sh [build folder, default build-release] [seconds]
# Needs a built tree (yaroclient, default_world, YaroWebBrowser, yaroservers), Xvfb and xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds=${2:-30}
settle=${YARO_BENCH_SETTLE:-20}
move=${YARO_BENCH_MOVE:-20}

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
  if [ -n "${YARO_BENCH_KEEP:-}" ]; then
    cp "$work/state/yaro/build/ylerror.log" "$YARO_BENCH_KEEP" 2>/dev/null
    cp "$work/client.out" "$YARO_BENCH_KEEP.out" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The user's folders, as a user who has started the client before and seen its welcome page.
fresh_user() {
  rm -rf "$work/home" "$work/config" "$work/runtime" "$work/state" "$work/data" "$work/cache"
  mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/state/yaro/build"
  chmod 700 "$work/runtime"
  # The client logs into the user's state folder ("yaro/build" for a world that is not the
  # installed one) when the log file is there.
  : >"$log"
  # No first-run welcome page: the client starts on its plain start view (YARO_BENCH_WELCOME=on:
  # the first start's welcome page, which needs the page engine at start).
  local prefs="$work/config/yaro/Software/Yaro/YaroSpace"
  mkdir -p "$prefs"
  : >"$prefs/Preferences"
  [ "${YARO_BENCH_WELCOME:-off}" = on ] || printf 'WelcomePage=True\n' >"$prefs/Preferences"
  if [ "${YARO_BENCH_LABELS:-on}" = off ]; then printf 'LabelsOn=FALSE\n' >>"$prefs/Preferences"; fi
  if [ "${YARO_BENCH_SKY:-on}" = off ]; then printf 'SkyOn=FALSE\n' >>"$prefs/Preferences"; fi
  chmod -R go-rwx "$work/config"
}
log="$work/state/yaro/build/ylerror.log"
# The user's folders as a returning user left them (see close_main), put back over fresh ones.
returning_user() {
  fresh_user
  cp -r "$1/config" "$1/data" "$work/"
}
cp -r "$world" "$work/world"
fresh_user

# The servers on their usual ports, as the world's service list names them.
"$servers" --hours 1 >"$work/servers.out" 2>&1 &
spid=$!

# A display of its own: the first free number from 90 on (YARO_BENCH_DISPLAYS="FIRST LAST" picks
# the range, for a shared machine where each user keeps to numbers of their own).
display=""
for n in $(seq ${YARO_BENCH_DISPLAYS:-90 140}); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "idle_cpu: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 "${YARO_BENCH_SCREEN:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

# Servers of another run on the usual ports: the client is pointed at a port nothing listens on
# (it starts as without a network), so that it never reaches them; the servers' share is then
# not measured.
for _ in $(seq 1 20); do grep -q "cannot listen" "$work/servers.out" 2>/dev/null && break; sleep 0.1; done
if ! kill -0 "$spid" 2>/dev/null; then
  echo "idle_cpu: yaroservers ended (ports 7000 and 7001 taken by another run?): client without servers" >&2
  printf '# name,host,port,flag\r\nAppServer,127.0.0.1,1,0\r\nUpdtServer,127.0.0.1,1,0\r\n' >"$work/world/ServiceCash.cfg"
  spid=""
fi

# Starts the client ($1, default this tree's) in a world folder ($2, default the copy of this
# tree's world); t_exec is the time it was started.
launch() {
  local program=${1:-$client} folder=${2:-$work/world}
  t_exec=$(date +%s.%N)
  (cd "$folder" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS=disabled: ALSOFT_DRIVERS=null "$program") >"$work/client.out" 2>&1 &
  cpid=$!
}

wait_main_loop() {
  for _ in $(seq 1 600); do
    grep -q "entering the main loop" "$log" 2>/dev/null && break
    kill -0 "$cpid" 2>/dev/null || { echo "idle_cpu: the client ended at start" >&2; cat "$work/client.out" >&2; exit 1; }
    sleep 0.2
  done
  grep -q "entering the main loop" "$log" || { echo "idle_cpu: the client did not start" >&2; exit 1; }
}

# utime + stime (fields 14 and 15 of /proc/<pid>/stat, after the parenthesised name), in ticks.
ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
hz=$(getconf CLK_TCK)

# The first settled frame: the client logs each time its view comes to rest in its first minute;
# the last of these within $1 seconds is the frame the start view settled at (with $2, the last
# before the view stayed at rest $2 seconds). Its time from the start, taken as the line shows up
# (looked for every 50 ms), goes to settled ("n/a" without one), in seconds, and the client's own
# time from its first frame drawn to that one to after_first, and the CPU time the client had used
# by then (all its threads, from /proc) to settled_cpu.
watch_settle() {
  local window=$1 quiet=${2:-} seen=0 n now last="" end
  settled="n/a" settled_cpu="n/a"
  end=$(awk -v t="$(date +%s.%N)" -v s="$window" 'BEGIN { printf "%.3f", t + s }')
  while :; do
    now=$(date +%s.%N)
    awk -v t="$now" -v e="$end" 'BEGIN { exit !(t < e) }' || break
    if [ -n "$quiet" ] && [ -n "$last" ] && awk -v t="$now" -v l="$last" -v q="$quiet" 'BEGIN { exit !(t - l >= q) }'; then
      break
    fi
    n=$(grep -c "ycEventFrameRender: the view settled" "$log" 2>/dev/null || true)
    if [ "${n:-0}" -gt "$seen" ]; then
      seen=$n
      last=$now
      settled=$(awk -v a="$t_exec" -v b="$now" 'BEGIN { printf "%.2f", b - a }')
      settled_cpu=$(awk -v t="$(ticks "$cpid" 2>/dev/null || echo 0)" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
    fi
    sleep 0.05
  done
  # The client's own figure for that line: its seconds after the first frame drawn.
  after_first=$(grep "ycEventFrameRender: the view settled" "$log" 2>/dev/null | sed -n "${seen}s/.*, \([0-9.]*\) s after the first.*/\1/p")
  [ -n "$after_first" ] || after_first="n/a"
}

# Closes the client's main window as the user would (the window manager's close: a WM_DELETE_WINDOW
# message) and waits for the client to end; the client then saves the user's data.
close_main() {
  local w
  w=$(DISPLAY="$display" xdotool search --name '^Yaro$' 2>/dev/null | head -n 1 || true)
  [ -n "$w" ] || { echo "idle_cpu: no client window to close" >&2; exit 1; }
  DISPLAY="$display" python3 - "$w" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):   # XClientMessageEvent, padded to the size of an XEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("idle_cpu: cannot open the display")
e = ClientMessage(type=33, window=int(sys.argv[1]), format=32)   # 33: ClientMessage
e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY
  for _ in $(seq 1 300); do kill -0 "$cpid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$cpid" 2>/dev/null && { echo "idle_cpu: the client did not end when closed" >&2; exit 1; }
  wait "$cpid" 2>/dev/null || true
  cpid=""
}

if [ -n "${YARO_BENCH_STARTS:-}" ]; then
  # Starts only: each tree's world copied once (the service list as this run's); one start of
  # each not counted, then the counted ones in turn.
  trees=("$build")
  [ -z "${YARO_BENCH_BEFORE:-}" ] || trees=("$(cd "$YARO_BENCH_BEFORE" && pwd)" "$build")
  labels=(after)
  [ ${#trees[@]} -eq 1 ] || labels=(before after)
  current=$((${#trees[@]} - 1))
  for i in "${!trees[@]}"; do
    [ -x "${trees[$i]}/client/yaroclient" ] || { echo "idle_cpu: missing ${trees[$i]}/client/yaroclient" >&2; exit 1; }
    [ "$i" -eq "$current" ] && continue
    cp -r "$(sed -n 's/^YARO_WORLD_DIR:PATH=//p' "${trees[$i]}/CMakeCache.txt")" "$work/world$i"
    cp "$work/world/ServiceCash.cfg" "$work/world$i/ServiceCash.cfg"
  done
  user=${YARO_BENCH_USER:-returning}
  case "$user" in returning|stay|new) ;; *) echo "idle_cpu: YARO_BENCH_USER is returning, stay or new" >&2; exit 1 ;; esac
  # $1: the tree's index; $2: "first" for the start not counted.
  one_start() {
    local folder="$work/world$1"
    [ "$1" -ne "$current" ] || folder="$work/world"
    if [ "$user" != new ] && [ "${2:-}" != first ]; then returning_user "$work/user$1"; else fresh_user; fi
    launch "${trees[$1]}/client/yaroclient" "$folder"
    wait_main_loop
    watch_settle "$settle" "${YARO_BENCH_QUIET:-5}"
    if [ "$user" != new ] && [ "${2:-}" = first ]; then
      close_main
      [ -e "$work/data/yaro/build/yarouser.dat" ] || { echo "idle_cpu: the closed client saved no user data" >&2; exit 1; }
      local saved="$work/config/yaro/Software/Yaro/YaroSpace/Preferences"
      if [ "$user" = stay ]; then
        sed -i '/^StartHomeLocation=/d' "$saved"
        printf 'StartHomeLocation=FALSE\n' >>"$saved"
      fi
      mkdir -p "$work/user$1"
      cp -r "$work/config" "$work/data" "$work/user$1/"
      return
    fi
    kill "$cpid" 2>/dev/null || true
    wait "$cpid" 2>/dev/null || true
    cpid=""
  }
  for i in "${!trees[@]}"; do one_start "$i" first; done
  echo "first settled frame after a warm start, ${YARO_BENCH_STARTS} starts each, $user user (${trees[*]})"
  printf '%-6s %-7s %-10s %-18s %-14s %s\n' start tree settled "after first frame" "CPU by then" "load (1 min)"
  : >"$work/starts"
  for r in $(seq 1 "$YARO_BENCH_STARTS"); do
    for i in "${!trees[@]}"; do
      load=$(cut -d' ' -f1 /proc/loadavg)
      one_start "$i"
      printf '%-6s %-7s %-10s %-18s %-14s %s\n' "$r" "${labels[$i]}" "$settled s" "$after_first s" "$settled_cpu s" "$load"
      echo "${labels[$i]} $settled $after_first $settled_cpu" >>"$work/starts"
      [ -z "${YARO_BENCH_KEEP:-}" ] || cp "$log" "$YARO_BENCH_KEEP.${labels[$i]}.$r"
    done
  done
  for l in "${labels[@]}"; do
    for f in 2 3 4; do
      awk -v l="$l" -v f="$f" '$1 == l && $f != "n/a" { print $f }' "$work/starts" | sort -n |
        awk -v l="$l" -v what="$(case $f in 2) echo "settled after the start" ;; 3) echo "after the first frame" ;; *) echo "client CPU by then" ;; esac)" '{ v[NR] = $1 }
        END {
          if (!NR) { printf "%-7s %s: none\n", l, what; exit }
          m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%-7s %s: lowest %.2f s, median %.2f s, highest %.2f s (%d starts)\n", l, what, v[1], m, v[NR], NR
        }'
    done
  done
  exit 0
fi

launch
wait_main_loop
watch_settle "$settle"
[ "$settled" = n/a ] || settled="$settled s"

# Per thread as well: name and ticks of every task of both processes.
tasks() { for t in /proc/"$1"/task/*; do printf '%s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" "$(ticks "${t#/proc/}")"; done 2>/dev/null; }
# The client's frame reports logged since line $1 of its log: frames drawn, presents and seconds
# summed, as per-second figures ("n/a" without reports).
reports() {
  tail -n +"$(($1 + 1))" "$log" | sed -n 's/.*ycEventFrameRender: \([0-9]*\) frames drawn, \([0-9]*\) unchanged not drawn, \([0-9]*\) presents in \([0-9.]*\) s.*/\1 \2 \3 \4/p' |
    awk '{ d += $1; u += $2; p += $3; s += $4 } END { if (s > 0) printf "%.1f drawn/s, %.1f unchanged/s, %.1f presents/s", d / s, u / s, p / s; else printf "n/a" }'
}
lines() { wc -l <"$log"; }
# The next frame report: its log line count, or the current count after 12 s without one.
next_report() {
  local n0 n; n0=$(lines)
  for _ in $(seq 1 120); do
    n=$(lines)
    if tail -n +"$((n0 + 1))" "$log" | grep -q "ycEventFrameRender: .* presents in"; then echo "$n"; return; fi
    sleep 0.1
  done
  lines
}
# The window takes the keyboard now, long before the move, so that the key acts at once then.
win=$(DISPLAY="$display" xdotool search --name '^Yaro$' 2>/dev/null | head -n 1 || true)
[ -z "$win" ] || DISPLAY="$display" xdotool windowfocus "$win" 2>/dev/null || true
# With YARO_BENCH_AVATAR=on the view goes behind the user's own avatar (the A key), which stands
# animated in view: every due frame is then drawn.
if [ -n "$win" ] && [ "${YARO_BENCH_AVATAR:-off}" = on ]; then
  sleep 0.5
  DISPLAY="$display" xdotool key a
fi
l0=$(next_report)
c0=$(ticks "$cpid"); s0=0; [ -z "$spid" ] || s0=$(ticks "$spid"); t0=$(date +%s.%N)
tasks "$cpid" >"$work/tasks0"; [ -z "$spid" ] || tasks "$spid" >>"$work/tasks0"
if [ -n "${YARO_BENCH_PERF_IDLE:-}" ]; then
  perf record -q -g -o "$YARO_BENCH_PERF_IDLE" -p "$cpid" -- sleep "$seconds" >/dev/null 2>&1 || sleep "$seconds"
else
  sleep "$seconds"
fi
c1=$(ticks "$cpid"); s1=0; [ -z "$spid" ] || s1=$(ticks "$spid"); t1=$(date +%s.%N)
tasks "$cpid" >"$work/tasks1"; [ -z "$spid" ] || tasks "$spid" >>"$work/tasks1"
idle_frames=$(reports "$l0")
threads=$(ls "/proc/$cpid/task" | wc -l)
awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" -v n="$threads" -v b="$build" \
    -v labels="${YARO_BENCH_LABELS:-on}" -v sky="${YARO_BENCH_SKY:-on}" -v avatar="${YARO_BENCH_AVATAR:-off}" -v settled="$settled" -v after="$after_first" -v frames="$idle_frames" -v served="${spid:+1}" 'BEGIN {
  w = t1 - t0
  printf "idle CPU over %.1f s (%s, site labels %s, sky %s, own avatar in view %s)\n", w, b, labels, sky, avatar
  printf "  yaroclient   %6.1f %%  (%d threads)\n", 100 * c / hz / w, n
  if (served) printf "  yaroservers  %6.1f %%\n", 100 * s / hz / w
  else printf "  yaroservers  n/a (not started: another run holds their ports)\n"
  printf "  client frames while idle: %s\n", frames
  printf "first settled frame: %s after the start (%s s after the first frame)\n", settled, after
}'

# Moving: the view turns while the Left key is held. The figures start at the first frame report
# after the key went down, so that every report counted lies wholly inside the move.
if [ -z "$win" ]; then
  echo "moving: no client window found, not measured"
else
  DISPLAY="$display" xdotool keydown Left
  next_report >/dev/null
  l1=$(next_report)
  m0=$(ticks "$cpid"); u0=$(date +%s.%N)
  tasks "$cpid" >"$work/moves0"
  if [ -n "${YARO_BENCH_PERF:-}" ]; then
    perf record -q -g -o "$YARO_BENCH_PERF" -p "$cpid" -- sleep "$move" >/dev/null 2>&1 || sleep "$move"
  else
    sleep "$move"
  fi
  m1=$(ticks "$cpid"); u1=$(date +%s.%N)
  tasks "$cpid" >"$work/moves1"
  move_frames=$(reports "$l1")
  DISPLAY="$display" xdotool keyup Left
  awk -v c=$((m1 - m0)) -v hz="$hz" -v t0="$u0" -v t1="$u1" -v frames="$move_frames" 'BEGIN {
    w = t1 - t0
    printf "moving (view turning) over %.1f s\n", w
    printf "  yaroclient   %6.1f %%\n", 100 * c / hz / w
    printf "  client frames while moving: %s\n", frames
  }'
fi
if [ -n "${YARO_BENCH_THREADS:-}" ]; then
  echo "busiest threads while idle (tid name %):"
  join <(sort "$work/tasks0") <(sort "$work/tasks1") | awk -v hz="$hz" -v w="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
    '{ printf "  %-8s %-16s %6.1f\n", $1, $2, 100 * ($5 - $3) / hz / w }' | sort -k3 -rn | head -12
  if [ -e "$work/moves1" ]; then
    echo "busiest threads while moving (tid name %):"
    join <(sort "$work/moves0") <(sort "$work/moves1") | awk -v hz="$hz" -v w="$(awk -v a="$u0" -v b="$u1" 'BEGIN { print b - a }')" \
      '{ printf "  %-8s %-16s %6.1f\n", $1, $2, 100 * ($5 - $3) / hz / w }' | sort -k3 -rn | head -12
  fi
fi
