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

best() {
    local runs=$1 b='' s e t
    shift
    for ((i = 0; i < runs; ++i)); do
        clean
        s=$(date +%s%N)
        "$@" >/dev/null 2>&1
        e=$(date +%s%N)
        t=$(((e - s) / 1000))
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    echo "$b"
}

serial() { "$build/bin/qvreport" --report=summary "${opts[@]}" "${files[@]}"; }
parallel() { "$build/bin/qvreport" --report=summary --jobs="$cores" "${opts[@]}" "${files[@]}"; }
cppcheck_run() { cppcheck -q -j "$cores" "${opts[@]}" "${files[@]}"; }

# The two qvreport runs must agree before their times mean anything.
clean; serial > "$work/serial.txt" 2>/dev/null || { echo "qvreport failed"; exit 1; }
clean; parallel > "$work/parallel.txt" 2>/dev/null || { echo "qvreport --jobs failed"; exit 1; }
cmp -s "$work/serial.txt" "$work/parallel.txt" || { echo "--jobs gave another report"; exit 1; }

s=$(best 3 serial)
p=$(best 3 parallel)
c=$(best 3 cppcheck_run)
clean
awk -v s="$s" -v p="$p" -v c="$c" -v n="$cores" 'BEGIN {
    printf "qvreport serial:       %9.1f ms\n", s / 1000
    printf "qvreport --jobs=%-3d    %9.1f ms   speed-up %.2f = %.2f x cores (target: at least 0.7)\n", n, p / 1000, s / p, s / p / n
    printf "cppcheck -j %-3d        %9.1f ms   qvreport --jobs takes %.2f x cppcheck -j\n", n, c / 1000, p / c
}'
