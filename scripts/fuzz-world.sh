#!/usr/bin/env bash
# Builds the world-file fuzz target with clang, libFuzzer and AddressSanitizer and runs it, its
# corpus started from generated worlds.
# Usage: scripts/fuzz-world.sh [seconds, default 180] [extra libFuzzer arguments...]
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
cmake --build "$build" --target fuzz_worlds -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
corpus="$build/corpus-worlds"
mkdir -p "$corpus" "$build/crashes"
YARO_FUZZ_SEEDS="$corpus" exec "$build/tests/fuzz/fuzz_worlds" -max_total_time="$secs" -max_len=65536 \
  -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build/crashes/worlds-" -print_final_stats=1 "$@" "$corpus"
