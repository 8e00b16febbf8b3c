#!/usr/bin/env bash
# 1000 uploads from 100 controllers at once to the push server on loopback, with 10 idle
# sockets open and without: each run RUNS (5) times, the medians compared. Prints figures;
# asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/bench/lib.sh"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-5}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDIVEZOR_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_pushload >/dev/null
BENCH="$BUILD/bench/bench_pushload"

# Runs the benchmark with $1 idle sockets RUNS times; sets ms (median) and answered (fewest).
measure() {
    local times=() line
    answered=1000
    for _ in $(seq "$RUNS"); do
        line=$("$BENCH" "$1" 2>/dev/null)
        echo "$line"
        times+=("$(sed -n 's/.* in \([0-9]*\) ms$/\1/p' <<<"$line")")
        local got
        got=$(sed -n 's/.*: \([0-9]*\) of .*/\1/p' <<<"$line")
        [ "$got" -lt "$answered" ] && answered=$got
    done
    ms=$(median "${times[@]}")
}

measure 0
plain_ms=$ms plain_answered=$answered
measure 10
row "1000 uploads from 100 controllers, 10 idle sockets open" \
    "$answered answered, $ms ms" "no idle sockets: $plain_answered answered, $plain_ms ms" \
    "$(ratio "$ms" "$plain_ms")" "all answered, 1.10 at most"
