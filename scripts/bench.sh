#!/usr/bin/env bash
# Builds the release tree and runs every benchmark; each prints its ratio against its peer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release >&2
for bench in build/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_color=false "$@"
done
echo "== web page export against slabling-cli"
scripts/web.sh --build >&2
node bench/web-bench.mjs build-web/site build/src/cli/slabling-cli build/bench/make-photos
