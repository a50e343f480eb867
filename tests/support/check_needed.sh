#!/bin/sh
# Usage: check_needed.sh PROGRAM PATTERN [PROGRAM PATTERN]...
# Fails when a program's NEEDED entries name a library matching PATTERN (an extended
# regular expression, case-insensitive), and when readelf cannot read the program.
status=0
while [ $# -ge 2 ]; do
    program=$1
    pattern=$2
    shift 2
    if ! needed=$(readelf -d "$program" 2>&1); then
        echo "readelf failed on $program: $needed" >&2
        status=1
        continue
    fi
    if ! printf '%s\n' "$needed" | grep -q '(NEEDED)'; then
        echo "no NEEDED entries read from $program" >&2
        status=1
        continue
    fi
    found=$(printf '%s\n' "$needed" | grep '(NEEDED)' | grep -Ei "$pattern")
    if [ -n "$found" ]; then
        echo "$program links what it must not ($pattern):" >&2
        printf '%s\n' "$found" >&2
        status=1
    fi
done
[ $# -eq 0 ] || { echo "check_needed.sh: odd number of arguments" >&2; status=1; }
exit $status
