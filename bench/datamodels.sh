#!/bin/bash
# Cost of the data-model analysis: the checker over sqlite3's sources (with
# the headers and sources its build generates) with the four models against
# the same check with --data-models=none (the checker's -data_models none),
# for the checker alone and for a whole qvreport run. Each figure is the
# best of several runs; the CPU time is the steadier on a busy machine.
#
#   bench/datamodels.sh [BUILD]    BUILD: the build directory (default build)
#
# Target: the analysis adds at most 5 % to the check. Where valgrind is
# installed, the checker's instructions over the six largest files are
# counted too: unlike the times, they do not move with the load of the
# machine.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

qv_sqlite_bench datamodels-bench "${1:-}"
echo "sqlite3: ${#files[@]} files"

tchk_run() {
    for f in "${files[@]}"; do
        "$QUOVIS/lin_i386/bin/tchk" -Wc,-E0 -im -H "$@" "${opts[@]}" -k "$work/$f" 2>/dev/null || true
    done
}
clean() { rm -f ./*.qve ./*.qvs ./*.qvd ./*.k spec.qve; }
report() { clean; "$build/bin/qvreport" --report=summary "$@" "${opts[@]}" "${files[@]}"; }
ratio() { echo "scale=3; $1 / $2" | bc; }

# The two checks take turns, so that a change in the machine's load falls
# on both.
wall='' cpu='' wall2='' cpu2=''
for ((round = 0; round < 5; ++round)); do
    read -r w c < <(qv_best_cpu 1 tchk_run -data_models none)
    if [ -z "$wall" ] || [ "$w" -lt "$wall" ]; then wall=$w; fi
    if [ -z "$cpu" ] || [ "$c" -lt "$cpu" ]; then cpu=$c; fi
    read -r w c < <(qv_best_cpu 1 tchk_run)
    if [ -z "$wall2" ] || [ "$w" -lt "$wall2" ]; then wall2=$w; fi
    if [ -z "$cpu2" ] || [ "$c" -lt "$cpu2" ]; then cpu2=$c; fi
done
echo "checker: without the analysis ${wall} us (CPU ${cpu} us), with it ${wall2} us (CPU ${cpu2} us);" \
    "ratio $(ratio "$wall2" "$wall") (CPU $(ratio "$cpu2" "$cpu")) (target: at most 1.05)"
read -r rwall rcpu < <(qv_best_cpu 3 report --data-models=none)
read -r rwall2 rcpu2 < <(qv_best_cpu 3 report)
echo "qvreport: without the analysis ${rwall} us (CPU ${rcpu} us), with it ${rwall2} us (CPU ${rcpu2} us);" \
    "ratio $(ratio "$rwall2" "$rwall") (CPU $(ratio "$rcpu2" "$rcpu")) (target: at most 1.05)"
if command -v valgrind >/dev/null; then
    instructions() {
        local total=0 f n
        for f in $(ls -S ./*.c | head -6); do
            n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$QUOVIS/lin_i386/bin/tchk" -Wc,-E0 -im -H \
                "$@" "${opts[@]}" -k "$work/${f#./}" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
            total=$((total + n))
        done
        echo "$total"
    }
    i0=$(instructions -data_models none)
    i1=$(instructions)
    echo "checker instructions (six largest files): without ${i0}, with ${i1}; ratio $(ratio "$i1" "$i0") (target: at most 1.05)"
fi
report >/dev/null 2>&1 || true
"$build/bin/qvreport" --no-check --report=summary "${opts[@]}" "${files[@]}" 2>/dev/null | sed -n '/Data models/,$p'
