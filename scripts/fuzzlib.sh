# Sourced by the fuzz scripts: builds one libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in $YARO_FUZZ_BUILD (default build-fuzz), with $YARO_JOBS compile jobs
# (else $CMAKE_BUILD_PARALLEL_LEVEL, else 4).
# Usage: fuzz_build <target> [<target>...]; afterwards $root is the checkout and $build the build folder.
# The targets' scratch folders go to $YARO_FUZZ_TMPDIR (default /dev/shm when writable).
# The engine's square-root tables are built at compile time and need more constexpr steps than
# clang allows by default.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${YARO_FUZZ_BUILD:-build-fuzz}
# The targets' scratch folders (files written per input) go to memory when it can be had: on a disk
# file system creating and removing them took most of a run of the file-writing targets.
if [ -z "${YARO_FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  YARO_FUZZ_TMPDIR=/dev/shm
fi
if [ -n "${YARO_FUZZ_TMPDIR:-}" ]; then
  export TMPDIR=$YARO_FUZZ_TMPDIR
fi
# What the system libraries keep in their own caches is not a leak of ours: the suite's suppressions
# apply here too (fontconfig's stopped the guiconfig target a few minutes into each campaign).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}

fuzz_build() {
  cd "$root"
  # scripts/fuzz-all.sh builds every target once before it runs several side by side.
  if [ -n "${YARO_FUZZ_BUILT:-}" ]; then
    mkdir -p "$build/crashes"
    return
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fconstexpr-steps=100000000" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DYARO_TESTS=ON -DYARO_FUZZ=ON >/dev/null
  cmake --build "$build" --target "$@" -j "${YARO_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-4}}"
  mkdir -p "$build/crashes"
}
