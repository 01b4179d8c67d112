#!/bin/bash
# Speed of the post-scanner over the C sources of Debian's sqlite3 package,
# against `wc -l` and `cloc` over the same files, in one run. Each figure is
# the best of several runs; the scanner runs with both check levels at
# warning level, writing its records and its symbol file as in a check.
#
# Targets: at least 20 times faster than cloc, and within 15 times the time
# of wc -l. It also prints the ratio to cloc in seven pairs of runs taken
# close together, and their median.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

command -v cloc >/dev/null || apt-get install -y -qq cloc >&2
src=$(qv_fetch_source sqlite3)
qv_build_driver

# Quilt's copies of patched files (.pc) would count some files twice.
mapfile -t files < <(find "$src" -type f -name '*.[ch]' -not -path '*/.pc/*' | sort)
read -r lines bytes < <(cat "${files[@]}" | wc -lc)
echo "sqlite3 sources: ${#files[@]} files, $lines lines, $bytes bytes"

scan() {
    QV_LEVEL=1 QV_SYMFILE=/dev/null "$QV_WORK/postscan_driver" "${files[@]}" 2>"$QV_WORK/bench.qve"
}

# Warm the page cache first.
cat "${files[@]}" >/dev/null
read -r w_wc c_wc < <(qv_best_cpu 10 wc -l "${files[@]}")
read -r w_scan c_scan < <(qv_best_cpu 10 scan)
read -r w_cloc c_cloc < <(qv_best_cpu 3 cloc --quiet "${files[@]}")
# The machine's speed drifts between runs seconds apart, and cloc's run is
# long: pairs of runs close together, each a cscan run (best of 3) beside a
# cloc run, give ratios that drift less than the best times taken apart.
pairs=()
for ((j = 0; j < 7; ++j)); do
    read -r ws _ < <(qv_best_cpu 3 scan)
    read -r wl _ < <(qv_best_cpu 1 cloc --quiet "${files[@]}")
    pairs+=("$(awk -v a="$wl" -v b="$ws" 'BEGIN { printf "%.2f", a / b }')")
done
median=$(printf '%s\n' "${pairs[@]}" | sort -n | sed -n 4p)
records=$(grep -c $'^@.*\001QVCC_' "$QV_WORK/bench.qve" || true)

# CPU time is the steadier figure on a shared machine; wall time includes
# process start-up, which weighs more on the short runs.
awk -v ww="$w_wc" -v ws="$w_scan" -v wl="$w_cloc" -v cw="$c_wc" -v cs="$c_scan" -v cl="$c_cloc" \
    -v rec="$records" 'BEGIN {
    printf "%-8s %10s %10s\n", "", "wall ms", "cpu ms"
    printf "%-8s %10.1f %10.1f\n", "wc -l", ww / 1000, cw / 1000
    printf "%-8s %10.1f %10.1f   (%d records)\n", "cscan", ws / 1000, cs / 1000, rec
    printf "%-8s %10.1f %10.1f\n", "cloc", wl / 1000, cl / 1000
    printf "cscan / wc -l  %8.2f %10.2f   (target at most 15)\n", ws / ww, (cw ? cs / cw : 0)
    printf "cloc / cscan   %8.2f %10.2f   (target at least 20)\n", wl / ws, (cs ? cl / cs : 0)
}'
echo "cloc / cscan, wall, in 7 pairs of runs: ${pairs[*]}; median $median"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
