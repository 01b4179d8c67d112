#!/usr/bin/env bash
# Installs what the report tests need beyond the Debian packages of the
# build: Chromium (headless, for the HTML report) and the SARIF Multitool
# (npm, into tests/sarif, for validating SARIF logs). Skips what is there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

apt_missing=()
command -v chromium >/dev/null || apt_missing+=(chromium)
command -v npm >/dev/null || apt_missing+=(npm)
if [ ${#apt_missing[@]} -gt 0 ]; then
    echo "test tools: installing ${apt_missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${apt_missing[@]}"
fi

tool=$here/sarif/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
if [ ! -f "$tool" ]; then
    echo "test tools: installing the SARIF Multitool into tests/sarif"
    (cd "$here/sarif" && npm install --no-audit --no-fund --loglevel=error)
fi
# The package's own install script only sets this bit, and npm may skip it.
chmod u+x "$tool"
echo "test tools: chromium and the SARIF Multitool are installed"
