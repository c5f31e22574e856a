#!/usr/bin/env bash
# The six crop fractions count only when exactly seven arguments follow the program name; the
# defaults 0 0 0 1 1 1 load the whole mesh, and a wrong count of numbers is refused with a usage
# line and status 2 before any window opens.
source "$(dirname "$0")/lib.sh"

whole_torus=(
  "Object File Format."
  "Vertices: 512 Faces: 768"
  "Triangles: 512 Quads: 256"
  "Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, -0.642857)"
)
start_viewer samples/torus.off 0 0 0 1 1 1
expect_lines "${whole_torus[@]}"
key Escape
expect_exit 0
for args in "0.5 0 0" "0.5 0.5 0.5 1 1 1 1"; do
  # shellcheck disable=SC2086
  launch_viewer --no-display samples/torus.off $args
  expect_exit 2
  expect_no_window
  wait_line --stderr "usage: planecut [-q] MESH [lx ly lz hx hy hz]"
  expect_no_line_re '^Object File Format'
done
