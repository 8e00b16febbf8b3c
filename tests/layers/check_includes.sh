#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own. Bottom up: util, net, then snmp
# and modbus, then comm, then the two faces shell and cli, which never include each other.
set -euo pipefail
cd "$1"
grep -rnE '^#include "[a-z]+/' --include='*.h' --include='*.cpp' . | awk -F: '
    BEGIN {
        allowed["util"] = " util "
        allowed["net"] = " util net "
        allowed["snmp"] = " util net snmp "
        allowed["modbus"] = " util net modbus "
        allowed["comm"] = " util net snmp modbus comm "
        allowed["shell"] = " util net snmp modbus comm shell "
        allowed["cli"] = " util net snmp modbus comm cli "
    }
    {
        split($1, path, "/")
        layer = path[2]
        target = $3
        sub(/^#include "/, "", target)
        sub(/\/.*/, "", target)
        if (!(layer in allowed) || index(allowed[layer], " " target " ") == 0) {
            print $1 ":" $2 ": " layer " includes from " target ", a layer it may not use"
            bad = 1
        }
    }
    END { exit bad }'
