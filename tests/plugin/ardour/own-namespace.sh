#!/bin/sh
# Runs a command (the Ardour tests) with a /dev/shm and process tree of its own.
#
# JACK keeps everything in /dev/shm, shared by every server of one user: its table of at most 8
# servers, the shared memory segments numbered from that table, a semaphore per client and the
# metadata database jack_db-<uid>, which any server deletes when it stops, under the feet of the
# servers still running (the other format's test, another checkout's tests). What a killed server
# or host leaves there stays for the next. A private tmpfs on /dev/shm ends all of that: it goes
# when the test ends, however it ends.
#
# The process tree is a PID namespace of its own: when the test process dies (a killed ctest, a
# failed build that stops the tests) the kernel ends every jackd and Ardour it started.
#
# Without the rights for namespaces (neither root nor user namespaces) the command runs as it is.
set -u

# Inside: the shell is the namespace's first process (signals from outside reach it only as
# SIGKILL), the test its child; the test's end ends the namespace.
inner='mount -t tmpfs -o mode=1777,size=256m orrinvale-jack /dev/shm || exit 125
# The test may clear what JACK left in this /dev/shm: nothing else uses it.
export ORRINVALE_PRIVATE_SHM=1
"$@" &
child=$!
trap "kill -TERM $child 2>/dev/null" TERM INT HUP
wait $child
status=$?
# wait returns early when a trapped signal arrives: wait again for the real status.
while kill -0 $child 2>/dev/null; do wait $child; status=$?; done
exit $status'

if [ "$(id -u)" = 0 ]; then
    set -- unshare --mount --pid --fork --kill-child --mount-proc sh -c "$inner" own-namespace "$@"
elif unshare --user --map-root-user true 2>/dev/null; then
    set -- unshare --user --map-root-user --mount --pid --fork --kill-child --mount-proc sh -c "$inner" own-namespace "$@"
else
    echo "own-namespace.sh: no namespaces here (not root, no user namespaces): JACK shares /dev/shm" >&2
    exec "$@"
fi
exec "$@"
