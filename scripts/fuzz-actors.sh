#!/usr/bin/env bash
# Builds the actor-instance file fuzz target with clang, libFuzzer and AddressSanitizer and runs
# it, its corpus started from generated actor trees (written there through YARO_FUZZ_SEEDS).
# Usage: scripts/fuzz-actors.sh [seconds, default 180] [extra libFuzzer arguments...]
source "$(dirname "$0")/fuzzlib.sh"
secs=${1:-180}
shift || true
fuzz_build fuzz_actors
corpus="$build/corpus-actors"
mkdir -p "$corpus"
YARO_FUZZ_SEEDS="$corpus" exec "$build/tests/fuzz/fuzz_actors" -max_total_time="$secs" -max_len=8192 \
  -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build/crashes/actors-" -print_final_stats=1 "$@" "$corpus"
