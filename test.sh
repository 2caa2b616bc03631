#!/usr/bin/env bash
# Builds (installing missing packages, never the plug-in) and runs every test: the main build, then the
# ThreadSanitizer concurrency tests and the AddressSanitizer/UBSan unit tests.
# SANITIZERS=0 skips the sanitizer builds, ARDOUR=0 the end-to-end runs in Ardour.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests
source tools/build-env.sh

# Structure checks first: they are quick and name the file at fault.
python3 tools/check-layers.py
tools/check-generated.sh
tools/check-format.sh

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINVALE_TESTS=ON
cmake --build "$BUILD_DIR"

# The editor window tests keep their screenshots here for review.
echo "Editor screenshots: $(cd "$BUILD_DIR" && pwd)/editor-screenshots"

# The Ardour end-to-end runs (label "ardour", several minutes); ARDOUR=0 leaves them out.
if [ "${ARDOUR:-1}" != 0 ]; then
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
else
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" -LE ardour
fi

if [ "${SANITIZERS:-1}" != 0 ]; then
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    # Concurrency stress tests under ThreadSanitizer.
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINVALE_SANITIZE=thread
    cmake --build build-tsan --target orrinvale_concurrency_tests
    TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tools/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L concurrency

    # Unit tests of the DSP-free core under AddressSanitizer and UBSan.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORRINVALE_SANITIZE=address,undefined
    cmake --build build-asan --target orrinvale_sanitized_tests
    ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$JOBS" -L sanitized
fi
