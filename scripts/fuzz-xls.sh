#!/usr/bin/env bash
# Feeds damaged .xls workbooks to the reader program built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and counts the sanitizers' reports (the goal is none).
#   bash scripts/fuzz-xls.sh [mutants] [seed]      (defaults: 3000 mutants, seed 20261213)
# The mutants are made from workbooks the office suite writes, by the damage real files take:
# bytes flipped, the file cut short, a stretch zeroed, a stretch copied over another.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mutants="${1:-3000}"
seed="${2:-20261213}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
build="${VELM_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_SANITIZE=ON -DVELM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${VELM_JOBS:-3}" --target velm-reader
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec python3 "$root/scripts/fuzz_xls.py" "$build/bin/velm-reader" "$mutants" "$seed"
