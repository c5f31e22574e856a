#!/usr/bin/env bash
# Section properties of the current plane: key x and the console command `section` print them,
# and while on the window draws the centroid and the principal axes on the plane, following it.
source "$(dirname "$0")/lib.sh"

# A wedge on the base x -2..2, y -1..1 at z = -2 whose top at z = 2 is x 0..2: the plane z = c cuts
# the rectangle x -1 + c/2 .. 2 by y -1..1. At z = 0 that is 3 along the plane's right axis (x) by 2
# along its up axis (y): area 6, Iuu = 3 * 2^3 / 12 = 2, Ivv = 2 * 3^3 / 12 = 4.5, so the axis of
# Imax is the up axis (theta 90), and the centroid lies at x = 0.5.
cat >"$E2E_WORK/wedge.off" <<'MESH'
OFF
8 12 0
-2 -1 -2
2 -1 -2
2 1 -2
-2 1 -2
0 -1 2
2 -1 2
2 1 2
0 1 2
3 0 2 1
3 0 3 2
3 4 5 6
3 4 6 7
3 0 1 5
3 0 5 4
3 1 2 6
3 1 6 5
3 2 3 7
3 2 7 6
3 3 0 4
3 3 4 7
MESH

green=00CC00  # the Imax axis
blue=004CFF   # the Imin axis
start_viewer wedge.off
wait_line "Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 0.000000, 1.500000)"
wait_first_frame
key p
wait_line "Pressed key: 112 (only valid for ascii keys)"
expect_pixel_count FF0000 0 0 0 800 600 -gt 500
expect_pixel_count $green 0 0 0 800 600 -eq 0
expect_pixel_count $blue 0 0 0 800 600 -eq 0

key x
wait_line "Pressed key: 120 (only valid for ascii keys)"
expect_lines \
  "Section: 1 region, complete; u = right, v = up, mesh units" \
  "  area 6 (outer 6, holes 0), perimeter 10 (holes 0)" \
  "  centroid (0.5, 0) in the plane, (0.5, 0, 0) in the mesh" \
  "  Iuu 2, Ivv 4.5, Iuv 0; Imax 4.5, Imin 2, theta 90 deg, J 6.5, Imax/Imin 2.25" \
  "  ru 0.57735, rv 0.866025; Zu 2, Zv 3; thickness min 0, mean 0, max 0"
# The rectangle spans pixels 272..655 across and 300..555 down (127.5 pixels a mesh unit, x = 0
# at 400): the Imax axis is a vertical green line through the centroid at x = 464 from edge to
# edge, the Imin axis a horizontal blue line from edge to edge, the centroid a black dot.
screenshot "$E2E_WORK/section.png" >/dev/null
expect_pixel_count $green 0 458 300 12 255 -ge 400
expect_pixel_count $green 0 0 0 458 600 -eq 0
expect_pixel_count $green 0 470 0 330 600 -eq 0
expect_pixel_count $blue 0 272 421 384 12 -ge 700
expect_pixel_count $blue 0 0 0 800 410 -eq 0
expect_pixel_count $blue 0 0 440 800 160 -eq 0
expect_pixel_count 000000 0 459 422 10 10 -ge 40

# The drawing follows the plane: at z = 1 the cut is x -0.5..2 (area 5, centroid x 0.75), nearer the
# eye, so the green line moves right.
key grave
type_text "plane-z 1"
key Return
expect_pixel_count $green 0 458 300 12 255 -eq 0
expect_pixel_count $green 0 480 0 320 600 -ge 400
key grave
type_text "section"
key Return
wait_line "  area 5 (outer 5, holes 0), perimeter 9 (holes 0)"
wait_line "  centroid (0.75, 0) in the plane, (0.75, 0, 1) in the mesh"

# Past the wedge there is no section and nothing is drawn; key x turns the drawing off.
key grave
type_text "plane-z 5"
key Return
expect_pixel_count $green 0 0 0 800 600 -eq 0
key grave
type_text "plane-z 0"
key Return
expect_pixel_count $green 0 458 300 12 255 -ge 400
key x
wait_line "Pressed key: 120 (only valid for ascii keys)"
expect_pixel_count $green 0 0 0 800 600 -eq 0
expect_pixel_count $blue 0 0 0 800 600 -eq 0

key Escape
expect_exit 0
