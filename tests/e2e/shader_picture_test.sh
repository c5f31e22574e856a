#!/usr/bin/env bash
# The surface lit by the shaders shows the picture of the fixed-function reference
# (PLANECUT_PLAIN_DRAW=1) within a stated tolerance. The same scenes (flat and smooth shading on
# the sample of triangles and quads and on a coarse and a dense generated surface, the plane with
# its grid and contour, a turned view, another palette colour) are shot both ways; the flat
# surface of triangles is the shader's, the others must not move either. Every pair must have
#  - the same silhouette: the background pixels of one are the background pixels of the other;
#  - the same overlay pixels: wherever either picture shows a colour of the unlit marks (the grid,
#    the contours, the outline's black, the text), the other shows it too, exactly;
#  - every other pixel within 3 colour levels per channel: the lighting is the same equation, in
#    floating point in both, and only rounding and the face normal taken from the positions
#    instead of the stored one tell them apart (1 level seen).
# The frame-time text in the top-left corner shows each run's own times and is blanked.
E2E_TEST_TIMEOUT=840
source "$(dirname "$0")/lib.sh"

export PLANECUT_FRAME_LOG=1
shots=$E2E_WORK/shots
tolerance=3

# Coarse: 2 304 triangles of tens of pixels each, where lighting per vertex and per fragment part.
bumpy_torus 48 24 "$E2E_WORK/coarse_torus.off"
# Dense: 262 144 triangles, on screen most about a pixel.
bumpy_torus 512 256 "$E2E_WORK/dense_torus.off"

# Everything sent so far is handled once the unbound key k is answered. The frame after it shows
# the picture; the plain path draws every frame in full, the other path is done once a frame kept
# the mesh picture.
settle() {
  key k
  wait_line "Pressed key: 107 (only valid for ascii keys)" 60
  if [[ $run == plain ]]; then
    wait_line_re '^frame log: [0-9]+ end ' 60
    wait_line_re '^frame log: [0-9]+ end ' 60
  else
    wait_line_re '^frame log: [0-9]+ end .* mesh kept ' 60
  fi
}
shot() {
  local file=$shots/$run/$1.png
  mkdir -p "$shots/$run"
  screenshot "$file.raw.png" >/dev/null
  convert "$file.raw.png" -fill white -draw "rectangle 0,0 199,15" "$file"
  rm -f "$file.raw.png"
}
console() {
  key grave
  type_text "$1"
  key Return
  wait_line "$2"
}

scenes() {  # mesh prefix
  start_viewer "$1"
  wait_line_re '^Range: ' 60
  key s p g
  settle
  shot "$2_flat_plane"
  key f
  settle
  shot "$2_smooth_plane"
  drag 300 300 350 340 5
  settle
  shot "$2_smooth_turned"
  key f
  settle
  shot "$2_flat_turned"
  key c
  settle
  shot "$2_flat_colour"
  key Escape
  expect_exit 0
  [[ $run == plain ]] || expect_no_line_re '(shaders could not be built|Shaders are not available)'
}

for run in plain shader; do
  if [[ $run == plain ]]; then export PLANECUT_PLAIN_DRAW=1; else unset PLANECUT_PLAIN_DRAW; fi
  # The sample's quads go through the smooth shader as well.
  scenes samples/torus.off quads
  scenes coarse_torus.off coarse
  scenes dense_torus.off dense
done

# Overlay colours: black, the grid's grey, red, green, blue, magenta, the selection's yellow.
failures=()
# One pixel per line, "R G B".
pixels() { convert "$1" -depth 8 rgb:- | od -An -v -tu1 -w3; }
for f in "$shots"/plain/*.png; do
  name=$(basename "$f" .png)
  read -r differ beyond worst silhouette overlay < <(paste <(pixels "$f") <(pixels "$shots/shader/$name.png") | awk -v tol=$tolerance '
    BEGIN {
      split("0 0 0,128 128 128,255 0 0,0 255 0,0 0 255,255 0 255,249 249 19", marks, ",")
      for (m in marks) mark[marks[m]] = 1
    }
    NF != 6 { print "size size size size size"; bad = 1; exit }
    $1 == $4 && $2 == $5 && $3 == $6 { next }
    {
      differ++
      ka = $1 " " $2 " " $3
      kb = $4 " " $5 " " $6
      if ((ka == "255 255 255") != (kb == "255 255 255")) { silhouette++; next }
      if ((ka in mark) || (kb in mark)) { overlay++; next }
      d = 0
      for (c = 1; c <= 3; c++) {
        e = $c - $(c + 3)
        if (e < 0) e = -e
        if (e > d) d = e
      }
      if (d > worst) worst = d
      if (d > tol) beyond++
    }
    END { if (!bad) print differ + 0, beyond + 0, worst + 0, silhouette + 0, overlay + 0 }')
  note "$name: $differ pixels differ, largest difference $worst levels, $beyond beyond $tolerance; silhouette $silhouette, overlay $overlay"
  [[ $beyond == 0 && $silhouette == 0 && $overlay == 0 ]] || failures+=("$name")
done
((${#failures[@]} == 0)) || fail "the shaded picture leaves the reference's tolerance in: ${failures[*]} (pictures in $shots)"
