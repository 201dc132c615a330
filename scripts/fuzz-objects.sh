#!/usr/bin/env bash
# Builds the object-file fuzz target (header and material readers) with clang, libFuzzer and
# AddressSanitizer and runs it, its corpus started from generated object files (written there
# through YARO_FUZZ_SEEDS).
# Usage: scripts/fuzz-objects.sh [seconds, default 180] [extra libFuzzer arguments...]
source "$(dirname "$0")/fuzzlib.sh"
secs=${1:-180}
shift || true
fuzz_build fuzz_objects
corpus="$build/corpus-objects"
mkdir -p "$corpus"
YARO_FUZZ_SEEDS="$corpus" exec "$build/tests/fuzz/fuzz_objects" -max_total_time="$secs" -max_len=8192 \
  -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build/crashes/objects-" -print_final_stats=1 "$@" "$corpus"
