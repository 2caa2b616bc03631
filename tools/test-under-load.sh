#!/usr/bin/env bash
# Runs the tests on a machine kept busy twice over, as a shared CI machine is: one busy loop per
# core, and beside them the tests of an already built tree again and again (ctest -j <cores>).
# What runs under that load: ./test.sh in a fresh clone of a tree at a commit (by default this
# tree at HEAD), or the command given after "--" in the current directory. The load ends on
# every way out (the end, a failure, Ctrl-C, a kill by TERM). Prints each result and its time.
#
#   tools/test-under-load.sh [--source DIR] [--commit REV] [--load-build DIR | --busy-loops-only] [--times N] [--keep] [-- COMMAND...]
#
#   --source DIR       the repository to clone (default: this one)
#   --commit REV       the commit to test (default: HEAD of the source)
#   --load-build DIR   the built tree whose tests run as load (default: build/ of this tree); without
#                      one, a second busy loop per core takes its place
#   --busy-loops-only  one busy loop per core and nothing else as load
#   --times N          run it N times under the same load, each ./test.sh in a clone of its own, and
#                      count the failures (default 1)
#   --keep             keep the clone (it is removed otherwise)
#
# The window tests of a built tree beside one busy loop per core, twice:
#   tools/test-under-load.sh --busy-loops-only --times 2 -- ctest --test-dir build -L window -j 8 --output-on-failure
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source_tree=$here
commit=HEAD
load_build=$here/build
busy_only=0
times=1
keep=0
command=()
while [ $# -gt 0 ]; do
    case $1 in
        --source) source_tree=$2; shift 2 ;;
        --commit) commit=$2; shift 2 ;;
        --load-build) load_build=$2; shift 2 ;;
        --busy-loops-only) busy_only=1; shift ;;
        --times) times=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        --) shift; command=("$@"); break ;;
        -h | --help) sed -n '2,20p' "$0"; exit 0 ;;
        *) echo "test-under-load: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done

cores=$(nproc)
load_groups=()
work=
# Each load process leads a process group of its own (setsid): killing the group ends it and
# everything it started (ctest, its tests, their X servers).
# A load process stopped in its first moments may not have its group yet: it is signalled by its
# id as well.
signal_load() {
    for g in "${load_groups[@]}"; do
        kill "-$1" -- "-$g" 2>/dev/null || true
        kill "-$1" "$g" 2>/dev/null || true
    done
}
# The run under test leads a process group of its own too, and runs in the background while the
# script waits for it: a signal to the script then ends the run and the load at once, where bash
# would defer its trap until a foreground ./test.sh had finished.
child=
cleanup() {
    if [ -n "$child" ]; then
        kill -TERM -- "-$child" 2>/dev/null || true
    fi
    signal_load TERM
    # Whatever ignores TERM for five seconds (a test in its own cleanup) is killed.
    (
        sleep 5
        signal_load KILL
    ) &
    killer=$!
    if [ ${#load_groups[@]} -gt 0 ]; then
        wait "${load_groups[@]}" 2>/dev/null || true
    fi
    kill "$killer" 2>/dev/null || true
    signal_load KILL
    if [ -n "$child" ]; then
        kill -KILL -- "-$child" 2>/dev/null || true
    fi
    if [ -n "$work" ] && [ "$keep" = 0 ]; then
        rm -rf "$work"
    elif [ -n "$work" ]; then
        echo "== the clone stays in $work/tree"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Without a command, every run tests its own fresh clone, as CI does.
fresh_clone=0
if [ ${#command[@]} -eq 0 ]; then
    sha=$(git -C "$source_tree" rev-parse --verify "$commit^{commit}")
    work=$(mktemp -d "${TMPDIR:-/tmp}/orrinvale-under-load.XXXXXX")
    fresh_clone=1
    command=(./test.sh)
fi
clone() {
    rm -rf "$work/tree"
    git clone --quiet --no-checkout "$source_tree" "$work/tree"
    git -C "$work/tree" checkout --quiet --detach "$sha"
    echo "== testing $(git -C "$work/tree" log -1 --format='%h %s') in a fresh clone"
}

busy_loop() {
    setsid bash -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
    load_groups+=("$!")
}
for ((i = 0; i < cores; ++i)); do
    busy_loop
done
if [ "$busy_only" = 1 ]; then
    echo "== load: $cores busy loops"
elif [ -f "$load_build/CTestTestfile.cmake" ]; then
    setsid bash -c 'while :; do ctest --test-dir "$1" -j "$2" -LE ardour >/dev/null 2>&1; done' load "$load_build" "$cores" \
        </dev/null >/dev/null 2>&1 &
    load_groups+=("$!")
    echo "== load: $cores busy loops and ctest -j $cores of $load_build in a loop"
else
    echo "== load: no built tree at $load_build; $((2 * cores)) busy loops instead"
    for ((i = 0; i < cores; ++i)); do
        busy_loop
    done
fi

failures=0
for ((run = 1; run <= times; ++run)); do
    started=$(date +%s)
    status=0
    if [ "$fresh_clone" = 1 ]; then
        clone
        setsid bash -c 'cd "$1" && shift && exec "$@"' run "$work/tree" "${command[@]}" &
    else
        setsid "${command[@]}" &
    fi
    child=$!
    wait "$child" || status=$?
    child=
    took=$(($(date +%s) - started))
    if [ "$status" = 0 ]; then
        result=passed
    else
        result="FAILED (exit $status)"
        failures=$((failures + 1))
    fi
    echo "== run $run of $times: ${command[*]}: $result in $took s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
done
echo "== $((times - failures)) of $times runs passed under load"
[ "$failures" = 0 ]
