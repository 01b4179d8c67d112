# Sourced by the benchmarks: fetches and unpacks Debian source
# packages (adding a deb-src entry and dpkg-dev when the machine lacks them)
# and builds a small driver that runs the post-scanner over a list of files.
#
#   qv_fetch_source PACKAGE   prints the unpacked source directory
#   qv_build_driver           builds $QV_WORK/postscan_driver
#   qv_lua_work DIR           fills DIR with lua5.4's sources, ready to check
#   qv_sqlite_work DIR        fills DIR with sqlite3's src/*.[ch] and the
#                             headers and sources its build generates
#   qv_best RUNS COMMAND...   the shortest wall time of RUNS runs, in microseconds
#   qv_best_cpu RUNS COMMAND... the shortest wall and CPU times of RUNS runs
#
# QV_WORK (default: a directory under TMPDIR) holds the downloads and the
# driver; QV_SRC is the project's source tree.

QV_SRC=${QV_SRC:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
QV_WORK=${QV_WORK:-${TMPDIR:-/tmp}/quovis-bench}
mkdir -p "$QV_WORK"

qv_have_deb_src() {
    grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}

# Source entries are made from the machine's own binary entries, so that
# the sources come from wherever its packages do.
qv_ensure_apt_source() {
    if ! qv_have_deb_src; then
        echo "adding deb-src entries beside the deb entries" >&2
        local f
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -e "$f" ] || continue
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[^\n]*deb([ \n]|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
        done > /etc/apt/sources.list.d/quovis-bench-src.sources
        if [ -f /etc/apt/sources.list ]; then
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/quovis-bench-src.list
        fi
        apt-get update -qq >&2
    fi
    if ! command -v dpkg-source >/dev/null; then
        apt-get install -y -qq dpkg-dev >&2
    fi
}

qv_fetch_source() {
    local pkg=$1 dir
    dir=$(find "$QV_WORK/src-$pkg" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)
    if [ -z "$dir" ]; then
        qv_ensure_apt_source
        mkdir -p "$QV_WORK/src-$pkg"
        (cd "$QV_WORK/src-$pkg" && apt-get source -qq "$pkg" >&2) || return 1
        dir=$(find "$QV_WORK/src-$pkg" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    fi
    [ -n "$dir" ] || return 1
    echo "$dir"
}

# The driver sets the levels the way qvcc -Xs does (both at warning level),
# lets the scanner write its own symbol file, and scans every file named on
# its command line; records go to standard error.
qv_build_driver() {
    cat > "$QV_WORK/postscan_driver.cpp" <<'CPP'
#include "qvcc/postscan.h"
#include "qvcc/variant.h"
#include <clocale>
#include <cstdio>
#include <cstdlib>
int main(int argc, char **argv)
{
    PostscanOptions options;
    options.check_codeset = options.check_filedes = 1;
    if (const char *l = std::getenv("QV_LEVEL"))
        options.check_codeset = options.check_filedes = std::atoi(l);
    const char *sym = std::getenv("QV_SYMFILE");
    std::setlocale(LC_ALL, "");
    qv_invariantinit();
    int status = 0;
    for (int i = 1; i < argc; ++i)
        status |= cscan(options, argv[i], sym ? sym : "/dev/null");
    return status;
}
CPP
    local tcl_inc
    tcl_inc=$(dirname "$(find /usr/include -name tcl.h -path '*tcl8.6*' | head -n 1)")
    g++ -std=c++20 -O2 -I"$QV_SRC/libqv" -I"$QV_SRC/protocol" -I"$tcl_inc" "$QV_WORK/postscan_driver.cpp" \
        "$QV_SRC/libqv/qvcc/postscan.cpp" "$QV_SRC/libqv/qvcc/variant.cpp" "$QV_SRC/libqv/common/line_reader.cpp" \
        "$QV_SRC/libqv/common/record.cpp" "$QV_SRC/protocol/symfile.cpp" -static -o "$QV_WORK/postscan_driver"
}

qv_best() {
    local runs=$1 b='' s e t i
    shift
    for ((i = 0; i < runs; ++i)); do
        s=$(date +%s%N)
        "$@" >/dev/null 2>&1
        e=$(date +%s%N)
        t=$(((e - s) / 1000))
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    echo "$b"
}

# qv_best_cpu RUNS COMMAND...: the shortest wall time and the shortest CPU
# time (user and system, children included) of RUNS runs, in microseconds.
# A function qv_before_run, when defined, runs untimed before each run.
qv_best_cpu() {
    local runs=$1 bw='' bc='' s e w c i
    shift
    for ((i = 0; i < runs; ++i)); do
        if declare -F qv_before_run >/dev/null; then qv_before_run; fi
        s=$(date +%s%N)
        c=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1 || true; } 2>&1 | awk '{ printf "%d", ($1 + $2) * 1000000 }')
        e=$(date +%s%N)
        w=$(((e - s) / 1000))
        if [ -z "$bw" ] || [ "$w" -lt "$bw" ]; then bw=$w; fi
        if [ -z "$bc" ] || [ "$c" -lt "$bc" ]; then bc=$c; fi
    done
    echo "$bw $bc"
}

# The lua sources with the header Debian's build writes, which they include.
qv_lua_work() {
    local work=$1 src
    src=$(qv_fetch_source lua5.4) || return 1
    cp "$src"/src/*.[ch] "$work/"
    printf '#ifndef _LUA_DEB_MULTIARCH_\n#define _LUA_DEB_MULTIARCH_\n#define DEB_HOST_MULTIARCH "%s"\n#endif\n' \
        "$(gcc -print-multiarch)" > "$work/lua5.4-deb-multiarch.h"
}

# sqlite3's sources include headers that its build writes (parse.h,
# opcodes.h, keywordhash.h, sqlite3.h) and call into sources it writes
# (parse.c, opcodes.c): without them most files stop at their first lines.
# Configured and generated once per QV_WORK.
qv_sqlite_work() {
    local work=$1 src gen=$QV_WORK/sqlite3-generated
    src=$(qv_fetch_source sqlite3) || return 1
    if [ ! -f "$gen/parse.c" ]; then
        rm -rf "$gen"
        mkdir -p "$gen"
        cp -a "$src/." "$gen/"
        (cd "$gen" && ./configure >/dev/null &&
            make sqlite3.h parse.h parse.c opcodes.h opcodes.c keywordhash.h >/dev/null) >&2 || return 1
    fi
    cp "$src"/src/*.[ch] "$work/"
    cp "$gen"/sqlite3.h "$gen"/parse.h "$gen"/parse.c "$gen"/opcodes.h "$gen"/opcodes.c \
        "$gen"/keywordhash.h "$gen"/sqlite_cfg.h "$work/"
}

# The staged build of the benchmarks over sqlite3's sources, and a fresh
# work folder NAME under QV_WORK holding them: sets build, QUOVIS, work,
# files (the .c files) and opts (the options sqlite3's build gives), and
# leaves the shell in work.
qv_sqlite_bench() {
    build=$(cd "${2:-$QV_SRC/build}" && pwd)
    export QUOVIS=$build/quovis
    work=$QV_WORK/$1
    rm -rf "$work"
    mkdir -p "$work"
    qv_sqlite_work "$work"
    cd "$work"
    mapfile -t files < <(ls ./*.c | sed 's|^\./||')
    opts=(-DSQLITE_CORE -I.)
}
