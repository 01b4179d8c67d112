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
# xargs -P N, at most 20 ms from the last check's end to the report's exit,
# and serial qvreport within 1.05 x clang run once per file.
#
# The tail of a parallel run (the link step over the link files, which runs
# beside the report's reading back of the results) is timed apart, so that
# the figures show where the parallel run's time goes; and of each qvreport
# run, the time from the last check's end (the newest result file a check
# wrote: a .qve, .qvs or .k beside the sources) to the report's exit, which
# is what the report still does once the checker is done.
#
# Beside them stands the earlier peer, cppcheck -j over the same files with
# the same options (Debian package cppcheck).
#
# QV_ROUNDS (default 3) sets the number of rounds. Each figure is given as
# the best and the median of the rounds.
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

# One timed run: its wall and CPU times in microseconds, and for a qvreport
# run the time from the newest result file of a check to its exit.
timed() {
    local s e c last
    s=$(date +%s%N)
    c=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1 || true; } 2>&1 | awk '{ printf "%d", ($1 + $2) * 1000000 }')
    e=$(date +%s%N)
    last=$(find . -maxdepth 1 \( \( -name '*.qve' ! -name spec.qve \) -o -name '*.qvs' -o -name '*.k' \) \
        -newermt "@${s:0:10}.${s:10}" -printf '%T@\n' | sort -n | tail -n 1)
    echo "$(((e - s) / 1000)) $c $(awk -v e="$e" -v l="${last:-0}" 'BEGIN { printf "%d", (l > 0 ? e / 1000 - l * 1000000 : 0) }')"
}
declare -A wall cpu after
best() {
    local name=$1 w c a
    shift
    read -r w c a < <(timed "$@")
    wall[$name]="${wall[$name]:-} $w"
    cpu[$name]="${cpu[$name]:-} $c"
    after[$name]="${after[$name]:-} $a"
}
# The best (least) and the median of a list of figures.
least() { tr ' ' '\n' <<<"$1" | grep . | sort -n | head -n 1; }
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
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
echo "load average before the timed runs: $load; $rounds rounds: best / median"
fig() { echo "$(least "$1") $(median "$1")"; }
read -r cs cs_m < <(fig "${wall[clang_serial]}"); read -r csc csc_m < <(fig "${cpu[clang_serial]}")
read -r qs qs_m < <(fig "${wall[qv_serial]}"); read -r qsc qsc_m < <(fig "${cpu[qv_serial]}")
read -r cp cp_m < <(fig "${wall[clang_parallel]}"); read -r cpc cpc_m < <(fig "${cpu[clang_parallel]}")
read -r qp qp_m < <(fig "${wall[qv_parallel]}"); read -r qpc qpc_m < <(fig "${cpu[qv_parallel]}")
read -r l l_m < <(fig "${wall[link_step]}"); read -r lc lc_m < <(fig "${cpu[link_step]}")
read -r rp rp_m < <(fig "${wall[report_only]}"); read -r rpc rpc_m < <(fig "${cpu[report_only]}")
read -r cc cc_m < <(fig "${wall[cppcheck]}"); read -r ccc ccc_m < <(fig "${cpu[cppcheck]}")
read -r sa sa_m < <(fig "${after[qv_serial]}"); read -r pa pa_m < <(fig "${after[qv_parallel]}")
awk -v n="$cores" -v cs="$cs" -v csc="$csc" -v qs="$qs" -v qsc="$qsc" -v cp="$cp" -v cpc="$cpc" \
    -v qp="$qp" -v qpc="$qpc" -v l="$l" -v lc="$lc" -v rp="$rp" -v rpc="$rpc" -v cc="$cc" -v ccc="$ccc" \
    -v cs_m="$cs_m" -v qs_m="$qs_m" -v cp_m="$cp_m" -v qp_m="$qp_m" -v l_m="$l_m" -v rp_m="$rp_m" -v cc_m="$cc_m" \
    -v sa="$sa" -v sa_m="$sa_m" -v pa="$pa" -v pa_m="$pa_m" 'BEGIN {
    printf "clang, once per file:      %9.1f ms wall (median %.1f) %9.1f ms CPU\n", cs / 1000, cs_m / 1000, csc / 1000
    printf "qvreport serial:           %9.1f ms wall (median %.1f) %9.1f ms CPU   %.2f x clang, median %.2f (target: at most 1.05)\n", qs / 1000, qs_m / 1000, qsc / 1000, qs / cs, qs_m / cs_m
    printf "  after its last check      %8.1f ms (median %.1f)\n", sa / 1000, sa_m / 1000
    printf "clang, xargs -P %-3d        %9.1f ms wall (median %.1f) %9.1f ms CPU   speed-up %.2f = %.2f x cores\n", n, cp / 1000, cp_m / 1000, cpc / 1000, cs / cp, cs / cp / n
    printf "qvreport --jobs=%-3d        %9.1f ms wall (median %.1f) %9.1f ms CPU   %.2f x clang -P, median %.2f (target: at most 1.3); speed-up %.2f = %.2f x cores\n", n, qp / 1000, qp_m / 1000, qpc / 1000, qp / cp, qp_m / cp_m, qs / qp, qs / qp / n
    printf "  after its last check      %8.1f ms (median %.1f; target: at most 20)\n", pa / 1000, pa_m / 1000
    printf "  the link step alone       %8.1f ms wall (median %.1f) %9.1f ms CPU\n", l / 1000, l_m / 1000, lc / 1000
    printf "  the report alone (--no-check) %4.1f ms wall (median %.1f) %9.1f ms CPU\n", rp / 1000, rp_m / 1000, rpc / 1000
    printf "cppcheck -j %-3d            %9.1f ms wall (median %.1f) %9.1f ms CPU   qvreport --jobs takes %.2f x its wall time\n", n, cc / 1000, cc_m / 1000, ccc / 1000, qp / cc
}'
