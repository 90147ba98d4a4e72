#!/usr/bin/env bash
# Runs the benches of the region-scale goals one after the other, each against its floor, and
# prints the load average before and after each. With a number of busy loops given, that many
# loops spin beside the benches (each loop adds one to the load average: 16 loops measure at a load
# of about 16 on this 8-core machine); they are stopped however the script ends.
#   bash bench/region-goals.sh [build-dir] [busy-loops] [only...]
# `only` names the goals to run: statistics open register export import agro startup.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$root/build}" && pwd)/bin"
busy="${2:-0}"
shift $(($# > 2 ? 2 : $#))
only=" ${*:-statistics open register export import agro startup} "
work="$(mktemp -d /dev/shm/velm-goals.XXXXXX)"
loops=()
xvfb=""
cleanup() {
  for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  loops+=($!)
done
# The 1-minute load average moves a fraction 1 - e^(-t/60) of the way to the loops' count in t
# seconds: after 150 s it has come 92 % of the way.
[ "$busy" -gt 0 ] && sleep 150

load() { cut -d' ' -f1-3 /proc/loadavg; }
run() {
  local goal="$1"
  shift
  case "$only" in *" $goal "*) ;; *) return 0 ;; esac
  echo "=== $goal: $* (load $(load), $(date -u +%H:%M:%S))"
  "$@" 2>&1 | tail -n 25
  echo "=== $goal done (load $(load), $(date -u +%H:%M:%S))"
}

run statistics "$bin/bench_statistics" --plots 1000000 --runs 9 --segments-only --processes
run open "$bin/bench_open_database" 1000000
# A request of the register takes well under a second: eleven rounds give each side's best a fair
# chance under load, where a single round of either side can come in far below its others.
run register "$bin/bench_registers" --plots 1000000 --only list --runs 11
run export "$bin/bench_results_export" 1000000 "$work" 7
# Each import round at 10^6 takes about a minute; five of them give each side's best a fair chance
# at this machine's swing. The goal holds at 10^5 as well, where the fixed costs weigh more.
run import "$bin/bench_excel_import" --rows 1000000 --runs 5 --no-baseline
run import "$bin/bench_excel_import" --rows 100000 --runs 11 --no-baseline
case "$only" in *" agro "*)
  "$bin/bench_agro_run" --write "$work/agro.velm" --rows 60000 --users 60 > /dev/null
  run agro "$bin/bench_agro_run" --run-only "$work/agro.velm"
  rm -f "$work/agro.velm" ;;
esac
case "$only" in *" startup "*)
  display=":97"
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb=$!
  sleep 2
  DISPLAY="$display" QT_QPA_PLATFORM=xcb run startup "$bin/bench_startup" "${VELM_TEST_DATA:-$root/../shared}/fixtures/jet/KLADR_large.mdb" 13 ;;
esac
