#!/usr/bin/env bash
# Builds (installing missing packages, never the plug-in) and runs every test: the main build, then
# a Release build of the product with warnings as errors and the tests that load and unload the
# plug-in on it, the ThreadSanitizer concurrency tests and the AddressSanitizer/UBSan unit tests.
# The end-to-end runs in Ardour (several minutes) start as soon as the plug-ins they load are
# built and run beside all of that; the script waits for them at the end.
# RELEASE=0 skips the Release build, SANITIZERS=0 the sanitizer builds, ARDOUR=0 the end-to-end
# runs in Ardour.
set -euo pipefail
cd "$(dirname "$0")"

# Each stage says how long it took, and the processor time its commands used (the machine may be
# shared: the latter says what the stage costs).
started=$SECONDS
stage_start=$SECONDS
# `times` must run in this shell, not in a subshell, to see the processor time of its children.
times_file=$(mktemp)
ardour_pid=
ardour_log=$(mktemp)
ardour_time=$(mktemp)
# Whatever ends the script (a failed build or test, Ctrl-C) ends the Ardour runs too: they are a
# process group of their own, and each run's JACK servers and hosts die with its test process.
cleanup() {
    if [ -n "$ardour_pid" ] && kill -0 "$ardour_pid" 2>/dev/null; then
        echo "== stopping the Ardour runs; their output so far:"
        kill -TERM -- "-$ardour_pid" 2>/dev/null || true
        wait "$ardour_pid" 2>/dev/null || true
        cat "$ardour_log"
    fi
    rm -f "$times_file" "$ardour_log" "$ardour_time"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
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
python3 tools/check-large-files.py
tools/check-generated.sh
tools/check-format.sh
stage "structure checks"

# Compiling gives way to the Ardour runs: a host that waits for the processor long enough would
# overrun its time limit.
build() { nice -n 10 cmake --build "$@"; }

# The test programs link with gold (binutils, beside the default linker): it takes less than half
# the default linker's processor time per test program. The plug-ins link as ./setup.sh links
# them, so the tests load what a user installs; the sanitizer trees install nothing.
gold=-fuse-ld=gold
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINVALE_TESTS=ON -DORRINVALE_DEBUG_INFO=ON \
    -DCMAKE_EXE_LINKER_FLAGS="$gold"

# The Ardour runs first: their test program brings in the plug-ins, the fixture plug-ins and the
# test content. ctest reads only their folder, where nothing else is still being built.
if [ "${ARDOUR:-1}" != 0 ]; then
    build "$BUILD_DIR" -j "$JOBS" --target plugin_test_ardour
    stage "build for the Ardour runs"
    setsid bash -c 'started=$SECONDS; ctest --test-dir "$1/tests/plugin/ardour" --output-on-failure -j 2 -L ardour
        status=$?; echo $((SECONDS - started)) >"$2"; exit $status' ardour-runs "$BUILD_DIR" "$ardour_time" >"$ardour_log" 2>&1 &
    ardour_pid=$!
    echo "== Ardour runs started in the background"
fi

build "$BUILD_DIR" -j "$JOBS"
stage "main build"

# A function a patch of a JUCE header changed is defined by the unity files given the patched copy
# alone (cmake/juce-patches/README.md), as the objects' line tables say.
python3 tools/check-patched-headers.py "$BUILD_DIR"
stage "patched headers: one definition"

# A configure that changes nothing builds nothing: the patched JUCE copies keep their dates, so
# JUCE is not compiled again and the plug-ins a host may have loaded are not linked again. A dry
# run cannot tell (the tree's globs make it re-run CMake), so this builds and reads what was done.
cmake -S . -B "$BUILD_DIR" > /dev/null
rebuilt=$(build "$BUILD_DIR" -j "$JOBS")
if ! grep -qx "ninja: no work to do." <<<"$rebuilt"; then
    echo "== configuring $BUILD_DIR again, with nothing changed, built this again:"
    head -n 20 <<<"$rebuilt"
    exit 1
fi
stage "configure again: nothing to build"

# The editor window tests keep their screenshots here for review.
echo "Editor screenshots: $(cd "$BUILD_DIR" && pwd)/editor-screenshots"

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" -LE ardour
stage "main tests"

if [ "${RELEASE:-1}" != 0 ]; then
    # The product (plug-ins, example host, tools) as a release is built, every warning an error:
    # the optimiser at -O3 finds warnings the test build's does not. Every test is built there
    # too, with the same warnings as errors. The compiler cache makes it mostly look-ups once it
    # has run. Of the tests only those labelled "release" run there (the plug-in's tests that load
    # and unload it: its window, unload and thread tests), on the libraries as a release ships them.
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORRINVALE_TESTS=ON -DORRINVALE_TESTS_IN_ALL=OFF \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        -DCMAKE_EXE_LINKER_FLAGS="$gold" -DCMAKE_SHARED_LINKER_FLAGS="$gold" -DCMAKE_MODULE_LINKER_FLAGS="$gold"
    build build-release -j "$JOBS" --target all orrinvale_all_tests
    stage "Release build, warnings as errors"
    ctest --test-dir build-release --output-on-failure -j "$JOBS" -L release
    stage "Release tests"
fi

if [ "${SANITIZERS:-1}" != 0 ]; then
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    # Concurrency stress tests under ThreadSanitizer.
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINVALE_SANITIZE=thread -DORRINVALE_TESTS=ON \
        -DCMAKE_EXE_LINKER_FLAGS="$gold" -DCMAKE_SHARED_LINKER_FLAGS="$gold" -DCMAKE_MODULE_LINKER_FLAGS="$gold"
    build build-tsan -j "$JOBS" --target orrinvale_concurrency_tests
    stage "ThreadSanitizer build"
    TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tools/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L concurrency
    stage "ThreadSanitizer tests"

    # Every test labelled "sanitized" under AddressSanitizer and UBSan: the unit and stress tests of each
    # subsystem (DSP, engine and effects included), the preset-file tests and the plug-ins hosted
    # in-process. Not the processor tests of shell/ (test_plugin_*), the window tests, the tools'
    # checks or the Ardour runs.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORRINVALE_SANITIZE=address,undefined -DORRINVALE_TESTS=ON \
        -DCMAKE_EXE_LINKER_FLAGS="$gold" -DCMAKE_SHARED_LINKER_FLAGS="$gold" -DCMAKE_MODULE_LINKER_FLAGS="$gold"
    build build-asan -j "$JOBS" --target orrinvale_sanitized_tests
    stage "AddressSanitizer build"
    # intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 (and of GCC up to 13, LLVM up to
    # 16) takes a dynamic TLS block that happens to sit at one offset in its page for one with
    # glibc 2.19's header and reads the two words before it as the block's bounds; the leak check
    # then scans a range that is no range and its tracer dies ("Tracer caught signal 11"). The
    # plug-in libraries the tests load with dlopen have such blocks (their thread_locals), so the
    # crash came at exit, by chance. Without that interceptor the leak check still scans every
    # thread's static TLS and stacks. Drop it once the toolchain's runtime is GCC 14 or LLVM 17.
    ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 ctest --test-dir build-asan --output-on-failure -j "$JOBS" -L sanitized
    stage "AddressSanitizer tests"
fi

if [ -n "$ardour_pid" ]; then
    ardour_status=0
    wait "$ardour_pid" || ardour_status=$?
    ardour_pid=
    cat "$ardour_log"
    # Their own time ran beside the other stages; the wait and the processor time are theirs.
    echo "== Ardour runs took $(cat "$ardour_time" 2>/dev/null || echo "?") s beside the other stages"
    stage "Ardour tests (waiting for them)"
    if [ "$ardour_status" != 0 ]; then
        echo "== the Ardour runs failed"
        exit "$ardour_status"
    fi
fi

echo "== all tests passed in $((SECONDS - started)) s"
