#!/bin/bash
# Cost of the wider matrix: qvreport over sqlite3's sources (with the
# headers and sources its build generates) with every platform and version
# word a release engineer asks for (glibc2.17, glibc2.28, glibc, musl,
# windows, macos, macos10.13, wasi) against the same report with the default
# three platforms, for the report alone (--no-check, on results already
# there) and for a whole run that checks every file. Each figure is the best
# of several runs.
#
#   bench/versions.sh [BUILD]    BUILD: the build directory (default build)
#
# Target: at most 1.10 times the default's time. Where valgrind is
# installed, the instructions of the report alone are counted too.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

qv_sqlite_bench versions-bench "${1:-}"
wide=--platforms=glibc2.17,glibc2.28,glibc,musl,windows,macos,macos10.13,wasi
report() { "$build/bin/qvreport" --no-config --report=summary,apis "$@" "${opts[@]}" "${files[@]}"; }
clean() { rm -f ./*.qve ./*.qvs ./*.qvd ./*.k spec.qve; }

clean
report >/dev/null 2>&1 || true
echo "sqlite3: ${#files[@]} files"
ratio() { echo "scale=3; $1 / $2" | bc; }
read -r wall cpu < <(qv_best_cpu 10 report --no-check)
read -r wall2 cpu2 < <(qv_best_cpu 10 report --no-check "$wide")
echo "report alone: the default three ${wall} us (CPU ${cpu} us), all eight ${wall2} us (CPU ${cpu2} us);" \
    "ratio $(ratio "$wall2" "$wall") (CPU $(ratio "$cpu2" "$cpu"))"

full() { clean; report "$@"; }
read -r fwall fcpu < <(qv_best_cpu 3 full)
read -r fwall2 fcpu2 < <(qv_best_cpu 3 full "$wide")
echo "check and report: the default three ${fwall} us (CPU ${fcpu} us), all eight ${fwall2} us (CPU ${fcpu2} us);" \
    "ratio $(ratio "$fwall2" "$fwall") (CPU $(ratio "$fcpu2" "$fcpu"))"

if command -v valgrind >/dev/null; then
    ir() {
        { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/bin/qvreport" --no-config --no-check \
            --report=summary,apis "$@" "${opts[@]}" "${files[@]}" 2>&1 >/dev/null || true; } |
            sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
    }
    iw=$(ir)
    ia=$(ir "$wide")
    echo "report alone, instructions: the default three $iw, all eight $ia, ratio $(ratio "$ia" "$iw")"
fi
