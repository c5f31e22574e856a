#!/usr/bin/env bash
# A volume mesh: the bracket sample (a block of 4 x 3 x 1.5 with a round hole, 2451 tetrahedra)
# opens refined twice into its crease surface, shaded, with the reference points of "ref.ply";
# p cuts it with the plane z = 0, which crosses the wall of the hole.
source "$(dirname "$0")/lib.sh"

# Seven reference points in a row just beyond the block's far edge (file coordinates).
{
  printf 'ply\nformat ascii 1.0\nelement vertex 7\n'
  printf 'property float x\nproperty float y\nproperty float z\n'
  printf 'element face 0\nproperty list uchar int vertex_indices\nend_header\n'
  for x in 0.5 1 1.5 2 2.5 3 3.5; do echo "$x 3.4 0.75"; done
} >"$E2E_WORK/ref.ply"

start_viewer samples/bracket.sub
expect_lines \
  "Simplicial Subdivision Format. samples/bracket.sub" \
  "Crease vertices: 8" \
  "Crease edges: 208" \
  "Crease faces: 1254" \
  "Tetrahedra: 2451" \
  "Octahedra: 0"
# The bounding cube has edge 4: the block fills x and is centred on y and z.
wait_line "Range: (-1.500000, -1.125000, -0.562500) to (1.500000, 1.125000, 0.562500)"
expect_no_line_re '^Unable to open file ref.ply' 

# Seen from above: the top face, lit flat (no point cloud for a volume mesh), spans 3 x 2.25
# display units, 510 x 383 pixels around the centre; the hole (radius 0.6, 102 pixels) shows the
# white background through it, ringed by the darker wall.
wait_first_frame
expect_pixel_count A6FFFF 8 140 120 100 60 -ge 5900
expect_pixel_count A6FFFF 8 560 420 100 60 -ge 5900
expect_pixel_count FFFFFF 0 360 260 80 80 -ge 6300
expect_pixel_count A6FFFF 8 0 0 800 600 -ge 150000
expect_pixel_count FF0000 0 0 0 800 600 -eq 0
# The reference points, grey, in a row 242 pixels above the centre.
expect_pixel_count 808080 1 200 50 400 16 -ge 7
expect_pixel_count 808080 1 0 0 800 40 -eq 0

key p
wait_line "Pressed key: 112 (only valid for ascii keys)"
# The cut of the hole's wall: a red ring of radius about 100 pixels; the outer walls lie under
# the top face.
for spot in "490 290" "290 290" "390 190" "390 390"; do
  expect_pixel_count FF0000 0 $spot 20 20 -ge 20
done
expect_pixel_count FF0000 0 0 0 800 600 -ge 1000
expect_pixel_count FF0000 0 330 240 120 120 -eq 0

key Escape
expect_exit 0
