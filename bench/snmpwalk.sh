#!/usr/bin/env bash
# A walk of snmpd's whole tree on loopback: `divezor snmp walk` beside net-snmp's
# `snmpbulkwalk -v2c -Cr25 -On` in the same run, each a whole process, interleaved; the median
# wall time of each and the objects each found. Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/bench/lib.sh"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-7}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target divezor >/dev/null

SNMPD=$(command -v snmpd || echo /usr/sbin/snmpd)
if [ ! -x "$SNMPD" ] || ! command -v snmpbulkwalk >/dev/null; then
    echo "snmpd or snmpbulkwalk: not installed (Debian packages snmpd, snmp), no walk to measure"
    exit 0
fi
DIR=$(mktemp -d)
AGENT_ID=
cleanup() {
    if [ -n "$AGENT_ID" ]; then
        kill "$AGENT_ID" 2>/dev/null || true
        wait "$AGENT_ID" 2>/dev/null || true
    fi
    rm -rf "$DIR"
}
trap cleanup EXIT
printf 'rocommunity tarnel 127.0.0.1\ndontLogTCPWrappersConnects yes\n' >"$DIR/snmpd.conf"

# A free UDP port: the agent refuses to start on a taken one, so try a few.
for ((attempt = 0; attempt < 10; attempt++)); do
    PORT=$((20000 + RANDOM % 20000))
    SNMP_PERSISTENT_DIR="$DIR/persist" SNMPCONFPATH="$DIR" MIBS= \
        "$SNMPD" -f -Lo -C -c "$DIR/snmpd.conf" "127.0.0.1:$PORT" >"$DIR/snmpd.log" 2>&1 &
    AGENT_ID=$!
    for ((wait = 0; wait < 50; wait++)); do
        if snmpget -m "" -v2c -c tarnel -t 0.2 -r 0 "127.0.0.1:$PORT" .1.3.6.1.2.1.1.1.0 \
            >/dev/null 2>&1; then
            break 2
        fi
        kill -0 "$AGENT_ID" 2>/dev/null || break
        sleep 0.1
    done
    kill "$AGENT_ID" 2>/dev/null || true
    wait "$AGENT_ID" 2>/dev/null || true
    AGENT_ID=
done
if [ -z "$AGENT_ID" ]; then
    echo "snmpd did not start: $(cat "$DIR/snmpd.log")"
    exit 1
fi

# Wall time of one command in ms; its standard output kept in $DIR/out.
timed() {
    local start end
    start=$(date +%s%N)
    "$@" >"$DIR/out" 2>/dev/null || true
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN {printf "%.1f", ns / 1e6}'
}
objects() { grep -c '^\.[0-9.]* = ' "$DIR/out" || true; }

# The agent reads some tables (processes, storage) the first time they are asked for: a walk
# before the measured ones, so that neither side pays for it.
snmpbulkwalk -v2c -Cr25 -On -c tarnel "127.0.0.1:$PORT" .1 >/dev/null 2>&1 || true
ours=() theirs=()
for ((i = 0; i < RUNS; i++)); do
    ours+=("$(timed "$BUILD/divezor" snmp walk "127.0.0.1:$PORT" 1)")
    our_objects=$(objects)
    theirs+=("$(timed snmpbulkwalk -v2c -Cr25 -On -c tarnel "127.0.0.1:$PORT" .1)")
    their_objects=$(objects)
done
mine=$(median "${ours[@]}")
anchor=$(median "${theirs[@]}")
echo "divezor snmp walk of the whole tree: median $mine ms over $RUNS runs (${ours[*]}), $our_objects objects"
echo "snmpbulkwalk -Cr25 of the whole tree: median $anchor ms over $RUNS runs (${theirs[*]}), $their_objects objects"
row "walk of snmpd's whole tree, a whole process (ms)" "$mine ms" "snmpbulkwalk -Cr25 $anchor ms" \
    "$(ratio "$mine" "$anchor")" "at most 1.0x"
row "objects found by that walk" "$our_objects" "snmpbulkwalk $their_objects" "-" "equal"
