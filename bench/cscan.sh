#!/bin/bash
# Speed of the post-scanner over the C sources of Debian's sqlite3 package,
# against `wc -l` and `cloc` over the same files, in one run. Each figure is
# the best of several runs; the scanner runs with both check levels at
# warning level, writing its records and its symbol file as in a check.
#
# Targets: at least 20 times faster than cloc, and within 15 times the time
# of wc -l.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/cscan_sources.sh"

command -v cloc >/dev/null || apt-get install -y -qq cloc >&2
src=$(qv_fetch_source sqlite3)
qv_build_driver

# Quilt's copies of patched files (.pc) would count some files twice.
mapfile -t files < <(find "$src" -type f -name '*.[ch]' -not -path '*/.pc/*' | sort)
read -r lines bytes < <(cat "${files[@]}" | wc -lc)
echo "sqlite3 sources: ${#files[@]} files, $lines lines, $bytes bytes"

# best RUNS COMMAND...: the shortest wall time of RUNS runs, in microseconds.
best() {
    local runs=$1 b='' s e t
    shift
    for ((i = 0; i < runs; ++i)); do
        s=$(date +%s%N)
        "$@" >/dev/null 2>&1
        e=$(date +%s%N)
        t=$(((e - s) / 1000))
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    echo "$b"
}

scan() {
    QV_LEVEL=1 QV_SYMFILE=/dev/null "$QV_WORK/cscan_driver" "${files[@]}" 2>"$QV_WORK/bench.qve"
}

# Warm the page cache first.
cat "${files[@]}" >/dev/null
t_wc=$(best 10 wc -l "${files[@]}")
t_scan=$(best 10 scan)
t_cloc=$(best 3 cloc --quiet "${files[@]}")
records=$(grep -c $'^@.*\001QVCC_' "$QV_WORK/bench.qve" || true)

awk -v wc="$t_wc" -v sc="$t_scan" -v cl="$t_cloc" -v rec="$records" 'BEGIN {
    printf "wc -l     %9.1f ms\n", wc / 1000
    printf "cscan     %9.1f ms   %d records\n", sc / 1000, rec
    printf "cloc      %9.1f ms\n", cl / 1000
    printf "cscan / wc -l   = %6.2f   (target at most 15)\n", sc / wc
    printf "cloc / cscan    = %6.2f   (target at least 20)\n", cl / sc
}'
