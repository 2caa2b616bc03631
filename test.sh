#!/usr/bin/env bash
# Builds (installing missing packages, never the plug-in) and runs every test: the main build, then the
# ThreadSanitizer concurrency tests and the AddressSanitizer/UBSan unit tests. The end-to-end runs in
# Ardour, the longest tests, start as soon as the main build is done and run beside the rest.
# SANITIZERS=0 skips the sanitizer builds, ARDOUR=0 the end-to-end runs in Ardour.
set -euo pipefail
cd "$(dirname "$0")"

# Each stage says how long it took.
started=$SECONDS
stage_start=$SECONDS
stage() {
    echo "== $1: $((SECONDS - stage_start)) s (total $((SECONDS - started)) s)"
    stage_start=$SECONDS
}

tools/install-deps.sh --tests
source tools/build-env.sh
stage "packages"

# Structure checks first: they are quick and name the file at fault.
python3 tools/check-layers.py
tools/check-generated.sh
tools/check-format.sh
stage "structure checks"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINVALE_TESTS=ON -DORRINVALE_DEBUG_INFO=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
stage "main build"

# The editor window tests keep their screenshots here for review.
echo "Editor screenshots: $(cd "$BUILD_DIR" && pwd)/editor-screenshots"

# Lists every executable's tests once, before two ctest runs read the lists side by side.
ctest --test-dir "$BUILD_DIR" -N > /dev/null

# The Ardour end-to-end runs (label "ardour", several minutes each) in the background, in a process
# group of their own so that an early failure of the rest stops them with their JACK servers and
# hosts; their output is shown when they are waited for at the end.
ardour_pid=
ardour_log="$BUILD_DIR/ardour-tests.log"
stop_ardour() {
    if [ -n "$ardour_pid" ]; then
        # The group once setsid has made it, the process itself if that has not happened yet.
        kill -- -"$ardour_pid" 2>/dev/null || kill "$ardour_pid" 2>/dev/null || true
    fi
}
trap stop_ardour EXIT
if [ "${ARDOUR:-1}" != 0 ]; then
    setsid ctest --test-dir "$BUILD_DIR" --output-on-failure -L ardour > "$ardour_log" 2>&1 &
    ardour_pid=$!
fi

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" -LE ardour
stage "main tests"

if [ "${SANITIZERS:-1}" != 0 ]; then
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    # Concurrency stress tests under ThreadSanitizer.
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINVALE_SANITIZE=thread -DORRINVALE_TESTS=ON
    cmake --build build-tsan -j "$JOBS" --target orrinvale_concurrency_tests
    stage "ThreadSanitizer build"
    TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tools/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L concurrency
    stage "ThreadSanitizer tests"

    # Unit tests of the DSP-free core under AddressSanitizer and UBSan.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORRINVALE_SANITIZE=address,undefined -DORRINVALE_TESTS=ON
    cmake --build build-asan -j "$JOBS" --target orrinvale_sanitized_tests
    stage "AddressSanitizer build"
    ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$JOBS" -L sanitized
    stage "AddressSanitizer tests"
fi

if [ -n "$ardour_pid" ]; then
    ardour_rc=0
    wait "$ardour_pid" || ardour_rc=$?
    ardour_pid=
    cat "$ardour_log"
    stage "Ardour tests (waited for)"
    if [ "$ardour_rc" != 0 ]; then
        echo "The Ardour end-to-end runs failed (exit $ardour_rc)"
        exit 1
    fi
fi
echo "== all tests passed in $((SECONDS - started)) s"
