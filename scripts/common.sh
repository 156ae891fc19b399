# Shared by scripts/test and scripts/run: installs what the build needs and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

PACKAGES=(
    build-essential clang cmake ninja-build ccache pkg-config lld
    qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev libqt6sql6-sqlite
    qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0 dbus-daemon
    libgtest-dev libgmock-dev libbenchmark-dev
    libfontconfig-dev fonts-noto-color-emoji libqrencode-dev libzxing-dev qt6-pdf-dev qt6-multimedia-dev
    qt6-translations-l10n
)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# build_all [target...]: configures the build folder when it has no cache yet (ninja re-runs
# cmake by itself when a CMakeLists.txt changes), then builds the targets, every one by default.
# scripts/test and scripts/run share build/ and its configuration, so switching between them
# rebuilds nothing.
build_all() {
    export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
    # One cache per user, outside the clone, so a fresh clone in another folder hits it.
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
    export CCACHE_BASEDIR="$ROOT"
    export CCACHE_NOHASHDIR=1
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}"
    fi
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    # Each compile's outcome, for scripts/build-stats: the cache's own counters are shared with
    # every other build of the user running at the same time.
    export CCACHE_STATSLOG="$BUILD_DIR/.ccache-stats.log"
    rm -f "$CCACHE_STATSLOG" "$BUILD_DIR/.ccache-before" "$BUILD_DIR/.ccache-after"
    # The build's wall, user and system seconds (every process it ran), the load before and after.
    # JOBS: fewer compile jobs on a machine others share.
    local TIMEFORMAT="%R %U %S" load0
    load0="$(cut -d' ' -f1 /proc/loadavg)"
    { time cmake --build "$BUILD_DIR" --parallel "${JOBS:-$(nproc)}" "${targets[@]}" 2>&3; } 3>&2 2> "$BUILD_DIR/.build-time"
    echo "$load0 $(cut -d' ' -f1 /proc/loadavg)" >> "$BUILD_DIR/.build-time"
}
