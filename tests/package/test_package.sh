#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a temporary root and checks
# what a user's system would get: the program, a valid menu entry, its icon, the command-line
# companion with its manual page, the dependencies and the install-time capability step (run
# against a stand-in setcap, never the real one).
#   test_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/divezor-discovery_*.deb)
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"

program=$work/root/usr/bin/divezor-discovery
entry=$work/root/usr/share/applications/divezor-discovery.desktop
icon=$work/root/usr/share/icons/hicolor/scalable/apps/divezor-discovery.svg
[ -x "$program" ] || fail "no program at /usr/bin/divezor-discovery"
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$icon" ] || fail "no icon in the hicolor theme"
# The command-line companion and its manual page.
companion=$work/root/usr/bin/divezor
manual=$work/root/usr/share/man/man1/divezor.1
[ -x "$companion" ] || fail "no program at /usr/bin/divezor"
[ -f "$manual" ] || fail "no manual page of divezor"
grep -q '^\.TH DIVEZOR 1' "$manual" || fail "the manual page has no title line"
"$companion" --help | grep -q '^Usage: divezor COMMAND' || fail "divezor --help"

desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=divezor-discovery' "$entry" || fail "the entry does not start the program"
grep -qx 'Icon=divezor-discovery' "$entry" || fail "the entry names another icon"
grep -q '^Categories=.*Network;' "$entry" || fail "the entry is not in the Network menu"

control=$work/control/control
grep -qx 'Package: divezor-discovery' "$control" || fail "package name"
depends=$(grep '^Depends:' "$control")
for needed in libcap2-bin qt6-qpa-plugins libqt6widgets6 libqt6serialport6; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# The capability step, with a stand-in setcap that records its arguments.
[ -x "$work/control/postinst" ] || fail "no executable postinst"
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$work/setcap.args" >"$work/bin/setcap"
chmod +x "$work/bin/setcap"
PATH="$work/bin:$PATH" sh "$work/control/postinst" configure
[ "$(cat "$work/setcap.args")" = "cap_net_bind_service=+ep /usr/bin/divezor-discovery" ] ||
    fail "postinst ran setcap with: $(cat "$work/setcap.args")"
# Other maintainer actions grant nothing; without setcap the install still succeeds.
rm "$work/setcap.args"
PATH="$work/bin:$PATH" sh "$work/control/postinst" abort-upgrade
[ ! -e "$work/setcap.args" ] || fail "postinst ran setcap outside configure"
PATH=/nonexistent /bin/sh "$work/control/postinst" configure 2>"$work/warning" ||
    fail "postinst fails without setcap"
grep -q 'ports below 1024 will need root' "$work/warning" || fail "no warning without setcap"
echo "package $(basename "$deb"): contents, menu entry, dependencies and capability step checked"
