#!/usr/bin/env bash
# Takes a screenshot of the main window right after start, under a virtual X
# server: scripts/screenshot.sh [output.png] [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-quarnel-main-window.png}"
build="${2:-build}"
program="$build/ui/main_window/quarnel"
if [ ! -x "$program" ]; then
  echo "Build the window program first (bash scripts/build.sh): $program is missing" >&2
  exit 1
fi
out="$(realpath -m "$out")"
export QUARNEL_PROGRAM="$(realpath "$program")" QUARNEL_SHOT="$out"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$QUARNEL_PROGRAM" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  # The window id appears once the window is mapped; give the GL view time
  # for its first frame before grabbing.
  wid=""
  for _ in $(seq 120); do
    wid="$(xdotool search --onlyvisible --name "^Quarnel - " 2>/dev/null | head -n 1 || true)"
    [ -n "$wid" ] && break
    sleep 0.25
  done
  [ -n "$wid" ] || { echo "The main window did not appear" >&2; exit 1; }
  sleep 2
  import -window "$wid" "$QUARNEL_SHOT"
'
echo "$out"
