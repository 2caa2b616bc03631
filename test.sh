#!/usr/bin/env bash
# Builds (installing missing packages, never the plug-in) and runs every test: the main build, then the
# ThreadSanitizer concurrency tests and the AddressSanitizer/UBSan unit tests, and last the end-to-end
# runs in Ardour.
# SANITIZERS=0 skips the sanitizer builds, ARDOUR=0 the end-to-end runs in Ardour.
set -euo pipefail
cd "$(dirname "$0")"

# Each stage says how long it took, and the processor time its commands used (the machine may be
# shared: the latter says what the stage costs).
started=$SECONDS
stage_start=$SECONDS
# `times` must run in this shell, not in a subshell, to see the processor time of its children.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_seconds() {
    times >"$times_file"
    cpu_now=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
cpu_seconds
stage_cpu=$cpu_now
stage() {
    cpu_seconds
    echo "== $1: $((SECONDS - stage_start)) s, $((cpu_now - stage_cpu)) CPU-s (total $((SECONDS - started)) s)"
    stage_start=$SECONDS
    stage_cpu=$cpu_now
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

# The Ardour end-to-end runs (label "ardour", several minutes each) come last, on a machine no
# longer busy compiling: under a full build's load a headless export can overrun its time limit,
# and a host killed then has left the next runs' JACK servers unable to start.
if [ "${ARDOUR:-1}" != 0 ]; then
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j 2 -L ardour
    stage "Ardour tests"
fi

echo "== all tests passed in $((SECONDS - started)) s"
