#!/bin/bash
# The post-scanner over real C code that no one here wrote: the sources of
# Debian's sqlite3 and lua5.4 packages.
#
# 1. Robustness: the scanner runs once over every regular file of each
#    package, C or not, and must neither crash nor hang (10 s a file).
# 2. Agreement: its line counts over the C files (*.c, *.h) against cloc's.
#    The two tools count by different rules:
#    - a line with code and a comment is code for cloc, a line of its own
#      kind for the scanner: the scanner's "code" below is code lines plus
#      code-and-comment lines;
#    - a line of nothing but braces (and blanks) is code for cloc, blank for
#      the scanner: such lines are counted with grep and moved over;
#    - a blank line inside a block comment is blank for cloc, comment-only
#      for the scanner;
#    - a line that ends inside a string literal continued with a backslash
#      is code for cloc and not counted by the scanner;
#    - the scanner reads C as C89: "//" starts no comment for it.
#    After the move of brace-only lines the remaining differences come from
#    the last three rules; each category must agree within 3 per cent.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"

command -v cloc >/dev/null || apt-get install -y -qq cloc >&2
qv_build_driver
driver=$QV_WORK/postscan_driver
status=0

for pkg in sqlite3 lua5.4; do
    src=$(qv_fetch_source "$pkg")
    echo "== $pkg ($(basename "$src"))"

    total=0
    bad=0
    while IFS= read -r -d '' f; do
        total=$((total + 1))
        rc=0
        QV_LEVEL=1 QV_SYMFILE=/dev/null timeout 10 "$driver" "$f" >/dev/null 2>&1 || rc=$?
        # 1 means the file could not be opened; anything else is a fault.
        if [ "$rc" -gt 1 ]; then
            echo "  FAILED with status $rc: $f"
            bad=$((bad + 1))
        fi
    done < <(find "$src" -type f -print0)
    echo "  robustness: $total files scanned, $bad crashed or hung"
    [ "$bad" -eq 0 ] || status=1

    # Quilt's copies of patched files (.pc) would count some files twice.
    mapfile -t files < <(find "$src" -type f -name '*.[ch]' -not -path '*/.pc/*' | sort)
    read -r s_code s_comment s_both s_blank < <(
        QV_LEVEL=0 QV_SYMFILE=/dev/null "$driver" "${files[@]}" 2>&1 >/dev/null |
            awk -F'\001' '$2 == "LineCounts" { split($3, n, " "); c += n[1]; m += n[2]; b += n[3]; l += n[4] }
                          END { print c + 0, m + 0, b + 0, l + 0 }')
    read -r c_blank c_comment c_code < <(
        cloc --quiet --csv "${files[@]}" | awk -F, '$2 == "SUM" { print $3, $4, $5 }')
    lines=$(cat "${files[@]}" | wc -l)
    braces=$(cat "${files[@]}" | grep -cE '^[[:space:]]*[{}][[:space:]{}]*$' || true)

    awk -v files="${#files[@]}" -v lines="$lines" -v braces="$braces" \
        -v sc="$((s_code + s_both))" -v sm="$s_comment" -v sb="$s_blank" \
        -v cc="$c_code" -v cm="$c_comment" -v cb="$c_blank" 'BEGIN {
        printf "  %d C files, %d lines; scanner counted %d, cloc %d; %d brace-only lines\n",
            files, lines, sc + sm + sb, cc + cm + cb, braces
        printf "  %-8s %10s %10s %10s %10s %8s\n", "", "scanner", "adjusted", "cloc", "diff", "diff %"
        bad = 0
        row("code", sc, sc + braces, cc)
        row("comment", sm, sm, cm)
        row("blank", sb, sb - braces, cb)
        exit bad
    }
    function row(name, raw, adj, peer,   d, p) {
        d = adj - peer
        p = peer ? 100 * d / peer : 0
        printf "  %-8s %10d %10d %10d %+10d %+7.2f%%\n", name, raw, adj, peer, d, p
        if (p > 3 || p < -3)
            bad = 1
    }' || status=1
done
exit $status
