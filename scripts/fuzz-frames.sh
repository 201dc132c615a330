#!/usr/bin/env bash
# Builds the frame-parser fuzz target with clang, libFuzzer and AddressSanitizer and runs it.
# Usage: scripts/fuzz-frames.sh [seconds, default 180] [extra libFuzzer arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
secs=${1:-180}
shift || true
build=${YARO_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fconstexpr-steps=100000000" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DYARO_TESTS=ON -DYARO_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_frames -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
corpus="$build/corpus-frames"
mkdir -p "$corpus" "$build/crashes"
exec "$build/tests/fuzz/fuzz_frames" -max_total_time="$secs" -max_len=16384 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 "$@" "$corpus"
