#!/usr/bin/env bash
# Start-up of a surface mesh: the reader's and the Model's lines in order, the first frame (the point
# cloud of the torus, black on white, exactly where the camera projects it) and Escape.
source "$(dirname "$0")/lib.sh"

start_viewer samples/torus.off
expect_lines \
  "Object File Format." \
  "Vertices: 512 Faces: 768" \
  "Triangles: 512 Quads: 256" \
  "Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, -0.642857)"

# The torus (around z, tube radius 0.4) fills x and y of the display cube, its equator at z -1.07;
# the camera at z 10 with a 20 degree field of view puts its outer equator (radius 1.4) 230 pixels
# from the centre of the 800 x 600 window and its inner equator (radius 0.6) 99 pixels from it.
wait_first_frame
for corner in "0 0" "799 0" "0 599" "799 599"; do
  expect_pixel_near $corner FFFFFF
done
expect_pixel_count 000000 0 160 60 480 480 -ge 400  # the point cloud, around the mesh's 512 vertices
# The frame-rate text, small and black, keeps the top-left corner (100 x 16 pixels).
expect_pixel_count 000000 0 100 0 700 16 -eq 0      # nothing above,
expect_pixel_count 000000 0 0 16 800 39 -eq 0
expect_pixel_count 000000 0 0 545 800 55 -eq 0      # below,
expect_pixel_count 000000 0 0 16 155 584 -eq 0      # left of
expect_pixel_count 000000 0 645 0 155 600 -eq 0     # or right of the torus,
expect_pixel_count 000000 0 340 240 120 120 -eq 0   # nor in its hole
# Vertices on the outer equator at +x, -x, +y, -y and on the inner equator at +x, -x.
for spot in "627 297" "167 297" "397 67" "397 527" "495 297" "298 297"; do
  expect_pixel_count 000000 0 $spot 7 7 -ge 1
done
expect_pixel_count 7F7F7F 126 0 0 800 600 -eq 0     # no grey: points are drawn unlit and unblended

key Escape
wait_line "Pressed key: 27 (only valid for ascii keys)"
expect_exit 0
