#!/usr/bin/env bash
# Stress run: the README's test command (scripts/test.sh) with its tests held to two cores while
# busy processes, as many as those cores, compete for them on the same cores. The test tree is built
# first at full speed; the wall time of the tests is printed. Extra arguments go to CTest.
#
# YARO_STRESS_CPUS: the cores (a taskset list, default the last two); YARO_STRESS_BUSY: the busy
# processes (default one per core held); YARO_STRESS_RUNS: runs in a row (default 1), each one's
# result and wall time printed, ending at the first that fails. YARO_TEST_SLOWDOWN (default 4 here):
# the tests get a fraction of two shared cores, so every bound they wait within, and CTest's
# time-out, is scaled as the README says of a slow machine. Exit code is CTest's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v taskset >/dev/null || { echo "stress-test: taskset (util-linux) is missing" >&2; exit 2; }
n=$(nproc)
cpus=${YARO_STRESS_CPUS:-$((n > 1 ? n - 2 : 0)),$((n - 1))}
held=$(taskset -c "$cpus" nproc)
busy=${YARO_STRESS_BUSY:-$held}
export YARO_TEST_SLOWDOWN=${YARO_TEST_SLOWDOWN:-4}

YARO_STEP=build ./scripts/test.sh

pids=()
stop() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap stop EXIT
for _ in $(seq "$busy"); do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  pids+=($!)
done
echo "stress-test: tests held to cores $cpus beside $busy busy processes"
runs=${YARO_STRESS_RUNS:-1}
rc=0
for run in $(seq "$runs"); do
  start=$(date +%s)
  YARO_STEP=test YARO_TEST_CPUS="$cpus" ./scripts/test.sh "$@" || rc=$?
  secs=$(($(date +%s) - start))
  printf 'stress-test: run %d of %d %s in %d:%02d (wall time of the tests)\n' "$run" "$runs" \
    "$([ "$rc" = 0 ] && echo passed || echo FAILED)" $((secs / 60)) $((secs % 60))
  [ "$rc" = 0 ] || break
done
exit "$rc"
