#!/usr/bin/env bash
# The window's responsiveness while its short exchanges wait on peers that never answer: the
# longest gap of a 10 ms timer on the window's thread during an SNMP Get, the system values, a
# Modbus TCP read and automatic probing of 20 controllers (half silent). Offscreen. Prints
# figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_exchanges >/dev/null
export QT_QPA_PLATFORM=offscreen
for mode in snmp-get system modbus-tcp probe; do
    "$BUILD/bench/bench_exchanges" "$mode" 2>/dev/null
done
