#!/bin/bash
# A report that grows with the tree: qvreport over a generated tree
# (bench/tree_gen.py: files of about 180 lines with the common standard
# headers, calls between files, a few programs), with --jobs equal to the
# number of cores, against clang -fsyntax-only under `xargs -P` with the
# same count over the same files. Then the runs that reuse the results:
# --incremental with nothing changed, with one file edited, and --no-check.
# The report process's peak resident size is read from /proc while it
# runs (its own, not its children's), and given per file.
#
#   bench/report_tree.sh [BUILD [FILES]]
#       BUILD: the build directory (default build)
#       FILES: the size of the tree (default 20000)
#
# QV_COMPDB=1 checks the tree through its compilation database instead of
# a command line; QV_TREE names a directory to keep the tree in (made once
# per size and reused), by default a temporary one.
#
# Targets: report process at most 16 KB per file; --incremental with nothing
# changed at most 1.0 s and with one file edited at most 1.5 s at 20,000
# files; --no-check at most 1.0 s.
set -euo pipefail
QV_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$QV_SRC/build}" && pwd)
n=${2:-20000}
export QUOVIS=$build/quovis
qvreport=$build/bin/qvreport
cores=$(nproc)
clang=$(command -v clang-14 || command -v clang || true)
[ -x "$qvreport" ] || { echo "$0: no $qvreport" >&2; exit 2; }
[ -n "$clang" ] || { echo "$0: clang not found (Debian package clang-14)" >&2; exit 2; }

if [ -n "${QV_TREE:-}" ]; then
    tree=$QV_TREE/tree-$n
else
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT INT TERM
    tree=$tmp/tree-$n
fi
if [ ! -f "$tree/compile_commands.json" ]; then
    rm -rf "$tree"
    python3 "$QV_SRC/bench/tree_gen.py" "$tree" "$n" --compdb
fi
cd "$tree"
mapfile -t files < files

if [ "${QV_COMPDB:-0}" = 1 ]; then
    how=(--compile-commands=compile_commands.json)
else
    how=(-Iinclude "${files[@]}")
fi

# Runs qvreport with the given words; prints "SECONDS PEAK_KB" (the wall
# time and the report process's own peak resident size).
measure() {
    local start end pid peak=0 hwm
    start=$(date +%s%N)
    "$qvreport" "$@" >report.out 2>report.err &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
        [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
        sleep 0.02
    done
    # Status 1 says an Error was shown; 2 and above, that the run failed.
    local st=0
    wait "$pid" || st=$?
    if [ "$st" -gt 1 ]; then
        echo "qvreport ${1:-} ... failed with status $st:" >&2
        tail -5 report.err >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 )) $peak"
}

clean() { find src -name '*.q*' -delete; find src -name '*.k' -delete; rm -rf spec.qv? qvreport.lock .qvcache; }

clean
clang_start=$(date +%s%N)
printf '%s\n' "${files[@]}" | xargs -P "$cores" -n 20 "$clang" -fsyntax-only -std=c99 -Iinclude -w
clang_ms=$(( ($(date +%s%N) - clang_start) / 1000000 ))

read -r full_ms full_kb < <(measure --report=summary --incremental --jobs="$cores" "${how[@]}")
grep -q "^$n files: $n checked" report.out || { echo "not every file was checked:" >&2; head -3 report.out >&2; exit 1; }
grep -q "stopped early\|half-checked" report.out && { echo "some files stopped early" >&2; exit 1; }
read -r same_ms same_kb < <(measure --report=summary --incremental --jobs="$cores" "${how[@]}")
# The edited file gets its text back, so that a kept tree stays the same.
edited=${files[n / 2]}
cp -p "$edited" "$edited.orig"
trap 'mv -f "$edited.orig" "$edited"; [ -z "${tmp:-}" ] || rm -rf "$tmp"' EXIT INT TERM
echo "    return x > 0 ? 0 : 2;" >> "$edited"
read -r edit_ms edit_kb < <(measure --report=summary --incremental --jobs="$cores" "${how[@]}")
read -r nock_ms nock_kb < <(measure --report=summary --no-check "${how[@]}")

per() { echo $(( $1 * 1024 / n )); }
echo "tree: $n files; $cores cores; $("$clang" --version | head -n 1)"
printf '%-34s %9s %12s %10s\n' run "wall ms" "report KB" "B per file"
printf '%-34s %9d\n' "clang -fsyntax-only, xargs -P $cores" "$clang_ms"
printf '%-34s %9d %12d %10d   (%.2f x clang)\n' "qvreport --jobs=$cores" "$full_ms" "$full_kb" "$(per "$full_kb")" \
    "$(echo "$full_ms / $clang_ms" | bc -l)"
printf '%-34s %9d %12d %10d\n' "--incremental, nothing changed" "$same_ms" "$same_kb" "$(per "$same_kb")"
printf '%-34s %9d %12d %10d\n' "--incremental, one file edited" "$edit_ms" "$edit_kb" "$(per "$edit_kb")"
printf '%-34s %9d %12d %10d\n' "--no-check" "$nock_ms" "$nock_kb" "$(per "$nock_kb")"
