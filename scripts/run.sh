#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Quarnel and starts the window program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ ! -x build/ui/main_window/quarnel ]; then
  echo "The window program is not built yet; the batch driver is: build/app/batch/quarnel-batch --help" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: Quarnel is a window program and needs a graphical session (DISPLAY is not set)." >&2
  echo "To try it without one: xvfb-run -a build/ui/main_window/quarnel" >&2
  exit 1
fi
exec build/ui/main_window/quarnel
