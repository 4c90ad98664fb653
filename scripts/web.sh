#!/usr/bin/env bash
# Builds the web edition and serves it on http://localhost:8080 (this machine only).
#   scripts/web.sh           builds build-web/site, then serves it until Ctrl+C
#   scripts/web.sh --build   builds build-web/site only
# The site is static files: the page (web/) bundled and minified by esbuild with the parts of
# three.js and its VRM loader the preview uses, the library as WebAssembly (build-web), the icons,
# the manifest and the service worker, each text file with a .gz and a .br copy beside it. It is
# served by web/serve.mjs with the headers a deployment should send (README: hosting elsewhere).
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
[ "${1:-}" = "--build" ] && build_only=true

scripts/setup.sh
scripts/build.sh web
# The icon, drawn by the tool of the web edition's native helper tree.
cmake --build build-web-host -j 4 --target make-icon >>build-web-host/build.log 2>&1 ||
  { echo "The icon's tool failed to build (build-web-host/build.log)." >&2; exit 1; }
icons=build-web/icons
mkdir -p "$icons"
build-web-host/tools/make-icon "$icons"

site=build-web/site
node web/words.mjs src/app/i18n/slabling_*.ts >build-web/words.json
node web/build.mjs "$site" build-web/src/web "$icons" build-web/words.json
echo "Built the web edition ($site)."
$build_only && exit 0

exec node web/serve.mjs "$site" 8080
