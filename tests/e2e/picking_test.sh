#!/usr/bin/env bash
# Picking control vertices of a volume mesh, and moving the picked one with a right drag in vertex
# editing. The control vertices are pickable only while shown (F2, or "ctrl-verts" on the console).
source "$(dirname "$0")/lib.sh"

pressed() { wait_line "Pressed key: $1 (only valid for ascii keys)"; }
console() {
  key grave
  type_text "$1"
  key Return
}

# octahedron.sub spans [-1, 1] on every axis, so its control vertices land at 1.5 x their file
# position. The camera 10 units away with a 20 degree field of view over 600 pixels puts 1.5
# units 255 pixels from the window centre (400, 300): vertex 0 (1, 0, 0) at (655, 300), vertex 1
# (0, 1, 0) at (400, 45).
start_viewer samples/octahedron.sub
wait_line_re '^Range: '

click 655 300  # hidden control vertices are not pickable
key F2
pressed 514
mouse_move 600 300  # (a move to where the pointer already is would never be reported)
click 655 300
wait_line "Vertex 0 selected."
click 400 45
wait_line "Vertex 1 selected."
click 300 200  # nothing there
console "ctrl-verts off"
wait_line "ctrl-verts: off"
click 400 45
console "ctrl-verts on"
wait_line "ctrl-verts: on"

# Vertex editing: 40 pixels of right drag move the selected vertex by 40 x 0.005 = 0.2 display
# units (34 pixels) to the screen's right; the view does not pan.
console "vertex-edit on"
wait_line_re '^vertex-edit: on '
drag 200 500 240 500 4 3
console "vertex-edit off"
wait_line "vertex-edit: off"
click 400 45  # the old place is empty now
click 434 45
wait_line "Vertex 1 selected."
console view
wait_line "View translation: 0 0 0 pan scale 0.010000"
expect_eq "$(grep -c '^Vertex ' "$E2E_STDOUT")" 3 "selections"

key Escape
expect_exit 0
