#!/usr/bin/env bash
# Builds one reader fuzz target with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it for the given time, its corpus started from the target's
# generated seeds (written there through YARO_FUZZ_SEEDS) and its dictionary when it has one.
# Findings land in $build/crashes/<target>-*.
# Usage: scripts/fuzz.sh <target> [seconds, default 180] [extra libFuzzer arguments...]
# Targets: frames scripts worlds (their own scripts) and images ydir models terrain fonts packs
# netdata downloads objects guilists objtypes actors updatedata events.
source "$(dirname "$0")/fuzzlib.sh"
target=${1:?usage: scripts/fuzz.sh <target> [seconds] [libFuzzer arguments...]}
shift
case "$target" in
  frames) exec "$root/scripts/fuzz-frames.sh" "$@" ;;
  scripts) exec "$root/scripts/fuzz-scripts.sh" "$@" ;;
  worlds) exec "$root/scripts/fuzz-world.sh" "$@" ;;
esac
secs=${1:-180}
shift || true
fuzz_build "fuzz_$target"
corpus="$build/corpus-$target"
mkdir -p "$corpus"
dict=()
if [ -f "$root/tests/fuzz/$target.dict" ]; then
  dict=(-dict="$root/tests/fuzz/$target.dict")
fi
YARO_FUZZ_SEEDS="$corpus" exec "$build/tests/fuzz/fuzz_$target" -max_total_time="$secs" -max_len=262144 \
  -timeout=20 -rss_limit_mb=4096 "${dict[@]}" -artifact_prefix="$build/crashes/$target-" \
  -print_final_stats=1 "$@" "$corpus"
