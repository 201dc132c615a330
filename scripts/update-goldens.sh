#!/usr/bin/env bash
# Rewrites the golden frames in tests/golden/ from the software device's output, on purpose: run it
# after a change that is meant to alter what is drawn, look at every PNG it changed, and commit
# them with the change. Extra arguments go to CTest (e.g. -R y3dsky to rewrite a few).
# Tests compare against the goldens and never rewrite them; only YARO_UPDATE_GOLDENS=1, set here,
# makes the comparison write the frame in place of the golden.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${YARO_TEST_BUILD:-build-test}
. "$root/scripts/sanitize-compiler.sh"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYARO_SANITIZE=ON -DYARO_TESTS=ON "${sanitize_compilers[@]}"
cmake --build "$build"
. "$root/scripts/sanitize-options.sh"
cd "$build"
YARO_UPDATE_GOLDENS=1 xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -L golden "$@"
git -C "$root" status --short -- tests/golden
