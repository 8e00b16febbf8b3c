#!/usr/bin/env bash
# Decode time per captured SNMP datagram: TSNMPRec::Decode beside net-snmp's snmp_parse
# (needs libsnmp-dev at build time for the comparison). Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDIVEZOR_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_snmp >/dev/null
"$BUILD/bench/bench_snmp" --benchmark_min_time=0.5 "$@"
