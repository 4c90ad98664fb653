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

# Runs the command after $1 until it succeeds, for at most $1 seconds (printing what it
# printed when it succeeded).
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
# The id of a visible window named $1.
named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 | grep .; }
# The id of a visible window of the program other than the main one and $1 (when given).
another() {
  xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -v -e "^$main\$" -e "^${1:-none}\$" | tail -1 | grep .
}
# Whether the program's window $1 is gone.
gone() { ! xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep "^$1\$" >/dev/null; }
# Gives window $1 the keyboard (a window that goes meanwhile makes this fail, not hang).
focus() { timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null; }

"$program" "$front" "$back" &
pid=$!
main=$(within 60 named '^Slabling$') || { echo "the window did not open" >&2; exit 1; }
# The first export asks the avatar's name and author, proposed from the front picture's name
# and the user's. (Ctrl+S does nothing while the pictures load: it is pressed again until the
# question comes.)
prompt=
for _ in 1 2 3 4 5 6; do
  focus "$main" || true
  xdotool key --clearmodifiers ctrl+s
  prompt=$(within 10 another) && break
done
[ -n "$prompt" ] || { echo "the first export did not ask for the avatar's name" >&2; exit 1; }
# Taken as they are: Return until the question goes (a key that came before the dialog took
# the keyboard is lost).
for _ in 1 2 3 4 5 6; do
  gone "$prompt" && break
  focus "$prompt" && xdotool key --clearmodifiers Return
  within 10 gone "$prompt" && break
done
gone "$prompt" || { echo "the question of the avatar's name did not close" >&2; exit 1; }
# The save dialog.
dialog=$(within 60 another "$prompt") || { echo "the save dialog did not open" >&2; exit 1; }
# Typing goes to the focused field; on a busy machine the dialog may take its focus late, so
# the name is typed again (over the old text) until the file appears. (It is written to
# another name and renamed: once it is there, it is whole.)
for _ in 1 2 3 4 5 6; do
  focus "$dialog" || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$work/exported.vrm"
  xdotool key --clearmodifiers Return
  within 15 test -s "$work/exported.vrm" && break
done
[ -s "$work/exported.vrm" ] || { echo "no file was exported" >&2; exit 1; }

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
