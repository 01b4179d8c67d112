#!/bin/bash
# Speed of parallel checks: qvreport over the C sources of Debian's sqlite3
# package (src/*.c), serially and with --jobs equal to the number of cores,
# against `cppcheck -j` with the same count over the same files, in one run.
# Each figure is the best of several runs; every run starts from sources
# without results, so that every file is checked.
#
#   bench/report_jobs.sh [BUILD]    BUILD: the build directory (default build)
#
# Target: --jobs at least 0.7 x cores faster than the serial run.
#
# Beside it stands what the machine itself gives: the speed-up of as many
# copies of a CPU-bound loop as there are cores, run side by side. Work that
# also touches memory, as checking does, gets less than that.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/cscan_sources.sh"

build=$(cd "${1:-$QV_SRC/build}" && pwd)
export QUOVIS=$build/quovis
command -v cppcheck >/dev/null || apt-get install -y -qq cppcheck >&2
src=$(qv_fetch_source sqlite3)
work=$QV_WORK/report-jobs-bench
rm -rf "$work"
mkdir -p "$work"
cp "$src"/src/*.[ch] "$work/"
cd "$work"
mapfile -t files < <(ls ./*.c | sed 's|^\./||')
read -r lines bytes < <(cat "${files[@]}" | wc -lc)
cores=$(nproc)
echo "sqlite3 sources: ${#files[@]} files, $lines lines, $bytes bytes; $cores cores"
opts=(-DSQLITE_CORE -I.)

clean() { rm -f ./*.qve ./*.qvs ./*.k spec.qve; }

# Every timed run starts from sources without results.
qv_before_run() { clean; }

serial() { "$build/bin/qvreport" --report=summary "${opts[@]}" "${files[@]}"; }
parallel() { "$build/bin/qvreport" --report=summary --jobs="$cores" "${opts[@]}" "${files[@]}"; }
cppcheck_run() { cppcheck -q -j "$cores" "${opts[@]}" "${files[@]}"; }

# The two qvreport runs must report on every file and agree before their
# times mean anything. Their exit status only says what the checker found
# (or that it ended with a status of its own on some file).
clean; serial > "$work/serial.txt" 2>"$work/serial.err" || true
grep -q "^${#files[@]} files: ${#files[@]} checked" "$work/serial.txt" ||
    { echo "qvreport failed"; tail -3 "$work/serial.err"; exit 1; }
clean; parallel > "$work/parallel.txt" 2>"$work/parallel.err" || true
cmp -s "$work/serial.txt" "$work/parallel.txt" || { echo "--jobs gave another report"; exit 1; }

# The machine's own ceiling: one CPU-bound loop of about a second, against
# as many copies side by side as there are cores.
spin() { awk 'BEGIN { for (i = 0; i < 3e7; i++) s += i }'; }
spin_parallel() {
    local i
    for ((i = 0; i < cores; ++i)); do spin & done
    wait
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
read -r s sc < <(qv_best_cpu 3 serial)
read -r p pc < <(qv_best_cpu 3 parallel)
read -r bs _ < <(qv_best_cpu 3 spin)
read -r bp _ < <(qv_best_cpu 3 spin_parallel)
read -r c cc < <(qv_best_cpu 3 cppcheck_run)
clean
# Other work on the machine takes cores from the parallel runs: the load
# average is shown with the figures, and CPU times show the cost of --jobs
# apart from it.
echo "load average before the timed runs: $load"
awk -v s="$s" -v p="$p" -v c="$c" -v sc="$sc" -v pc="$pc" -v cc="$cc" -v n="$cores" -v bs="$bs" -v bp="$bp" 'BEGIN {
    printf "qvreport serial:       %9.1f ms wall %9.1f ms CPU\n", s / 1000, sc / 1000
    printf "qvreport --jobs=%-3d    %9.1f ms wall %9.1f ms CPU   speed-up %.2f = %.2f x cores (target: at least 0.7); CPU %.2f x serial\n", n, p / 1000, pc / 1000, s / p, s / p / n, pc / sc
    printf "CPU loop, one:         %9.1f ms wall\n", bs / 1000
    printf "CPU loop, %-3d at once: %9.1f ms wall   speed-up %.2f = %.2f x cores: the most this machine gives; --jobs reaches %.2f of it\n", n, bp / 1000, n * bs / bp, bs / bp, (s / p) / (n * bs / bp)
    printf "cppcheck -j %-3d        %9.1f ms wall %9.1f ms CPU   qvreport --jobs takes %.2f x the wall time of cppcheck -j\n", n, c / 1000, cc / 1000, p / c
}'
