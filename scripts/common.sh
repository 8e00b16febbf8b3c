# Shared by the run and test scripts: Debian packages and the build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
                libasio-dev libgtest-dev libbenchmark-dev)
RUN_PACKAGES=(xvfb xauth qt6-qpa-plugins fonts-dejavu-core)
TEST_PACKAGES=(python3 curl iproute2 clang libclang-rt-14-dev snmpd snmp snmptrapd libsnmp-dev
               python3-pymodbus python3-serial-asyncio socat mbpoll chromium
               desktop-file-utils dpkg-dev locales)

# Installs the packages that are missing: with apt-get as root, otherwise prints the line to run.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "Missing Debian packages. Run this, then try again:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
}

# configure_and_build DIR [cmake options...] -- [targets...]
configure_and_build() {
    local dir="$1"; shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")
    cmake -S "$ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" --target "${targets[@]}"
    else
        cmake --build "$dir"
    fi
}

# Time per stage: `stage NAME` ends the stage before it and starts NAME; `stages_report` ends
# the last one and prints each with its minutes and seconds on one line.
STAGE_NAMES=()
STAGE_TIMES=()
STAGE_NOW=""
STAGE_START=0
stage() {
    stage_end
    STAGE_NOW="$1"
    STAGE_START=$SECONDS
}
stage_end() {
    [ -n "$STAGE_NOW" ] || return 0
    STAGE_NAMES+=("$STAGE_NOW")
    STAGE_TIMES+=($((SECONDS - STAGE_START)))
    STAGE_NOW=""
}
stages_report() {
    stage_end
    local line="Time per stage:" i
    for i in "${!STAGE_NAMES[@]}"; do
        line+=$(printf ' %s %dm %02ds,' "${STAGE_NAMES[$i]}" $((STAGE_TIMES[i] / 60)) \
            $((STAGE_TIMES[i] % 60)))
    done
    echo "${line%,}"
}
