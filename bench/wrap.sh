#!/bin/bash
# What qvcc-wrap adds to a build: an autotools package of Debian (GNU hello
# by default: its program and the gnulib library it links) configured and
# built with make -j, plainly and with CC="qvcc-wrap gcc", in fresh copies;
# the rounds take turns, and each figure is the best of them. The wrapped
# build's programs and objects are compared byte for byte with the plain
# build's, and its report is printed beside that of the same sources
# through bear's compilation database.
#
#   bench/wrap.sh [BUILD [PACKAGE [JOBS]]]   BUILD: the build directory (default build)
#
# Target: the wrapped make -j within 2 x the plain one (every compile is
# then also a check, run in the same rule).
#
# QV_ROUNDS (default 3) sets the number of rounds.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

build=$(cd "${1:-$QV_SRC/build}" && pwd)
pkg=${2:-hello}
jobs=${3:-6}
export QUOVIS=$build/quovis
rounds=${QV_ROUNDS:-3}
wrap=$build/bin/qvcc-wrap
src=$(qv_fetch_source "$pkg")
work=$QV_WORK/wrap-bench
rm -rf "$work"
mkdir -p "$work"

# Every build is made in $work/tree, so that the paths compiled into the
# objects' debugging information are the same, then moved to $work/$1.
tree=$work/tree

# A fresh configured copy in $tree, with CC as given and the checks'
# options in its .qvreport.
configured() {
    local cc=$1
    rm -rf "$tree"
    cp -a "$src" "$tree"
    printf '%s\n' ${QV_WRAP_OPTIONS:--Yxsi2024} > "$tree/.qvreport"
    (cd "$tree" && CC=$cc QVREPORT_RESULTS=$tree/qv ./configure -q >/dev/null 2>&1)
}

# Seconds make -j takes in $tree, which then becomes $work/$1.
timed_make() {
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$tree" && QVREPORT_RESULTS=$tree/qv make -s -j"$jobs" >/dev/null 2>&1)
    t1=$(date +%s.%N)
    rm -rf "$work/$1"
    mv "$tree" "$work/$1"
    echo "$t1 - $t0" | bc
}

plain=() wrapped=()
for ((r = 0; r < rounds; r++)); do
    configured gcc
    plain+=("$(timed_make plain)")
    configured "$wrap gcc"
    rm -rf "$tree/qv"
    wrapped+=("$(timed_make wrapped)")
done
best() { printf '%s\n' "$@" | sort -n | head -1; }
p=$(best "${plain[@]}")
w=$(best "${wrapped[@]}")
echo "make -j$jobs of $pkg: plain ${p} s, through qvcc-wrap ${w} s, ratio $(echo "scale=2; $w / $p" | bc)"

# The build's outputs: every object, library and program is the plain
# build's (config.status and libtool, scripts that configure writes, name
# the CC they were given).
differ=0 count=0
while IFS= read -r f; do
    count=$((count + 1))
    cmp -s "$work/plain/$f" "$work/wrapped/$f" || { echo "differs: $f"; differ=$((differ + 1)); }
done < <(cd "$work/plain" && find . -type f \( -name '*.o' -o -name '*.a' -o -perm -u+x \) ! -path './build-aux/*' ! -name configure ! -name '*.sh' ! -name config.status ! -name libtool | sort)
echo "build outputs compared: $count, differing: $differ"

# The report of the results the build left (moved with its tree: they are
# found by their paths in it), and that of bear's database.
cd "$work/wrapped"
"$build/bin/qvreport" --no-check --results-dir=qv --report=details > "$work/wrapped.txt" 2>&1 || true
configured gcc
(cd "$tree" && bear -- make -s -j"$jobs" >/dev/null 2>&1)
cd "$tree"
"$build/bin/qvreport" --compile-commands=compile_commands.json --results-dir=qvbear --report=details > "$work/bear.txt" 2>&1 || true
cmp -s "$work/wrapped.txt" "$work/bear.txt" && same=yes || same=no
echo "reports: through qvcc-wrap $(grep -c '^[^ ].*:[0-9]*: ' "$work/wrapped.txt") findings, through bear $(grep -c '^[^ ].*:[0-9]*: ' "$work/bear.txt"); the same: $same"
# The programs the wrapped build made are programs, and run.
for p in $(cd "$work/wrapped" && find . -type f -perm -u+x -newer configure ! -path './qv/*'); do
    file -b "$work/wrapped/$p" | grep -q '^ELF.*executable' || continue
    echo "program $p: $(file -b "$work/wrapped/$p" | cut -d, -f1); $("$work/wrapped/$p" --version 2>&1 | head -1 || true)"
done
