#!/usr/bin/env bash
# Start-up time, idle memory and a report burst, offscreen. Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-7}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_window >/dev/null
export QT_QPA_PLATFORM=offscreen

starts=() rss=()
for ((i = 0; i < RUNS; i++)); do
    read -r _ ms _ kib < <("$BUILD/bench/bench_window" startup "$(date +%s%N)" 2>/dev/null)
    starts+=("$ms"); rss+=("$kib")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "start-up until shown and both start actions ran: median $(median "${starts[@]}") ms over $RUNS runs (${starts[*]})"
echo "resident memory when idle: median $(median "${rss[@]}") KiB"
"$BUILD/bench/bench_window" burst 2>/dev/null
