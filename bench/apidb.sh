#!/bin/sh
# Measures apidb load of generated symbol files (five million lines in all),
# then calc, stds and idents, against one awk pass that counts keys and
# identifiers over the same files. Times are wall-clock times: a load of
# several files reads and splits them on worker threads while it files
# their lines, so its CPU time (shown too) is larger. Prints the ratio of
# the wall times and the peak memory,
# and the peak memory again for files whose every definition carries a
# long repeated text (it should hardly grow: texts are stored once); then the
# load with QV_PLAIN=1 (no read-ahead workers: the loader reads each file
# itself), and what the workers save, which must stay a tenth of the load.
# Usage: bench/apidb.sh [BUILD_DIR] [LINES]   (defaults: build, 5000000)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
lines=${2:-5000000}
bin=$(cd "$build/bin" && pwd)
QUOVIS=$(cd "$build/quovis" && pwd)
export QUOVIS
unset QV_PLAIN
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/plain" "$work/texts"

gen() {
    awk -v dir="$1" -v nfiles=100 -v nlines="$lines" -v nidents=3000 -v napis=300 -v rest="$2" \
        -f "$here/apidb_gen.awk"
}
gen "$work/plain" ""
gen "$work/texts" "$(printf 'int (const char *%.0s' $(seq 1 40))x)"

cat > "$work/run.tcl" <<'TCL'
set t0 [clock microseconds]
apidb load {*}$argv
set t1 [clock microseconds]
apidb calc
apidb stds
apidb idents
set t2 [clock microseconds]
puts [format "%.3f %.3f %d" [expr {($t1 - $t0) / 1e6}] [expr {($t2 - $t1) / 1e6}] [llength [apidb idents]]]
TCL

now() { date +%s.%N; }
# Best of three, so that a stray hiccup does not decide the figure.
# Prints "wall cpu" of the best awk pass.
best_awk() {
    b=""
    for i in 1 2 3; do
        t0=$(now)
        /usr/bin/time -f "%U %S" -o "$work/cpu" awk '{c[$1]++; i[$5]++}' "$@"
        t1=$(now)
        t=$(echo "$t1 $t0 $(cat "$work/cpu")" | awk '{ printf "%.3f %.2f", $1 - $2, $3 + $4 }')
        if [ -z "$b" ] || [ "$(echo "$t $b" | awk '{ print ($1 < $3) }')" = 1 ]; then b=$t; fi
    done
    echo "$b"
}
# Prints "load query idents peakKB cpu" of the best of three loads (cpu:
# user and system time of the whole shell, workers included).
best_load() {
    b=""
    for i in 1 2 3; do
        r=$(/usr/bin/time -f "%M %U %S" -o "$work/mem" "$bin/qvtclsh" "$work/run.tcl" "$@")
        r="$r $(awk '{ printf "%d %.2f", $1, $2 + $3 }' "$work/mem")"
        if [ -z "$b" ] || [ "$(echo "$r $b" | awk '{ print ($1 < $6) }')" = 1 ]; then b=$r; fi
    done
    echo "$b"
}
files=$(ls "$work/plain"/*.qvs)
size=$(cat $files | wc -c)
set -- $(best_awk $files)
t_awk=$1 cpu_awk=$2
set -- $(best_load $files)
t_load=$1 t_query=$2 idents=$3 mem=$4 cpu_load=$5
set -- $(export QV_PLAIN=1; best_load $files)
t_plain=$1 cpu_plain=$5
set -- $(best_load $(ls "$work/texts"/*.qvs))
mem_texts=$4 t_load_texts=$1
base=$(/usr/bin/time -f "%M" "$bin/qvtclsh" /dev/null 2>&1 >/dev/null | tail -1)

echo "symbol files: 100, $lines lines, $size bytes, $idents identifiers"
echo "machine load: $(uptime | sed 's/.*load average: //'), $(nproc) processors"
echo "awk ($(readlink -f "$(command -v awk)")) key and identifier count: ${t_awk}s wall (${cpu_awk}s CPU)"
echo "apidb load:                   ${t_load}s wall (calc, stds, idents: ${t_query}s; whole shell ${cpu_load}s CPU)"
echo "$t_load $t_awk" | awk '{ printf "ratio apidb load/awk, wall time: %.2f (target: 1 or below)\n", $1 / $2 }'
echo "peak memory: ${mem} KB (shell alone: ${base} KB)"
echo "peak memory with a 700-byte text on every definition: ${mem_texts} KB, load ${t_load_texts}s"
echo "$t_load $t_plain $cpu_plain" | awk '{ printf "plain (QV_PLAIN=1): load %.3fs wall (%.2fs CPU); the workers save %.0f %%\n", $2, $3, 100 * ($2 - $1) / $2 }'
