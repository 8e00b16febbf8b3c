#!/usr/bin/env bash
# A storm of SNMPv2c traps on loopback, as an ordinary user with the package's settings: first
# into the window's trap listener, then the same storm into net-snmp's snmptrapd (logging to a
# file, authorization off) when it is installed, then a sustained storm into the window. Prints
# figures; asserts nothing. Run as root, the listeners run as the user nobody (setpriv), and the
# receive buffer's ceiling is set as the divezor package sets it (packaging/60-divezor.conf)
# and restored afterwards. Sizes: COUNT (200000) traps at RATE per second (0, the default: as
# fast as the sender can); SUSTAINED_RATE (20000) per second for SUSTAINED_SECONDS (60, or 600
# with BENCH_LONG=1); SUSTAINED_SECONDS=0 leaves that run out. Then WIDE_COUNT (2000) traps of
# WIDE_FILLERS (7500) more bindings each at WIDE_RATE (200) per second, into the window and into
# snmptrapd: memory.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/bench/lib.sh"
BUILD="${BUILD:-$ROOT/build}"
COUNT="${COUNT:-200000}"
RATE="${RATE:-0}"
SUSTAINED_RATE="${SUSTAINED_RATE:-20000}"
if [ "${BENCH_LONG:-0}" = 1 ]; then SUSTAINED_SECONDS="${SUSTAINED_SECONDS:-600}"; fi
SUSTAINED_SECONDS="${SUSTAINED_SECONDS:-60}"
WIDE_COUNT="${WIDE_COUNT:-2000}"
WIDE_RATE="${WIDE_RATE:-200}"
WIDE_FILLERS="${WIDE_FILLERS:-7500}"
TRAPD="$(command -v snmptrapd || echo /usr/sbin/snmptrapd)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDIVEZOR_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_trap >/dev/null
BENCH="$BUILD/bench/bench_trap"
export QT_QPA_PLATFORM=offscreen
speed() { [ "$1" -gt 0 ] && echo "$1/s" || echo "full speed"; }

work=$(mktemp -d)
chmod 755 "$work"
TRAPD_ID=""
cleanup() {
    # The ceiling first, and no step may end the rest: a killed daemon's wait returns 143.
    set +e
    restore_receive_ceiling
    [ -n "$TRAPD_ID" ] && kill "$TRAPD_ID" 2>/dev/null && wait "$TRAPD_ID" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# The ceiling the divezor package sets.
as_ordinary_user "$(sed -n 's/^net.core.rmem_max *= *//p' "$ROOT/packaging/60-divezor.conf")" "$work"
[ "$(id -u)" != 0 ] || chown nobody:nogroup "$work"
echo "as $("${AS_USER[@]}" id -un), net.core.rmem_max = $(sysctl -n net.core.rmem_max)"

echo "=== the window's trap listener: $COUNT traps at $(speed "$RATE") ==="
window=$("${AS_USER[@]}" "$BENCH" window "$COUNT" "$RATE" 2>/dev/null)
echo "$window"
shown=$(sed -n 's/.*shown in TrapMO \([0-9]*\).*/\1/p' <<<"$window")
shown_ms=$(sed -n 's/^last trap shown \([0-9-]*\) ms.*/\1/p' <<<"$window")
peak=$(sed -n 's/^peak resident memory \([0-9]*\) KiB.*/\1/p' <<<"$window")
per_trap=$(sed -n 's/.*resident memory \([0-9]*\) bytes more per trap.*/\1/p' <<<"$window")
received=$(sed -n "s/^the listener's counters: received \([0-9-]*\), dropped by the system \([0-9-]*\).*/\1/p" <<<"$window")
dropped=$(sed -n "s/^the listener's counters: received \([0-9-]*\), dropped by the system \([0-9-]*\).*/\2/p" <<<"$window")

# trapd_storm COUNT RATE FILLERS: the same storm into snmptrapd; sets logged, done_ms and rss
# ("-" each when snmptrapd is not installed).
trapd_storm() {
    local count="$1" rate="$2" fillers="$3" port before start sent sent_ms last still now after
    logged="-"; done_ms="-"; rss="-"
    if [ ! -x "$TRAPD" ]; then
        echo "=== snmptrapd is not installed (Debian package snmptrapd): no anchor ==="
        return 0
    fi
    echo "=== net-snmp snmptrapd: the same storm ==="
    printf 'disableAuthorization yes\n' > "$work/snmptrapd.conf"
    rm -f "$work/traps.log"
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    "${AS_USER[@]}" env SNMPCONFPATH="$work" SNMP_PERSISTENT_DIR="$work" MIBS="" "$TRAPD" -f -C \
        -c "$work/snmptrapd.conf" -m "" -M /dev/null -On -Lf "$work/traps.log" \
        "udp:127.0.0.1:$port" &
    TRAPD_ID=$!
    for _ in $(seq 100); do
        ss -Huln "sport = :$port" | grep -q . && break
        sleep 0.1
    done
    count_logged() { grep -c '38783\.9\.1\.0 = INTEGER' "$work/traps.log" 2>/dev/null || echo 0; }
    before=$("$BENCH" rcvbuferrors)
    start=$(date +%s%N)
    sent=$("$BENCH" send "$port" "$count" "$rate" "$fillers")
    sent_ms=$(( ($(date +%s%N) - start) / 1000000 ))
    # Done when the log has not grown for 3 s (at most 120 s).
    last=-1; still=0; done_ms=$sent_ms
    for _ in $(seq 1200); do
        now=$(count_logged)
        if [ "$now" = "$last" ]; then
            still=$((still + 1)); [ $still -ge 30 ] && break
        else
            last=$now; still=0; done_ms=$(( ($(date +%s%N) - start) / 1000000 ))
        fi
        [ "$now" -ge "$count" ] && break
        sleep 0.1
    done
    after=$("$BENCH" rcvbuferrors)
    rss=$(awk '/VmHWM/ {print $2}' "/proc/$TRAPD_ID/status")
    logged=$(count_logged)
    echo "traps $count at $(speed "$rate"), $fillers more bindings each: sent $sent in $sent_ms ms; logged by snmptrapd $logged"
    echo "RcvbufErrors during the storm (whole machine): $((after - before))"
    echo "last trap logged about $done_ms ms after the first was sent"
    echo "snmptrapd peak resident memory $rss KiB"
    kill "$TRAPD_ID"; wait "$TRAPD_ID" 2>/dev/null || true; TRAPD_ID=""
}

trapd_storm "$COUNT" "$RATE" 0
row "$COUNT traps at $(speed "$RATE"): lost" "$((COUNT - received)) ($received received, $dropped dropped by the system)" \
    "snmptrapd $logged logged" "-" "0 lost"
row "$COUNT traps at $(speed "$RATE"): last one shown" "$shown shown, after $shown_ms ms" \
    "snmptrapd after $done_ms ms" "$( [ "$done_ms" != - ] && ratio "$shown_ms" "$done_ms" || echo -)" "-"
row "$COUNT traps at $(speed "$RATE"): peak memory" "$((peak / 1024)) MiB, $per_trap B per trap shown" \
    "snmptrapd $( [ "$rss" != - ] && echo "$((rss / 1024)) MiB" || echo -)" \
    "$( [ "$rss" != - ] && ratio "$peak" "$rss" || echo -)" "-"

# Datagrams of many bindings: the memo shows a bounded number of each one's bindings.
echo "=== the window's trap listener: $WIDE_COUNT traps of $WIDE_FILLERS more bindings at $WIDE_RATE/s ==="
wide=$("${AS_USER[@]}" "$BENCH" window "$WIDE_COUNT" "$WIDE_RATE" "$WIDE_FILLERS" 2>/dev/null)
echo "$wide"
# The growth while they are shown: the benchmark itself holds the datagrams it sends.
w_growth=$(sed -n 's/^peak resident memory [0-9]* KiB; resident \([0-9]*\) KiB before, \([0-9]*\) KiB after.*/\2 - \1/p' <<<"$wide")
w_growth=$(( w_growth ))
w_per_trap=$(sed -n 's/.*resident memory \([0-9]*\) bytes more per trap.*/\1/p' <<<"$wide")
w_lines=$(sed -n 's/.*(\([0-9]*\) lines each).*/\1/p' <<<"$wide")
w_received=$(sed -n "s/^the listener's counters: received \([0-9-]*\).*/\1/p" <<<"$wide")
trapd_storm "$WIDE_COUNT" "$WIDE_RATE" "$WIDE_FILLERS"
row "$WIDE_RATE/s of $WIDE_FILLERS bindings for $((WIDE_COUNT / WIDE_RATE)) s: memory" \
    "$((w_growth / 1024)) MiB more, $w_per_trap B and $w_lines lines per trap shown ($w_received received)" \
    "snmptrapd $( [ "$rss" != - ] && echo "$((rss / 1024)) MiB peak, $logged logged" || echo -)" \
    "$( [ "$rss" != - ] && ratio "$w_growth" "$rss" || echo -)" "bounded per trap"

if [ "$SUSTAINED_SECONDS" -gt 0 ]; then
    total=$((SUSTAINED_RATE * SUSTAINED_SECONDS))
    echo "=== the window's trap listener: $SUSTAINED_RATE/s for $SUSTAINED_SECONDS s ==="
    sustained=$("${AS_USER[@]}" "$BENCH" window "$total" "$SUSTAINED_RATE" 2>/dev/null)
    echo "$sustained"
    s_received=$(sed -n "s/^the listener's counters: received \([0-9-]*\), dropped by the system \([0-9-]*\).*/\1/p" <<<"$sustained")
    s_dropped=$(sed -n "s/^the listener's counters: received \([0-9-]*\), dropped by the system \([0-9-]*\).*/\2/p" <<<"$sustained")
    s_gap=$(sed -n 's/^longest gap between ticks of a 10 ms timer: \([0-9]*\) ms.*/\1/p' <<<"$sustained")
    row "$SUSTAINED_RATE/s for $SUSTAINED_SECONDS s: lost" "$((total - s_received)) ($s_dropped dropped by the system)" \
        "-" "-" "0 lost"
    row "$SUSTAINED_RATE/s for $SUSTAINED_SECONDS s: longest 10 ms timer gap" "$s_gap ms" "-" "-" "<= 50 ms"
fi
