#!/bin/bash
# Real code no one here wrote: checks the C sources of Debian's lua5.4
# package with qvreport and compares the API references it reports with the
# library symbols that `nm -u` lists for the same sources compiled with gcc.
# Every function nm lists must be reported as an API reference, and a
# spot-check list of names must be attributed to the right standard.
#
#   bench/checker_nm.sh [BUILD]    BUILD: the build directory (default build)
#
# Exit status 0 when both hold, 1 otherwise.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

build=$(cd "${1:-$QV_SRC/build}" && pwd)
export QUOVIS=$build/quovis
work=$QV_WORK/checker-nm
rm -rf "$work"
mkdir -p "$work/obj"
qv_lua_work "$work"
cd "$work"
opts=(-DLUA_COMPAT_5_3 -DLUA_USE_LINUX)
mapfile -t files < <(ls ./*.c | sed 's|^\./||')
echo "lua5.4 sources: ${#files[@]} files"

# What the objects need from the libraries: undefined symbols that no lua
# object defines. Without optimisation and built-ins, gcc calls what the
# source calls.
for f in "${files[@]}"; do
    gcc -std=gnu99 -O0 -fno-builtin "${opts[@]}" -c "$f" -o "obj/${f%.c}.o"
done
nm -u obj/*.o | awk 'NF == 2 {print $2}' | sort -u > nm_undefined
nm --defined-only obj/*.o | awk 'NF == 3 {print $3}' | sort -u > nm_defined
comm -23 nm_undefined nm_defined > nm_needed

# What qvreport reports: the check, then the API database over its symbol
# files, one line "standard header name" per API.
"$build/bin/qvreport" --report=summary,apis "${opts[@]}" "${files[@]}" > report.txt 2> report.err || {
    echo "qvreport failed:"; cat report.err; exit 1; }
cat > apis.tcl <<'TCL'
apidb init
foreach f [glob *.qvs] { apidb load $f }
foreach s [apidb stds] {
    set std [lindex $s 0]
    foreach h [apidb hdrs $std] {
        foreach a [apidb apis $std [lindex $h 0]] {
            puts "$std [lindex $h 0] [string map {() {}} [lindex $a 0]]"
        }
    }
}
TCL
"$build/bin/qvtclsh" apis.tcl | sort -k3 > reported
sed -n '/^Standards used/,/^$/p' report.txt

status=0
missing=0
while read -r sym; do
    # The C library's headers rename some functions with asm labels: the
    # C99 scanf family, and the large-file variants under
    # _FILE_OFFSET_BITS=64 (fopen becomes fopen64).
    name=${sym#__isoc99_}
    if ! awk -v n="$name" '$3 == n {found = 1} END {exit !found}' reported; then
        name=${name%64}
    fi
    if ! awk -v n="$name" '$3 == n {found = 1} END {exit !found}' reported; then
        echo "  not reported: $sym"
        missing=$((missing + 1))
    fi
done < nm_needed
echo "nm -u: $(wc -l < nm_needed) library symbols; reported as APIs: $(($(wc -l < nm_needed) - missing)); missing: $missing"
[ "$missing" -eq 0 ] || status=1

# The spot check: name and the standard that first defines it (ISO C 1989/90,
# POSIX.1-1990, XPG4 1992, ISO C 1999); "platform" for names none of them has.
spot='abort ansi
clearerr ansi
clock ansi
exit ansi
fclose ansi
ferror ansi
fflush ansi
fgets ansi
fopen ansi
fprintf ansi
fread ansi
free ansi
fwrite ansi
getenv ansi
localeconv ansi
memcpy ansi
realloc ansi
setlocale ansi
setvbuf ansi
strcoll ansi
strftime ansi
strpbrk ansi
strtod ansi
time ansi
tmpfile ansi
floor ansi
fmod ansi
pow ansi
mktime ansi
snprintf c99
log2 c99
LLONG_MAX c99
close posix
isatty posix
sigaction posix
sigemptyset posix
off_t posix
popen xpg4
pclose xpg4
mkstemp platform
dlopen platform
gmtime_r platform
fseeko platform
getc_unlocked platform
_setjmp platform'
ok=0
bad=0
while read -r name want; do
    got=$(awk -v n="$name" '$3 == n {print $1; exit}' reported)
    if [ "$got" = "$want" ]; then
        ok=$((ok + 1))
    else
        echo "  spot check: $name is ${got:-not reported}, expected $want"
        bad=$((bad + 1))
    fi
done <<< "$spot"
echo "spot check: $ok of $((ok + bad)) names attributed to the expected standard"
[ "$bad" -eq 0 ] || status=1
exit $status
