#!/usr/bin/env bash
# Builds the frame-parser fuzz target with clang, libFuzzer and AddressSanitizer and runs it.
# Usage: scripts/fuzz-frames.sh [seconds, default 180] [extra libFuzzer arguments...]
source "$(dirname "$0")/fuzzlib.sh"
secs=${1:-180}
shift || true
fuzz_build fuzz_frames
corpus="$build/corpus-frames"
mkdir -p "$corpus"
exec "$build/tests/fuzz/fuzz_frames" -max_total_time="$secs" -max_len=16384 \
  -artifact_prefix="$build/crashes/frames-" -print_final_stats=1 "$@" "$corpus"
