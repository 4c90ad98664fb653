#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests (with the web page's, in Chromium), the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a short bounded run of
# each fuzz target.
#   scripts/test.sh           everything
#   scripts/test.sh --quick   the unit tests of the release build only
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
[ "${1:-}" = "--quick" ] && quick=true
fuzz_seconds=${SLABLING_FUZZ_SECONDS:-20}

scripts/setup.sh

echo "== Release build, the web edition, and their tests"
scripts/build.sh release
scripts/web.sh --build
ctest --test-dir build --output-on-failure -j "$(nproc)"
$quick && exit 0

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

echo "== Fuzz targets, ${fuzz_seconds}s each"
scripts/build.sh fuzz
# The decoders are built from Debian's sources with the fuzzer's instrumentation; their own test
# pictures (PngSuite in libspng's, libjpeg-turbo's test images) join our seeds.
sources=$(scripts/debian-sources.sh)
declare -A library_seeds=([png]="$sources/libspng-*/tests/images/*.png"
                          [jpeg]="$sources/libjpeg-turbo-*/testimages/*.jpg")
for target in build-fuzz/fuzz/*_fuzzer; do
  name=$(basename "$target" _fuzzer)
  work=$(mktemp -d)
  cp fuzz/corpus/"$name"/* "$work"/
  if [ -n "${library_seeds[$name]:-}" ]; then
    # shellcheck disable=SC2086  # the pattern is meant to expand here
    cp ${library_seeds[$name]} "$work"/
  fi
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -max_len=65536 \
    -print_final_stats=0 "$work" 2>"$work.log" || { tail -50 "$work.log"; exit 1; }
  echo "$name: $(grep -c . "$work.log" >/dev/null; tail -1 "$work.log")"
  rm -rf "$work" "$work.log"
done
echo "== All tests passed"
