#!/usr/bin/env bash
# An extended OFF file draws its extra triangles as the surface: after s both of them are shaded
# in palette colour 0 (facing the light, with the full highlight), not black.
source "$(dirname "$0")/lib.sh"

start_viewer samples/patch_ext.off
wait_line "Normal got."
wait_first_frame
expect_pixel_near 560 150 FFFFFF

key s
wait_line "Pressed key: 115 (only valid for ascii keys)"
expect_pixel_near 560 150 A6FFFF 4
expect_pixel_near 200 500 A6FFFF 4
expect_pixel_near 300 300 FFFFFF  # between them: the display mesh's quads are not drawn

key Escape
expect_exit 0
