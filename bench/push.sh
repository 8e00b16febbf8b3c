#!/usr/bin/env bash
# 100 controllers uploading at once to the window's push server, offscreen: with declared
# lengths and with the silence rule alone. Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_push >/dev/null
export QT_QPA_PLATFORM=offscreen
"$BUILD/bench/bench_push" declared 2>/dev/null
"$BUILD/bench/bench_push" silence 2>/dev/null
