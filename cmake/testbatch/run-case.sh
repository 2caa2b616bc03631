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
name=$(printf '%s' "${2#--gtest_filter=}" | tr / +)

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

cat "$found$name.log"
if [ -e "$found$name.crashed" ]; then
    echo "The batch process ended in this case (status $(cat "$found$name.crashed")); running it alone:"
    "$@"
    exit 1
fi
if [ -e "$found/outside-report" ] || [ ! -e "$found$name.result" ]; then
    echo "Running it alone:"
    exec "$@"
fi
case $(cat "$found$name.result") in
OK | SKIPPED) exit 0 ;;
*) exit 1 ;;
esac
