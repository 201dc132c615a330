#!/usr/bin/env bash
# Builds the tree with ThreadSanitizer in its own folder and runs the threaded tests under it: the
# `net` label and the runtime and platform unit tests. Exit code is CTest's; a data race fails the
# test that shows it. Extra arguments go to CTest.
#
# YARO_STEP=build only installs and builds, YARO_STEP=test only runs the tests of a tree built before
# (both by default); YARO_JOBS sets the build's and the tests' parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${YARO_TSAN_BUILD:-build-tsan}
step=${YARO_STEP:-all}
jobs=${YARO_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
if [ "$step" != test ]; then
  ./scripts/install-deps.sh
  ccache --max-size=5G >/dev/null 2>&1 || true
  . "$root/scripts/sanitize-compiler.sh"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYARO_TSAN=ON -DYARO_SANITIZE=OFF -DYARO_TESTS=ON "${sanitize_compilers[@]}"
  # Only the programs these labels run: every folder's net tests and the runtime and platform units.
  targets=$(ninja -C "$build" -t targets all | sed -n 's/^\(test_[a-z]*_net\|test_runtime_unit\|test_platform_unit\): phony$/\1/p' | sort -u)
  ninja -C "$build" -j "$jobs" $targets
fi
[ "$step" != build ] || exit 0
# halt_on_error makes the first race end its test with a failure; second_deadlock_stack helps read
# lock-order reports. ASLR is narrowed where the kernel's wider default upsets the runtime.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp}
run=()
if [ "$(cat /proc/sys/kernel/randomize_va_space 2>/dev/null || echo 0)" != 0 ] && command -v setarch >/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
[ -z "${YARO_TEST_CPUS:-}" ] || run=(taskset -c "$YARO_TEST_CPUS" "${run[@]}")
cd "$build"
rc=0
"${run[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$jobs" --timeout 600 -L net "$@" || rc=$?
"${run[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$jobs" --timeout 600 -L unit -R '^(runtime|platform)\.' "$@" || rc=$?
exit "$rc"
