#!/usr/bin/env bash
# The status line of long work at the top right of the window. The delay before progress shows
# is set to nothing, so that the small bracket sample's work counts as long: while work holds the
# viewer's thread, frames of the kept picture show its progress; the frames after it show its
# "done in" line for a few seconds. Work that ended before the window opened (the mesh load)
# never shows.
source "$(dirname "$0")/lib.sh"

export PLANECUT_PROGRESS_DELAY=0 PLANECUT_FRAME_LOG=1
STATUS_BOX=FFF2B2

# Planes enough to keep the viewer busy for a second or more.
awk 'BEGIN { n = 10000; print 1, n; for (i = 0; i < n; i++) printf "0 0 %f\n", 0.1 + 1.3 * i / n }' \
  >"$E2E_WORK/plane.txt"

start_viewer samples/bracket.sub
wait_line "Range: (-1.500000, -1.125000, -0.562500) to (1.500000, 1.125000, 0.562500)"
wait_first_frame
# The mesh load's progress went to standard error only.
wait_line_re --stderr '^loading samples/bracket.sub: done in [0-9.]+ s$'
expect_pixel_count $STATUS_BOX 0 0 0 800 600 -eq 0
expect_no_line_re '^frame log: status'

key F6
wait_line_re '^frame log: status during work: subdividing, level [0-3]/3 \([0-9.]+ s\)$'
wait_line "Subdivision level: 3"
wait_line_re '^frame log: status: subdividing, level: done in [0-9.]+ s$'
# The box with black text in it, right-aligned, as wide as its text; nothing of it elsewhere.
expect_pixel_count $STATUS_BOX 0 600 0 200 18 -ge 1000
expect_pixel_count 000000 40 600 2 200 14 -ge 30
expect_pixel_count $STATUS_BOX 0 0 0 560 600 -eq 0
expect_pixel_count $STATUS_BOX 0 560 18 240 582 -eq 0
# Gone a few seconds later (the check retries until its deadline).
E2E_WAIT=15 expect_pixel_count $STATUS_BOX 0 0 0 800 600 -eq 0

# A long plane list from the console: the frames drawn while it is cut show the count, a longer
# line than the "done in" line after it, so its box reaches further left.
key grave
type_text "load-planes"
key Return
wait_line_re '^frame log: status during work: planes of plane\.txt: cutting the planes [0-9]+/10000 \([0-9.]+ s\)$' 30
expect_pixel_count $STATUS_BOX 0 400 0 160 18 -ge 500
wait_line_re '^frame log: status: planes of plane\.txt: done in [0-9.]+ s$' 60
E2E_WAIT=15 expect_pixel_count $STATUS_BOX 0 400 0 160 18 -eq 0

key Escape
key Escape
expect_exit 0
