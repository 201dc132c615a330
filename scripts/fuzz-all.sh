#!/usr/bin/env bash
# A fuzzing campaign: builds every fuzz target once, then runs each for the given minutes through
# scripts/fuzz.sh, several side by side, each on its corpus in $build/corpus-<target> (kept between
# campaigns, so the next one starts where this one stopped). Prints one line per target: executions,
# executions per second of the clock and per CPU second, corpus size and findings (new files in
# $build/crashes/<target>-*). A finding is mended, then its input goes to tests/fuzz/found/<target>/
# so that the normal suite replays it.
# Usage: scripts/fuzz-all.sh [minutes per target, default 20] [targets side by side, default half the cores]
#        [target...] (default every target)
source "$(dirname "$0")/fuzzlib.sh"
minutes=${1:-20}
jobs=${2:-$(( ($(nproc) + 1) / 2 ))}
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(frames scripts worlds $(sed -n 's/^yaro_reader_fuzz(\([a-z]*\).*/\1/p' "$root/tests/fuzz/CMakeLists.txt"))
fi
fuzz_build $(printf "fuzz_%s " "${targets[@]}")
logs="$build/campaign"
mkdir -p "$logs"
export YARO_FUZZ_BUILT=1

# A finding stops libFuzzer; the target then starts again on its corpus for the rest of its minutes
# (the finding's input is in $build/crashes), so that every target has its full time. The units'
# time-out is a minute: libFuzzer measures it on the clock, and on a shared machine at nice 19 a
# unit of a tenth of a second has waited 14 s for a processor (a replay of such a unit alone shows
# whether it is slow). A part that stops within 10 s (a target that fails at once) ends the target.
run_one() {
  local t=$1 before TIMEFORMAT='%U %S' end part=0 started
  before=$(ls "$build/crashes" | grep -c "^$t-" || true)
  end=$(( $(date +%s) + minutes * 60 ))
  : >"$logs/$t.log"
  {
    time while [ $(( end - $(date +%s) )) -ge 10 ]; do
      part=$(( part + 1 ))
      started=$(date +%s)
      echo "== part $part, $(( end - started )) s left" >>"$logs/$t.log"
      "$root/scripts/fuzz.sh" "$t" $(( end - started )) -close_fd_mask=3 -timeout=60 >>"$logs/$t.log" 2>&1 || true
      if [ $(( $(date +%s) - started )) -lt 10 ]; then
        echo "== part $part stopped at once" >>"$logs/$t.log"
        break
      fi
    done
  } 2>"$logs/$t.cpu"
  local after
  after=$(ls "$build/crashes" | grep -c "^$t-" || true)
  echo $(( after - before )) >"$logs/$t.found"
}

start=$(date +%s)
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$(( running + 1 ))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$(( running - 1 ))
  fi
done
wait

# execs/s is per second of the clock; per CPU s divides by the processor time the target had, the
# figure for one core of its own on a machine that others share.
printf '%-12s %14s %10s %8s %12s %8s %9s\n' target executions execs/s "CPU s" "per CPU s" corpus findings
for t in "${targets[@]}"; do
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$t.log" | awk '{ n += $1 } END { if (NR) print n }')
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$t.log" | tail -1)
  if [ -n "${execs:-}" ]; then
    rate=$(( execs / (minutes * 60) ))
  fi
  cpu=$(awk '{ printf "%d", $1 + $2 }' "$logs/$t.cpu" 2>/dev/null || true)
  percpu=?
  if [ -n "${execs:-}" ] && [ -n "${cpu:-}" ] && [ "$cpu" -gt 0 ]; then
    percpu=$(( execs / cpu ))
  fi
  corpus=$(ls "$build/corpus-$t" 2>/dev/null | wc -l)
  printf '%-12s %14s %10s %8s %12s %8s %9s\n' "$t" "${execs:-?}" "${rate:-?}" "${cpu:-?}" "$percpu" "$corpus" \
    "$(cat "$logs/$t.found" 2>/dev/null || echo ?)"
done
echo "campaign: $(( ($(date +%s) - start) / 60 )) minutes, $minutes per target, $jobs side by side"
