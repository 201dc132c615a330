#!/usr/bin/env bash
# Builds the object-type fuzz target (solid, instance, particle-system, sound-source and WAV
# readers) with clang, libFuzzer and AddressSanitizer and runs it, its corpus started from
# generated type data (written there through YARO_FUZZ_SEEDS).
# Usage: scripts/fuzz-objtypes.sh [seconds, default 180] [extra libFuzzer arguments...]
source "$(dirname "$0")/fuzzlib.sh"
secs=${1:-180}
shift || true
fuzz_build fuzz_objtypes
corpus="$build/corpus-objtypes"
mkdir -p "$corpus"
YARO_FUZZ_SEEDS="$corpus" exec "$build/tests/fuzz/fuzz_objtypes" -max_total_time="$secs" -max_len=8192 \
  -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build/crashes/objtypes-" -print_final_stats=1 "$@" "$corpus"
