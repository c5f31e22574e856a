#!/usr/bin/env bash
# The kept mesh picture and the vertex buffers draw exactly what the plain full redraw in immediate
# mode draws: the same scenes (every display mode, the plane with its contour moved over a kept mesh,
# grid, vertices, a turned view, control points of a volume mesh, extended data) are shot with
# PLANECUT_PLAIN_DRAW=1 and without, and the pictures must be identical but for the frame-time text
# in the top-left corner, which shows each run's own frame times.
# Six launches with two dozen pictures each way take longer than the usual limit.
E2E_TEST_TIMEOUT=840
source "$(dirname "$0")/lib.sh"

export PLANECUT_FRAME_LOG=1
shots=$E2E_WORK/shots
mkdir -p "$shots"

# The frame that started after the last input has been swapped once two more frames have ended.
settle() {
  wait_line_re '^frame log: [0-9]+ end '
  wait_line_re '^frame log: [0-9]+ end '
}
pressed() { wait_line "Pressed key: $1 (only valid for ascii keys)"; settle; }
# Runs one console command and waits for its answer.
console() {
  key grave
  type_text "$1"
  key Return
  wait_line "$2"
  settle
}
# Saves the window as shots/RUN/NAME.png with the frame-time text blanked.
shot() {
  local file=$shots/$run/$1.png
  mkdir -p "$shots/$run"
  screenshot "$file.raw.png" >/dev/null
  convert "$file.raw.png" -fill white -draw "rectangle 0,0 199,15" "$file"
  rm -f "$file.raw.png"
}

surface_scenes() {
  start_viewer samples/torus.off
  wait_line_re '^Range: '
  settle
  key p
  pressed 112
  shot cloud_plane
  key s
  pressed 115
  shot flat_plane
  key Next Next Next
  wait_line "Pressed key: 617 (only valid for ascii keys)"
  wait_line "Pressed key: 617 (only valid for ascii keys)"
  pressed 617
  shot flat_plane_moved
  key f
  pressed 102
  shot smooth
  key o
  pressed 111
  shot smooth_outline
  key w
  pressed 119
  shot wire_outline
  key o
  pressed 111
  shot wire
  key w
  pressed 119
  key g v
  wait_line "Pressed key: 103 (only valid for ascii keys)"
  pressed 118
  shot grid_vertices
  drag 300 300 360 340 6
  settle
  shot turned
  key v c
  wait_line "Pressed key: 118 (only valid for ascii keys)"
  pressed 99
  key f
  pressed 102
  shot flat_colour_turned
  console "face-flip" "face-flip: 1"
  console "clip-half on" "clip-half: on"
  shot flip_clip
  console "face-flip" "face-flip: 2"
  shot random_flip
  key Escape
  expect_exit 0
}

volume_scenes() {
  start_viewer samples/bracket.sub
  wait_line_re '^Range: '
  settle
  key F2 p
  wait_line "Pressed key: 514 (only valid for ascii keys)"
  pressed 112
  shot volume_ctrl_plane
  key Prior Prior
  wait_line "Pressed key: 616 (only valid for ascii keys)"
  pressed 616
  shot volume_plane_moved
  key o
  pressed 111
  shot volume_outline
  key Escape
  expect_exit 0
}

extended_scenes() {
  start_viewer samples/patch_ext.off
  wait_line_re '^Range: '
  settle
  key s p
  wait_line "Pressed key: 115 (only valid for ascii keys)"
  pressed 112
  shot extra_triangles
  console "boundary on" "boundary: on"
  console "isect-edges on" "isect-edges: on"
  console "isect-points" "isect-points: 1"
  console "rings on" "rings: on"
  shot extended_marks
  console "draw-mode 1" "draw-mode: 1"
  console "props on" "props: on"
  shot cube_quads
  console "draw-mode 2" "draw-mode: 2"
  key o
  pressed 111
  shot display_quads_outline
  key Escape
  expect_exit 0
}

# The kept path lights the surface with the fixed pipeline here, as the plain one does, so that
# the pictures can be compared exactly; the shaders' own tolerance is shader_picture_test's.
export PLANECUT_NO_SHADERS=1
for run in plain kept; do
  if [[ $run == plain ]]; then export PLANECUT_PLAIN_DRAW=1; else unset PLANECUT_PLAIN_DRAW; fi
  surface_scenes
  volume_scenes
  extended_scenes
done

differing=()
for f in "$shots"/plain/*.png; do
  name=$(basename "$f")
  n=$(compare -metric AE "$f" "$shots/kept/$name" null: 2>&1) || true
  [[ $n == 0 ]] || differing+=("$name: $n pixels")
done
((${#differing[@]} == 0)) || fail "the kept picture differs from the full redraw: ${differing[*]} (pictures in $shots)"
note "$(find "$shots/plain" -name '*.png' | wc -l) scenes identical"
