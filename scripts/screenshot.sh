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
  # As long as a loaded machine needs to start the program (two minutes).
  wid=""
  for _ in $(seq 480); do
    wid="$(xdotool search --onlyvisible --name "^Quarnel - " 2>/dev/null | head -n 1 || true)"
    [ -n "$wid" ] && break
    sleep 0.25
  done
  [ -n "$wid" ] || { echo "The main window did not appear" >&2; exit 1; }
  # A picture once it holds still: two in a row alike (the 3D view drawn, the
  # click taken), waiting as long as a loaded machine needs.
  settled() {
    import -window "$wid" "$1"
    for _ in $(seq 240); do
      sleep 0.25
      import -window "$wid" "${1%.png}.next.png"
      if cmp -s "$1" "${1%.png}.next.png" && { [ -z "${2:-}" ] || "$2" "$1"; }; then
        rm -f "${1%.png}.next.png"
        return 0
      fi
      mv "${1%.png}.next.png" "$1"
    done
    rm -f "${1%.png}.next.png"
    return 1
  }
  # The check box "Показывать трубу" is the second of the three stacked at
  # client (242, -1), (242, 14) and (242, 29), all ticked at start. Where the
  # client begins depends on the menu bar'"'"'s height (fonts, style), so the
  # three are found in the picture: a column through their boxes holds the
  # same 15 rows three times over, starting at the first box.
  # column PICTURE [Y]: without Y, the middle row of the second box; with Y
  # (found before the click), whether the second box alone has changed.
  column() {
    convert "$1" -crop 1x200+246+0 +repage txt:- | python3 -c "
import sys
rows = [line.split()[2] for line in sys.stdin if not line.startswith(\"#\")]
if len(sys.argv) > 1:
    y = int(sys.argv[1]) - 22
    sys.exit(0 if rows[y:y + 15] == rows[y + 30:y + 45] != rows[y + 15:y + 30] else 1)
for y in range(len(rows) - 45):
    block = rows[y:y + 15]
    if len(set(block)) > 2 and block == rows[y + 15:y + 30] == rows[y + 30:y + 45]:
        print(y + 22)
        sys.exit(0)
sys.exit(1)
" ${2:-}
  }
  # The boxes in the picture, and the 3D view drawn (more than its background).
  found() { column "$1" >/dev/null && [ "$(convert "$1" -crop 600x300+300+120 -format %k info:)" -gt 2 ]; }
  settled "$QUARNEL_SHOT" found || { echo "The check boxes of the view were not found in the picture" >&2; exit 1; }
  y="$(column "$QUARNEL_SHOT")"
  xdotool mousemove --window "$wid" 250 "$y" click 1
  unticked() { column "$1" "$y"; }
  settled "$QUARNEL_SHOT2" unticked || { echo "The click did not untick \"Показывать трубу\" alone" >&2; exit 1; }
'
echo "$out"
echo "${out%.png}-without-tube.png"
