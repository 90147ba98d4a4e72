#!/usr/bin/env bash
# Configures and builds VELM into ./build (Ninja, ccache set up so that a fresh clone hits the cache).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/ccache-env.sh"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
build="${VELM_BUILD_DIR:-$root/build}"
jobs="${VELM_JOBS:-$(nproc)}"
# A configured tree is configured again by the build itself when a CMake file changed (the
# project lists its sources, no globbing), so a start with nothing changed does no work.
if [ "$#" -gt 0 ] || [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" -j "$jobs"
