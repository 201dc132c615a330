#!/usr/bin/env bash
# The Debian packages from end to end: builds them (scripts/package, lintian and appstreamcli
# included), installs them with dpkg, starts the installed /usr/bin/yaroclient under a virtual X
# server as an unprivileged user with a fresh HOME, waits for its first settled frame and its welcome
# page (a page of the installed world, shown by the page viewer library), checks that
# it wrote nothing outside the user's XDG folders (the installed world unchanged, the working
# directory empty) and removes the packages again (purged). Needs root (dpkg) and refuses to run
# when a yaro package is installed already. YARO_TEST_SLOWDOWN scales the waits; YARO_PACKAGE_DISPLAY
# picks the X display number (default: the first free of 140 to 149).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
slow=$(awk -v f="${YARO_TEST_SLOWDOWN:-1}" 'BEGIN { if (f + 0 < 1 || f + 0 > 100) f = 1; printf "%d", f }')
fail() { echo "package test: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root to install packages with dpkg"
for p in yaro-client yaro-server; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
    fail "$p is installed already; this test installs and removes its own"
  fi
done

# ---- build and check ----
"$root/scripts/package" >"${TMPDIR:-/tmp}/yaro-package-build.log" 2>&1 ||
  { tail -n 40 "${TMPDIR:-/tmp}/yaro-package-build.log" >&2; fail "scripts/package failed"; }
build=${YARO_PACKAGE_BUILD:-build-package}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
mapfile -t debs < <(find "$build/packages" -maxdepth 1 -name '*.deb' | sort)
[ "${#debs[@]}" -eq 2 ] || fail "expected two packages, found ${#debs[@]}"

tmp=$(mktemp -d /tmp/yaro-package-XXXXXX)
xpid="" cpid=""
cleanup() {
  [ -z "$cpid" ] || kill "$cpid" 2>/dev/null || true
  [ -z "$xpid" ] || kill "$xpid" 2>/dev/null || true
  dpkg -P yaro-client yaro-server >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# ---- install ----
dpkg -i "${debs[@]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -i failed"; }
for f in /usr/bin/yaroclient /usr/bin/yaroserver /usr/share/yaro/world/Packages/yfPackFileIndex.dat \
  /usr/share/applications/example.yaro.YaroClient.desktop /usr/share/metainfo/example.yaro.YaroClient.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/yaroclient.png /usr/share/man/man1/yaroclient.1.gz \
  /usr/share/man/man1/yaroserver.1.gz /lib/systemd/system/yaroserver.service; do
  [ -e "$f" ] || fail "$f not installed"
done
version=$(/usr/bin/yaroclient --version) || fail "yaroclient --version failed"
[[ "$version" =~ ^yaroclient\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "yaroclient --version said: $version"
/usr/bin/yaroclient --help | grep -q '^usage: yaroclient' || fail "yaroclient --help"
[[ "$(/usr/bin/yaroserver --version)" == "yaroserver ${version#yaroclient }" ]] || fail "yaroserver --version"
getent passwd yaroserver >/dev/null || fail "no yaroserver system user"
[ "$(stat -c %U:%a /var/lib/yaroserver)" = yaroserver:700 ] || fail "/var/lib/yaroserver: $(stat -c %U:%a /var/lib/yaroserver)"
ldd /usr/bin/yaroclient | grep -q 'libYaroWebBrowser.so => /usr/bin/../lib/' || fail "the page viewer library is not found"

# ---- run as an unprivileged user with a fresh HOME ----
user=nobody
group=$(id -gn "$user")
home="$tmp/home" cwd="$tmp/cwd" run="$tmp/run"
mkdir -p "$home/.local/state/yaro" "$cwd" "$run"
: >"$home/.local/state/yaro/ylerror.log"   # the log switched on, as yaroclient(1) says
chmod 700 "$run"
chown -R "$user:$group" "$tmp"
chmod 755 "$tmp"
world_before=$(cd /usr/share/yaro && find . -printf '%p %y %s %m %T@\n' | sort)
sums_before=$(cd /usr && find share/yaro bin/yaroclient -type f -print0 | sort -z | xargs -0 md5sum)

display=${YARO_PACKAGE_DISPLAY:-}
if [ -z "$display" ]; then
  for n in $(seq 140 149); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }
  done
fi
[ -n "$display" ] || fail "no free X display among :140 to :149"
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq $((100 * slow))); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  kill -0 "$xpid" 2>/dev/null || fail "Xvfb :$display ended: $(cat "$tmp/xvfb.log")"
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$display" ] || fail "Xvfb :$display did not start"

(cd "$cwd" && exec setpriv --reuid="$user" --regid="$group" --clear-groups --reset-env \
  env -i HOME="$home" DISPLAY=":$display" XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$run/no-bus" /usr/bin/yaroclient) >"$tmp/client.err" 2>&1 &
cpid=$!
log="$home/.local/state/yaro/ylerror.log"
settled=0
for _ in $(seq $((1200 * slow))); do
  if grep -q 'the view settled' "$log" 2>/dev/null; then settled=1; break; fi
  kill -0 "$cpid" 2>/dev/null || break
  sleep 0.1
done
if [ "$settled" != 1 ]; then
  tail -n 30 "$log" >&2 || true
  cat "$tmp/client.err" >&2
  fail "the installed client did not reach its first settled frame"
fi
grep -m1 'the view settled' "$log"
# A fresh user is welcomed with a page of the installed world's "pages", shown by the page viewer
# library: the library finds the world too.
welcomed=0
for _ in $(seq $((600 * slow))); do
  if grep -q 'TitleChange callback \[Welcome to Yaro\]' "$log" 2>/dev/null; then welcomed=1; break; fi
  kill -0 "$cpid" 2>/dev/null || break
  sleep 0.1
done
[ "$welcomed" = 1 ] || { tail -n 30 "$log" >&2; fail "the welcome page of the installed world did not show"; }
grep -m1 'TitleChange callback \[Welcome to Yaro\]' "$log"
kill "$cpid"
wait "$cpid" 2>/dev/null || true
cpid=""

# ---- what it wrote ----
[ "$world_before" = "$(cd /usr/share/yaro && find . -printf '%p %y %s %m %T@\n' | sort)" ] ||
  fail "the installed world changed"
[ "$sums_before" = "$(cd /usr && find share/yaro bin/yaroclient -type f -print0 | sort -z | xargs -0 md5sum)" ] ||
  fail "an installed file changed"
[ -z "$(ls -A "$cwd")" ] || fail "the client wrote into its working directory: $(ls -A "$cwd")"
outside=$(cd "$home" && find . -mindepth 1 \( -path ./.config -o -path ./.cache -o -path ./.local/share \
  -o -path ./.local/state \) -prune -o -print | grep -v -x -e ./.local || true)
[ -z "$outside" ] || fail "written outside the XDG folders: $outside"
for d in .local/share/yaro .local/state/yaro .config/yaro; do
  [ -d "$home/$d" ] || fail "nothing in ~/$d"
done
echo "written by the installed client (below HOME):"
(cd "$home" && find . -mindepth 1 -type f | sort | sed 's/^/  /')

# ---- remove ----
dpkg -P yaro-client yaro-server >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -P failed"; }
for f in /usr/bin/yaroclient /usr/bin/yaroserver /usr/share/yaro /var/lib/yaroserver; do
  [ ! -e "$f" ] || fail "$f left after removal"
done
! getent passwd yaroserver >/dev/null || fail "the yaroserver user left after the purge"
echo "package test: passed ($version)"
