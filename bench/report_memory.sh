#!/bin/bash
# Peak memory of the report in each format over a generated tree with many
# findings: the sources are made, checked once, and each format is then
# written with --no-check from the same results, under /usr/bin/time -v
# (its maximum resident size). Beside them stands the floor every report
# stands on: a shell that only loads the same results into the message
# database (msgdb load of every .qve), which keeps its records whole by
# design.
#
#   bench/report_memory.sh [BUILD [FINDINGS]]
#       BUILD: the build directory (default build)
#       FINDINGS: about how many findings (default 100000)
#
# QV_FORMATS (default: all of them) lists the formats to measure; QV_BEFORE
# names another qvreport program (an earlier build) whose figures
# are printed beside this build's, on the same results.
#
# Each file holds 1,000 findings (a multi-character constant a line, and ten
# calls of functions declared nowhere, whose names differ from file to file,
# each called without a declaration and undefined at the link), so that a report bounded by the largest file's findings stays flat
# as the files grow in number.
set -euo pipefail
QV_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$QV_SRC/build}" && pwd)
findings=${2:-100000}
export QUOVIS=$build/quovis
qvreport=$build/bin/qvreport
before=${QV_BEFORE:-}
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is needed (Debian package time)" >&2; exit 2; }
[ -x "$qvreport" ] || { echo "$0: no $qvreport" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
perfile=1000
files=$(( (findings + perfile - 1) / perfile ))
lines=$(( perfile - 20 ))
mkdir -p "$work/src"
cd "$work/src"
awk -v files="$files" -v lines="$lines" 'BEGIN {
    for (f = 0; f < files; f++) {
        name = sprintf("f%05d.c", f)
        print "int f" f "(int x)\n{" > name
        for (i = 0; i < lines; i++)
            printf "    x += %cab%c;\n", 39, 39 > name
        for (i = 0; i < 10; i++)
            printf "    x += g%d_%d(x);\n", f, i > name
        print "    return x;\n}" > name
        close(name)
    }
}'
ls ./*.c | sed 's|^\./||' > files.txt
mapfile -t srcs < files.txt
jobs=$(( $(nproc) < 5 ? $(nproc) : 5 ))
start=$(date +%s)
"$qvreport" --jobs="$jobs" --report=summary "${srcs[@]}" > "$work/check.txt" || true
grep -q "^${#srcs[@]} files: ${#srcs[@]} checked" "$work/check.txt" ||
    { echo "$0: the check did not check every file:"; head -3 "$work/check.txt"; exit 1; }
total=$(awk '$1 == "Total" { print $2; exit }' "$work/check.txt")
qve=$(cat ./*.qve | wc -c)
echo "${#srcs[@]} files, $total findings, $((qve / 1048576)) MB of results; checked in $(( $(date +%s) - start )) s"

# The peak resident size of a command in MB, and its wall time in seconds.
peak() {
    local out=$1 s e
    shift
    s=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.txt" "$@" > "$out" 2>/dev/null || true
    e=$(date +%s%N)
    awk -v t=$(( (e - s) / 1000000 )) '/Maximum resident set size/ {
        printf "%8.0f MB %7.1f s", $NF / 1024, t / 1000 }' "$work/time.txt"
}

# A report without its program's build date, which the two programs differ in.
undated() {
    sed -E 's/built( |" : ")[A-Z][a-z]{2} [ 0-9]{2} [0-9]{4} [0-9:]{8}/built/' "$1"
}

cat > "$work/load.tcl" <<'EOF'
msgdb init
foreach f [glob *.qve] { msgdb load $f }
puts [lindex [msgdb stats] 0]
EOF
printf '%-12s %s\n' "msgdb load" "$(peak "$work/load.out" "$build/bin/qvtclsh" "$work/load.tcl")"
for format in ${QV_FORMATS:-text html json sarif gcc codeclimate}; do
    line=$(peak "$work/report.$format" "$qvreport" --no-check --format="$format" --report=all "${srcs[@]}")
    size=$(( $(wc -c < "$work/report.$format") / 1048576 ))
    if [ -n "$before" ]; then
        was=$(peak "$work/before.$format" "$before" --no-check --format="$format" --report=all "${srcs[@]}")
        same=$(cmp -s <(undated "$work/report.$format") <(undated "$work/before.$format") &&
            echo same || echo DIFFERENT)
        printf '%-12s %s   before: %s   %4d MB of report, %s\n' "$format" "$line" "$was" "$size" "$same"
    else
        printf '%-12s %s   %4d MB of report\n' "$format" "$line" "$size"
    fi
done
