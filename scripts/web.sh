#!/usr/bin/env bash
# Builds the web edition and serves it on http://localhost:8080 (this machine only).
#   scripts/web.sh           builds build-web/site, then serves it until Ctrl+C
#   scripts/web.sh --build   builds build-web/site only
# The site is static files: the page (web/), the library as WebAssembly (build-web), and three.js
# and its VRM loader from web/node_modules. Any static file server can serve it.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
[ "${1:-}" = "--build" ] && build_only=true

scripts/setup.sh
scripts/build.sh web

site=build-web/site
rm -rf "$site"
mkdir -p "$site/vendor/three/build" "$site/vendor/three/examples/jsm/loaders" \
         "$site/vendor/three/examples/jsm/controls" "$site/vendor/three/examples/jsm/utils" \
         "$site/vendor/three-vrm"
cp web/index.html web/style.css web/app.js web/i18n.js web/preview.js web/worker.js "$site/"
cp build-web/src/web/slabling.js build-web/src/web/slabling.wasm "$site/"
modules=web/node_modules
cp "$modules/three/build/three.module.js" "$modules/three/build/three.core.js" \
   "$site/vendor/three/build/"
cp "$modules/three/examples/jsm/loaders/GLTFLoader.js" "$site/vendor/three/examples/jsm/loaders/"
cp "$modules/three/examples/jsm/controls/OrbitControls.js" "$site/vendor/three/examples/jsm/controls/"
cp "$modules/three/examples/jsm/utils/BufferGeometryUtils.js" \
   "$modules/three/examples/jsm/utils/SkeletonUtils.js" "$site/vendor/three/examples/jsm/utils/"
cp "$modules/three/LICENSE" "$site/vendor/three/LICENSE"
cp "$modules/@pixiv/three-vrm/lib/three-vrm.module.min.js" "$modules/@pixiv/three-vrm/LICENSE" \
   "$site/vendor/three-vrm/"
node web/words.mjs src/app/i18n/slabling_*.ts >"$site/words.json"
echo "Built the web edition ($site)."
$build_only && exit 0

echo "Serving it on http://localhost:8080 (Ctrl+C stops)."
exec python3 -m http.server 8080 --bind 127.0.0.1 --directory "$site"
