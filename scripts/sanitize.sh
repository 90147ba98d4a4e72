#!/usr/bin/env bash
# Builds VELM with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-sanitize and runs
# tests there, leak checking on; any finding fails the test that made it.
#   bash scripts/sanitize.sh                     every test
#   bash scripts/sanitize.sh test_jet test_rezdll  only these test executables (and what they need)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
source "$root/scripts/ccache-env.sh"
build="${VELM_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="${VELM_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_SANITIZE=ON -DVELM_BUILD_BENCH=OFF
if [ "$#" -gt 0 ]; then
  # The solver library is loaded by file name at run time, so it is built whatever the tests.
  cmake --build "$build" -j "$jobs" --target DUD3 "$@"
  pattern="^($(IFS='|'; echo "$*"))\$"
else
  cmake --build "$build" -j "$jobs"
  pattern="."
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j "$jobs" -R "$pattern"
