#!/usr/bin/env bash
# Thousands of stored contours are drawn from one buffer and, when they are many, kept in a layer
# of their own from which each picture of the plane takes the pixels where they lie in front: the
# pictures must be exactly those of the plain full redraw in immediate mode (PLANECUT_PLAIN_DRAW=1),
# also where the current and the selected contour lie exactly on stored ones (the current contour
# and the selected one win those depth ties, being drawn first), after plane moves and a turned
# view, and with the outline on (then something drawn after the contours tests depth, and they are
# drawn over each picture from their buffer instead).
E2E_TEST_TIMEOUT=840
source "$(dirname "$0")/lib.sh"

export PLANECUT_FRAME_LOG=1
shots=$E2E_WORK/shots
mkdir -p "$shots"

# 3000 horizontal planes through the torus's tube (z from -0.4 to 0.4 in mesh units): some
# 400 000 line ends, well above what is drawn over each picture directly. The last one is where
# the plane stays, so the current contour lies on it.
awk 'BEGIN { n = 3000; print 1, n; for (i = 0; i < n; i++) printf "0 0 %f\n", -0.39 + 0.78 * i / n }' \
  >"$E2E_WORK/plane.txt"

# Waits for a frame that shows the whole picture and started after the last input.
settled() {
  wait_line_re '^frame log: [0-9]+ end .* picture full shown ' 60
  wait_line_re '^frame log: [0-9]+ end .* picture full shown ' 60
}
pressed() { wait_line "Pressed key: $1 (only valid for ascii keys)"; settled; }
# A drag, then a key that does nothing: its line comes after the drag's events were handled.
turn() {
  drag "$@"
  key j
  pressed 106
}
shot() {
  local file=$shots/$run/$1.png
  mkdir -p "$shots/$run"
  screenshot "$file.raw.png" >/dev/null
  convert "$file.raw.png" -fill white -draw "rectangle 0,0 199,15" "$file"
  rm -f "$file.raw.png"
}

for run in plain kept; do
  if [[ $run == plain ]]; then export PLANECUT_PLAIN_DRAW=1; else unset PLANECUT_PLAIN_DRAW; fi
  start_viewer samples/torus.off
  wait_line_re '^Range: '
  key s f p
  wait_line "Pressed key: 115 (only valid for ascii keys)"
  wait_line "Pressed key: 102 (only valid for ascii keys)"
  pressed 112
  key r
  wait_line "Pressed key: 114 (only valid for ascii keys)"
  settled
  shot loaded
  key Next Next
  wait_line "Pressed key: 617 (only valid for ascii keys)"
  pressed 617
  shot moved
  turn 300 300 340 360 6
  shot turned
  key Prior Prior
  wait_line "Pressed key: 616 (only valid for ascii keys)"
  pressed 616
  shot turned_back_on_stored
  key o
  pressed 111
  shot outline
  key Escape
  expect_exit 0
done

differing=()
for f in "$shots"/plain/*.png; do
  name=$(basename "$f")
  n=$(compare -metric AE "$f" "$shots/kept/$name" null: 2>&1) || true
  [[ $n == 0 ]] || differing+=("$name: $n pixels")
done
((${#differing[@]} == 0)) || fail "the stored contours differ from the full redraw: ${differing[*]} (pictures in $shots)"
# The contours are there at all: their yellow covers a good part of the picture.
n=$(convert "$shots/kept/moved.png" -fill black +opaque '#F9F913' -format '%[fx:int(mean*w*h)]' info:)
((n > 2000)) || fail "hardly any stored contour in the picture ($n pixels)"
note "$(find "$shots/plain" -name '*.png' | wc -l) scenes identical"
