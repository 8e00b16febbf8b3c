#!/usr/bin/env bash
# A million lines into the Log tab and into the trap memo, in rounds of 100,000, offscreen:
# the last round's time beside the first's, memory per line beside the text's own size, and
# the longest gap of a 10 ms timer throughout. Prints figures; asserts nothing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
source "$ROOT/bench/lib.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target bench_window >/dev/null
export QT_QPA_PLATFORM=offscreen

for memo in log trap; do
    name=$([ "$memo" = log ] && echo "Log tab" || echo "trap memo")
    echo "=== a million lines into the $name ==="
    out=$("$BUILD/bench/bench_window" longlog "$memo" 2>/dev/null)
    echo "$out"
    # longlog <memo> first_ms F last_ms L per_line_bytes P text_bytes T longest_tick_gap_ms G
    #         resident_per_line_bytes R trimmed T2
    awk -v name="$name" '$1 == "longlog" {
        printf "ROW|%s: last 100,000 of a million lines|%s ms|first 100,000 %s ms|%.2f|<= 1.2\n",
               name, $6, $4, $6 / $4
        printf "ROW|%s: memory per line|%s bytes held (resident growth %s, %s once the heap is trimmed)|the text %s bytes|%.2f|<= 1.25\n",
               name, $8, $14, $16, $10, $8 / $10
        printf "ROW|%s: longest 10 ms timer gap over a million lines|%s ms|-|-|no freeze\n",
               name, $12
    }' <<<"$out"
done
