#!/bin/sh
# The message database against two peers on one generated error-record file
# of a million records (varied messages, files and reasons):
#   msgdb   msgdb load, msgdb stats and a full unexpanded/expanded walk
#   awk     awk -F'\001' counting the same records by message
#   sqlite3 the sqlite3 shell importing the records into a table and
#           grouping them by message
# Prints each one's best time of RUNS runs, the peers' times as ratios to
# msgdb's (above 1: msgdb is faster), how msgdb's best run divides between
# load, stats and the walk, and msgdb's peak memory against the file's size;
# then msgdb again with QV_PLAIN=1 (no huge pages, the separator scan a byte
# at a time, no prefetching), and what the fast paths save: each piece of
# fast.h stays only while that is a tenth of a load or more.
#
# usage: bench/msgdb.sh BUILD_DIR [RECORDS [RUNS]]
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [RECORDS [RUNS]]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
records=${2:-1000000}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
for tool in python3 awk sqlite3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is needed" >&2; exit 2; }
done
[ -x "$build/bin/qvtclsh" ] || { echo "$0: no $build/bin/qvtclsh" >&2; exit 2; }

unset QV_PLAIN
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
qve=$work/bench.qve
python3 "$here/msgdb_gen.py" "$records" > "$qve"

cat > "$work/walk.tcl" <<'EOF'
set t0 [clock microseconds]
msgdb load [lindex $argv 0]
set t1 [clock microseconds]
set stats [msgdb stats]
set t2 [clock microseconds]
set n 0
foreach u [msgdb unexpanded] {
    foreach e [msgdb expanded [lindex $u 1]] { incr n }
}
set t3 [clock microseconds]
puts "[lindex $stats 0] records, [lindex $stats 11] forms, $n messages"
puts [format "load %.3f s, stats %.3f s, walk %.3f s" [expr {($t1 - $t0) / 1e6}] \
    [expr {($t2 - $t1) / 1e6}] [expr {($t3 - $t2) / 1e6}]]
EOF
cat > "$work/count.awk" <<'EOF'
/^@/ && $2 != "LineCounts" { n[$2 ": " $8]++ }
END { for (m in n) k++; print k " messages" }
EOF
cat > "$work/import.sql" <<EOF
CREATE TABLE r(file, type, msgid, line, src, std, class, msg,
               s1, c1, t1, s2, c2, t2, s3, c3, t3, s4, c4, t4);
.mode ascii
.separator "\001" "\n"
.import $qve r
.mode list
SELECT count(*) || ' messages' FROM
    (SELECT type, msg, count(*) FROM r WHERE file LIKE '@%' AND type != 'LineCounts' GROUP BY type, msg);
EOF

# best FILE CMD...: the best elapsed seconds and the peak resident KB of
# that run, of RUNS runs; the best run's own output goes to FILE.
best() {
    out=$1
    shift
    bestt=
    bestm=
    i=0
    while [ $i -lt "$runs" ]; do
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$out.run" 2>/dev/null
        read -r t m < "$work/time"
        if [ -z "$bestt" ] || awk "BEGIN { exit !($t < $bestt) }"; then
            bestt=$t
            bestm=$m
            mv "$out.run" "$out"
        fi
        i=$((i + 1))
    done
    echo "$bestt $bestm"
}

set -- $(QUOVIS=$build/quovis best "$work/msgdb.out" "$build/bin/qvtclsh" "$work/walk.tcl" "$qve")
mt=$1 mm=$2
set -- $(export QV_PLAIN=1 QUOVIS=$build/quovis; best "$work/plain.out" "$build/bin/qvtclsh" "$work/walk.tcl" "$qve")
pt=$1
set -- $(best "$work/awk.out" awk -F'\001' -f "$work/count.awk" "$qve")
at=$1
set -- $(best "$work/sqlite.out" sqlite3 -init "$work/import.sql" :memory: </dev/null)
st=$1

size=$(wc -c < "$qve")
echo "file: $records records, $(awk "BEGIN { printf \"%.1f\", $size / 1048576 }") MB"
echo "msgdb:   $(head -n 1 "$work/msgdb.out")"
echo "awk:     $(cat "$work/awk.out")"
echo "sqlite3: $(tail -n 1 "$work/sqlite.out")"
awk -v mt="$mt" -v at="$at" -v st="$st" -v mm="$mm" -v size="$size" \
    -v parts="$(sed -n 2p "$work/msgdb.out")" -v pt="$pt" -v pparts="$(sed -n 2p "$work/plain.out")" 'BEGIN {
    printf "time (best of runs): msgdb %.2f s, awk %.2f s, sqlite3 %.2f s\n", mt, at, st
    printf "ratio awk/msgdb:     %.2f\n", at / mt
    printf "ratio sqlite3/msgdb: %.2f\n", st / mt
    printf "msgdb best run:      %s (the rest: start and exit)\n", parts
    printf "msgdb peak memory:   %.1f MB = %.2f x the file (target below 3)\n", mm / 1024, mm * 1024 / size
    printf "plain (QV_PLAIN=1):  msgdb %.2f s, %s; the fast paths save %.0f %%\n", pt, pparts, 100 * (pt - mt) / pt
}'
