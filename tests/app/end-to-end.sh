#!/usr/bin/env bash
# The real program under an X server (run by xvfb-run): started with two pictures on its command
# line, it exports through Ctrl+S, the first export's question of the avatar's name and its own
# save dialog, driven by xdotool as a person would;
# then the file is checked with slabling-cli.
#   end-to-end.sh SLABLING SLABLING_CLI FRONT.png BACK.png
set -euo pipefail
program=$1 cli=$2 front=$3 back=$4
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb

# Waits until a visible window whose name matches $1 exists, and prints its id.
window() {
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}

"$program" "$front" "$back" &
pid=$!
main=$(window '^Slabling$')
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key --clearmodifiers ctrl+s
# A second window of the program, over the first, other than $1 (when given).
second() {
  local found=
  for _ in $(seq 200); do
    found=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -v "^$main\$" | grep -v "^${1:-none}\$" | tail -1 || true)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}
# The first export asks the avatar's name and author, proposed from the front picture's name
# and the user's: taken as they are.
prompt=$(second) || { echo "the first export did not ask for the avatar's name" >&2; exit 1; }
xdotool windowfocus --sync "$prompt" 2>/dev/null || true
sleep 0.5
xdotool key --clearmodifiers Return
for _ in $(seq 100); do
  xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -q "^$prompt\$" || break
  sleep 0.1
done
# The save dialog.
dialog=$(second "$prompt") || { echo "the save dialog did not open" >&2; exit 1; }
# Typing goes to the focused field; on a busy machine the dialog may take its focus late, so
# the name is typed again (over the old text) until the file appears.
for _ in 1 2 3; do
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$work/exported.vrm"
  xdotool key --clearmodifiers Return
  for _ in $(seq 150); do
    [ -s "$work/exported.vrm" ] && break 2
    sleep 0.1
  done
done
[ -s "$work/exported.vrm" ] || { echo "no file was exported" >&2; exit 1; }
sleep 0.5  # the rename is atomic; the status bar follows

# The file holds the two pictures, at their own sizes.
info=$("$cli" info "$work/exported.vrm")
# A PNG's size: the big-endian width and height of its IHDR chunk, bytes 16 to 23.
size() {
  local b
  read -ra b <<<"$(od -An -tu1 -j16 -N8 "$1")"
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3])) x $(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}
for picture in "$front" "$back"; do
  expected=$(size "$picture")
  grep -q "\"size\": \"$expected\"" <<<"$info" || { echo "no image of $expected in the file" >&2; echo "$info" >&2; exit 1; }
done
echo "exported $(stat -c %s "$work/exported.vrm") bytes with both pictures"
