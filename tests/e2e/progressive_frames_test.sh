#!/usr/bin/env bash
# A new picture of a large mesh (1 M triangles, enough for the reduced set) is drawn progressively:
# the reduced mesh at once, the full one in parts over the next frames (the frame log says
# "picture partial:mesh:N%"), and the complete picture is exactly the one drawn whole at once
# (PLANECUT_NO_PROGRESSIVE=1): after the first shading, a turned view, a turn that restarts one
# still being completed, the outline (kept with the mesh, drawn in parts after the overlays) and
# wireframe. PLANECUT_PROGRESSIVE_MS=0 makes every new picture progressive, however fast the
# machine draws it.
E2E_TEST_TIMEOUT=840
source "$(dirname "$0")/lib.sh"

export PLANECUT_FRAME_LOG=1 PLANECUT_PROGRESSIVE_MS=0
E2E_WAIT=${E2E_WAIT_LONG:-60}
shots=$E2E_WORK/shots
mkdir -p "$shots"

# A bumpy 709 x 709 grid: 1 002 528 triangles.
awk 'BEGIN { n = 709; printf "OFF\n%d %d 0\n", n * n, 2 * (n - 1) * (n - 1)
  for (j = 0; j < n; j++)
    for (i = 0; i < n; i++) {
      x = i / (n - 1) * 2 - 1; y = j / (n - 1) * 2 - 1
      printf "%.5f %.5f %.5f\n", x, y, 0.08 * sin(9 * x) * cos(7 * y) + 0.02 * sin(40 * x * y)
    }
  for (j = 0; j < n - 1; j++)
    for (i = 0; i < n - 1; i++) {
      a = j * n + i; printf "3 %d %d %d\n3 %d %d %d\n", a, a + 1, a + n + 1, a, a + n + 1, a + n
    } }' >"$E2E_WORK/grid.off"

# Waits for two frames that show the whole picture after the last awaited line.
settled() {
  wait_line_re '^frame log: [0-9]+ end .* picture full shown '
  wait_line_re '^frame log: [0-9]+ end .* picture full shown '
}
pressed() { wait_line "Pressed key: $1 (only valid for ascii keys)"; settled; }
# A key that does nothing, whose line comes after everything sent before it was handled.
barrier() {
  key j
  wait_line "Pressed key: 106 (only valid for ascii keys)"
}
shot() {
  local file=$shots/$run/$1.png
  mkdir -p "$shots/$run"
  screenshot "$file.raw.png" >/dev/null
  convert "$file.raw.png" -fill white -draw "rectangle 0,0 199,15" "$file"
  rm -f "$file.raw.png"
}
# The frame log lines since the last awaited line that say the picture was partial.
partial_since() { tail -n +"$1" "$E2E_STDOUT" | grep -c ' picture partial:mesh:' || true; }

for run in whole progressive; do
  if [[ $run == whole ]]; then export PLANECUT_NO_PROGRESSIVE=1; else unset PLANECUT_NO_PROGRESSIVE; fi
  start_viewer grid.off
  wait_line_re '^Range: '
  key s f p
  wait_line "Pressed key: 115 (only valid for ascii keys)"
  wait_line "Pressed key: 102 (only valid for ascii keys)"
  pressed 112
  shot shaded
  from=$(wc -l <"$E2E_STDOUT")
  drag 300 300 340 350 6
  barrier
  settled
  shot turned
  [[ $run == whole ]] || (($(partial_since "$from") > 0)) ||
    fail "no partial picture after the view was turned"
  # A second turn at once restarts the picture being completed.
  drag 300 300 260 330 4
  drag 300 300 330 270 4
  barrier
  settled
  shot turned_twice
  # Flat shading: the shader draws it from the same triangles, in parts as well.
  key f
  pressed 102
  shot flat
  from=$(wc -l <"$E2E_STDOUT")
  drag 300 300 330 330 4
  barrier
  settled
  shot flat_turned
  [[ $run == whole ]] || (($(partial_since "$from") > 0)) ||
    fail "no partial picture after the flat surface was turned"
  key f
  pressed 102
  key o
  pressed 111
  shot outline
  key w
  pressed 119
  shot wireframe
  [[ $run == whole ]] || (($(partial_since "$from") > 3)) || fail "too few partial pictures"
  if [[ $run == whole ]] && grep -q ' picture partial:' "$E2E_STDOUT"; then
    fail "a partial picture although progressive drawing is off"
  fi
  key Escape
  expect_exit 0 30
done

differing=()
for f in "$shots"/whole/*.png; do
  name=$(basename "$f")
  n=$(compare -metric AE "$f" "$shots/progressive/$name" null: 2>&1) || true
  [[ $n == 0 ]] || differing+=("$name: $n pixels")
done
((${#differing[@]} == 0)) ||
  fail "the completed pictures differ from those drawn whole: ${differing[*]} (pictures in $shots)"
note "$(find "$shots/whole" -name '*.png' | wc -l) scenes identical"
