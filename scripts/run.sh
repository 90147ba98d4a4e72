#!/usr/bin/env bash
# Installs what is missing, builds VELM and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
exec "${VELM_BUILD_DIR:-$root/build}/bin/velm"
