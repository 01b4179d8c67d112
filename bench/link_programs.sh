#!/bin/bash
# Measures the link step over a tree of many programs that pull in one
# library (each program links its main file and the library files it
# needs), against the same link files linked as one (-link_all), and prints
# the ratio. Times are CPU seconds (user + system) of alternating runs: the
# ratio of the best of each, and the median of the ratios of adjacent
# pairs. The load average is printed with them.
# Usage: bench/link_programs.sh [BUILD_DIR]   (default: build)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
root=$(cd "$build/quovis" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A library of 400 files, each defining 100 functions, declaring 100 names
# of a common header and calling 200 functions of other files at random;
# 60 programs, each calling 20 of them.
units=400 programs=60
awk -v dir="$work" -v nunits=$units -v nprograms=$programs 'BEGIN {
    srand(1)
    for (i = 0; i < nunits; i++) {
        f = dir "/u" i ".k"
        print "tchk-link 1\nsource\t" dir "/u" i ".c" > f
        for (j = 0; j < 100; j++)
            printf "D\tf%d_%d\tu%d.c\t%d\t5\tint (int)\n", i, j, i, j + 1 > f
        for (j = 0; j < 100; j++)
            printf "d\tg%d\tcommon.h\t%d\t5\tint (int)\n", j, j + 1 > f
        for (j = 0; j < 200; j++)
            printf "r\tf%d_%d\tu%d.c\t%d\t5\t\n", int(rand() * nunits), int(rand() * 100), i, j + 200 > f
        close(f)
    }
    for (m = 0; m < nprograms; m++) {
        f = dir "/m" m ".k"
        print "tchk-link 1\nsource\t" dir "/m" m ".c" > f
        printf "D\tmain\tm%d.c\t1\t5\tint (void)\n", m > f
        for (j = 0; j < 20; j++)
            printf "r\tf%d_%d\tm%d.c\t%d\t5\t\n", int(rand() * nunits), int(rand() * 100), m, j + 2 > f
        close(f)
    }
}'
cd "$work"
export TCCDIR=$root
files=$(ls u*.k m*.k)

cpu() {
    { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}
link() { "$root/lin_i386/bin/tchk" -im "$@" $files 2>/dev/null || true; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || true)
t_all="" t_prog="" ratios=""
for _ in 1 2 3 4 5 6 7; do
    a=$(cpu link -link_all); smaller "$a" "$t_all" && t_all=$a
    p=$(cpu link); smaller "$p" "$t_prog" && t_prog=$p
    ratios="$ratios $(awk -v p="$p" -v a="$a" 'BEGIN { if (a > 0) printf "%.4f", p / a }')"
done
echo "link files: $units library files, $programs programs"
echo "load average: $load_before (before), $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || true) (after)"
echo "one link (-link_all): $t_all s"
echo "by program:           $t_prog s"
awk -v p="$t_prog" -v a="$t_all" 'BEGIN { if (a > 0) printf "ratio of the best:    %.2f\n", p / a }'
echo "$ratios" | tr ' ' '\n' | grep . | sort -n | awk '{ r[NR] = $1 } END { printf "median of the pairs:  %.2f\n", r[int((NR + 1) / 2)] }'
