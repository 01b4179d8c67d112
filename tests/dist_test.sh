#!/bin/bash
# The installation as users get it, with no QUOVIS set:
#
#   dist_test.sh install BUILD SOURCE   cmake --install into a scratch prefix
#   dist_test.sh package BUILD SOURCE   the .deb CPack makes, unpacked with dpkg -x
#
# Either way the installed qvreport answers --help and --version, checks the
# bundled example and finds its translator; the install also checks the
# manual pages with man -l and the completion script's answers.
set -u
mode=$1 build=$2 src=$3
unset QUOVIS
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

case $mode in
    install)
        cmake --install "$build" --prefix "$scratch/usr" >/dev/null || fail "cmake --install"
        ;;
    package)
        (cd "$scratch" && cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake") >"$scratch/cpack.log" 2>&1 \
            || { cat "$scratch/cpack.log"; fail "cpack -G DEB"; }
        deb=$(ls "$scratch"/out/qvreport_*_*.deb) || fail "no qvreport_*.deb"
        depends=$(dpkg-deb -f "$deb" Depends)
        for need in tcllib tclx8.4 libclang-common-14-dev libc6-dev libclang1-14 libtcl8.6; do
            [[ $depends == *"$need"* ]] || fail "the package does not depend on $need: $depends"
        done
        dpkg -x "$deb" "$scratch" || fail "dpkg -x"
        ;;
esac

usr=$scratch/usr
"$usr/bin/qvreport" --version | grep -q '^qvreport [0-9.]* (built ' || fail "--version through the launcher"
"$usr/bin/qvreport" --help | grep -q '^usage: qvreport' || fail "--help through the launcher"
# The program itself keeps its rule: no QUOVIS, status 127.
"$usr/lib/quovis/libexec/qvreport" --version >/dev/null 2>&1
[ $? -eq 127 ] || fail "the program without QUOVIS does not stop with 127"
[ -x "$usr/bin/qvtrans" ] && [ "$(readlink -f "$usr/bin/qvtrans")" = "$(readlink -f "$usr/lib/quovis/lin_i386/bin/qvtrans")" ] \
    || fail "bin/qvtrans is no link to the root's translator"

cp -R "$usr/share/doc/qvreport/examples" "$scratch/ex" || fail "the example is not installed"
(cd "$scratch/ex" && "$usr/bin/qvreport" -Xs -Yposix -DNDEBUG -Iport port/main.c port/config.c) >"$scratch/report.txt" 2>"$scratch/errors.txt"
status=$?
[ $status -le 1 ] || { cat "$scratch/errors.txt"; fail "the example ended with $status"; }
grep -q '^2 files: 2 checked' "$scratch/report.txt" || fail "the example's report: $(head -5 "$scratch/report.txt")"
[ -s "$scratch/ex/port/main.qve" ] || fail "no records for main.c"

# The compiler wrapper beside it, as a build would call it.
mkdir "$scratch/wrap"
(cd "$scratch/ex/port" && QVREPORT_RESULTS=$scratch/wrap "$usr/bin/qvcc-wrap" cc -DNDEBUG -I. -c -o "$scratch/wrap.o" config.c) \
    || fail "qvcc-wrap cc -c"
[ -s "$scratch/wrap.o" ] || fail "qvcc-wrap left no object"
grep -rqs '^source .*/port/config.c$' "$scratch/wrap" || fail "qvcc-wrap left no results: $(cat "$scratch/wrap/qvcc-wrap.log" 2>&1)"

if [ "$mode" = install ]; then
    for page in qvreport qvtrans qvcc-wrap; do
        out=$(MANWIDTH=80 man -l "$usr/share/man/man1/$page.1" 2>&1) || fail "man -l $page.1"
        grep -q "^NAME" <<<"$out" && grep -q "$page -" <<<"$out" || fail "man -l $page.1 shows no NAME: $out"
        warnings=$(man --warnings -l "$usr/share/man/man1/$page.1" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$page.1: $warnings"
    done
    # The completion asks the installed program and its root.
    complete_for() {
        PATH="$usr/bin:$PATH" bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qvreport; printf "%s\n" "${COMPREPLY[@]}"' \
            _ "$usr/share/bash-completion/completions/qvreport" qvreport "$@"
    }
    while IFS='|' read -r words want; do
        # shellcheck disable=SC2086
        got=$(complete_for $words)
        grep -qx -- "$want" <<<"$got" || fail "completing '$words' offers no '$want': $(tr '\n' ' ' <<<"$got")"
    done <<'CASES'
-Y posix20|posix2008
-Yxsi|-Yxsi2024
-Xgnu|-Xgnu17
--report=summary,a|--report=summary,apis
--format=s|--format=sarif
--platforms=m|--platforms=musl
--comp|--compile-commands=
CASES
fi
echo "dist $mode: ok"
