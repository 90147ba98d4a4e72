#!/usr/bin/env bash
# The start on a built tree with nothing changed: `bash scripts/run.sh` (the package check, the
# configure and a build with nothing to do, then the program) against the bare program
# `build/bin/velm`, each timed from its start to its first window mapped, on an Xvfb of its own
# (1280x800). The two run in turn, ROUNDS times; prints every round and the medians.
#   bash bench/start-on-built-tree.sh [ROUNDS] [DISPLAY_NUMBER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
display=":${2:-93}"
program="${VELM_BUILD_DIR:-$root/build}/bin/velm"
[ -x "$program" ] || { echo "build the program first: bash scripts/build.sh" >&2; exit 1; }

work="$(mktemp -d)"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
# A home of its own, so that both sides start from the same settings.
export DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

window_up() { xwininfo -root -children 2>/dev/null | grep -q 'ВЕЛМ-С'; }

# Seconds from the start of the command to its first window; the command is then ended.
seconds_to_window() {
  local t0 t1 pid
  t0=$(date +%s.%N)
  setsid "$@" >"$work/out" 2>&1 &
  pid=$!
  until window_up; do
    kill -0 "$pid" 2>/dev/null || { echo "the command ended without a window:" >&2; cat "$work/out" >&2; exit 1; }
    sleep 0.01
  done
  t1=$(date +%s.%N)
  kill -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  while window_up; do sleep 0.01; done
  awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}' 
}

median() { LC_ALL=C sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

: >"$work/run"
: >"$work/bare"
for ((i = 1; i <= rounds; i++)); do
  a=$(seconds_to_window bash "$root/scripts/run.sh")
  b=$(seconds_to_window "$program")
  echo "$a" >>"$work/run"
  echo "$b" >>"$work/bare"
  awk -v i="$i" -v a="$a" -v b="$b" 'BEGIN {printf "round %d: run.sh %.2f s, bare program %.2f s, ratio %.2f\n", i, a, b, a / b}' 
done
ra=$(median <"$work/run")
rb=$(median <"$work/bare")
awk -v a="$ra" -v b="$rb" 'BEGIN {printf "median: run.sh %.2f s, bare program %.2f s, ratio %.2f\n", a, b, a / b}' 
