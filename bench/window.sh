#!/usr/bin/env bash
# Start-up time and idle memory beside a bare Qt Widgets window with the same seven tabs,
# menu bar and status bar (runs alternate, medians compared), then a report burst. Offscreen.
# Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-11}"
source "$ROOT/bench/lib.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_window >/dev/null
export QT_QPA_PLATFORM=offscreen

starts=() rss=() bare_starts=() bare_rss=()
for ((i = 0; i < RUNS; i++)); do
    read -r _ ms _ kib < <("$BUILD/bench/bench_window" startup "$(date +%s%N)" 2>/dev/null)
    starts+=("$ms"); rss+=("$kib")
    read -r _ ms _ kib < <("$BUILD/bench/bench_window" bare "$(date +%s%N)" 2>/dev/null)
    bare_starts+=("$ms"); bare_rss+=("$kib")
done
start=$(median "${starts[@]}") bare_start=$(median "${bare_starts[@]}")
mem=$(median "${rss[@]}") bare_mem=$(median "${bare_rss[@]}")
echo "start-up until painted with both start actions run: median $start ms over $RUNS runs (${starts[*]})"
echo "bare window until painted: median $bare_start ms (${bare_starts[*]})"
echo "resident memory when idle: median $mem KiB; bare window $bare_mem KiB"
row "start-up until painted, listeners started" "$start ms" "bare window $bare_start ms" \
    "$(ratio "$start" "$bare_start")" "<= 1.15"
row "resident memory at start" "$((mem / 1024)) MiB" "bare window $((bare_mem / 1024)) MiB" \
    "$(ratio "$mem" "$bare_mem")" "<= 1.1"
"$BUILD/bench/bench_window" burst 2>/dev/null
