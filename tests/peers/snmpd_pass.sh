#!/bin/sh
# The test agent's objects under 1.3.6.1.4.1.38783.5.1, served through snmpd's "pass":
#   snmpd_pass.sh STATE_DIR -g OID | -n OID | -s OID TYPE VALUE
# Objects 1 to 9 and 12 to 17 are fixed values of different types; 10 (INTEGER) and 11
# (IpAddress) are writable and kept as files in STATE_DIR. GETNEXT finds nothing, so walks end here.
state=$1
request=$2
oid=$3
base=.1.3.6.1.4.1.38783.5.1

if [ "$request" = "-g" ]; then
    case "$oid" in
    $base.1.0) printf '%s\ninteger\n42\n' "$oid" ;;
    $base.2.0) printf '%s\nstring\nABC\n' "$oid" ;;
    # "octet" takes hex pairs: A, carriage return, B.
    $base.3.0) printf '%s\noctet\n41 0D 42\n' "$oid" ;;
    $base.4.0) printf '%s\nipaddress\n10.1.2.3\n' "$oid" ;;
    $base.5.0) printf '%s\nobjectid\n.1.3.6.1.4.1.38783.7\n' "$oid" ;;
    $base.6.0) printf '%s\ntimeticks\n123456789\n' "$oid" ;;
    $base.7.0) printf '%s\nstring\n\n' "$oid" ;;
    $base.8.0) printf '%s\ncounter\n4000000000\n' "$oid" ;;
    $base.9.0) printf '%s\ngauge\n65535\n' "$oid" ;;
    $base.12.0) printf '%s\ncounter64\n18446744073709551615\n' "$oid" ;;
    $base.13.0) printf '%s\ninteger\n-7\n' "$oid" ;;
    # Sixteen and seventeen bytes that are not text, and text with a quote and a backslash.
    $base.14.0) printf '%s\noctet\n00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E FF\n' "$oid" ;;
    $base.15.0) printf '%s\noctet\n00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E FF 80\n' "$oid" ;;
    $base.16.0) printf '%s\nstring\nsay "hi" \\ bye\n' "$oid" ;;
    # The largest TimeTicks: 497 days and a bit.
    $base.17.0) printf '%s\ntimeticks\n4294967295\n' "$oid" ;;
    $base.10.0) printf '%s\ninteger\n%s\n' "$oid" "$(cat "$state/integer" 2>/dev/null || echo 0)" ;;
    $base.11.0) printf '%s\nipaddress\n%s\n' "$oid" "$(cat "$state/address" 2>/dev/null || echo 0.0.0.0)" ;;
    esac
elif [ "$request" = "-s" ]; then
    case "$oid:$4" in
    $base.10.0:integer) echo "$5" > "$state/integer" ;;
    $base.11.0:ipaddress) echo "$5" > "$state/address" ;;
    $base.10.0:* | $base.11.0:*) echo wrong-type ;;
    *) echo not-writable ;;
    esac
fi
