#!/usr/bin/env bash
# The reduced set that a mesh of a million triangles or more is drawn from while the view moves is
# built on a thread of its own, and no frame waits for it. Held back here (PLANECUT_REDUCED_HOLD)
# until the test lets it go: the first picture of the shaded surface still comes at once, the
# point cloud standing in for the reduced mesh while the full one is drawn in parts ("picture
# partial:mesh:N%:points"), and it completes; a drag shows the point cloud ("picture points") and,
# once the set is let go, the drag held still turns to the reduced mesh without another motion.
# Nothing shows the reduced mesh before the set is let go. Quitting while the set is still held
# back ends the viewer at once.
E2E_TEST_TIMEOUT=420
source "$(dirname "$0")/lib.sh"

export PLANECUT_FRAME_LOG=1 PLANECUT_PROGRESSIVE_MS=0
go=$E2E_WORK/go
export PLANECUT_REDUCED_HOLD=$go

# A bumpy torus of 2 x 1024 x 512 = 1 048 576 triangles, just above the size drawn reduced.
bumpy_torus 1024 512 "$E2E_WORK/bumpy_torus.off"
frame() { wait_line_re "^frame log: [0-9]+ end .* picture $1 shown " "${2:-$E2E_WAIT}"; }

start_viewer bumpy_torus.off
wait_line_re '^Range: ' 60
# The flat surface: its first frame comes while the set is held back.
key s
wait_line "Pressed key: 115 (only valid for ascii keys)"
frame 'partial:mesh:[0-9]+%:points'
frame full 300
# A drag: the point cloud until the set is there, then the reduced mesh, the button held still.
mouse_move 200 500
mouse_down 1
mouse_move 230 470
frame points
held_until=$(wc -l <"$E2E_STDOUT")
touch "$go"
frame reduced 120
mouse_up 1
frame full 300
# Before the set was let go, no frame said it showed the reduced mesh.
shown=$(head -n "$held_until" "$E2E_STDOUT" |
  grep -cE ' picture (reduced|partial:mesh:[0-9]+%) shown ' || true)
((shown == 0)) || fail "$shown frames showed the reduced mesh before its set was built"
key Escape
expect_exit 0

# Quitting while the set is still being built (held back for good).
rm -f "$go"
start_viewer bumpy_torus.off
wait_line_re '^Range: ' 60
key s
frame 'partial:mesh:[0-9]+%:points'
key Escape
expect_exit 0 30
