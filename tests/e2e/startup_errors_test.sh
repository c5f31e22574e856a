#!/usr/bin/env bash
# Start-up paths that must end before any window exists, with a clear message and exit status.
source "$(dirname "$0")/lib.sh"

# The file name decides the reader, whatever the file holds.
cp "$E2E_SOURCE_DIR/samples/torus.off" "$E2E_WORK/shape.txt"
launch_viewer --no-display shape.txt
expect_exit 1
expect_lines "Unknown file format." "Accepted mesh files: .off, .ply, .sub, .stl, .obj, in upper or lower case."
expect_eq "$(wc -l <"$E2E_STDOUT")" 2 "lines printed for shape.txt"
expect_no_window

# A mesh file that does not exist: the reader's message, then stop instead of showing an empty mesh.
launch_viewer --no-display missing.off
expect_exit 1
expect_lines "Object File Format." "Can't open file missing.off: No such file or directory"
expect_no_line_re '^Range:'
expect_no_window

# No mesh path at all: a usage line and status 2.
launch_viewer --no-display
expect_exit 2
grep -qiE '^usage: .*MESH' "$E2E_STDOUT" "$E2E_STDERR" || fail "no usage line naming the MESH argument"
expect_no_window

# With a display, the window system starts while the mesh loads; a file refused after its
# reading (all vertices at one point) still ends with its message and status 1, no window.
printf 'OFF\n3 1 0\n2 2 2\n2 2 2\n2 2 2\n3 0 1 2\n' >"$E2E_WORK/point.off"
launch_viewer point.off
expect_exit 1
expect_lines "Object File Format." "Vertices: 3 Faces: 1" "Triangles: 1 Quads: 0" \
  "Mesh point.off has no extent: all its vertices are at one point."
[[ -z $(_e2e_x xdotool search --name "^${E2E_TITLE}\$" 2>/dev/null) ]] || fail "a window is left"

# A mesh without vertices is refused the same way: there is nothing to show.
printf 'OFF 0 0 0\n' >"$E2E_WORK/empty.off"
launch_viewer empty.off
expect_exit 1
expect_lines "Object File Format." "Vertices: 0 Faces: 0" "Triangles: 0 Quads: 0" \
  "Mesh empty.off has no vertices."
[[ -z $(_e2e_x xdotool search --name "^${E2E_TITLE}\$" 2>/dev/null) ]] || fail "a window is left"
