#!/usr/bin/env bash
# Start-up cost: the shell with every command registered, running an empty
# script, against tclsh running an empty script that loads TclX.
#   bench/startup.sh [BUILD_DIR] [RUNS]
# The test shell starts exactly as qvreport does and adds a file read, so its
# figure bounds qvreport's from above.
set -euo pipefail
build=${1:-build}
runs=${2:-300}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/empty.tcl"
echo 'package require Tclx' > "$tmp/tclx.tcl"
export QUOVIS=${QUOVIS:-$build/quovis}

timeit() { # command... -> seconds for $runs runs
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
# Warm the caches once for each.
"$build/bin/qvtclsh" "$tmp/empty.tcl"; tclsh "$tmp/tclx.tcl"
qv=$(timeit "$build/bin/qvtclsh" "$tmp/empty.tcl")
tcl=$(timeit tclsh "$tmp/tclx.tcl")
awk -v qv="$qv" -v tcl="$tcl" -v n="$runs" 'BEGIN {
  printf "start-up, %d runs each\n", n
  printf "  qvreport shell, empty script : %8.2f ms per run\n", qv / n / 1000
  printf "  tclsh + package require Tclx : %8.2f ms per run\n", tcl / n / 1000
  printf "  ratio qvreport / tclsh       : %8.2f (target <= 1.5)\n", qv / tcl
}'
