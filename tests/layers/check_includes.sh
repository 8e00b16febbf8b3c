#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own. Bottom up: util, net, then snmp
# and modbus, then comm, then the two faces shell and cli, which include each other never.
set -euo pipefail
src="$1"
allowed() {
    case "$1" in
        util) echo "util" ;;
        net) echo "util net" ;;
        snmp) echo "util net snmp" ;;
        modbus) echo "util net modbus" ;;
        comm) echo "util net snmp modbus comm" ;;
        shell) echo "util net snmp modbus comm shell" ;;
        cli) echo "util net snmp modbus comm cli" ;;
    esac
}
status=0
for dir in "$src"/*/; do
    layer=$(basename "$dir")
    ok=" $(allowed "$layer") "
    while IFS=: read -r file line include; do
        target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$include")
        if [[ "$ok" != *" $target "* ]]; then
            echo "$file:$line: $layer includes from $target, a layer it may not use: $include"
            status=1
        fi
    done < <(grep -nE '^#include "[a-z]+/' "$dir"* || true)
done
exit $status
