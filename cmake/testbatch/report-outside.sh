#!/bin/sh
# Shows what an executable's batch runs printed outside every case (set-up, tear-down, reports at
# exit), for the test's failure expressions to judge.
for f in "$1".batch/*/outside.log; do
    [ -e "$f" ] && cat "$f"
done
exit 0
