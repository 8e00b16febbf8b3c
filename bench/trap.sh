#!/usr/bin/env bash
# A storm of SNMPv2c traps on loopback: first into the window's trap listener, then the same
# storm into net-snmp's snmptrapd (logging to a file, authorization off), then a sustained
# storm into the window. Prints figures; asserts nothing. Needs snmptrapd (Debian package
# snmptrapd). Sizes: COUNT (100000) traps at RATE (50000) per second; SUSTAINED_RATE (20000)
# per second for SUSTAINED_SECONDS (60); SUSTAINED_SECONDS=0 leaves that run out.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/bench/lib.sh"
BUILD="${BUILD:-$ROOT/build}"
COUNT="${COUNT:-100000}"
RATE="${RATE:-50000}"
SUSTAINED_RATE="${SUSTAINED_RATE:-20000}"
SUSTAINED_SECONDS="${SUSTAINED_SECONDS:-60}"
TRAPD="$(command -v snmptrapd || echo /usr/sbin/snmptrapd)"
[ -x "$TRAPD" ] || { echo "snmptrapd is needed (Debian package snmptrapd)" >&2; exit 1; }
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDIVEZOR_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_trap >/dev/null
BENCH="$BUILD/bench/bench_trap"
export QT_QPA_PLATFORM=offscreen

echo "=== the window's trap listener: $COUNT traps at $RATE/s ==="
window=$("$BENCH" window "$COUNT" "$RATE" 2>/dev/null)
echo "$window"

echo "=== net-snmp snmptrapd: the same storm ==="
work=$(mktemp -d)
TRAPD_ID=""
cleanup() {
    [ -n "$TRAPD_ID" ] && kill "$TRAPD_ID" 2>/dev/null && wait "$TRAPD_ID" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
printf 'disableAuthorization yes\n' > "$work/snmptrapd.conf"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
SNMPCONFPATH="$work" SNMP_PERSISTENT_DIR="$work" MIBS="" "$TRAPD" -f -C -c "$work/snmptrapd.conf" \
    -m "" -M /dev/null -On -Lf "$work/traps.log" "udp:127.0.0.1:$port" &
TRAPD_ID=$!
for _ in $(seq 100); do
    ss -Huln "sport = :$port" | grep -q . && break
    sleep 0.1
done
logged() { grep -c '38783\.9\.1\.0 = INTEGER' "$work/traps.log" || true; }
before=$("$BENCH" rcvbuferrors)
start=$(date +%s%N)
sent=$("$BENCH" send "$port" "$COUNT" "$RATE")
sent_ms=$(( ($(date +%s%N) - start) / 1000000 ))
# Done when the log has not grown for 3 s (at most 120 s).
last=-1; still=0; done_ms=$sent_ms
for _ in $(seq 1200); do
    now=$(logged)
    if [ "$now" = "$last" ]; then
        still=$((still + 1)); [ $still -ge 30 ] && break
    else
        last=$now; still=0; done_ms=$(( ($(date +%s%N) - start) / 1000000 ))
    fi
    [ "$now" -ge "$COUNT" ] && break
    sleep 0.1
done
after=$("$BENCH" rcvbuferrors)
rss=$(awk '/VmHWM/ {print $2}' "/proc/$TRAPD_ID/status")
echo "traps $COUNT at $RATE/s: sent $sent in $sent_ms ms; logged by snmptrapd $(logged)"
echo "RcvbufErrors during the storm (whole machine): $((after - before))"
echo "last trap logged about $done_ms ms after the first was sent"
echo "snmptrapd peak resident memory $rss KiB"
kill "$TRAPD_ID"; wait "$TRAPD_ID" 2>/dev/null || true; TRAPD_ID=""
shown=$(sed -n 's/.*shown in TrapMO \([0-9]*\).*/\1/p' <<<"$window")
shown_ms=$(sed -n 's/^last trap shown \([0-9-]*\) ms.*/\1/p' <<<"$window")
peak=$(sed -n 's/^peak resident memory \([0-9]*\) KiB.*/\1/p' <<<"$window")
row "$COUNT traps at $RATE/s: last one shown" "$shown shown, after $shown_ms ms" \
    "snmptrapd $(logged) logged, after $done_ms ms" "$(ratio "$shown_ms" "$done_ms")" "-"
row "$COUNT traps at $RATE/s: peak memory" "$((peak / 1024)) MiB" "snmptrapd $((rss / 1024)) MiB" \
    "$(ratio "$peak" "$rss")" "-"

if [ "$SUSTAINED_SECONDS" -gt 0 ]; then
    echo "=== the window's trap listener: $SUSTAINED_RATE/s for $SUSTAINED_SECONDS s ==="
    "$BENCH" window $((SUSTAINED_RATE * SUSTAINED_SECONDS)) "$SUSTAINED_RATE" 2>/dev/null
fi
