#!/usr/bin/env bash
# Builds the decoders' fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), seeds each with the peers' captured traffic, runs each for a
# bounded time with at most 256 MB, then replays every input it kept and fails on any input
# whose quickest of three runs takes over 10 ms. Needs Debian's clang and libclang-rt-14-dev.
#
#   tests/fuzz/run.sh [BUILD_DIR] [SECONDS_PER_TARGET]     (defaults: build-fuzz, 30)
#
# Exits non-zero when a target finds a crash (the input is left in BUILD_DIR/artifacts), ends
# with an error, has to be stopped because it stalled (FUZZ_GRACE seconds past its time, 120
# by default), or when an input is too slow. An input that once failed belongs in
# tests/fuzz/regressions/TARGET, which the fuzzer starts from and the test suite replays.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)
seconds=${2:-30}

CXX=${CXX_FUZZ:-clang++} cmake -S "$root" -B "$out" -G Ninja -DDIVEZOR_BUILD_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out"

seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/snmp" "$out/artifacts"
cp -r "$root/tests/fuzz/seeds/." "$seeds/"
"$out/tests/fuzz/write_seeds" "$seeds/snmp"

# Each target and the seed folders it starts from, as the test suite's replays read them.
failed=()
while read -r target seedFolders; do
    echo "--- $target: ${seconds} s"
    corpus="$out/corpus/$target"
    mkdir -p "$corpus"
    folders=()
    for folder in $seedFolders; do folders+=("$seeds/$folder"); done
    if [ -d "$root/tests/fuzz/regressions/$target" ]; then
        folders+=("$root/tests/fuzz/regressions/$target")
    fi
    # New inputs go to the corpus, which later runs start from; the seeds are read only.
    # Leaks are the sanitizer test runs' business: the leak check's tracer can leave a
    # finished fuzzer stopped for good. The outer limit bounds any such stall, and a target
    # that had to be stopped by it fails the run.
    # The memory limit is for what an input makes the decoder hold. AddressSanitizer's
    # quarantine of freed blocks (256 MB by default) fills up over a run on its own and took
    # a clean target past the limit: a small one still catches a use after free within an
    # input, which is all one call of a decoder can do.
    log="$out/$target.log"
    status=0
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16" \
        timeout -s KILL $((seconds + ${FUZZ_GRACE:-120})) "$out/tests/fuzz/$target" \
        -max_total_time="$seconds" -rss_limit_mb=256 -timeout=1 -detect_leaks=0 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" "$corpus" \
        "${folders[@]}" >"$log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|INFO: Done)' "$log" ||
        true
    if [ "$status" -eq 137 ]; then
        echo "$target did not end within $((seconds + ${FUZZ_GRACE:-120})) s: stopped"
        failed+=("$target (stalled)")
    elif [ "$status" -ne 0 ]; then
        echo "$target ended with status $status"
        failed+=("$target (status $status)")
    fi
    "$out/tests/fuzz/${target}_replay" 10 "$corpus" "${folders[@]}" ||
        failed+=("$target (slow inputs)")
done <"$root/tests/fuzz/targets.txt"
if compgen -G "$out/artifacts/*" >/dev/null; then
    echo "fuzzing found inputs that fail: $(ls "$out/artifacts")"
    failed+=("artifacts")
fi
if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]}"
    exit 1
fi
