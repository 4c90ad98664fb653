#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [release|asan|fuzz|web]
# The build's own output goes to BUILD_TREE/build.log; when the build fails, the compiler's
# errors are shown here and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=$(nproc)
# The release and ASan trees take the system's picture libraries, but libdeflate built from its
# Debian source with our change to its compressor (cmake/Libdeflate.cmake); where the source
# cannot be fetched (no network, say) they build with the system's libdeflate: the same bytes,
# drawn pictures compressed more slowly.
deflate_sources() {
  local sources
  if sources=$(scripts/debian-sources.sh); then
    echo "$sources"
  else
    echo "Could not fetch libdeflate's Debian source: building with the system's libdeflate" >&2
  fi
}
case "$kind" in
  release) tree=build
           options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DSLABLING_DEFLATE_SOURCES=$(deflate_sources)") ;;
  asan)    tree=build-asan
           options=(-DCMAKE_BUILD_TYPE=Debug -DSLABLING_SANITIZE=ON -DSLABLING_BUILD_BENCH=OFF
                    "-DSLABLING_DEFLATE_SOURCES=$(deflate_sources)") ;;
  fuzz)    tree=build-fuzz
           # The picture libraries are built from Debian's sources with the instrumentation.
           sources=$(scripts/debian-sources.sh)
           options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14
                    -DCMAKE_C_COMPILER=clang-14 -DSLABLING_BUILD_FUZZ=ON -DSLABLING_BUILD_TESTS=OFF
                    -DSLABLING_BUILD_GUI=OFF -DSLABLING_BUILD_BENCH=OFF
                    "-DSLABLING_DEBIAN_SOURCES=$sources") ;;
  web)     tree=build-web
           # The library as WebAssembly (emscripten), the picture libraries from Debian's
           # sources; the template is authored by the tool of a small native tree.
           sources=$(scripts/debian-sources.sh)
           export NODE_PATH=/usr/share/nodejs
           host=build-web-host
           mkdir -p "$host"
           if ! { cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLABLING_BUILD_GUI=OFF \
                    -DSLABLING_BUILD_TESTS=OFF -DSLABLING_BUILD_BENCH=OFF &&
                  cmake --build "$host" -j "$jobs" --target make-template; } >"$host/build.log" 2>&1; then
             echo "The web edition's host tool failed to build:" >&2; tail -40 "$host/build.log" >&2; exit 1
           fi
           configure=(emcmake cmake)
           options=(-DCMAKE_BUILD_TYPE=Release -DSLABLING_BUILD_TESTS=OFF -DSLABLING_BUILD_BENCH=OFF
                    -DSLABLING_BUILD_GUI=OFF "-DSLABLING_DEBIAN_SOURCES=$sources"
                    "-DSLABLING_HOST_MAKE_TEMPLATE=$PWD/$host/tools/make-template"
                    "-DCMAKE_CROSSCOMPILING_EMULATOR=node;--no-experimental-fetch") ;;
  *) echo "usage: scripts/build.sh [release|asan|fuzz|web]" >&2; exit 2 ;;
esac
mkdir -p "$tree"
log="$tree/build.log"
configure=("${configure[@]:-cmake}")
if ! { "${configure[@]}" -S . -B "$tree" -G Ninja "${options[@]}" && cmake --build "$tree" -j "$jobs"; } >"$log" 2>&1; then
  echo "The $kind build failed. Its errors (the whole output is in $log):" >&2
  grep -E -A6 'error|Error|FAILED' "$log" | head -120 >&2 || tail -60 "$log" >&2
  exit 1
fi
echo "Built the $kind tree ($tree)."
