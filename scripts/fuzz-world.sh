#!/usr/bin/env bash
# Builds the world-file fuzz target with clang, libFuzzer and AddressSanitizer and runs it, its
# corpus started from generated worlds (written there through YARO_FUZZ_SEEDS).
# Usage: scripts/fuzz-world.sh [seconds, default 180] [extra libFuzzer arguments...]
source "$(dirname "$0")/fuzzlib.sh"
secs=${1:-180}
shift || true
fuzz_build fuzz_worlds
corpus="$build/corpus-worlds"
mkdir -p "$corpus"
YARO_FUZZ_SEEDS="$corpus" exec "$build/tests/fuzz/fuzz_worlds" -max_total_time="$secs" -max_len=65536 \
  -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build/crashes/worlds-" -print_final_stats=1 "$@" "$corpus"
