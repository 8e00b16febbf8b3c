#!/usr/bin/env bash
# Builds the SNMP decoder's fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), seeds it with the captured net-snmp datagrams and runs it for a
# bounded time. Needs Debian's clang and libclang-rt-14-dev.
#
#   tests/fuzz/run.sh [BUILD_DIR] [SECONDS]     (defaults: build-fuzz in the tree, 60)
#
# Exits non-zero when the fuzzer finds a crash; the input is left in BUILD_DIR/artifacts.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)
seconds=${2:-60}
cxx=${CXX_FUZZ:-clang++}

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -Wall -Wextra -Werror
       -I"$root/src" -I"$root/tests")
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -o "$out/fuzz_snmp_decode" "$root/tests/fuzz/fuzz_snmp_decode.cpp" \
    "$root/src/snmp/snmprec.cpp" "$root/src/snmp/ber.cpp"
"$cxx" "${flags[@]}" -o "$out/write_seeds" "$root/tests/fuzz/write_seeds.cpp"

mkdir -p "$out/seeds" "$out/corpus" "$out/artifacts"
"$out/write_seeds" "$out/seeds"
# New inputs go to corpus/, which later runs start from; the seeds are read only.
"$out/fuzz_snmp_decode" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$out/corpus" "$out/seeds"
