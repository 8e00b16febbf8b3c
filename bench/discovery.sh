#!/usr/bin/env bash
# 1000 emulated controllers answering one discovery query on loopback (the query goes to the
# emulator's address 127.0.0.2, never to a broadcast address): each must be listed once, and a
# run should last no more than its floor (1 s of final silence plus 100 ms per answer). Prints
# figures; asserts nothing.
#   1. As the user running the script, on an idle machine (UNLOADED=0 leaves it out).
#   2. As an ordinary user (run as root, the worker runs as nobody through setpriv) whose
#      receive buffer ceiling is the system's default, net.core.rmem_max = 212992 (set for the
#      run and put back on every way out), with one busy thread per core (bench/busyload).
#   Before 2, how many of the emulator's answers fit unread into such a buffer.
# Each run takes about 101 s. RUNS (1) runs of CONTROLLERS (1000) controllers each.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/bench/lib.sh"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-1}"
CONTROLLERS="${CONTROLLERS:-1000}"
UNLOADED="${UNLOADED:-1}"
DEFAULT_RMEM_MAX=212992
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_discovery busyload >/dev/null
BENCH="$BUILD/bench/bench_discovery"

EMULATOR_ID=""
LOAD_ID=""
RUN_ID=""
# The ceiling first: nothing after it may keep it from being put back.
cleanup() {
    set +e
    restore_receive_ceiling
    [ -n "$RUN_ID" ] && kill "$RUN_ID" 2>/dev/null && wait "$RUN_ID" 2>/dev/null
    [ -n "$LOAD_ID" ] && kill "$LOAD_ID" 2>/dev/null && wait "$LOAD_ID" 2>/dev/null
    [ -n "$EMULATOR_ID" ] && kill "$EMULATOR_ID" 2>/dev/null && wait "$EMULATOR_ID" 2>/dev/null
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

coproc EMULATOR { exec /usr/bin/python3 "$ROOT/tests/peers/controller_emulator.py" \
    --discovery --controllers "$CONTROLLERS" --hostname "BENCH-{i}"; }
EMULATOR_ID=$EMULATOR_PID
read -r -t 10 PORT <&"${EMULATOR[0]}"

if [ "$UNLOADED" = 1 ]; then
    echo "=== as $(id -un), idle machine: net.core.rmem_max = $(sysctl -n net.core.rmem_max)," \
         "rmem_default = $(sysctl -n net.core.rmem_default) ==="
    "$BENCH" "$PORT" "$RUNS" "$CONTROLLERS" \
        "discovery of $CONTROLLERS controllers, as $(id -un), idle"
fi

as_ordinary_user "$DEFAULT_RMEM_MAX" /
[ "$(id -u)" = 0 ] ||
    echo "not run as root: the worker runs as $(id -un) with net.core.rmem_max as it is"

# The system's part: a socket that asks for far more than the ceiling gets the ceiling (which
# the system doubles for its bookkeeping); how many answers wait there when nobody reads.
"${AS_USER[@]}" /usr/bin/python3 - "$PORT" "$CONTROLLERS" <<'EOF'
import socket, sys, time
port, controllers = int(sys.argv[1]), int(sys.argv[2])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
s.bind(("127.0.0.1", 0))
s.sendto(b"Discovery: Who is out there?", ("127.0.0.2", port))
time.sleep(2)
s.setblocking(False)
waiting, size = 0, 0
while True:
    try:
        size = len(s.recv(65536))
    except BlockingIOError:
        break
    waiting += 1
granted = s.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
each = f": {granted // waiting} bytes of buffer each" if 0 < waiting < controllers else ""
print(f"unread, a socket granted {granted} bytes holds {waiting} of {controllers} answers "
      f"of {size} bytes{each}")
EOF

SECONDS_NEEDED=$(( RUNS * (2 + CONTROLLERS / 10) * 2 + 10 ))
"$BUILD/bench/busyload" "$SECONDS_NEEDED" >/dev/null &
LOAD_ID=$!
sleep 1
echo "=== as $("${AS_USER[@]}" id -un), net.core.rmem_max = $(sysctl -n net.core.rmem_max)," \
     "$(nproc) busy threads ==="
# In the background, so that a signal to this script ends the run at once.
"${AS_USER[@]}" "$BENCH" "$PORT" "$RUNS" "$CONTROLLERS" \
    "discovery of $CONTROLLERS controllers, ordinary user, loaded" &
RUN_ID=$!
wait "$RUN_ID"
RUN_ID=""
# Other work on the machine adds to the load: the 1-minute load average at the end of the run
# (the busy threads alone make it about the number of cores).
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
kill "$LOAD_ID" 2>/dev/null && wait "$LOAD_ID" 2>/dev/null || true
LOAD_ID=""
