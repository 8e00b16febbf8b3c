#!/usr/bin/env bash
# Replays a fuzz target's kept inputs through its decoder, outside libFuzzer: the seeds of its
# folders (targets.txt), the captured SNMP datagrams that write_seeds writes, and the inputs in
# regressions/TARGET (an input that once failed goes there). Fails on a crash or a broken
# rule, or when no input was found; times nothing.
#
#   tests/fuzz/replay.sh REPLAY_PROGRAM WRITE_SEEDS TARGET
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
replay=$1 write_seeds=$2 target=$3
folders=$(awk -v target="$target" '$1 == target { $1 = ""; print }' "$here/targets.txt")
[ -n "$folders" ] || { echo "no seed folders for $target in targets.txt"; exit 1; }
generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT
paths=()
for folder in $folders; do
    if [ "$folder" = snmp ]; then
        "$write_seeds" "$generated" >/dev/null
        paths+=("$generated")
    else
        paths+=("$here/seeds/$folder")
    fi
done
if [ -d "$here/regressions/$target" ]; then
    paths+=("$here/regressions/$target")
fi
"$replay" 0 "${paths[@]}"
