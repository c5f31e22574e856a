#!/usr/bin/env bash
# Mouse drags: a left drag turns the view by rotScale degrees per pixel, a space-held drag turns the
# plane instead, right and middle drags pan and zoom and a drag back restores the translation, and a
# click on a surface mesh picks nothing. The view is read with the console's "view" command and the
# plane with F3.
source "$(dirname "$0")/lib.sh"

zero='-?0\.000000'

# Runs one console command: open the line, type, Return (whose release closes it).
console() {
  key grave
  type_text "$1"
  key Return
}

expect_view() {
  console view
  wait_line "View translation: $1 pan scale 0.010000"
  wait_line_re "^View rotation: $2\$"
}

identity="1\.000000 $zero $zero $zero $zero 1\.000000 $zero $zero $zero $zero 1\.000000 $zero $zero $zero $zero 1\.000000"
# 20 degrees about the screen's vertical axis, column-major.
turned="0\.939693 $zero -0\.342020 $zero $zero 1\.000000 $zero $zero 0\.342020 $zero 0\.939693 $zero $zero $zero $zero 1\.000000"

start_viewer samples/torus.off
wait_line_re '^Range: '

# A click on a surface mesh selects nothing. (Each drag starts away from where the pointer is: a
# move to the pointer's own position is not reported.)
click 300 250
drag 400 300 500 300 10
expect_view "0 0 0" "$turned"

# Space held: 10 pixels to the right tilt the plane by 10 x 0.2 x 0.1 = 0.2 rad; the view stays.
key_down space
drag 400 300 410 300 1
key_up space
key F3
wait_line_re "^Plane normal: $zero 0\.198669 0\.980067\$"
wait_line_re "^Plane up: $zero 0\.980067 -0\.198669\$"
expect_view "0 0 0" "$turned"

# Pan: the translation follows the pointer from the press; back at the press point it is restored.
mouse_move 400 300
mouse_down 3
mouse_move 425 310
mouse_move 450 320
expect_view "50 20 0" "$turned"
key bracketright
wait_line "Pressed key: 93 (only valid for ascii keys)"
wait_file "$E2E_WORK/transform.txt"
expect_eq "$(head -n 1 "$E2E_WORK/transform.txt")" "50 20 0 0.010000" "transform.txt line 1"
mouse_move 400 300
mouse_up 3
expect_view "0 0 0" "$turned"

# Zoom: 100 pixels up bring the model 100 pan units closer; back down restores it.
mouse_move 300 300
mouse_down 2
mouse_move 300 200
expect_view "0 0 100" "$turned"
mouse_move 300 300
mouse_up 2
expect_view "0 0 0" "$turned"

# 100 pixels down turn the view by 20 degrees about the screen's horizontal axis, on the left of
# the earlier turn: Rx(20) Ry(20).
drag 400 300 400 400 10
expect_view "0 0 0" "0\.939693 0\.116978 -0\.321394 $zero $zero 0\.939693 0\.342020 $zero 0\.342020 -0\.321394 0\.883022 $zero $zero $zero $zero 1\.000000"

expect_no_line_re '^Vertex '
key Escape
expect_exit 0
