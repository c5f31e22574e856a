#!/usr/bin/env bash
# Putting the plane exactly where it is wanted: in mesh coordinates from the console, by set steps
# of the plane keys, back and forth with z (undo) and Z (redo), through picked control vertices,
# and as plane lists that r loads again. The contour files show where each plane cut.
source "$(dirname "$0")/lib.sh"

pressed() { wait_line "Pressed key: $1 (only valid for ascii keys)"; }
console() {
  key grave
  type_text "$1"
  key Return
}
where_is() {
  console where
  wait_line "Plane in mesh coordinates: $1"
}

# A box from (10, 20, 30) to (18, 24, 32): its normalisation cube has the corner (10, 20, 30) and
# the edge 8. Contour files give points at 1000 / 3 units per display unit plus the corner, so the
# plane z = 31 (display -1.125) writes z = 155.
printf '%s\n' OFF "8 12 0" "10 20 30" "18 20 30" "18 24 30" "10 24 30" "10 20 32" "18 20 32" \
  "18 24 32" "10 24 32" "3 0 2 1" "3 0 3 2" "3 4 5 6" "3 4 6 7" "3 0 1 5" "3 0 5 4" "3 1 2 6" \
  "3 1 6 5" "3 2 3 7" "3 2 7 6" "3 3 0 4" "3 3 4 7" >"$E2E_WORK/box.off"

# Every point of a contour file has the given third coordinate.
expect_file_z() {
  local file=$E2E_WORK/$1 points
  [[ -f $file ]] || fail "$1 was not written"
  points=$(grep -o '{[-0-9.]*,[-0-9.]*,[-0-9.]*}' "$file" | tail -n +4)
  [[ -n $points ]] || fail "$1 holds no points"
  if grep -v ",$2}\$" <<<"$points" >/dev/null; then fail "$1 has points off z = $2"; fi
}

start_viewer box.off
wait_line_re '^Range: '
wait_first_frame

console "plane-at 14 22 31 0 0 2"
wait_line "Plane in mesh coordinates: point (14, 22, 31), normal (0, 0, 1)"
key u
pressed 117
wait_line "writing edge done!"
expect_file_z 1 155.000000

# Bad input leaves the plane where it was.
console "plane-at 14 22 31 0 0 0"
wait_line "The normal is zero; the plane stays where it was."
where_is "point (14, 22, 31), normal (0, 0, 1)"

# The overlay shows the plane and the steps while the plane is shown.
before=$(count_pixels_of_color 000000 60 0 540 500 40)
console "plane on"
wait_line "plane: on"
expect_pixel_count 000000 60 0 540 500 40 -gt $((before + 100))

# Page Up moves by the shift step, Up turns by the turn step; z takes each back, Z forth again.
console "shift-step 0.25"
wait_line "shift-step: 0.25 mesh units"
console "turn-step 90"
wait_line "turn-step: 90 degrees"
key Prior
pressed 616
where_is "point (14, 22, 31.25), normal (0, 0, 1)"
key Up
pressed 613
console where
wait_line_re '^Plane in mesh coordinates: point \(14, 22, 31\.25\), normal \(0, 1, -?[0-9.e-]+\)$'
key z
pressed 122
where_is "point (14, 22, 31.25), normal (0, 0, 1)"
key z
pressed 122
where_is "point (14, 22, 31), normal (0, 0, 1)"
key shift+z
pressed 90
where_is "point (14, 22, 31.25), normal (0, 0, 1)"

# A plane drag with space held is one step back.
console "turn-step 0.5"
wait_line "turn-step: 0.5 degrees"
key_down space
drag 300 300 360 340 6
key_up space
console where
wait_line_re '^Plane in mesh coordinates: point \(14, 22, 31\.25\), normal \([-0-9.e]+, [-0-9.e]+, 0\.[0-9]+\)$'
key z
pressed 122
where_is "point (14, 22, 31.25), normal (0, 0, 1)"

# The plane saved and a sweep written as plane lists; r loads the sweep, y writes its contours.
console "save-plane saved.txt"
wait_line "Appended the plane to saved.txt (1 plane)."
console "sweep z 30.5 31.5 3 plane.txt"
wait_line "Wrote 3 planes to plane.txt."
key r
pressed 114
wait_line "in read type 2!"
key y
pressed 121
wait_line "Start writing all ...."
wait_line "done!"
expect_file_z 1 92.500000
expect_file_z 2 155.000000
expect_file_z 3 217.500000
head -c 4 "$E2E_WORK/saved.txt" | grep -q '^2 1' || fail "saved.txt does not start with 2 1"

key Escape
expect_exit 0

# Through picked control vertices: octahedron.sub spans [-1, 1], so vertex 0 (1, 0, 0) shows at
# (655, 300), vertex 1 (0, 1, 0) at (400, 45) and vertex 5 (-1, 0, 0) at (145, 300). Unrefined,
# the surface holds the control vertices, so the plane through the three cuts through all three:
# in the contour file's units (display + 1.5) x 1000 / 3 - 1 they are (999, 499, 499),
# (499, 999, 499) and (-1, 499, 499).
start_viewer samples/octahedron.sub
wait_line_re '^Range: '
key F5 F5
wait_line "Subdivision level: 0"
console "plane-through-picked"
wait_line "No vertex is picked; the plane stays where it was."
key F2
pressed 514
mouse_move 600 300
click 655 300
wait_line "Vertex 0 selected."
click 400 45
wait_line "Vertex 1 selected."
click 145 300
wait_line "Vertex 5 selected."
console "plane-through-picked"
wait_line "Plane in mesh coordinates: point (0, 0.333333, 0), normal (0, 0, 1)"
key u
pressed 117
wait_line "4"  # the first free number in the folder the box's run has written to
wait_line "writing edge done!"
for p in '{999.000000,499.000000,499.000000}' '{499.000000,999.000000,499.000000}' \
  '{-1.000000,499.000000,499.000000}'; do
  grep -qF "$p" "$E2E_WORK/4" || fail "the contour misses the picked vertex $p"
done
console "plane-through-picked 1"
wait_line "Plane in mesh coordinates: point (-1, 0, 0), normal (0, 0, 1)"
key z
pressed 122
where_is "point (0, 0.333333, 0), normal (0, 0, 1)"

key Escape
expect_exit 0
