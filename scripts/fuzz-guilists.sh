#!/usr/bin/env bash
# Builds the GUI image-list fuzz target with clang, libFuzzer and AddressSanitizer and runs it, its
# corpus started from generated list files (written there through YARO_FUZZ_SEEDS).
# Usage: scripts/fuzz-guilists.sh [seconds, default 180] [extra libFuzzer arguments...]
source "$(dirname "$0")/fuzzlib.sh"
secs=${1:-180}
shift || true
fuzz_build fuzz_guilists
corpus="$build/corpus-guilists"
mkdir -p "$corpus"
YARO_FUZZ_SEEDS="$corpus" exec "$build/tests/fuzz/fuzz_guilists" -max_total_time="$secs" -max_len=4096 \
  -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build/crashes/guilists-" -print_final_stats=1 "$@" "$corpus"
