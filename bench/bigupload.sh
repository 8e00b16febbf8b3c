#!/usr/bin/env bash
# The window's responsiveness while the HTTP server tab shows a 32 MiB single-line upload: the
# longest gap of the window's 10 ms timer, beside what laying out a 64 KiB line whole costs.
# Offscreen. Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_bigupload >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_bigupload" 2>/dev/null
