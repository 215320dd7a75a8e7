#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   scripts/setup.sh run    install what is missing, build, start the desktop program
#   scripts/setup.sh test   install what is missing, build (with sanitizers), run every test
#   scripts/setup.sh package  build the Debian package and try the installed programs
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}

PACKAGES=(build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  libsodium-dev libsecret-1-dev libzip-dev libexpat1-dev libcli11-dev libcpp-httplib-dev libgtest-dev libgmock-dev
  libbenchmark-dev gnome-keyring dbus dbus-x11 fonts-noto-core fonts-noto-color-emoji fonts-droid-fallback
  xvfb poppler-utils sqlite3 openssl ca-certificates xdg-utils
  help2man desktop-file-utils appstream dpkg-dev file)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

jobs=${QUORVEL_JOBS:-$(nproc)}  # fewer when several builds share the machine

case "$mode" in
run)
    install_missing
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
    cmake --build build -j "$jobs"
    if [ -x build/finance/quorvel-finance ]; then
        exec build/finance/quorvel-finance
    else
        exec build/cli/quorvel
    fi
    ;;
test)
    install_missing
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON
    cmake --build build-test -j "$jobs"
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export QT_QPA_PLATFORM=offscreen
    # The keyring tests need a session bus with an unlocked Secret Service.
    # The long runs (crash loops, minutes of writers) are labelled and run on demand only.
    dbus-run-session -- bash scripts/with-keyring.sh \
        ctest --test-dir build-test -j "$jobs" --output-on-failure --timeout 600 -LE long
    # The engine tests once more under ThreadSanitizer: only what they need is built.
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_TSAN=ON \
        -DQUORVEL_DESKTOP=OFF -DQUORVEL_BENCH=OFF
    cmake --build build-tsan -j "$jobs" --target engine_tests
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
    exec dbus-run-session -- bash scripts/with-keyring.sh \
        ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 600 -L core -LE long
    ;;
package)
    install_missing
    cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
    cmake --build build-pkg -j "$jobs"
    (cd build-pkg && cpack -G DEB)
    # The installed layout, tried from a temporary root: both must run from there alone.
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    DESTDIR="$root" cmake --install build-pkg
    export QUORVEL_FIN_DB="$root/book/finance.db"
    (cd / && "$root/usr/bin/quorvel" --version && "$root/usr/bin/quorvel")
    ls build-pkg/quorvel-finance_*.deb
    ;;
*)
    echo "usage: scripts/setup.sh run|test|package" >&2
    exit 2
    ;;
esac
