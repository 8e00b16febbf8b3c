#!/usr/bin/env bash
# A 64 MiB reply from the controller emulator on loopback, taken by the HTTP request worker
# and by curl in the same run. Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-5}"
command -v curl >/dev/null || { echo "curl is needed (Debian package curl)" >&2; exit 1; }
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_http >/dev/null

coproc EMULATOR { exec /usr/bin/python3 "$ROOT/tests/peers/controller_emulator.py" \
    --mode large --size 67108864; }
EMULATOR_ID=$EMULATOR_PID
trap 'kill "$EMULATOR_ID" 2>/dev/null || true; wait "$EMULATOR_ID" 2>/dev/null || true' EXIT
read -r -t 10 PORT <&"${EMULATOR[0]}"
"$BUILD/bench/bench_http" "$PORT" "$RUNS"
