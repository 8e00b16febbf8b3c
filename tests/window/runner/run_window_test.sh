#!/usr/bin/env bash
# Runs one window test binary (the arguments) and passes its output on. A run that exited 0
# with some functions skipped and none failed ends with status 77, which CTest shows as
# skipped; any other run keeps its own status, so a failure after Qt's totals (a sanitizer's
# report at exit) still fails.
output=$(mktemp) || exit 1
trap 'rm -f "$output"' EXIT
"$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] &&
    grep -Eq 'Totals: [0-9]+ passed, 0 failed, [1-9][0-9]* skipped' "$output"; then
    exit 77
fi
exit "$status"
