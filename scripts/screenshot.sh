#!/usr/bin/env bash
# Screenshots of the main window right after start, taken under a virtual X
# server:  bash scripts/screenshot.sh [output.png] [build dir]
# Writes output.png (the window as it starts) and output-without-tube.png (the
# same after a click on "Показывать трубу", so the inflow grid and the calc
# point markers inside the tube come into view).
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
export QUARNEL_PROGRAM="$(realpath "$program")" QUARNEL_SHOT="$out" QUARNEL_SHOT2="${out%.png}-without-tube.png"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$QUARNEL_PROGRAM" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  wid=""
  for _ in $(seq 120); do
    wid="$(xdotool search --onlyvisible --name "^Quarnel - " 2>/dev/null | head -n 1 || true)"
    [ -n "$wid" ] && break
    sleep 0.25
  done
  [ -n "$wid" ] || { echo "The main window did not appear" >&2; exit 1; }
  sleep 2  # the first frame of the 3D view
  import -window "$wid" "$QUARNEL_SHOT"
  # The check box "Показывать трубу" (client 242, 14; the menu bar above it).
  menu=$(( $(xdotool getwindowgeometry "$wid" | sed -n "s/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p") - 528 ))
  xdotool mousemove --window "$wid" 300 $(( menu + 22 )) click 1
  sleep 1
  import -window "$wid" "$QUARNEL_SHOT2"
'
echo "$out"
echo "${out%.png}-without-tube.png"
