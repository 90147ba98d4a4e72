#!/usr/bin/env bash
# Installs what is missing, builds VELM with its tests and runs every test (offscreen, no display needed).
# After the run it names every skipped test with its reason, and fails when the tests left the
# built program's folder (bin/: the programs, the template, the demo classifier) other than the
# build made it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "${VELM_BUILD_DIR:-$root/build}"

# Every name under bin/ with its kind, size, mode and time of last change: a file a test wrote,
# made (a -wal or -shm beside the template) or removed there shows as a difference.
bin_state() { find bin -printf '%p %y %s %m %T@\n' | LC_ALL=C sort; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin_state >"$work/before"
: >"$work/skipped"

rc=0
VELM_SKIPPED_LIST="$work/skipped" ctest --output-on-failure -j "${VELM_JOBS:-$(nproc)}" || rc=$?

if [ -s "$work/skipped" ]; then
  echo "Skipped tests ($(wc -l <"$work/skipped")):"
  LC_ALL=C sort "$work/skipped" | sed 's/^/  /'
fi
bin_state >"$work/after"
if ! diff -u "$work/before" "$work/after" >"$work/bin.diff"; then
  echo "The tests changed the built program's folder bin/ (name kind size mode time):"
  cat "$work/bin.diff"
  rc=1
fi
exit "$rc"
