#!/usr/bin/env bash
# Takes the README's pictures of every tab under Xvfb, against the project's own peers on
# loopback (emulated controllers, pymodbus, snmpd, snmptrap, curl), into docs/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$ROOT/build/tests/screenshots" "$ROOT/docs"
