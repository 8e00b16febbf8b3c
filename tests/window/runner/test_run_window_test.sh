#!/usr/bin/env bash
# The window tests' runner: a skip is reported only for a run that exited 0.
runner="$(dirname "$0")/run_window_test.sh"
failed=0
check() { # expected status, exit status of the fake test, its totals line
    local got
    bash "$runner" bash -c "echo '$3'; exit $2" >/dev/null
    got=$?
    if [ "$got" -ne "$1" ]; then
        echo "exit $2 with \"$3\": got $got, expected $1"
        failed=1
    fi
}
check 0 0 "Totals: 3 passed, 0 failed, 0 skipped, 0 blacklisted, 5ms"
check 77 0 "Totals: 3 passed, 0 failed, 1 skipped, 0 blacklisted, 5ms"
check 1 1 "Totals: 3 passed, 0 failed, 1 skipped, 0 blacklisted, 5ms"
check 23 23 "Totals: 3 passed, 0 failed, 2 skipped, 0 blacklisted, 5ms"
check 1 1 "Totals: 2 passed, 1 failed, 1 skipped, 0 blacklisted, 5ms"
exit "$failed"
