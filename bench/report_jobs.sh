#!/bin/bash
# Speed of checks, serial and parallel: qvreport over the C sources of
# Debian's sqlite3 package (src/*.c with the headers and sources its build
# generates, so that every file parses to its end), serially and with
# --jobs equal to the number of cores, against clang -fsyntax-only over the
# same files with the same options, once per file serially and under
# `xargs -P` with the same count, in one run. The four runs take turns, so
# that other work on the machine falls on all of them alike; each figure is
# the best of several rounds, and every qvreport run starts from sources
# without results, so that every file is checked.
#
#   bench/report_jobs.sh [BUILD]    BUILD: the build directory (default build)
#
# Targets: qvreport --jobs=N within 1.3 x the wall time of clang under
# xargs -P N, and serial qvreport within 1.15 x clang run once per file.
#
# The tail of a parallel run (the link step over the link files, which runs
# beside the report's reading back of the results) is timed apart, so that
# the figures show where the parallel run's time goes.
#
# Beside them stands the earlier peer, cppcheck -j over the same files with
# the same options (Debian package cppcheck).
#
# QV_ROUNDS (default 3) sets the number of rounds.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

build=$(cd "${1:-$QV_SRC/build}" && pwd)
export QUOVIS=$build/quovis
rounds=${QV_ROUNDS:-3}
clang=$(command -v clang-14 || command -v clang || true)
[ -n "$clang" ] || { echo "clang not found (Debian package clang-14)" >&2; exit 1; }
work=$QV_WORK/report-jobs-bench
rm -rf "$work"
mkdir -p "$work"
qv_sqlite_work "$work"
cd "$work"

# sqlite3's Tcl test harness (tclsqlite.c, test*.c) needs Tcl's headers;
# without them it is left out.
opts=(-DSQLITE_CORE -I.)
tcl_inc=$(dirname "$(find /usr/include -name tcl.h -path '*tcl8.6*' 2>/dev/null | head -n 1)")
if [ -f "$tcl_inc/tcl.h" ]; then
    opts+=(-I"$tcl_inc")
    mapfile -t files < <(ls ./*.c | sed 's|^\./||')
else
    echo "no Tcl headers: tclsqlite.c and test*.c left out"
    mapfile -t files < <(ls ./*.c | sed 's|^\./||' | grep -v -e '^tclsqlite\.c$' -e '^test')
fi
n=${#files[@]}
read -r lines bytes < <(cat "${files[@]}" | wc -lc)
cores=$(nproc)
echo "sqlite3 sources: $n files, $lines lines, $bytes bytes; $cores cores; $("$clang" --version | head -n 1)"
# The checker's own front-end words for the default mode (Xa).
clang_opts=(-fsyntax-only -std=gnu89 -ferror-limit=0 "${opts[@]}")

clean() { rm -f ./*.qve ./*.qvs ./*.k spec.qve; }

qv_serial() { "$build/bin/qvreport" --report=summary "${opts[@]}" "${files[@]}"; }
qv_parallel() { "$build/bin/qvreport" --report=summary --jobs="$cores" "${opts[@]}" "${files[@]}"; }
clang_serial() {
    local f status=0
    for f in "${files[@]}"; do "$clang" "${clang_opts[@]}" "$f" || status=1; done
    return $status
}
clang_parallel() { printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$cores" "$clang" "${clang_opts[@]}"; }
cppcheck_run() { cppcheck -q -j "$cores" "${opts[@]}" "${files[@]}"; }
command -v cppcheck >/dev/null || apt-get install -y -qq cppcheck >&2
# The serial tail of a parallel run, over the results it left.
link_step() { TCCDIR=$QUOVIS "$QUOVIS/lin_i386/bin/tchk" -im ./*.k 2>/dev/null; }
report_only() { "$build/bin/qvreport" --report=summary --no-check "${opts[@]}" "${files[@]}"; }

# Every file must parse to its end, for clang and for the checker alike,
# and the two qvreport runs must agree, before their times mean anything.
# qvreport's exit status only says what the checker found.
clang_parallel >/dev/null 2>"$work/clang.err" || { echo "clang cannot check the sources:"; tail -3 "$work/clang.err"; exit 1; }
check_results() {
    local name=$1 stopped
    grep -q "^$n files: $n checked" "$work/$name.txt" ||
        { echo "qvreport $name did not check every file:"; head -3 "$work/$name.txt"; tail -3 "$work/$name.err"; exit 1; }
    stopped=$(grep -l 'cannot be found' ./*.qve || true)
    [ -z "$stopped" ] || { echo "qvreport $name: files stopped early at a missing header:" $stopped; exit 1; }
}
clean; qv_serial > "$work/serial.txt" 2>"$work/serial.err" || true
check_results serial
clean; qv_parallel > "$work/parallel.txt" 2>"$work/parallel.err" || true
check_results parallel
cmp -s "$work/serial.txt" "$work/parallel.txt" || { echo "--jobs gave another report"; exit 1; }

# One timed run: its wall and CPU times in microseconds.
timed() {
    local s e c
    s=$(date +%s%N)
    c=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1 || true; } 2>&1 | awk '{ printf "%d", ($1 + $2) * 1000000 }')
    e=$(date +%s%N)
    echo "$(((e - s) / 1000)) $c"
}
declare -A wall cpu
best() {
    local name=$1 w c
    shift
    read -r w c < <(timed "$@")
    if [ -z "${wall[$name]:-}" ] || [ "$w" -lt "${wall[$name]}" ]; then wall[$name]=$w; fi
    if [ -z "${cpu[$name]:-}" ] || [ "$c" -lt "${cpu[$name]}" ]; then cpu[$name]=$c; fi
}
load=$(cut -d' ' -f1-3 /proc/loadavg)
for ((r = 0; r < rounds; ++r)); do
    best clang_serial clang_serial
    clean; best qv_serial qv_serial
    best clang_parallel clang_parallel
    clean; best qv_parallel qv_parallel
    best link_step link_step
    best report_only report_only
    best cppcheck cppcheck_run
done
clean
# Other work on the machine takes cores from the parallel runs: the load
# average is shown with the figures, and CPU times show the cost apart
# from it.
echo "load average before the timed runs: $load; best of $rounds rounds"
awk -v n="$cores" -v cs="${wall[clang_serial]}" -v csc="${cpu[clang_serial]}" \
    -v qs="${wall[qv_serial]}" -v qsc="${cpu[qv_serial]}" \
    -v cp="${wall[clang_parallel]}" -v cpc="${cpu[clang_parallel]}" \
    -v qp="${wall[qv_parallel]}" -v qpc="${cpu[qv_parallel]}" \
    -v l="${wall[link_step]}" -v lc="${cpu[link_step]}" \
    -v rp="${wall[report_only]}" -v rpc="${cpu[report_only]}" \
    -v cc="${wall[cppcheck]}" -v ccc="${cpu[cppcheck]}" 'BEGIN {
    printf "clang, once per file:      %9.1f ms wall %9.1f ms CPU\n", cs / 1000, csc / 1000
    printf "qvreport serial:           %9.1f ms wall %9.1f ms CPU   %.2f x clang (target: at most 1.15)\n", qs / 1000, qsc / 1000, qs / cs
    printf "clang, xargs -P %-3d        %9.1f ms wall %9.1f ms CPU   speed-up %.2f = %.2f x cores\n", n, cp / 1000, cpc / 1000, cs / cp, cs / cp / n
    printf "qvreport --jobs=%-3d        %9.1f ms wall %9.1f ms CPU   %.2f x clang -P (target: at most 1.3); speed-up %.2f = %.2f x cores\n", n, qp / 1000, qpc / 1000, qp / cp, qs / qp, qs / qp / n
    tail = l > rp ? l : rp
    printf "  at its end: the link step  %7.1f ms wall %9.1f ms CPU\n", l / 1000, lc / 1000
    printf "  beside the report read back %6.1f ms wall %9.1f ms CPU\n", rp / 1000, rpc / 1000
    printf "  the checks before them     %7.1f ms wall (%.2f x clang -P)\n", (qp - tail) / 1000, (qp - tail) / cp
    printf "cppcheck -j %-3d            %9.1f ms wall %9.1f ms CPU   qvreport --jobs takes %.2f x its wall time\n", n, cc / 1000, ccc / 1000, qp / cc
}'
