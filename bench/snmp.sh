#!/usr/bin/env bash
# Decode time per captured SNMP datagram and encode time of a Get and a Set request: TSNMPRec
# beside net-snmp's snmp_parse and snmp_build (needs libsnmp-dev at build time for the
# comparison). Each figure is the median of REPETITIONS (9) runs, the runs of all figures
# interleaved in a random order, so that a slow moment of a shared machine costs one run, not
# one figure. Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDIVEZOR_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_snmp >/dev/null
"$BUILD/bench/bench_snmp" --benchmark_min_time=0.2 --benchmark_repetitions="${REPETITIONS:-9}" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
