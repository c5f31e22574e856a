#!/usr/bin/env bash
# A colouring run from the console shades the surface with per-vertex colours instead of the
# palette colour, and the vertex-colors command switches back to the palette colour.
source "$(dirname "$0")/lib.sh"

# The PLY torus is all triangles (its quads are fanned), so every edge has two triangles.
start_viewer samples/torus.ply
wait_line_re '^Range: '
wait_first_frame
key s
wait_line "Pressed key: 115 (only valid for ascii keys)"
# The palette colour has no red-dominant pixels.
expect_pixel_count FF0000 120 100 50 600 500 -lt 10
key grave
type_text "curvature"
key Return
wait_line_re '^Curvature computed\. '
# Curvature colours run from blue to red: red-dominant pixels appear on the torus.
expect_pixel_count FF0000 120 100 50 600 500 -gt 50
key grave
type_text "vertex-colors"
key Return
expect_pixel_count FF0000 120 100 50 600 500 -lt 10
key Escape
expect_exit 0
