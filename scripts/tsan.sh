#!/usr/bin/env bash
# Builds VELM with ThreadSanitizer into ./build-tsan and runs the suites of the threaded paths:
# the list loader's three threads (test_xml_exchange), the streamed import's reader thread
# (test_excel_import), the agricultural run's threads (test_agro_run, test_agro_rotation). Any
# race report fails the test that made it.
#   bash scripts/tsan.sh                  those suites
#   bash scripts/tsan.sh test_agro_run    only these test executables
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
source "$root/scripts/ccache-env.sh"
build="${VELM_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${VELM_JOBS:-$(nproc)}"
suites=("$@")
[ "${#suites[@]}" -gt 0 ] || suites=(test_xml_exchange test_excel_import test_agro_run test_agro_rotation)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_TSAN=ON -DVELM_BUILD_BENCH=OFF
# The solver library is loaded by file name at run time, so it is built whatever the tests.
cmake --build "$build" -j "$jobs" --target DUD3 "${suites[@]}"
export QT_QPA_PLATFORM=offscreen
# The reading children are forked from a program with threads: ThreadSanitizer only warns there.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/scripts/tsan.supp"
cd "$build"
ctest --output-on-failure -j "$jobs" -R "^($(IFS='|'; echo "${suites[*]}"))\$"
