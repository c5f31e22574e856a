#!/usr/bin/env bash
# The six crop fractions count only when exactly seven arguments follow the program name; the
# defaults 0 0 0 1 1 1 and a wrong count of numbers both load the whole mesh.
source "$(dirname "$0")/lib.sh"

whole_torus=(
  "Object File Format."
  "Vertices: 512 Faces: 768"
  "Triangles: 512 Quads: 256"
  "Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, -0.642857)"
)
for args in "0 0 0 1 1 1" "0.5 0 0" "0.5 0.5 0.5 1 1 1 1"; do
  # shellcheck disable=SC2086
  start_viewer samples/torus.off $args
  expect_lines "${whole_torus[@]}"
  key Escape
  expect_exit 0
done
