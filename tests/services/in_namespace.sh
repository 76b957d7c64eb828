#!/bin/sh
# Runs a test in its own PID and network namespace with only a loopback interface, so fixed
# ports and machine-wide process scans never meet anything else on the machine.
exec unshare -pfn --mount-proc /bin/sh -c 'ip link set lo up || exit 1; "$@"; exit $?' sh "$@"
