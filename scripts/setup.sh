#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   scripts/setup.sh run    install what is missing, build, start the desktop program
#   scripts/setup.sh test   install what is missing, build (with sanitizers), run every test
#   scripts/setup.sh package  build the Debian package and try the installed programs
#   scripts/setup.sh suite  run the tests of the build `test` made, nothing installed or built
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}

PACKAGES=(build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libpoppler-qt6-dev libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  libsodium-dev libsecret-1-dev libqrencode-dev libzip-dev libexpat1-dev zlib1g-dev libcli11-dev libcpp-httplib-dev libgtest-dev libgmock-dev
  libbenchmark-dev gnome-keyring dbus dbus-x11 fonts-noto-core fonts-noto-color-emoji fonts-droid-fallback
  xvfb poppler-utils zbar-tools sqlite3 postgresql-15 libpq-dev openssl ca-certificates xdg-utils
  help2man desktop-file-utils appstream dpkg-dev file lintian)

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

# Every test but the long ones, on build-test, built with sanitizers.
run_suite() {
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export QT_QPA_PLATFORM=offscreen
    # The keyring tests need a session bus with an unlocked Secret Service.
    # The long runs (crash loops, minutes of writers) are labelled and run on demand only.
    dbus-run-session -- bash scripts/with-keyring.sh \
        ctest --test-dir build-test -j "$jobs" --output-on-failure --timeout 600 -LE long
}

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
    run_suite
    # The engine tests once more under ThreadSanitizer: only what they need is built.
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_TSAN=ON \
        -DQUORVEL_DESKTOP=OFF -DQUORVEL_BENCH=OFF
    cmake --build build-tsan -j "$jobs" --target engine_tests
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
    exec dbus-run-session -- bash scripts/with-keyring.sh \
        ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 600 -L core -LE long
    ;;
suite)
    [ -f build-test/CTestTestfile.cmake ] || { echo "setup.sh suite: run setup.sh test first" >&2; exit 2; }
    run_suite
    ;;
package)
    install_missing
    # Debian's hardening: fortified functions, stack protector, read-only relocations bound
    # at start. Given on the command line, so an earlier build folder takes them too.
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    # GCC 12 warns of overlapping copies inside std::string that cannot happen once the
    # fortified functions are on (its bug 105329); every other warning stays.
    CXXFLAGS="$CXXFLAGS -Wno-restrict"
    cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
        -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS"
    cmake --build build-pkg -j "$jobs"
    (cd build-pkg && cpack -G DEB)
    # The installed layout, tried from a temporary root: both must run from there alone.
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    DESTDIR="$root" cmake --install build-pkg
    export QUORVEL_FIN_DB="$root/book/finance.db"
    (cd / && "$root/usr/bin/quorvel" --version && "$root/usr/bin/quorvel")
    # The server store is found beside the installed engine: the absent server is the only
    # complaint about a shared book's address.
    shared=$(cd / && QUORVEL_FIN_DB="postgresql:///book?host=$root/no-server" "$root/usr/bin/quorvel" 2>&1 || true)
    case $shared in
    *"The shared book cannot be opened"*) ;;
    *) echo "setup.sh package: a shared book from the installed layout: $shared" >&2; exit 1 ;;
    esac
    deb=$(ls build-pkg/quorvel-finance_*.deb)
    # One release date everywhere: the changelog, the metainfo, both manual pages.
    release=$(sed -n 's/^set(QUORVEL_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt)
    share="$root/usr/share"
    dates=$( (zcat "$share/doc/quorvel-finance/changelog.gz" | sed -n 's/^ -- .*  //p' | xargs -I{} date -u -d {} +%F
        sed -n 's/.*<release [^>]*date="\([^"]*\)".*/\1/p' "$share/metainfo/org.quorvel.financemanager.metainfo.xml"
        for page in quorvel quorvel-finance; do
            zcat "$share/man/man1/$page.1.gz" | sed -n '/^\.TH /s/.*"\([A-Z][a-z]* [0-9]\{4\}\)".*/\1/p' |
                xargs -I{} date -u -d "1 {}" +%Y-%m
        done) | sort -u)
    expected=$(printf '%s\n' "$release" "${release%-*}" | sort -u)
    [ "$dates" = "$expected" ] || { echo "setup.sh package: release dates differ: $dates" >&2; exit 1; }
    # The Debian policy checks: no error and no warning.
    lintian --fail-on error,warning "$deb"
    echo "$deb"
    ;;
*)
    echo "usage: scripts/setup.sh run|test|suite|package" >&2
    exit 2
    ;;
esac
