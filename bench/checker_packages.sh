#!/bin/bash
# The whole system over real code: qvreport with -Yansi and with -Yposix over
# the C sources of Debian's lua5.4, zlib and sqlite3 (its amalgamation,
# generated from the source package) packages. For each run it prints the
# time against `clang -fsyntax-only` over the same files with the same
# options, the report's counts beside the records counted in the .qve files,
# the checker's findings by message id, and every sign of a tool failure
# (tool lines of the checker, fatal banners of the translator, messages of
# the report script itself).
#
#   bench/checker_packages.sh [BUILD]    BUILD: the build directory (default build)
#
# Exit status 1 when a run crashed, a tool failed or a file was not checked
# to its end (its figures would time an aborted parse), else 0.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

build=$(cd "${1:-$QV_SRC/build}" && pwd)
export QUOVIS=$build/quovis
qvreport=$build/bin/qvreport
failed=0

# The package's source; when the newest version's files are gone from the
# archive, the versions before it.
fetch() {
    local pkg=$1 v
    qv_fetch_source "$pkg" 2>/dev/null && return 0
    for v in $(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vr); do
        rm -rf "$QV_WORK/src-$pkg"
        mkdir -p "$QV_WORK/src-$pkg"
        if (cd "$QV_WORK/src-$pkg" && apt-get source -qq "$pkg=$v" >&2); then
            find "$QV_WORK/src-$pkg" -mindepth 1 -maxdepth 1 -type d | head -n 1
            return 0
        fi
    done
    return 1
}

now() { date +%s%N; }

# prepare PACKAGE DIR: copies the sources to check into DIR and prints the
# checker options, one per line.
prepare() {
    local pkg=$1 dir=$2 src
    src=$(fetch "$pkg") || { echo "cannot fetch $pkg" >&2; return 1; }
    case $pkg in
    lua5.4)
        cp "$src"/src/*.[ch] "$dir/"
        printf '#ifndef _LUA_DEB_MULTIARCH_\n#define _LUA_DEB_MULTIARCH_\n#define DEB_HOST_MULTIARCH "%s"\n#endif\n' \
            "$(gcc -print-multiarch)" > "$dir/lua5.4-deb-multiarch.h"
        printf '%s\n' -DLUA_COMPAT_5_3 -DLUA_USE_LINUX
        ;;
    zlib)
        cp "$src"/*.[ch] "$dir/"
        printf '%s\n' -D_LARGEFILE64_SOURCE=1
        ;;
    sqlite3)
        local gen=$QV_WORK/sqlite3-amalgamation
        if [ ! -f "$gen/sqlite3.c" ]; then
            rm -rf "$gen"
            mkdir -p "$gen"
            (cd "$gen" && "$src/configure" >/dev/null && make sqlite3.c >/dev/null) >&2 || return 1
        fi
        cp "$gen/sqlite3.c" "$gen/sqlite3.h" "$dir/"
        printf '%s\n' -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION
        ;;
    esac
}

for pkg in lua5.4 zlib sqlite3; do
    for profile in ansi posix; do
        work=$QV_WORK/checker-packages/$pkg-$profile
        rm -rf "$work"
        mkdir -p "$work"
        mapfile -t opts < <(prepare "$pkg" "$work") || { failed=1; continue; }
        cd "$work"
        mapfile -t files < <(ls ./*.c | sed 's|^\./||')
        read -r lines < <(cat "${files[@]}" | wc -l)
        s=$(now)
        clang -fsyntax-only -std=gnu89 -w "${opts[@]}" "${files[@]}" >/dev/null 2>&1
        e=$(now)
        t_clang=$(((e - s) / 1000000))
        s=$(now)
        "$qvreport" -Y$profile "${opts[@]}" "${files[@]}" > report.txt 2> report.err
        rc=$?
        e=$(now)
        t_qv=$(((e - s) / 1000000))
        echo "== $pkg -Y$profile: ${#files[@]} files, $lines lines"
        awk -v q="$t_qv" -v c="$t_clang" 'BEGIN { printf "  time %d ms, %.2f times clang -fsyntax-only (%d ms)\n", q, q / (c ? c : 1), c }'
        echo "  qvreport exit status $rc"
        # Above 2 the report did not end normally (a signal, a fatal error).
        if [ "$rc" -gt 2 ]; then failed=1; fi
        grep -v ':$' report.err | sed 's/^/  report stderr: /' | sort | uniq -c | sed 's/^ *//' | head -n 5
        awk '/^  (Fatal|Error|Warning|Total) +[0-9]+$/ && n < 4 { printf "  report %s %s\n", $1, $2; n++ }' report.txt
        cat ./*.qve | awk -F'\001' '
            /^@/ && $2 != "LineCounts" { n[$2]++ }
            /^tchk:/ { tool++ }
            /ERROR:/ { banner++ }
            END {
                printf "  records in .qve: %d errors, %d warnings, %d fatal\n", n["Error"], n["Warning"], n["Fatal"]
                printf "  tool lines %d, translator banners %d\n", tool, banner
            }'
        cat ./*.qve | awk -F'\001' '/^@/ && $2 != "LineCounts" { c[$3 " " $2]++ }
            END { for (k in c) printf "  %6d %s\n", c[k], k }' | sort -k1,1nr | head -n 25
        tool=$(cat ./*.qve | grep -c -e '^tchk:' -e 'ERROR:')
        if [ "$tool" -gt 0 ]; then failed=1; fi
        stopped=$(grep -l 'TCHK_CHECK_STOPPED' ./*.qve | wc -l)
        if [ "$stopped" -gt 0 ]; then
            echo "  $stopped files were not checked to their end:"
            grep -h '^[0-9]* files* stopped early' report.txt | sed 's/^/    /'
            failed=1
        fi
        cd - >/dev/null
    done
done
exit $failed
