#!/usr/bin/env bash
# Builds the scene-script fuzz target (lexer and parser) with clang, libFuzzer and AddressSanitizer
# and runs it from the seed scripts with the keyword dictionary.
# Usage: scripts/fuzz-scripts.sh [seconds, default 180] [extra libFuzzer arguments...]
source "$(dirname "$0")/fuzzlib.sh"
secs=${1:-180}
shift || true
fuzz_build fuzz_scripts
corpus="$build/corpus-scripts"
mkdir -p "$corpus"
exec "$build/tests/fuzz/fuzz_scripts" -max_total_time="$secs" -max_len=4096 -timeout=10 \
  -dict="$root/tests/fuzz/scripts.dict" -artifact_prefix="$build/crashes/scripts-" \
  -print_final_stats=1 "$@" "$corpus" "$root/tests/fuzz/scripts-seeds"
