#!/usr/bin/env bash
# Times CI as a new machine runs it: a fresh clone of the committed HEAD, no compiler cache, pinned
# to the given cores (two by default), then where the build time went.
#   bash scripts/ci-time.sh [cores]        e.g. bash scripts/ci-time.sh 0,1
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores="${1:-0,1}"
work="$(mktemp -d /tmp/velm-ci-time.XXXXXX)"
git clone -q "$root" "$work/velm"
# The tests read the shared fixtures beside the repository.
ln -s "$(cd "$root/../shared" && pwd)" "$work/shared"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s)
status=0
(cd "$work/velm" && CI=true CCACHE_DISABLE=1 taskset -c "$cores" bash .ci/run) >"$work/run.log" 2>&1 || status=$?
end=$(date +%s)
echo "CI exit status $status: $(((end - start) / 60)) min $(((end - start) % 60)) s on cores $cores"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -E "tests passed|Total Test time" "$work/run.log" || true
bash "$root/scripts/build-phases.sh" "$work/velm/build" "$work/velm/build-sanitize"
echo "log and builds: $work"
exit "$status"
