#!/usr/bin/env bash
# Before and after figures of end-to-end tests: each test of a list run by two builds of the test
# programs at the same time on the same cores (two lanes, one for each build), so that both carry
# the same load; then a table of wall time, CPU and the test process's and client's shares.
#
# Usage, in the test tree:
#     tests/support/yecpu-pairs.sh <cores> <list> <before folder> <after folder> <output folder> \
#         [<before client> <after client>]
# <list>: lines "gui <test>" or "golden <test>" (test_e2e_gui or test_e2e_golden); the folders hold
# copies of those programs (the world is the tree's own). The client is the tree's own too, unless
# two clients are named (YARO_E2E_CLIENT): each a build of yaroclient in a folder of its own beside
# the tree's client folder (build-test/<folder>/yaroclient with a copy of libYaroWebBrowser.so), so
# that it finds the tree's resources and keeps its program name. Needs YARO_E2E_TIMES=1 for the
# waits in the outputs; sets the sanitizers' environment as scripts/test.sh does.
set -euo pipefail
[ $# -eq 5 ] || [ $# -eq 7 ] || { sed -n '2,14p' "$0"; exit 2; }
cores=$1 list=$2 before=$3 after=$4 out=$5 beforeClient=${6:-} afterClient=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/sanitize-options.sh"
mkdir -p "$out/before" "$out/after"
while read -r kind test; do
  [ -n "$kind" ] || continue
  name=${test//\//_}
  echo "$(date -u +%T) load $(cut -d' ' -f1-3 /proc/loadavg) $test" >>"$out/loads.txt"
  YARO_E2E_CLIENT=$beforeClient taskset -c "$cores" python3 "$here/yecpu.py" "$before/test_e2e_$kind" "$test" "$out/before/$name.out" \
    >>"$out/before/results.jsonl" &
  YARO_E2E_CLIENT=$afterClient taskset -c "$cores" python3 "$here/yecpu.py" "$after/test_e2e_$kind" "$test" "$out/after/$name.out" \
    >>"$out/after/results.jsonl" &
  wait
done <"$list"
python3 - "$out" <<'PY'
import json, sys
def load(p):
    return {r["test"]: r for r in map(json.loads, open(p))}
b, a = load(sys.argv[1] + "/before/results.jsonl"), load(sys.argv[1] + "/after/results.jsonl")
tot = [0.0] * 8
print("| test | wall before | after | CPU before | after | test process before | after | client before | after |")
print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
for t in b:
    if t not in a:
        continue
    x, y = b[t], a[t]
    v = [x["wall"], y["wall"], x["cpu"], y["cpu"], x["split"].get("test", 0), y["split"].get("test", 0),
         x["split"].get("yaroclient", 0), y["split"].get("yaroclient", 0)]
    tot = [s + n for s, n in zip(tot, v)]
    failed = "" if x["passed"] and y["passed"] else " (failed: before %s, after %s)" % (not x["passed"], not y["passed"])
    print("| `%s`%s | " % (t, failed) + " | ".join("%.1f" % n for n in v) + " |")
print("| all | " + " | ".join("%.1f" % n for n in tot) + " |")
PY
