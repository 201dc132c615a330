#!/usr/bin/env bash
# Runs a list of end-to-end tests the way the CI's end-to-end lanes do (so many side by side on the
# given cores, the longest first as listed) with one build's test programs, and prints the wall
# time of the whole list, each test's time and result, and the load as it started and ended: the
# before and after figure of a change, both builds run at the same time on cores of their own.
#
# Usage, in the test tree:
#     tests/support/yelanes.sh <cores> <lanes> <list> <programs folder> <output folder>
# <list>: lines "gui <test>" or "golden <test>" (test_e2e_gui or test_e2e_golden of the folder; the
# client and the world are the tree's own). Sets the sanitizers' environment as scripts/test.sh does.
set -euo pipefail
[ $# -eq 5 ] || { sed -n '2,10p' "$0"; exit 2; }
cores=$1 lanes=$2 list=$3 programs=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/sanitize-options.sh"
mkdir -p "$out"
: >"$out/results.txt"
one() {
  local kind=$1 test=$2 name=${2//\//_} from rc
  from=$(date +%s%N)
  rc=0
  taskset -c "$cores" "$programs/test_e2e_$kind" --gtest_filter="$test" >"$out/$name.out" 2>&1 || rc=$?
  printf '%s %d.%d %s\n' "$([ $rc = 0 ] && echo passed || echo FAILED)" $((($(date +%s%N) - from) / 1000000000)) \
    $((($(date +%s%N) - from) / 100000000 % 10)) "$test" >>"$out/results.txt"
}
export -f one
export cores programs out
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$out/summary.txt"
start=$(date +%s)
grep -v '^ *$' "$list" | xargs -P "$lanes" -L 1 bash -c 'one "$0" "$1"'
end=$(date +%s)
{
  echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "$(wc -l <"$out/results.txt") tests, $(grep -c '^passed' "$out/results.txt") passed, wall $((end - start)) s," \
    "tests' own time summed $(awk '{s += $2} END {printf "%.1f", s}' "$out/results.txt") s ($lanes lanes on cores $cores)"
} | tee -a "$out/summary.txt"
