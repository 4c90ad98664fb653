#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libspng-dev
  zlib1g-dev libpng-dev libdeflate-dev libisal-dev libturbojpeg0-dev libjpeg62-turbo-dev libwebp-dev
  locales strace
  clang-14 libclang-rt-14-dev
  rapidjson-dev libtinygltf-dev
  chromium blender python3-numpy
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-ipafont-gothic xvfb xauth openbox
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n xdotool
  libqt6opengl6-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  dpkg-dev desktop-file-utils appstream lintian
  emscripten
)

missing=()
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The npm packages at the versions of their lock files: the real clients the conformance tests
# drive, and the libraries the web page serves.
for folder in tests/conformance web; do
  folder="$(dirname "$0")/../$folder"
  stamp="$folder/node_modules/.slabling-installed-lock.json"
  if ! cmp -s "$folder/package-lock.json" "$stamp"; then
    echo "Installing the npm packages of $(basename "$folder")"
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$folder/package-lock.json" "$stamp"
  fi
done
