#!/usr/bin/env bash
# Plane keys and key releases: Up/Down and Left/Right undo each other, Page Up walks the plane to the
# top of the display cube and off the mesh, space held prints nothing, Tab's release is reported.
# The frame and the contour size are read with F3.
source "$(dirname "$0")/lib.sh"

# A regular octahedron: it fills the display cube, with its top apex at z = 1.5.
printf '%s\n' OFF "6 8 0" "1 0 0" "-1 0 0" "0 1 0" "0 -1 0" "0 0 1" "0 0 -1" "3 0 2 4" "3 2 1 4" \
  "3 1 3 4" "3 3 0 4" "3 2 0 5" "3 1 2 5" "3 3 1 5" "3 0 3 5" >"$E2E_WORK/octa.off"

pressed() { wait_line "Pressed key: $1 (only valid for ascii keys)"; }
zero='-?0\.000000'

# Reads the frame with F3; the arguments are EREs for the centre and the normal.
expect_frame() {
  key F3
  pressed 515
  wait_line_re "^Plane center: $1\$"
  wait_line_re "^Plane normal: $2\$"
}

start_viewer octa.off
wait_line_re '^Range: '

key Up
pressed 613
key Down
pressed 615
expect_frame "$zero $zero $zero" "$zero $zero 1\.000000"
wait_line_re "^Plane up: $zero 1\.000000 $zero\$"
key Left Right
pressed 612
pressed 614
expect_frame "$zero $zero $zero" "$zero $zero 1\.000000"
wait_line_re "^Plane right: 1\.000000 $zero $zero\$"
wait_line "Contour: 4 points, 4 edges"  # the square of the octahedron's equator

# 74 steps of 0.02 still cut the mesh just below the apex; the 75th reaches it; one more leaves it.
mapfile -t prior < <(yes Prior | head -n 74)
key "${prior[@]}"
expect_frame "$zero $zero 1\.4(7999[0-9]|8000[0-9])" "$zero $zero 1\.000000"
expect_eq "$(grep -c '^Pressed key: 616 ' "$E2E_STDOUT")" 74 "Page Up lines"
wait_line_re '^Contour: [1-9][0-9]* points, [1-9][0-9]* edges$'
key Prior
pressed 616
expect_frame "$zero $zero 1\.(49999[0-9]|50000[0-9])" "$zero $zero 1\.000000"
key Prior
pressed 616
expect_frame "$zero $zero 1\.5(1999[0-9]|2000[0-9])" "$zero $zero 1\.000000"
wait_line "Contour: 0 points, 0 edges"
key Next Next
pressed 617
pressed 617

# Holding space prints nothing; keys pressed meanwhile still work.
key_down space
key g
pressed 103
key_up space
key Tab
pressed 9
wait_line "key 9 up."
expect_no_line "Pressed key: 32 (only valid for ascii keys)"

key Escape
expect_exit 0
