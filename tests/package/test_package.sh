#!/usr/bin/env bash
# Builds the Debian packages from a build tree, unpacks them into a temporary root and checks
# what a user's system would get: the program, a valid menu entry, its icon, the command-line
# companion in a package of its own with its manual page and completion, the dependencies and
# the install-time capability steps (run against a stand-in setcap, never the real one).
#   test_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
# Two packages: the command line alone, and the window that depends on it.
cli_deb=$(ls "$work"/out/divezor_*.deb)
window_deb=$(ls "$work"/out/divezor-discovery_*.deb)
for deb in "$cli_deb" "$window_deb"; do
    name=$(basename "$deb" | cut -d_ -f1)
    dpkg-deb -x "$deb" "$work/root"
    dpkg-deb -e "$deb" "$work/control-$name"
done

program=$work/root/usr/bin/divezor-discovery
entry=$work/root/usr/share/applications/divezor-discovery.desktop
icon=$work/root/usr/share/icons/hicolor/scalable/apps/divezor-discovery.svg
[ -x "$program" ] || fail "no program at /usr/bin/divezor-discovery"
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$icon" ] || fail "no icon in the hicolor theme"
# The command-line companion, its manual page with every section, and its completion.
companion=$work/root/usr/bin/divezor
manual=$work/root/usr/share/man/man1/divezor.1
completion=$work/root/usr/share/bash-completion/completions/divezor
[ -x "$companion" ] || fail "no program at /usr/bin/divezor"
[ -f "$manual" ] || fail "no manual page of divezor"
grep -Eq '^\.TH DIVEZOR 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}"' "$manual" || fail "the manual page has no dated title line"
for section in 'EXIT STATUS' ENVIRONMENT EXAMPLES 'SEE ALSO'; do
    grep -Eq "^\.SH \"?$section\"?$" "$manual" || fail "the manual page has no $section section"
done
if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1) || fail "groff cannot set the manual page"
    [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
fi
"$companion" --help | grep -q '^Usage: divezor COMMAND' || fail "divezor --help"
[ -f "$completion" ] || fail "no bash completion of divezor"
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _divezor
             echo "${COMPREPLY[*]}"' _ "$completion" "$@"
}
[ "$(complete_words divezor sn)" = snmp ] || fail "completion of a subcommand"
[ "$(complete_words divezor snmp '')" = "get set system walk" ] || fail "completion of snmp's action"
[ "$(complete_words divezor push --cou)" = --count ] || fail "completion of an option"
bash -c 'source "$1"; complete -p divezor' _ "$completion" >/dev/null || fail "completion not bound"

desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=divezor-discovery' "$entry" || fail "the entry does not start the program"
grep -qx 'Icon=divezor-discovery' "$entry" || fail "the entry names another icon"
grep -q '^Categories=.*Network;' "$entry" || fail "the entry is not in the Network menu"

window_control=$work/control-divezor-discovery/control
cli_control=$work/control-divezor/control
grep -qx 'Package: divezor-discovery' "$window_control" || fail "window package name"
grep -qx 'Package: divezor' "$cli_control" || fail "command-line package name"
depends=$(grep '^Depends:' "$window_control")
version=$(grep '^Version:' "$cli_control" | cut -d' ' -f2)
for needed in libcap2-bin qt6-qpa-plugins libqt6widgets6 libqt6serialport6 "divezor (= $version)"; do
    grep -qF "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# A headless machine installs the command line without any of the window's libraries.
cli_depends=$(grep '^Depends:' "$cli_control")
for needed in libcap2-bin libqt6core6 libqt6serialport6; do
    grep -q "$needed" <<<"$cli_depends" || fail "the command line's Depends lacks $needed: $cli_depends"
done
for unwanted in libqt6widgets6 libqt6gui6 qt6-qpa-plugins; do
    ! grep -q "$unwanted" <<<"$cli_depends" || fail "the command line depends on $unwanted: $cli_depends"
done
! dpkg-deb -c "$cli_deb" | grep -q divezor-discovery || fail "the command line's package holds the window"

# The command line's package raises the ceiling of a socket's receive buffer to the 8 MiB the
# trap listener asks for, in a drop-in of its own.
dropin=$work/root/usr/lib/sysctl.d/60-divezor.conf
[ -f "$dropin" ] || fail "no sysctl drop-in at /usr/lib/sysctl.d/60-divezor.conf"
[ "$(grep -v '^#' "$dropin")" = "net.core.rmem_max = 8388608" ] || fail "the drop-in sets: $(cat "$dropin")"
grep -q 'usr/lib/sysctl.d/60-divezor.conf' <<<"$(dpkg-deb -c "$cli_deb")" ||
    fail "the drop-in is not in the command line's package"

# Each package's capability step, with stand-ins for setcap and sysctl that record their
# arguments; the command line's also applies the drop-ins.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$work/setcap.args" >"$work/bin/setcap"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$work/sysctl.args" >"$work/bin/sysctl"
chmod +x "$work/bin/setcap" "$work/bin/sysctl"
for name in divezor divezor-discovery; do
    postinst=$work/control-$name/postinst
    [ -x "$postinst" ] || fail "no executable postinst in $name"
    rm -f "$work/setcap.args" "$work/sysctl.args"
    PATH="$work/bin:$PATH" sh "$postinst" configure
    [ "$(cat "$work/setcap.args")" = "cap_net_bind_service=+ep /usr/bin/$name" ] ||
        fail "$name's postinst ran setcap with: $(cat "$work/setcap.args")"
    if [ "$name" = divezor ]; then
        [ "$(cat "$work/sysctl.args")" = "-q --system" ] ||
            fail "$name's postinst ran sysctl with: $(cat "$work/sysctl.args" 2>/dev/null)"
    else
        [ ! -e "$work/sysctl.args" ] || fail "$name's postinst ran sysctl"
    fi
    # Other maintainer actions grant nothing; without setcap the install still succeeds.
    rm "$work/setcap.args"
    rm -f "$work/sysctl.args"
    PATH="$work/bin:$PATH" sh "$postinst" abort-upgrade
    [ ! -e "$work/setcap.args" ] || fail "$name's postinst ran setcap outside configure"
    [ ! -e "$work/sysctl.args" ] || fail "$name's postinst ran sysctl outside configure"
    PATH=/nonexistent /bin/sh "$postinst" configure 2>"$work/warning" ||
        fail "$name's postinst fails without setcap"
    grep -q 'ports below 1024 will need root' "$work/warning" || fail "no warning without setcap"
done
echo "packages $(basename "$cli_deb") and $(basename "$window_deb"): contents, menu entry, manual page, completion, dependencies, sysctl drop-in and capability steps checked"
