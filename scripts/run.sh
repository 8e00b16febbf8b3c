#!/usr/bin/env bash
# Builds the program (installing what it needs) and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
configure_and_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- divezor-discovery
exec "$ROOT/build/divezor-discovery" "$@"
