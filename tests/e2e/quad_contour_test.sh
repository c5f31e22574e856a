#!/usr/bin/env bash
# Quads are part of the surface the plane cuts: a cube made only of quads shows a closed red
# square on the plane z = 0, and u writes that closed contour.
source "$(dirname "$0")/lib.sh"

cat >"$E2E_WORK/cube.off" <<'MESH'
OFF
8 6 0
-1 -1 -1
1 -1 -1
1 1 -1
-1 1 -1
-1 -1 1
1 -1 1
1 1 1
-1 1 1
4 0 3 2 1
4 4 5 6 7
4 0 1 5 4
4 1 2 6 5
4 2 3 7 6
4 3 0 4 7
MESH

start_viewer cube.off
wait_line "Triangles: 0 Quads: 6"
wait_line "Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, 1.500000)"
wait_first_frame

key p
wait_line "Pressed key: 112 (only valid for ascii keys)"
# The cube's sides x, y = +-1.5 cross the plane 255 pixels from the window's centre: red at the
# middle of each side and at each corner of the square, nothing red inside it.
for spot in "645 290" "135 290" "390 35" "390 545" "645 35" "135 35" "645 545" "135 545"; do
  expect_pixel_count FF0000 0 $spot 20 20 -ge 20
done
expect_pixel_count FF0000 0 200 100 400 400 -eq 0

key u
wait_line "Pressed key: 117 (only valid for ascii keys)"
expect_lines "Start writing ...." "fname is :1" "1"
wait_line "writing edge done!"
# Edges are the pairs of whole numbers; in a closed contour every point ends exactly two.
edges=$(grep -o '{[0-9]*,[0-9]*}' "$E2E_WORK/1" | tr -d '{}' | tr ',' '\n')
expect_eq "$(wc -w <<<"$edges")" 16 "edge ends in the contour file"
expect_eq "$(sort -n <<<"$edges" | uniq -c | awk '$1 != 2' | wc -l)" 0 "points not ending two edges"
expect_eq "$(sort -nu <<<"$edges" | wc -l)" 8 "points of the contour"

key Escape
expect_exit 0
