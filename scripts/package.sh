#!/usr/bin/env bash
# Builds the Debian package of Slabling: build/slabling_VERSION_ARCH.deb, installable with
# `apt-get install ./build/slabling_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release >&2
(cd build && cpack -G DEB >/dev/null)
ls build/slabling_*.deb
