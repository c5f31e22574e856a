#!/usr/bin/env bash
# Measuring the current contour: key l and the console command `measure` print its loops, the
# overlay line under the frame rate shows them with the plane, and an open loop (a mesh with a
# hole) is drawn in magenta with its ends marked.
source "$(dirname "$0")/lib.sh"

# The cube [-1, 1]^3 without its face x = +1: the plane z = 0 cuts it in three sides of the
# square, one open loop of length 6 whose ends lie on the missing face.
cat >"$E2E_WORK/opencube.off" <<'MESH'
OFF
8 10 0
-1 -1 -1
1 -1 -1
-1 1 -1
1 1 -1
-1 -1 1
1 -1 1
-1 1 1
1 1 1
3 0 2 3
3 0 3 1
3 4 5 7
3 4 7 6
3 0 1 5
3 0 5 4
3 2 6 7
3 2 7 3
3 0 4 6
3 0 6 2
MESH

magenta=FF00FF
start_viewer opencube.off
wait_line "Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, 1.500000)"
wait_first_frame

key l
wait_line "Pressed key: 108 (only valid for ascii keys)"
expect_lines \
  "Contour: 1 loops, 0 closed, 1 open; area 0; length 6; junctions 0; near-duplicates 0" \
  "  loop 1: open, 7 points, length 6, area 0, depth 0, centroid (-0.333333, 0, 0); in the plane: centroid (-0.333333, 0), box (-1, -1) to (1, 1)"

key grave
type_text "measure"
key Return
wait_line "Contour: 1 loops, 0 closed, 1 open; area 0; length 6; junctions 0; near-duplicates 0"

# No overlay line and no contour until the plane is shown.
expect_pixel_count 000000 0 0 16 300 12 -eq 0
expect_pixel_count $magenta 0 0 0 800 600 -eq 0
key p
wait_line "Pressed key: 112 (only valid for ascii keys)"
expect_pixel_count 000000 0 0 16 300 12 -gt 40
# The open loop in magenta along the three sides; nothing where the face is missing, the two
# ends as large points at its corners.
expect_pixel_count $magenta 0 135 280 20 20 -ge 30
expect_pixel_count $magenta 0 380 35 20 20 -ge 30
expect_pixel_count FF0000 0 0 0 800 600 -le 20  # drawn over in magenta, but a corner pixel
expect_pixel_count $magenta 0 640 270 30 40 -eq 0
expect_pixel_count $magenta 0 640 30 30 30 -ge 50
expect_pixel_count $magenta 0 640 540 30 30 -ge 50

# The line follows the plane: moved past the cube, the contour is gone and so is the magenta.
for _ in $(seq 80); do key Prior; done
expect_pixel_count $magenta 0 0 0 800 600 -eq 0
key l
wait_line "Contour: 0 loops, 0 closed, 0 open; area 0; length 0; junctions 0; near-duplicates 0"

key Escape
expect_exit 0
