#!/usr/bin/env bash
# A concave quad is filled along its inner diagonal, whichever corner is its reflex one and
# whichever way round it is sent: two darts, concave at b (left) and at a (right), fill their
# bodies and leave the notch under the reflex corner empty, as read, flipped and coloured by
# their flags.
source "$(dirname "$0")/lib.sh"

cat >"$E2E_WORK/darts.off" <<'MESH'
OFF
8 2 0
-3 -2 0
-2 0 0
-1 -2 0
-2 2 0
2 0 0
3 -2 0
2 2 0
1 -2 0
4 0 1 2 3
4 4 5 6 7
MESH

start_viewer darts.off
wait_line "Triangles: 0 Quads: 2"
wait_first_frame
key s
wait_line "Pressed key: 115 (only valid for ascii keys)"

# Each dart's notch (below its reflex corner, between its tail corners) is background; a band
# across each body, above the reflex corner, is filled.
check_darts() {
  local what=$1
  note "$what"
  expect_pixel_count FFFFFF 0 232 420 40 60 -eq 2400   # left notch
  expect_pixel_count FFFFFF 0 528 420 40 60 -eq 2400   # right notch
  expect_pixel_count FFFFFF 0 244 300 16 20 -eq 0      # left body
  expect_pixel_count FFFFFF 0 540 300 16 20 -eq 0      # right body
}
check_darts "as read"

run_command() {
  key grave
  type_text "$1"
  key Return
  wait_line "$2"
}
run_command "face-flip" "face-flip: 1"
check_darts "all flipped"
run_command "face-flip" "face-flip: 2"
check_darts "random flips"
run_command "face-flip" "face-flip: 0"
run_command "props on" "props: on"
check_darts "coloured by flags"

key Escape
expect_exit 0
