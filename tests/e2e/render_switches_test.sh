#!/usr/bin/env bash
# The display switches on the torus sample: the start frame's point cloud, the shaded surface in
# the palette colours, outlines, wireframe, vertices and the floor grid.
source "$(dirname "$0")/lib.sh"

start_viewer samples/torus.off
wait_first_frame

# Band of the torus above its hole, always covered by the surface in the start view.
band="360 90 80 60"

# Start: black dots of the point cloud, no shaded surface anywhere.
expect_pixel_count 000000 0 160 60 480 480 -ge 400
expect_pixel_count 5BB5B5 60 0 0 800 600 -eq 0

# s: the shaded surface in palette colour 0, (0.4, 0.8, 0.8), lit; no point cloud over it.
key s
wait_line "Pressed key: 115 (only valid for ascii keys)"
expect_pixel_near 600 297 5BB5B5 6
expect_pixel_count 000000 0 160 60 480 480 -eq 0
expect_pixel_count FFFFFF 0 $band -eq 0

# c steps through (1, 0.6, 1) and (1, 0.6, 0) under the same lighting and back to the first colour.
key c
expect_pixel_near 600 297 E288E2 6
key c
expect_pixel_near 600 297 E28800 6
key c
expect_pixel_near 600 297 5BB5B5 6

# o: black outlines on the faces, not hidden by them.
key o
wait_line "Pressed key: 111 (only valid for ascii keys)"
expect_pixel_count 000000 0 $band -ge 200
key o
expect_pixel_count 000000 0 $band -eq 0

# w: polygons as lines, the background shows between them; w again fills them.
key w
wait_line "Pressed key: 119 (only valid for ascii keys)"
expect_pixel_count FFFFFF 0 $band -ge 1200
key w
expect_pixel_count FFFFFF 0 $band -eq 0

# v: the vertices as blue points.
expect_pixel_count 0000FF 0 0 0 800 600 -eq 0
key v
expect_pixel_count 0000FF 0 160 60 480 480 -ge 300

# g: the floor grid, grey, 2.5 below the centre (12.5 from the eye): its lines x = 0.75 and 1.5
# lie 102 and 204 pixels right of the centre, seen above the torus.
expect_pixel_near 502 20 FFFFFF
key g
wait_line "Pressed key: 103 (only valid for ascii keys)"
expect_pixel_near 502 20 808080 1
expect_pixel_near 604 20 808080 1

key Escape
expect_exit 0
