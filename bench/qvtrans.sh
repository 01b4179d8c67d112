#!/bin/sh
# Measures qvtrans on one million raw errors over a set of source files,
# against awk copying the same stream line by line. Prints the ratio.
# Usage: bench/qvtrans.sh [BUILD_DIR]   (default: build)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v dir="$work" -v nentries=300 -v nfiles=40 -v nlines=5000 -v nerrors=1000000 \
    -f "$here/qvtrans_gen.awk"
"$bin/qvdbgen" "$work/cat.txt" "$work/db"

now() { date +%s.%N; }
# Best of three for each, so a stray hiccup does not decide the figure.
best() {
    b=""
    for i in 1 2 3; do
        t0=$(now)
        "$@" >/dev/null 2>&1 || [ $? -eq 1 ]
        t1=$(now)
        t=$(echo "$t1 $t0" | awk '{ printf "%.3f", $1 - $2 }')
        if [ -z "$b" ] || [ "$(echo "$t $b" | awk '{ print ($1 < $2) }')" = 1 ]; then b=$t; fi
    done
    echo "$b"
}
size=$(wc -c < "$work/stream")
t_awk=$(best awk '{ print }' "$work/stream")
t_qv=$(best "$bin/qvtrans" "$work/stream" "$work/db")
echo "stream: 1000000 errors, $size bytes, 40 source files"
echo "awk line copy: ${t_awk}s"
echo "qvtrans:       ${t_qv}s"
echo "$t_qv $t_awk" | awk '{ printf "ratio qvtrans/awk: %.2f (target: 3 or below)\n", $1 / $2 }'
