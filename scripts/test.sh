#!/usr/bin/env bash
# Builds everything (installing what it needs) and runs every test; ends with the time each
# stage took.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
trap stages_report EXIT

stage packages
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
stage build
configure_and_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage tests
cd "$ROOT/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"
