#!/usr/bin/env bash
# Builds Slabling and runs the command-line tool: scripts/cli.sh [ARGUMENTS FOR slabling-cli]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release >&2
[ $# -gt 0 ] || set -- --help
exec build/src/cli/slabling-cli "$@"
