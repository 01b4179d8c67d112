#!/bin/bash
# cksum of a 1 GB file against md5sum over the same file, read from the page
# cache. The file is made in a temporary directory and removed at the end.
# Each figure is the best of several runs.
#
# Target: within 1.1 times md5sum.
# Usage: bench/cksum.sh [BUILD_DIR] [MEGABYTES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
mb=${2:-1024}
bin=$(cd "$build/bin" && pwd)
QUOVIS=$(cd "$build/quovis" && pwd)
export QUOVIS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=3

head -c $((mb * 1024 * 1024)) /dev/urandom > "$work/data"
cat "$work/data" > /dev/null

cat > "$work/ours.tcl" <<'TCL'
lassign $argv file runs
set best {}
for {set r 0} {$r < $runs} {incr r} {
    set t0 [clock microseconds]
    set digest [cksum $file]
    lappend best [expr {[clock microseconds] - $t0}]
}
puts "[tcl::mathfunc::min {*}$best] $digest"
TCL

read -r ours digest < <("$bin/qvtclsh" "$work/ours.tcl" "$work/data" "$runs")
theirs=''
for ((i = 0; i < runs; ++i)); do
    s=$(date +%s%N)
    sum=$(md5sum "$work/data")
    e=$(date +%s%N)
    t=$(((e - s) / 1000))
    if [ -z "$theirs" ] || [ "$t" -lt "$theirs" ]; then theirs=$t; fi
done
[ "${sum%% *}" = "$digest" ] || { echo "digests differ: $digest, md5sum ${sum%% *}" >&2; exit 1; }
awk -v a="$ours" -v b="$theirs" -v mb="$mb" 'BEGIN {
    printf "cksum of %d MB: %.3f s, md5sum %.3f s, ratio %.2f\n", mb, a / 1e6, b / 1e6, a / b }'
