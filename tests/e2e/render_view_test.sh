#!/usr/bin/env bash
# The view: "]" saves it, "[" restores it exactly after it moved; a narrower window keeps the
# vertical field of view and shows less horizontally.
source "$(dirname "$0")/lib.sh"

# Fingerprint of the picture below the frame-rate text, which changes from frame to frame.
view_print() {
  screenshot "$E2E_WORK/view.png" >/dev/null
  convert "$E2E_WORK/view.png" -crop "${1}x580+0+20" +repage rgb:- | md5sum
}

# Waits until the picture's fingerprint is (or, with "not", is no longer) the given one.
expect_view() {  # [not] PRINT WIDTH
  local negate=0
  [[ $1 == not ]] && { negate=1; shift; }
  local until now
  until=$(($(date +%s) + E2E_WAIT))
  while :; do
    now=$(view_print "$2")
    if ((negate)); then [[ $now != "$1" ]] && return 0; else [[ $now == "$1" ]] && return 0; fi
    (($(date +%s) < until)) || fail "the view did not $( ((negate)) && echo change || echo return)"
  done
}

start_viewer samples/torus.off
wait_first_frame
key s
expect_pixel_near 600 297 5BB5B5 6
start=$(view_print 800)

key bracketright
wait_line "Pressed key: 93 (only valid for ascii keys)"
wait_file "$E2E_WORK/transform.txt"
expect_eq "$(head -n 1 "$E2E_WORK/transform.txt")" "0 0 0 0.010000" "first line of transform.txt"
expect_eq "$(wc -l <"$E2E_WORK/transform.txt")" 17 "lines of transform.txt"

# q moves the model towards the viewer.
key q q q q q
expect_view not "$start" 800
key bracketleft
wait_line "Pressed key: 91 (only valid for ascii keys)"
expect_no_line "Can not read transform file."
expect_view "$start" 800

# Column x = 397 crosses the torus from its outer edge at the top to the one at the bottom; the
# narrower window keeps those rows (same vertical field of view) in its own centre column 197.
top_row() {  # X: first row from the top that is not white, below the frame-rate text
  convert "$E2E_WORK/view.png" -crop "1x580+${1}+20" +repage txt:- |
    awk -F'[,:]' 'NR > 1 && !found && $0 !~ /#FFFFFF/ { found = 1; print $2 + 20 }'
}
screenshot "$E2E_WORK/view.png" >/dev/null
wide_top=$(top_row 397)
[[ -n $wide_top ]] || fail "no torus in column 397"
note "top of the torus in the centre column: row $wide_top"
expect_pixel_near 160 297 FFFFFF  # left of the torus

_e2e_x xdotool windowsize "$E2E_WID" 400 600
until=$(($(date +%s) + E2E_WAIT))
while :; do
  screenshot "$E2E_WORK/view.png" >/dev/null
  [[ $(identify -format %w "$E2E_WORK/view.png") == 400 && $(top_row 197) == "$wide_top" ]] && break
  (($(date +%s) < until)) || fail "after the resize the torus's top is at row $(top_row 197), expected $wide_top"
done
# Horizontally the view narrows: the torus (460 pixels wide) now runs past both sides.
expect_pixel_near 2 297 5BB5B5 60
expect_pixel_near 397 297 5BB5B5 60

key Escape
expect_exit 0
