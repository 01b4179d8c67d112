#!/bin/bash
# Cost of the portability matrix: qvreport over sqlite3's sources (with the
# headers and sources its build generates) with the matrix of all three
# platforms against the same report with --platforms=none, both for the
# report alone (--no-check, on results already there) and for a whole run
# that checks every file. Each figure is the best of several runs.
#
#   bench/platforms.sh [BUILD]    BUILD: the build directory (default build)
#
# Target: the matrix adds at most 10 % to a report's time. Where valgrind is
# installed, the instructions of the report alone are counted too: unlike
# the times, they do not move with the load of the machine.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

qv_sqlite_bench platforms-bench "${1:-}"
report() { "$build/bin/qvreport" --report=summary,apis "$@" "${opts[@]}" "${files[@]}"; }
clean() { rm -f ./*.qve ./*.qvs ./*.qvd ./*.k spec.qve; }

clean
report --platforms=none >/dev/null 2>&1 || true
echo "sqlite3: ${#files[@]} files"
ratio() { echo "scale=3; $1 / $2" | bc; }
# Wall and CPU times: on a busy machine the CPU time is the steadier.
read -r wall cpu < <(qv_best_cpu 10 report --no-check --platforms=none)
read -r wall2 cpu2 < <(qv_best_cpu 10 report --no-check)
echo "report alone: without the matrix ${wall} us (CPU ${cpu} us), with it ${wall2} us (CPU ${cpu2} us);" \
    "ratio $(ratio "$wall2" "$wall") (CPU $(ratio "$cpu2" "$cpu"))"

full() { clean; report "$@"; }
read -r fwall fcpu < <(qv_best_cpu 3 full --platforms=none)
read -r fwall2 fcpu2 < <(qv_best_cpu 3 full)
echo "check and report: without the matrix ${fwall} us (CPU ${fcpu} us), with it ${fwall2} us (CPU ${fcpu2} us);" \
    "ratio $(ratio "$fwall2" "$fwall") (CPU $(ratio "$fcpu2" "$fcpu"))"

# Instructions, where valgrind is there: the same on every run.
if command -v valgrind >/dev/null; then
    # qvreport exits 1 when the report shows an error.
    ir() {
        { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/bin/qvreport" --no-check \
            --report=summary,apis "$@" "${opts[@]}" "${files[@]}" 2>&1 >/dev/null || true; } |
            sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
    }
    iw=$(ir --platforms=none)
    ia=$(ir)
    echo "report alone, instructions: without the matrix $iw, with it $ia, ratio $(ratio "$ia" "$iw")"
fi
