#!/bin/sh
# The README's main job under valgrind: no memory error and no definite leak
# in qvreport nor in the checker it starts (which translates its findings
# itself).
#
#   valgrind_example.sh BIN ROOT SOURCE SANITIZED
#
# Status 77 (skipped) where valgrind cannot run: not installed, or a
# sanitizer build, whose run time valgrind does not support.
bin=$1 root=$2 src=$3 sanitized=$4
if [ "$sanitized" = 1 ]; then
    echo "skipped: a sanitizer build cannot run under valgrind"
    exit 77
fi
if ! command -v valgrind >/dev/null 2>&1; then
    echo "skipped: valgrind is not installed"
    exit 77
fi

dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cp -R "$src/examples" "$dir/examples" && mkdir "$dir/logs" || exit 1

# Each process logs to a file of its own: the children's standard error is
# the record stream, and valgrind's text there would end up in the results.
cd "$dir" || exit 1
QUOVIS=$root valgrind --trace-children=yes --log-file="$dir/logs/%p.%n.log" \
    --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    --error-exitcode=1 "$bin/qvreport" \
    -Xs -Yposix -DNDEBUG -Iexamples/port examples/port/main.c examples/port/config.c \
    >report.txt 2>errors.txt
status=$?

fail=0
if [ $status -ne 0 ]; then
    echo "qvreport under valgrind: status $status"
    cat errors.txt
    fail=1
fi
if ! grep -q '2 files: 2 checked' report.txt; then
    echo "the report does not show both files checked:"
    cat report.txt
    fail=1
fi
for program in qvreport tchk; do
    if ! grep -q "Command: [^ ]*/$program " logs/*.log; then
        echo "$program never ran under valgrind"
        fail=1
    fi
done
for log in logs/*.log; do
    if grep -q 'ERROR SUMMARY: [1-9]' "$log"; then
        echo "valgrind found errors ($log):"
        cat "$log"
        fail=1
    fi
done
[ $fail -eq 0 ] && echo "clean: $(grep -l 'ERROR SUMMARY: 0' logs/*.log | wc -l) processes"
exit $fail
