#!/bin/sh
# run.sh BUILD_DIR SECONDS: runs every fuzz target of a build configured with
# QV_FUZZ for SECONDS each, starting from its seeds and regression inputs,
# and fails when any target finds a crash, a leak, a hang or an allocation
# beyond the limit. Builds nothing. QV_FUZZ_JOBS targets run at once
# (default 4); QV_FUZZ_TARGETS names a subset; QV_FUZZ_SEEDS names a
# directory with one directory of further seeds per target. What a target finds lands in
# BUILD_DIR/fuzz/findings/TARGET, its log in BUILD_DIR/fuzz/run/TARGET.log.
set -u
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
# Absolute: some targets change into a directory of their own, and the
# fuzzer writes its corpus and findings by these paths.
build=$(cd "$1" 2>/dev/null && pwd) || { echo "$0: no build directory $1" >&2; exit 2; }
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
jobs=${QV_FUZZ_JOBS:-4}
targets=${QV_FUZZ_TARGETS:-"qve qvs policy filearray qvtrans postscan qvgetopt msgdb_cmd apidb_cmd"}

for t in $targets; do
    if [ ! -x "$build/fuzz/fuzz_$t" ]; then
        echo "$0: $build/fuzz/fuzz_$t is missing: configure with CC=clang-14 CXX=clang++-14 -DQV_FUZZ=ON and build fuzz_all" >&2
        exit 2
    fi
done

work=$build/fuzz/run
mkdir -p "$work"

run_one() {
    t=$1
    rm -rf "$work/$t.corpus" "$work/$t.log" "$work/$t.status"
    mkdir -p "$work/$t.corpus" "$build/fuzz/findings/$t"
    dict=
    [ -f "$here/dict/$t.dict" ] && dict="-dict=$here/dict/$t.dict"
    # Standard input is empty: a reader must never wait on it.
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=16384 -print_final_stats=1 $dict \
        -artifact_prefix="$build/fuzz/findings/$t/" \
        "$work/$t.corpus" "$here/corpus/$t" "$here/regress/$t" ${QV_FUZZ_SEEDS:+"$QV_FUZZ_SEEDS/$t"} \
        </dev/null >"$work/$t.log" 2>&1
    echo $? >"$work/$t.status"
}

running=0
for t in $targets; do
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

failed=0
for t in $targets; do
    status=$(cat "$work/$t.status" 2>/dev/null || echo 1)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$work/$t.log" | tail -1)
    printf '%-12s status %s  executions %s  %s\n' "$t" "$status" "${execs:-?}" "${cov:-cov: ?}"
    if [ "$status" != 0 ]; then
        failed=1
        echo "---- $t: $work/$t.log" >&2
        grep -A30 -E '^==[0-9]+==|^SUMMARY|ERROR: libFuzzer|runtime error' "$work/$t.log" | head -40 >&2
    fi
done
exit $failed
