#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, skipping those
# already installed. With --bench, also what the benchmarks compare against.
set -euo pipefail

packages=(
  gcc g++ make cmake pkg-config
  tcl8.6-dev tclx8.4-dev tcllib
  libcrypt-dev libssl-dev
  libgtest-dev
  libclang-14-dev clang-14 libclang-rt-14-dev
  musl-dev mingw-w64-x86-64-dev gcc-mingw-w64-x86-64
)
bench_packages=(
  sqlite3 cloc libcmph-tools dpkg-dev time python3 cppcheck
)
if [ "${1:-}" = "--bench" ]; then
  packages+=("${bench_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#packages[@]} packages installed"
else
  echo "deps: installing ${missing[*]}"
  SUDO=
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The report tests' own tools: a headless browser and the SARIF validator.
"$(dirname "$0")/tests/setup-test-tools.sh"
