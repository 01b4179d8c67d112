#!/bin/sh
# qvcc-wrap [--results-dir=DIR] COMPILER [ARG ...]
#
# Runs the compiler as given, then checks each C file it compiled into the
# results directory (--results-dir, else QVREPORT_RESULTS). The build sees
# the compiler alone: its outputs, its messages and its exit status.
case ${1-} in
--results-dir=*)
    QVREPORT_RESULTS=${1#--results-dir=}
    export QVREPORT_RESULTS
    shift
    ;;
esac
if [ $# -eq 0 ]; then
    echo "usage: qvcc-wrap [--results-dir=DIR] COMPILER [ARG ...]" >&2
    exit 2
fi
"$@"
status=$?
if [ "$status" -eq 0 ]; then
    self=$(readlink -f -- "$0") &&
        "$(dirname -- "$self")/qvreport" --wrapped-compile "$@" </dev/null >/dev/null
fi
exit "$status"
