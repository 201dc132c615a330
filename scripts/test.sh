#!/usr/bin/env bash
# Installs what is missing, builds the test tree with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test label under a virtual X server. Exit code is CTest's. Extra arguments go to CTest.
#
# YARO_STEP=build only installs and builds, YARO_STEP=test only runs the tests of a tree built before
# (both by default). YARO_TEST_CPUS (a taskset list such as "0,1") holds the tests to those cores.
# YARO_TEST_SLOWDOWN scales every bound the tests wait within, and CTest's time-out with them.
# YARO_E2E_LANES: how many end-to-end tests run side by side (by default five in eight of the cores
# the tests may use, rounded up, and one more below four cores); the rest of the suite runs beside
# them. An end-to-end test keeps about half a core busy (its client rests between turns, it waits on
# servers and the screen), so CTest runs half a job more per lane than there are cores
# (YARO_TEST_JOBS sets the jobs instead). On a small machine the end-to-end tests are the run's
# tail: two lanes on two cores left about a core idle once the rest of the suite was done.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${YARO_TEST_BUILD:-build-test}
step=${YARO_STEP:-all}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
if [ "$step" != test ]; then
  ./scripts/install-deps.sh
  ccache --max-size=5G >/dev/null 2>&1 || true
  . "$root/scripts/sanitize-compiler.sh"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYARO_SANITIZE=ON -DYARO_TESTS=ON "${sanitize_compilers[@]}"
  # Only what the tests run: the test programs, and the client with its page viewer library and the
  # generated world that the client's and the end-to-end tests start (tools such as yaroservers are
  # built on demand).
  targets=$(ninja -C "$build" -t targets all | sed -n 's/^\(test_[a-z0-9_]*\): phony$/\1/p' | sort -u)
  ninja -C "$build" ${YARO_JOBS:+-j "$YARO_JOBS"} $targets yaroclient YaroWebBrowser default_world
fi
[ "$step" != build ] || exit 0
. "$root/scripts/sanitize-options.sh"
jobs=$(nproc)
timeout=$(awk -v f="${YARO_TEST_SLOWDOWN:-1}" 'BEGIN { if (f + 0 < 1 || f + 0 > 100) f = 1; printf "%d", 300 * f }')
run=()
cores=$jobs
if [ -n "${YARO_TEST_CPUS:-}" ]; then
  run=(taskset -c "$YARO_TEST_CPUS")
  cores=$(taskset -c "$YARO_TEST_CPUS" nproc)
fi
lanes=${YARO_E2E_LANES:-$(((cores * 5 + 7) / 8 + (cores < 4)))}
case "$lanes" in '' | *[!0-9]* | 0) lanes=1 ;; esac
jobs=${YARO_TEST_JOBS:-$((cores + lanes / 2))}
case "$jobs" in '' | *[!0-9]* | 0) jobs=$cores ;; esac
echo "test.sh: $cores cores, $jobs CTest jobs, $lanes end-to-end lanes"
cd "$build"
# The end-to-end tests each take one slot of "e2e_lanes" (tests/CMakeLists.txt), given in this file.
printf '{"version":{"major":1,"minor":0},"local":[{"e2e_lanes":[{"id":"lanes","slots":%d}]}]}\n' "$lanes" \
  >ctest-resources.json
"${run[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout "$timeout" \
  --resource-spec-file ctest-resources.json "$@"
