#!/bin/sh
# Writes the data-model table of the checker (checker/modeltable.inc) from
# what the compilers of each model say: every standard type's width and
# base type, read from the objects they make of a probe that includes the C
# libraries' own headers. Run from the top of the tree; with --check it
# compares instead of writing (the test of the committed table).
#   ILP32: clang -target i686-linux-gnu, glibc's i386 headers (libc6-dev-i386)
#   LP64:  gcc, glibc's x86_64 headers
#   LLP64: x86_64-w64-mingw32-gcc, the mingw-w64 headers of the UCRT
#   uchar: clang -target aarch64-linux-gnu and powerpc64le-linux-gnu:
#          plain char unsigned (their predefined __CHAR_UNSIGNED__)
set -eu
out=checker/modeltable.inc
mode=${1:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

types="size_t ssize_t ptrdiff_t intptr_t uintptr_t int8_t uint8_t int16_t uint16_t int32_t uint32_t
int64_t uint64_t intmax_t uintmax_t off_t time_t wchar_t wint_t"
bases="char|signed char|unsigned char|short|unsigned short|int|unsigned int|long|unsigned long|long long|unsigned long long"

# One common symbol per type and fact: b_T has the number of T's base type
# in $bases as its size, s_T the size of T itself.
{
    echo '#include <stddef.h>'
    echo '#include <stdint.h>'
    echo '#include <sys/types.h>'
    echo '#include <time.h>'
    echo '#include <wchar.h>'
    printf '#define B(T) _Generic((T)0'
    n=1
    echo "$bases" | tr '|' '\n' | while read -r b; do printf ', %s: %d' "$b" $n; n=$((n + 1)); done
    echo ')'
    for t in $types; do
        echo "char b_$t[B($t)]; char s_$t[sizeof($t)];"
    done
    echo 'char s_long[sizeof(long)]; char s_pointer[sizeof(void *)]; char s_long_double[sizeof(long double)];'
} >"$tmp/probe.c"

probe() { # model compiler...
    m=$1
    shift
    "$@" -std=c11 -fcommon -S -o "$tmp/$m.s" "$tmp/probe.c"
    sed -n 's/^[[:space:]]*\.comm[[:space:]]*_\{0,1\}\([a-z_0-9]*\),[[:space:]]*\([0-9]*\).*/\1 \2/p' "$tmp/$m.s" >"$tmp/$m.txt"
}
probe ilp32 clang -target i686-linux-gnu
probe lp64 gcc
probe llp64 x86_64-w64-mingw32-gcc
for t in aarch64-linux-gnu powerpc64le-linux-gnu; do
    clang -target $t -dM -E -x c /dev/null | grep -q '__CHAR_UNSIGNED__' || {
        echo "modeltable: $t has a signed char" >&2
        exit 1
    }
done

fact() { # model symbol
    awk -v s="$2" '$1 == s { print $2 }' "$tmp/$1.txt"
}
base() { # model type
    echo "$bases" | tr '|' '\n' | sed -n "$(fact "$1" "b_$2")p"
}
origin() {
    case $1 in
    ilp32) echo "i386 System V ABI, glibc (clang -target i686-linux-gnu)" ;;
    lp64) echo "x86_64 System V ABI, glibc (gcc, x86_64)" ;;
    llp64) echo "Windows x64 ABI, UCRT (x86_64-w64-mingw32-gcc)" ;;
    esac
}

{
    echo "// Made by tools/datamodels/modeltable.sh from the compilers of each model;"
    echo "// do not edit: correct the script, whose hand corrections say why."
    echo "// {type, ILP32, LP64, LLP64}: each {base type, bits, origin}."
    for t in $types; do
        printf '{"%s", {' "$t"
        for m in ilp32 lp64 llp64; do
            printf '{"%s", %d, "%s"}' "$(base $m "$t")" $(($(fact $m "s_$t") * 8)) "$(origin $m)"
            [ $m = llp64 ] || printf ', '
        done
        echo '}},'
    done
    for t in long pointer long_double; do
        name=$(echo "$t" | tr _ ' ')
        printf '{"%s", {' "$name"
        for m in ilp32 lp64 llp64; do
            bits=$(($(fact $m "s_$t") * 8))
            from=$(origin $m)
            # Hand correction: mingw-w64's gcc keeps the x87 80-bit long
            # double in 16 bytes; the Windows x64 ABI and its C library make
            # long double the same as double.
            if [ "$m.$t" = llp64.long_double ]; then
                bits=64
                from="Windows x64 ABI (by hand: long double is double there; mingw-w64 gcc differs)"
            fi
            printf '{"%s", %d, "%s"}' "$( [ "$t" = pointer ] && echo 'void *' || echo "$name")" $bits "$from"
            [ $m = llp64 ] || printf ', '
        done
        echo '}},'
    done
} >"$tmp/table.inc"

if [ "$mode" = --check ]; then
    diff -u "$out" "$tmp/table.inc"
else
    cp "$tmp/table.inc" "$out"
fi
