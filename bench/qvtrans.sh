#!/bin/bash
# Measures qvtrans on one million raw errors over a set of source files,
# against awk copying the same stream line by line, and prints the ratio.
# Times are CPU seconds (user + system) of alternating runs: the ratio of
# the best of each, and the median of the ratios of adjacent pairs, so that
# other load on the machine sways the figures little. The load average is
# printed with them.
# Usage: bench/qvtrans.sh [BUILD_DIR]   (default: build)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

errors=1000000 files=40
awk -v dir="$work" -v nentries=300 -v nfiles=$files -v nlines=5000 -v nerrors=$errors \
    -f "$here/qvtrans_gen.awk"
"$bin/qvdbgen" "$work/cat.txt" "$work/db"

# cpu COMMAND...: the CPU time of one run, output discarded.
cpu() {
    { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}
# qvtrans exits with 1 when a record is an error, as half of these are.
run_qvtrans() { "$bin/qvtrans" "$@" || [ $? -eq 1 ]; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }

# The two alternate, nine runs each; the best of each counts, and so does
# the median of the pairs' ratios.
load_before=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || true)
t_awk="" t_qv="" ratios=""
for _ in 1 2 3 4 5 6 7 8 9; do
    a=$(cpu awk '{ print }' "$work/stream"); smaller "$a" "$t_awk" && t_awk=$a
    q=$(cpu run_qvtrans "$work/stream" "$work/db"); smaller "$q" "$t_qv" && t_qv=$q
    ratios="$ratios $(awk -v q="$q" -v a="$a" 'BEGIN { if (a > 0) printf "%.4f", q / a }')"
done
size=$(wc -c < "$work/stream")
echo "stream: $errors errors, $size bytes, $files source files"
echo "load average: $load_before (before), $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || true) (after)"
echo "awk line copy: ${t_awk}s"
echo "qvtrans:       ${t_qv}s"
awk -v q="$t_qv" -v a="$t_awk" 'BEGIN { printf "ratio qvtrans/awk: %.2f (target: 3 or below)\n", q / a }'
echo "$ratios" | tr ' ' '\n' | grep . | sort -n |
    awk '{ r[NR] = $1 } END { if (NR) printf "median ratio of adjacent runs: %.2f\n", r[int((NR + 1) / 2)] }'
