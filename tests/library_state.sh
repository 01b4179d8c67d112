#!/bin/sh
# No mutable state outlives a call but in a command's own structure: the
# objects of the given archives that sit in writable data (.data, .bss and
# their thread-local twins) are listed, and any is a failure. Constant
# tables live in read-only sections; a function's static that is built once
# on first use (it has a guard variable) is a constant table by this
# project's rule and is not listed.
#   library_state.sh ARCHIVE...     list the writable objects, fail on any
#   library_state.sh --self-test    the listing finds a planted counter
set -eu

writable() {
    objdump -t "$1" | awk '
        $3 == "O" || $2 == "O" {
            sec = ($2 == "O") ? $3 : $4
            name = $NF
            if (sec !~ /^\.(data|bss|tdata|tbss)(\.|$)/) next
            if (sec ~ /^\.data\.rel\.ro/) next
            if (name ~ /^DW\.ref\./) next
            # AddressSanitizer marks each exported global with a byte of its
            # own, which finds a second definition; none of the program state.
            if (name ~ /^__odr_asan\./) next
            if (name ~ /^_ZGV/) { guarded[substr(name, 5)] = 1; next }
            seen[name] = 1
        }
        END {
            for (n in seen) {
                m = n; sub(/^_Z/, "", m)
                if (m in guarded) continue
                print n
            }
        }' | c++filt | grep -v "^std::" | sort
}

if [ "${1:-}" = "--self-test" ]; then
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    cat > "$dir/planted.cpp" <<'CPP'
#include <string>
static int counter;
static const int table[3] = {1, 2, 3};
static const char *const words[] = {"a", "b"};
int bump(int i) { return ++counter + table[i] + words[i][0]; }
const std::string &name() { static const std::string built("x"); return built; }
CPP
    c++ -c -O0 -fPIC -o "$dir/planted.o" "$dir/planted.cpp"
    ar rc "$dir/libplanted.a" "$dir/planted.o"
    got=$(writable "$dir/libplanted.a")
    if [ "$got" != "counter" ]; then
        echo "the listing of a planted counter gave: '$got'" >&2
        exit 1
    fi
    echo "self-test: found the planted counter alone"
    exit 0
fi

status=0
for a in "$@"; do
    found=$(writable "$a")
    if [ -n "$found" ]; then
        echo "$(basename "$a"): mutable state outside a command's structure:"
        echo "$found" | sed 's/^/    /'
        status=1
    fi
done
exit $status
