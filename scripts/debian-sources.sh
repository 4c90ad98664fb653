#!/usr/bin/env bash
# Fetches and unpacks the Debian source packages of the picture libraries (libspng, zlib,
# libdeflate, libjpeg-turbo, libwebp), at the versions installed on this machine, with Debian's patches
# applied: the fuzz tree builds them with the fuzzer's instrumentation, the web edition for
# WebAssembly. The machine's apt set-up is left as it is: apt reads a source list and keeps its
# lists in a folder of our own.
#   scripts/debian-sources.sh [FOLDER]   (default: .cache/debian-sources)
# Prints the folder; the libraries are in FOLDER/<package>-<version>/.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$(realpath -m "${1:-.cache/debian-sources}")
mkdir -p "$folder"

# The source package and version of each library installed here (a binary's source version may
# differ from its own, and carries an epoch that source file names leave out).
packages=()
for binary in libspng0 zlib1g libdeflate0 libturbojpeg0 libwebp7; do
  packages+=("$(dpkg-query -W -f='${source:Package}=${source:Version}' "$binary")")
done
stamp="$folder/.fetched"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${packages[*]}" ]; then
  echo "$folder"
  exit 0
fi

apt_dir="$folder/apt"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
# The machine's own entries, as source entries.
for list in /etc/apt/sources.list.d/*.sources; do
  [ -e "$list" ] || continue
  sed 's/^Types: deb$/Types: deb-src/' "$list" >"$apt_dir/sources/$(basename "$list")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/sources/list.list"
fi
options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
         -o "Dir::State::Lists=$apt_dir/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
cd "$folder"
# What an earlier, unfinished fetch left is fetched again.
find "$folder" -mindepth 1 -maxdepth 1 ! -name apt -exec rm -rf {} +
apt-get "${options[@]}" update -qq >"$folder/apt.log" 2>&1 ||
  { cat "$folder/apt.log" >&2; exit 1; }
# apt unpacks each package (dpkg-source -x) into <package>-<upstream version>.
apt-get "${options[@]}" source "${packages[@]}" >>"$folder/apt.log" 2>&1 ||
  { tail -30 "$folder/apt.log" >&2; exit 1; }
echo "${packages[*]}" >"$stamp"
echo "$folder"
