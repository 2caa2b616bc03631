#!/bin/sh
# Reports one test case from its executable's batch run (run-batch.sh): its output as it ran, and its
# result. A case the batch has no result for (it was left to a process of its own, the batch crashed
# or ran out of time before it, or reported trouble at exit) runs here alone, as it would without
# batches, so a crash still names its case.
# Usage: run-case.sh EXECUTABLE --gtest_filter=SUITE.CASE [ARGS...]; anything else runs as given.
set -u
exe=$1
case ${2:-} in
--gtest_filter=*) ;;
*) exec "$@" ;;
esac
# Cases kept out of the batches (and every case with ORRINVALE_NO_BATCH set) run alone, whatever
# an earlier batch left behind.
if [ -n "${ORRINVALE_NO_BATCH:-}" ]; then
    exec "$@"
fi
# Only shell built-ins until the output is shown: under load every extra process costs.
name=${2#--gtest_filter=}

found=
for dir in "$exe".batch/*/; do
    # A result older than the executable belongs to an earlier build.
    if [ -e "$dir$name.log" ] && [ "$dir$name.log" -nt "$exe" ]; then
        found=$dir
        break
    fi
done
if [ -z "$found" ]; then
    exec "$@"
fi

if [ -e "$found$name.crashed" ]; then
    cat "$found$name.log"
    echo "The batch process ended in this case (status $(cat "$found$name.crashed")); running it alone:"
    "$@"
    exit 1
fi
if [ -e "${found}outside-report" ] || ! [ -e "$found$name.OK" -o -e "$found$name.SKIPPED" -o -e "$found$name.FAILED" ]; then
    cat "$found$name.log"
    echo "Running it alone:"
    exec "$@"
fi
if [ -e "$found$name.FAILED" ]; then
    cat "$found$name.log"
    exit 1
fi
exec cat "$found$name.log"
