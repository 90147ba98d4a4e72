#!/usr/bin/env bash
# Where a build's time went, from Ninja's log: steps and seconds per kind (compiling, precompiled
# headers, moc, archiving, linking), the longest steps, and the span from the first step to the last.
#   bash scripts/build-phases.sh build [build-sanitize ...]
set -euo pipefail
for dir in "$@"; do
  log="$dir/.ninja_log"
  [ -f "$log" ] || { echo "$dir: no .ninja_log"; continue; }
  echo "== $dir"
  # One line per command (a command with several outputs is logged once per output).
  steps=$(awk -F'\t' 'NR > 1 && !seen[$1 FS $2 FS $5]++ {
      out = $4
      if (out ~ /\.gch$/) kind = "precompiled-header"
      else if (out ~ /_autogen\/(timestamp|mocs_compilation\.cpp)$/) kind = "moc"
      else if (out ~ /\.o$/) kind = "compile"
      else if (out ~ /\.a$/) kind = "archive"
      else kind = "link"
      printf "%.1f %s %s %s %s\n", ($2 - $1) / 1000, kind, $1, $2, out
    }' "$log")
  awk '{ n[$2]++; s[$2] += $1; if (first == "" || $3 < first) first = $3; if ($4 > last) last = $4 }
       END { for (k in n) printf "  %-20s %5d steps %8.0f s\n", k, n[k], s[k]
             printf "  span %.0f s (first step to last)\n", (last - first) / 1000 }' <<<"$steps"
  # awk reads every line (a head here would end the sort with SIGPIPE, failing the script).
  sort -rn <<<"$steps" | awk 'NR <= 5 { printf "  longest: %6.1f s %s\n", $1, $5 }'
done
