#!/bin/bash
# Cost of the portability matrix: qvreport over sqlite3's sources (with the
# headers and sources its build generates) with the matrix of all three
# platforms against the same report with --platforms=none, both for the
# report alone (--no-check, on results already there) and for a whole run
# that checks every file. Each figure is the best of several runs.
#
#   bench/platforms.sh [BUILD]    BUILD: the build directory (default build)
#
# Target: the matrix adds at most 10 % to a report's time.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/cscan_sources.sh"

build=$(cd "${1:-$QV_SRC/build}" && pwd)
export QUOVIS=$build/quovis
work=$QV_WORK/platforms-bench
rm -rf "$work"
mkdir -p "$work"
qv_sqlite_work "$work"
cd "$work"
mapfile -t files < <(ls ./*.c | sed 's|^\./||')
opts=(-DSQLITE_CORE -I.)
report() { "$build/bin/qvreport" --report=summary,apis "$@" "${opts[@]}" "${files[@]}"; }
clean() { rm -f ./*.qve ./*.qvs ./*.qvd ./*.k spec.qve; }

clean
report --platforms=none >/dev/null 2>&1 || true
echo "sqlite3: ${#files[@]} files"
without=$(qv_best 5 report --no-check --platforms=none)
with=$(qv_best 5 report --no-check)
echo "report alone: without the matrix ${without} us, with it ${with} us, ratio $(echo "scale=3; $with / $without" | bc)"

full() { clean; report "$@"; }
fwithout=$(qv_best 3 full --platforms=none)
fwith=$(qv_best 3 full)
echo "check and report: without the matrix ${fwithout} us, with it ${fwith} us, ratio $(echo "scale=3; $fwith / $fwithout" | bc)"
