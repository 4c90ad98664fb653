#!/usr/bin/env bash
# Builds Slabling and starts the desktop program. Without a display it runs on a virtual one
# (Xvfb), which is only useful to see that it starts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting Slabling on a virtual X server (xvfb-run); end it with Ctrl+C." >&2
  exec xvfb-run -a build/src/app/slabling "$@"
fi
exec build/src/app/slabling "$@"
