#!/bin/sh
# qvreport as installed: the program needs QUOVIS, the installation root, so
# this launcher finds the root from its own place and runs the program there.
# A QUOVIS already set is kept, as the program itself documents it.
self=$(readlink -f -- "$0") || exit 127
root=$(dirname -- "$(dirname -- "$self")")/lib/quovis
if [ -z "${QUOVIS:-}" ]; then
    QUOVIS=$root
    export QUOVIS
fi
exec "$root/libexec/qvreport" "$@"
