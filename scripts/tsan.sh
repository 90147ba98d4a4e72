#!/usr/bin/env bash
# Builds VELM with ThreadSanitizer into ./build-tsan and runs the tests of the threaded paths there:
# the list loader's threads, the results export's query thread, the streamed import's reader
# thread, the thread that makes rows of plots ready ahead of their store, and the agricultural
# run's threads.
# Any data race or lock-order report fails the test that made it.
#   bash scripts/tsan.sh              every threaded path below
#   bash scripts/tsan.sh test_agro_run  only the named suites of the list
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
build="${VELM_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${VELM_JOBS:-$(nproc)}"

# suite and the GoogleTest filters of its tests that run work on other threads, one process per
# filter. No test here may start a child with Qt's process class: it clones the child sharing this
# process's memory and runs its own code there before the exec, the sanitizer's clone interceptor
# takes that child for a fork and changes the parent's thread state from inside it, and the
# parent's locks go unrecorded from then on (every later lock-guarded access is a "race" on a lock
# "already destroyed"). The office suite's conversion is started with posix_spawn for that reason.
declare -A filters=(
  [test_xml_exchange]="ListLoader.*:ListReader.*:ResultsExport.*"
  [test_excel_import]="ImportWhileReading.*:ImportRun.*:IsolatedXlsxRead.*:PreparedRows.*:ParcelsLoader.*"
  [test_agro_run]="SpecificValueRunTest.*:SpecificValueRefusals.*"
  [test_agro_rotation]="*"
)
suites=("$@")
[ "${#suites[@]}" -gt 0 ] || suites=(test_xml_exchange test_excel_import test_agro_run test_agro_rotation)
for s in "${suites[@]}"; do
  [ -n "${filters[$s]+x}" ] || { echo "tsan.sh: $s is not one of: ${!filters[*]}" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_TSAN=ON -DVELM_BUILD_BENCH=OFF
# The solver library is loaded by file name at run time, so it is built whatever the tests.
cmake --build "$build" -j "$jobs" --target DUD3 "${suites[@]}"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
cd "$build"
status=0
for s in "${suites[@]}"; do
  read -r -a runs <<<"${filters[$s]}"  # split on spaces, no file-name expansion of "*"
  for filter in "${runs[@]}"; do
    GTEST_FILTER="$filter" ctest --output-on-failure -R "^$s\$" || status=1
  done
done
exit "$status"
