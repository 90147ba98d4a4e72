#!/usr/bin/env bash
# Installs what is missing, builds VELM with its tests and runs every test (offscreen, no display needed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "${VELM_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j "${VELM_JOBS:-$(nproc)}"
