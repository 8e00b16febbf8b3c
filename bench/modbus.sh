#!/usr/bin/env bash
# One Modbus TCP read of two holding registers from the pymodbus server on loopback: through
# the window's send button, and with mbpoll in the same run. Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/bench/lib.sh"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-15}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_modbus >/dev/null
export QT_QPA_PLATFORM=offscreen

coproc SERVER { exec /usr/bin/python3 "$ROOT/tests/peers/modbus_server.py" --tcp; }
SERVER_ID=$SERVER_PID
trap 'kill "$SERVER_ID" 2>/dev/null || true; wait "$SERVER_ID" 2>/dev/null || true' EXIT
read -r -t 10 PORT <&"${SERVER[0]}"

ours=$("$BUILD/bench/bench_modbus" "$PORT" "$RUNS" 2>/dev/null)
echo "$ours"

if ! command -v mbpoll >/dev/null; then
    echo "mbpoll: not installed (Debian package mbpoll), no comparison"
    exit 0
fi
times=()
for ((i = 0; i < RUNS; i++)); do
    start=$(date +%s%N)
    timeout 10 mbpoll -m tcp -a 1 -r 1 -c 2 -t 4 -1 -p "$PORT" 127.0.0.1 >/dev/null
    end=$(date +%s%N)
    times+=("$(awk -v ns=$((end - start)) 'BEGIN {printf "%.1f", ns / 1e6}')")
done
theirs=$(median "${times[@]}")
echo "mbpoll, the same read as a whole process: median $theirs ms over $RUNS runs (${times[*]})"
mine=$(sed -n 's/.*ModBtnClick: median \([0-9.]*\) ms.*/\1/p' <<<"$ours")
row "one Modbus TCP read beside mbpoll (a whole process)" "$mine ms" "mbpoll $theirs ms" \
    "$(ratio "$mine" "$theirs")" "-"
