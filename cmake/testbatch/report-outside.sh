#!/bin/sh
# Shows what an executable's batch runs printed outside every case (set-up, tear-down, reports at
# exit), for the test's failure expressions to judge.
# Usage: report-outside.sh [--batches DIR] EXECUTABLE (DIR as run-case.sh takes it).
batches=
if [ "${1:-}" = --batches ]; then
    batches=$2
    shift 2
fi
for f in "${batches:-$1.batch}"/*/outside.log; do
    [ -e "$f" ] && cat "$f"
done
exit 0
