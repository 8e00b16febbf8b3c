#!/usr/bin/env bash
# 1000 emulated controllers answering one discovery query on loopback (the query goes to the
# emulator's address 127.0.0.2, never to a broadcast address): each must be listed once. Prints
# figures; asserts nothing. A run takes about 101 s (1 s of silence plus 100 ms per answer).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-1}"
CONTROLLERS="${CONTROLLERS:-1000}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_discovery >/dev/null

coproc EMULATOR { exec /usr/bin/python3 "$ROOT/tests/peers/controller_emulator.py" \
    --discovery --controllers "$CONTROLLERS" --hostname "BENCH-{i}"; }
EMULATOR_ID=$EMULATOR_PID
trap 'kill "$EMULATOR_ID" 2>/dev/null || true; wait "$EMULATOR_ID" 2>/dev/null || true' EXIT
read -r -t 10 PORT <&"${EMULATOR[0]}"
echo "UDP receive buffer default: $(cat /proc/sys/net/core/rmem_default 2>/dev/null || echo ?) bytes," \
     "ceiling without privilege: $(cat /proc/sys/net/core/rmem_max 2>/dev/null || echo ?) bytes," \
     "run as uid $(id -u)"
"$BUILD/bench/bench_discovery" "$PORT" "$RUNS" "$CONTROLLERS"
