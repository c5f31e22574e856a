#!/usr/bin/env bash
# Tracks in the window: after a sweep into the store, and while the plane steps along its normal,
# `track-colours` draws each loop in its track's colour and `tracks` prints the current plane's
# loops with their tracks and the events met since the run began.
source "$(dirname "$0")/lib.sh"

# A ring lying flat (tube radius 0.4 about a circle of radius 1 in z = 0): across x its one loop
# splits in two around the hole and merges again.
awk 'BEGIN {
  n = 32; k = 12; pi = 3.14159265358979
  print "OFF"; print n * k, 2 * n * k, 0
  for (i = 0; i < n; i++) for (j = 0; j < k; j++) {
    a = 2 * pi * i / n; b = 2 * pi * j / k
    printf "%.6f %.6f %.6f\n", (1 + 0.4 * cos(b)) * cos(a), (1 + 0.4 * cos(b)) * sin(a), 0.4 * sin(b)
  }
  for (i = 0; i < n; i++) for (j = 0; j < k; j++) {
    p = i * k + j; q = ((i + 1) % n) * k + j; r = ((i + 1) % n) * k + (j + 1) % k; s = i * k + (j + 1) % k
    print 3, p, q, r; print 3, p, r, s
  }
}' >"$E2E_WORK/ring.off"

green=00CC00  # track 1
cyan=00CCCC   # track 2
orange=FF8000 # track 3
yellow=F9F913 # stored contours without track colours
start_viewer ring.off
wait_first_frame
key p
wait_line "Pressed key: 112 (only valid for ascii keys)"

key grave
type_text "sweep x 1% 99% 30"
key Return
wait_line "Stored 30 contours, 30 in the store."
key grave
type_text "tracks"
key Return
# The plane ends at the last of the sweep, past the merge.
expect_lines \
  "tracks: 1 loop of the current plane, from the stored contours, plane 30" \
  "loop 1: track 4" \
  "event: plane 1 birth to 1" \
  "event: plane 10 split from 1 to 2 3" \
  "event: plane 22 merge from 2 3 to 4" \
  "event: plane 30 death from 4" \
  "tracks: 4 events"

# Off by default: the stored contours are yellow and no track colour shows.
expect_pixel_count $yellow 0 0 0 800 600 -gt 300
for c in $green $cyan $orange; do expect_pixel_count $c 8 0 0 800 600 -eq 0; done

key grave
type_text "track-colours on"
key Return
wait_line "track-colours: on"
# The branches on either side of the hole are two tracks, two colours; nothing stays yellow.
expect_pixel_count $cyan 8 0 0 800 600 -gt 200
expect_pixel_count $orange 8 0 0 800 600 -gt 200
expect_pixel_count $green 8 0 0 800 600 -gt 100
expect_pixel_count $yellow 0 0 0 800 600 -eq 0
screenshot "$E2E_WORK/tracks.png" >/dev/null

# Stepping back across the ring from its far end: one loop, then two around the hole.
key grave
type_text "shift-step 0.3"
key Return
wait_line_re "^shift-step: "
for i in 1 2 3; do
  key Next
  wait_line "Pressed key: 617 (only valid for ascii keys)"
done
key grave
type_text "tracks"
key Return
expect_lines \
  "tracks: 2 loops of the current plane, from the plane steps" \
  "loop 1: track 2" \
  "loop 2: track 3" \
  "event: plane 1 birth to 1" \
  "event: plane 4 split from 1 to 2 3" \
  "tracks: 2 events"

key grave
type_text "track-colours off"
key Return
wait_line "track-colours: off"
expect_pixel_count $yellow 0 0 0 800 600 -gt 300
for c in $green $cyan $orange; do expect_pixel_count $c 8 0 0 800 600 -eq 0; done

key Escape
expect_exit 0
