#!/usr/bin/env bash
# Every benchmark of the project, one after the other, then one table of their figures:
# figure, this program, the anchor it is measured beside, their ratio and the goal.
# Prints figures; asserts nothing. Takes about ten minutes; BENCHES="window http" runs some.
# The full output is kept in bench-output.txt (in the build directory).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD="${BUILD:-$ROOT/build}"
BENCHES="${BENCHES:-window longlog http discovery modbus snmp snmpwalk push pushload trap exchanges bigupload}"
source "$ROOT/scripts/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" || exit 1
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDIVEZOR_BUILD_BENCH=ON >/dev/null || exit 1

output="$BUILD/bench-output.txt"
: >"$output"
for bench in $BENCHES; do
    echo "===== bench/$bench.sh =====" | tee -a "$output"
    start=$(date +%s)
    if ! bash "$ROOT/bench/$bench.sh" 2>&1 | tee -a "$output" | grep -v '^ROW|'; then
        printf 'ROW|bench/%s.sh|failed|-|-|-\n' "$bench" >>"$output"
    fi
    echo "(bench/$bench.sh took $(($(date +%s) - start)) s)"
done

echo
echo "| figure | this program | anchor | ratio | goal |"
echo "| --- | --- | --- | --- | --- |"
grep '^ROW|' "$output" | cut -d'|' -f2- | sed 's/|/ | /g; s/^/| /; s/$/ |/'
