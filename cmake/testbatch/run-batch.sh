#!/bin/sh
# Runs the cases of one test executable (or one shard of them) in a single process and files each
# case's output and result under OUT_DIR, for run-case.sh to report case by case. A process per case
# costs a fraction of a second before any test code runs (far more under the sanitizers).
# Usage: run-batch.sh OUT_DIR SECONDS FAIL_REGEX EXCLUDED_FILTER EXECUTABLE [ARGS...]
# It exits 0 once it has run: a failing, crashing or hanging case is reported by that case's entry,
# and output outside every case (set-up, tear-down, leak reports at exit) by the executable's
# at-exit entry (report-outside.sh). ORRINVALE_NO_BATCH=1 leaves every case to its own process.
set -u
out=$1
limit=$2
fail_regex=$3
excluded=$4
shift 4

rm -rf "$out"
mkdir -p "$out" || exit 1
if [ -n "${ORRINVALE_NO_BATCH:-}" ]; then
    echo "ORRINVALE_NO_BATCH is set: each case runs in its own process"
    exit 0
fi

filter=
if [ -n "$excluded" ]; then
    filter="--gtest_filter=-$excluded"
fi

# gtest flushes its own lines, so a case's output lies between its RUN line and its result line.
run_batch() {
    rm -rf "$out"
    mkdir -p "$out" || exit 1
    {
        timeout -k 10 "$limit" "$@" $filter --gtest_color=no 2>&1
        echo $? >"$out/exit-status"
    } | awk -v dir="$out" '
function file(name,    path) {
    # Parameterised names hold '/': their files go in subfolders, so run-case.sh needs no renaming.
    path = dir "/" name
    if (index(name, "/") > 0) {
        sub("/[^/]*$", "", path)
        system("mkdir -p \"" path "\"")
    }
    return dir "/" name
}
function ends(line, name,    rest, next_char) {
    rest = substr(line, 14)
    if (substr(rest, 1, length(name)) != name)
        return 0
    next_char = substr(rest, length(name) + 1, 1)
    return next_char == "" || next_char == " " || next_char == ","
}
BEGIN { current = ""; outside = dir "/outside.log"; printf "" > outside }
/^\[ RUN      \] / {
    if (current != "") { close(logf); print current > (dir "/interrupted") }
    current = substr($0, 14); logf = file(current) ".log"; print > logf; next
}
# A result line may follow, on the same line, what another thread of the plug-in wrote without its
# line end yet (a report from its own thread): the result counts wherever it starts.
current != "" && match($0, /\[(       OK |  FAILED  |  SKIPPED )\] /) && ends(substr($0, RSTART), current) {
    line = substr($0, RSTART)
    if (RSTART > 1) print substr($0, 1, RSTART - 1) > logf
    print line > logf; close(logf)
    result = substr(line, 2, 10); gsub(" ", "", result)
    printf "" > (file(current) "." result); close(file(current) "." result)
    current = ""; next
}
{ if (current != "") print > logf; else print > outside }
END { if (current != "") { close(logf); print current > (dir "/interrupted") } }
'
}

run_batch "$@"
# LeakSanitizer's stop-the-world tracer now and then dies at exit ("Tracer caught signal 11"), a
# race inside the sanitizer runtime, not a finding: the leak check then never ran. Seen on CI once
# in some hundreds of processes, after every case had passed. The batch runs once more so that the
# check does run; a second failure is reported as any other.
if ! [ -s "$out/interrupted" ] && grep -q "LeakSanitizer has encountered a fatal error" "$out/outside.log"; then
    echo "LeakSanitizer's tracer failed at exit, so no leak check ran: the batch runs once more"
    run_batch "$@"
fi

status=$(cat "$out/exit-status" 2>/dev/null || echo unknown)
if [ -s "$out/interrupted" ]; then
    case=$(cat "$out/interrupted")
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        # Out of time: the case (and every later one) runs again on its own, with its own limit.
        echo "the batch ran out of its $limit s in $case"
    else
        echo "$status" >"$out/$case.crashed"
        echo "the batch process ended (status $status) in $case"
    fi
fi
# A report outside every case (a leak found at exit, a sanitizer report in tear-down) cannot be
# pinned on one case: each case then runs again on its own, and the at-exit entry shows the report.
if grep -Eq "$fail_regex" "$out/outside.log"; then
    : >"$out/outside-report"
    echo "reports outside the cases: each case runs again on its own"
fi
echo "batch finished with status $status: $(find "$out" -name '*.log' | wc -l) cases ran"
exit 0
