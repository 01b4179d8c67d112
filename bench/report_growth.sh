#!/bin/bash
# How each figure of bench/report_tree.sh grows with the tree: the same runs
# at several sizes (default 1000, 10000 and 100000 files, through the
# compilation database), and for each run the growth exponent k of
# time ~ files^k between the smallest and the largest size (1 is linear).
#
#   bench/report_growth.sh [BUILD [SIZE...]]
#
# QV_TREE keeps the generated trees (default: a temporary directory).
set -euo pipefail
QV_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$QV_SRC/build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
export QV_COMPDB=${QV_COMPDB:-1}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for n in "${sizes[@]}"; do
    echo "== $n files" >&2
    bash "$QV_SRC/bench/report_tree.sh" "$build" "$n" | tee >(cat >&2) |
        awk -v n="$n" '
            /^clang/                       { print n, "clang", $(NF) }
            /^qvreport --jobs/             { print n, "check", $3, $4 }
            /^--incremental, nothing/      { print n, "unchanged", $4, $5 }
            /^--incremental, one file/     { print n, "edited", $5, $6 }
            /^--no-check/                  { print n, "nocheck", $2, $3 }' >> "$out"
done

first=${sizes[0]}
last=${sizes[${#sizes[@]}-1]}
echo
printf '%-10s %8s %8s %12s %12s\n' run "k time" "k memory" "ms at $last" "KB at $last"
for run in clang check unchanged edited nocheck; do
    awk -v run="$run" -v a="$first" -v b="$last" '
        $2 == run && $1 == a { ta = $3; ma = $4 }
        $2 == run && $1 == b { tb = $3; mb = $4 }
        END {
            if (ta == "" || tb == "") exit
            kt = log(tb / ta) / log(b / a)
            km = (ma > 0 && mb > 0) ? sprintf("%8.2f", log(mb / ma) / log(b / a)) : "       -"
            printf "%-10s %8.2f %s %12d %12s\n", run, kt, km, tb, (mb == "" ? "-" : mb)
        }' "$out"
done
