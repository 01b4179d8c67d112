#!/bin/bash
# Speed of a check: qvreport over the C sources of Debian's lua5.4 package
# (the checker, the post-scanner, the link step and the report), against
# `clang -fsyntax-only` over the same files with the same options, in one
# run; then the same in a strict mode against a profile (-Xc99 -Yposix2008)
# against clang in that dialect. Each figure is the best of several runs.
#
#   bench/checker.sh [BUILD]    BUILD: the build directory (default build)
#
# Target: within 1.5 times clang's time.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

build=$(cd "${1:-$QV_SRC/build}" && pwd)
export QUOVIS=$build/quovis
work=$QV_WORK/checker-bench
rm -rf "$work"
mkdir -p "$work"
qv_lua_work "$work"
cd "$work"
mapfile -t files < <(ls ./*.c | sed 's|^\./||')
read -r lines bytes < <(cat "${files[@]}" | wc -lc)
echo "lua5.4 sources: ${#files[@]} files, $lines lines, $bytes bytes"
opts=(-DLUA_COMPAT_5_3 -DLUA_USE_LINUX)
# The checker's own front-end words for the default mode (Xa).
clang_opts=(-std=gnu89 -ferror-limit=0 "${opts[@]}")

# A strict check against a profile, which looks every API reference up in
# the standard lists: the mode's front-end words on clang's side.
profile_opts=(-Xc99 -Yposix2008 -DLUA_COMPAT_5_3 -DLUA_USE_POSIX)
clang_profile_opts=(-std=c99 -pedantic -ferror-limit=0 -DLUA_COMPAT_5_3 -DLUA_USE_POSIX)

qvreport_run() { "$build/bin/qvreport" --report=summary "${opts[@]}" "${files[@]}"; }
clang_run() { clang -fsyntax-only "${clang_opts[@]}" "${files[@]}"; }
qvreport_profile_run() { "$build/bin/qvreport" --report=summary "${profile_opts[@]}" "${files[@]}"; }
clang_profile_run() { clang -fsyntax-only "${clang_profile_opts[@]}" "${files[@]}"; }
tchk_run() {
    for f in "${files[@]}"; do
        "$QUOVIS/lin_i386/bin/tchk" -Wc,-dumpulm=bench.qvs -Wc,-E0 -im -H "${opts[@]}" -k "$work/$f"
    done
}

clang_run >/dev/null 2>&1 || { echo "clang cannot check the sources"; exit 1; }
# Status 1 only says that the report holds errors (lua defines main twice).
qvreport_run >/dev/null 2>&1 || [ $? -eq 1 ] || { echo "qvreport failed"; exit 1; }
qvreport_profile_run >/dev/null 2>&1 || [ $? -eq 1 ] || { echo "qvreport failed under the profile"; exit 1; }
c=$(qv_best 5 clang_run)
q=$(qv_best 5 qvreport_run)
t=$(qv_best 5 tchk_run)
cp=$(qv_best 5 clang_profile_run)
qp=$(qv_best 5 qvreport_profile_run)
awk -v c="$c" -v q="$q" -v t="$t" -v cp="$cp" -v qp="$qp" 'BEGIN {
    printf "clang -fsyntax-only:           %8.1f ms\n", c / 1000
    printf "qvreport (all):                %8.1f ms   %.2f x clang (target: at most 1.5)\n", q / 1000, q / c
    printf "tchk alone:                    %8.1f ms   %.2f x clang\n", t / 1000, t / c
    printf "clang -std=c99 -pedantic:      %8.1f ms\n", cp / 1000
    printf "qvreport -Xc99 -Yposix2008:    %8.1f ms   %.2f x clang (target: at most 1.5)\n", qp / 1000, qp / cp
}'
