#!/bin/bash
# make_file_array over Tcl arrays of 10,000, 100,000 and 1,000,000 elements,
# and read_file_array of every key, against Debian's cmph tool (package
# libcmph-tools) building CHM and BDZ functions over the same keys and
# querying every key. Times are wall times, the best of several runs; the
# builder draws on several threads, so its CPU time (the mean over the runs,
# every thread counted) is shown beside them, and cmph's too.
#
# Targets: building faster than cmph -a chm at every size and within 2 times
# cmph -a bdz at a million; looking every key up, from the mapped file,
# within 3 times cmph's query. The same again with QV_PLAIN=1 (one thread,
# no prefetching, the reader's plain sums): each piece of fast.h stays only
# while the fast paths save a tenth of a build or of a lookup.
# Usage: bench/filearray.sh [BUILD_DIR] [SIZES...]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
bin=$(cd "$build/bin" && pwd)
QUOVIS=$(cd "$build/quovis" && pwd)
export QUOVIS
command -v cmph >/dev/null || { echo "cmph not found (Debian package libcmph-tools)" >&2; exit 1; }
unset QV_PLAIN
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5
load() { echo "load average $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) CPUs"; }

# Times of make_file_array (best wall time, mean CPU time) and of reading
# every key back, in microseconds. Small arrays are built more often, so
# that their CPU time, counted in hundredths of a second, means something.
cat > "$work/ours.tcl" <<'TCL'
lassign $argv keyFile dir runs
set file_array_path [list $dir]
set f [open $keyFile]
set keys [split [string trimright [read $f] \n] \n]
close $f
set i 0
foreach k $keys {
    set arr($k) v[incr i]
}
proc lookAll {fa keys} {
    foreach k $keys {
        read_file_array $fa $k
    }
}
proc cpu {} {
    lassign [times] user system
    expr {($user + $system) * 1000}
}
set builds [expr {max($runs, 200000 / [llength $keys])}]
set build {}
set cpu0 [cpu]
for {set r 0} {$r < $builds} {incr r} {
    set t0 [clock microseconds]
    set path [make_file_array arr]
    lappend build [expr {[clock microseconds] - $t0}]
}
set buildCpu [expr {([cpu] - $cpu0) / $builds}]
set look {}
for {set r 0} {$r < $runs} {incr r} {
    set fa [open_file_array $path]
    set t0 [clock microseconds]
    lookAll $fa $keys
    lappend look [expr {[clock microseconds] - $t0}]
    close_file_array $fa
}
# One check that the answers are right, outside the timing.
set fa [open_file_array $path]
foreach k [lrange $keys 0 999] {
    if {[read_file_array $fa $k] ne $arr($k)} {
        puts stderr "wrong value for $k"
        exit 1
    }
}
close_file_array $fa
puts "[tcl::mathfunc::min {*}$build] $buildCpu [tcl::mathfunc::min {*}$look] $path"
TCL

# The mean CPU time (user and system) of RUNS runs of a command, in
# microseconds.
cpu_of() {
    local runs=$1 t i
    shift
    t=$( { TIMEFORMAT='%3U %3S'; time (for ((i = 0; i < runs; ++i)); do "$@" >/dev/null 2>&1; done); } 2>&1 )
    awk -v t="$t" -v r="$runs" 'BEGIN { split(t, a, " "); printf "%d", (a[1] + a[2]) * 1e6 / r }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
saved() { awk -v f="$1" -v p="$2" 'BEGIN { printf "%.0f %%", 100 * (p - f) / p }'; }
secs() { awk -v a="$1" 'BEGIN { printf "%.3f s", a / 1e6 }'; }

echo "before: $(load)"
for n in "${sizes[@]}"; do
    keys=$work/keys$n
    awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "sym_%07d_%x\n", i, (i * 2654435761) % 1000003 }' > "$keys"
    read -r build buildCpu look path < <("$bin/qvtclsh" "$work/ours.tcl" "$keys" "$work" "$runs")
    chm=$(qv_best "$runs" cmph -g -a chm -m "$work/k.chm" "$keys")
    bdz=$(qv_best "$runs" cmph -g -a bdz -m "$work/k.bdz" "$keys")
    chmCpu=$(cpu_of "$runs" cmph -g -a chm -m "$work/k.chm" "$keys")
    bdzCpu=$(cpu_of "$runs" cmph -g -a bdz -m "$work/k.bdz" "$keys")
    qchm=$(qv_best "$runs" cmph -m "$work/k.chm" "$keys")
    qbdz=$(qv_best "$runs" cmph -m "$work/k.bdz" "$keys")
    echo "n = $n"
    echo "  build, wall: make_file_array $(secs "$build"), cmph chm $(secs "$chm"), cmph bdz $(secs "$bdz")"
    echo "          ratio to chm $(ratio "$build" "$chm"), to bdz $(ratio "$build" "$bdz")"
    echo "  build, CPU:  make_file_array $(secs "$buildCpu"), cmph chm $(secs "$chmCpu"), cmph bdz $(secs "$bdzCpu")"
    echo "          ratio to chm $(ratio "$buildCpu" "$chmCpu"), to bdz $(ratio "$buildCpu" "$bdzCpu")"
    echo "  lookup, wall (one thread each): read_file_array $(secs "$look"), cmph chm query $(secs "$qchm"), cmph bdz query $(secs "$qbdz")"
    echo "          ratio to chm $(ratio "$look" "$qchm"), to bdz $(ratio "$look" "$qbdz")"
    read -r pbuild pbuildCpu plook path < <(QV_PLAIN=1 "$bin/qvtclsh" "$work/ours.tcl" "$keys" "$work" "$runs")
    echo "  plain paths (QV_PLAIN=1): build $(secs "$pbuild") wall, $(secs "$pbuildCpu") CPU; lookup $(secs "$plook")"
    echo "          the fast paths save $(saved "$build" "$pbuild") of the build's wall time, $(saved "$look" "$plook") of the lookup's"
done
echo "after: $(load)"
