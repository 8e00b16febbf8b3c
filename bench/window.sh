#!/usr/bin/env bash
# Start-up time and idle memory beside a bare Qt Widgets window with the same seven tabs,
# menu bar and status bar, then a report burst. Offscreen. Prints figures; asserts nothing.
# The two run in pairs, each pair on one processor and the pairs on each processor in turn:
# on a shared machine one processor can be a third slower than the other, and a start-up
# lands on either, so the time's ratio is the median of the pairs' ratios (the memory's is
# that of the medians).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-21}"
source "$ROOT/bench/lib.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_window >/dev/null
export QT_QPA_PLATFORM=offscreen

CPUS=$(nproc)
on_cpu() { if command -v taskset >/dev/null; then taskset -c "$1" "${@:2}"; else "${@:2}"; fi; }
starts=() rss=() bare_starts=() bare_rss=() pairs=()
for ((i = 0; i < RUNS; i++)); do
    cpu=$((i % CPUS))
    read -r _ ms _ kib < <(on_cpu "$cpu" "$BUILD/bench/bench_window" startup "$(date +%s%N)" 2>/dev/null)
    starts+=("$ms"); rss+=("$kib")
    read -r _ bare_ms _ kib < <(on_cpu "$cpu" "$BUILD/bench/bench_window" bare "$(date +%s%N)" 2>/dev/null)
    bare_starts+=("$bare_ms"); bare_rss+=("$kib")
    pairs+=("$(awk -v a="$ms" -v b="$bare_ms" 'BEGIN {printf "%.4f", a / b}')")
done
start=$(median "${starts[@]}") bare_start=$(median "${bare_starts[@]}")
mem=$(median "${rss[@]}") bare_mem=$(median "${bare_rss[@]}")
pair_ratio=$(median "${pairs[@]}")
echo "start-up until painted with both start actions run: median $start ms over $RUNS runs (${starts[*]})"
echo "bare window until painted: median $bare_start ms (${bare_starts[*]})"
echo "pairs' ratios, each pair on one processor: median $pair_ratio (${pairs[*]})"
echo "resident memory when idle: median $mem KiB; bare window $bare_mem KiB"
row "start-up until painted, listeners started" "$start ms" "bare window $bare_start ms" \
    "$(printf '%.2f' "$pair_ratio")" "<= 1.15"
row "resident memory at start" "$((mem / 1024)) MiB" "bare window $((bare_mem / 1024)) MiB" \
    "$(ratio "$mem" "$bare_mem")" "<= 1.1"
"$BUILD/bench/bench_window" burst 2>/dev/null
