#!/usr/bin/env bash
# An idle frame redraws and shows only the frame rate's corner, over the rest of the last frame
# that the back buffer still holds. What reaches the screen must be what whole frames show
# (PLANECUT_WHOLE_FRAMES=1): the same scene is grabbed from the screen both ways, after a plane
# motion and with the console line open, and the pictures must be identical but for the
# frame-time text.
source "$(dirname "$0")/lib.sh"

export PLANECUT_FRAME_LOG=1
frame() { wait_line_re '^frame log: [0-9]+ end '; }
# Waits until N frames in a row after the last input were shown in part (whole frames: shown whole).
idle_frames() {  # part|whole
  local i
  for i in 1 2 3; do wait_line_re "^frame log: [0-9]+ end .* shown $1\$"; done
}
grab() {  # NAME
  screenshot "$E2E_TMP/$1.raw.png" >/dev/null
  convert "$E2E_TMP/$1.raw.png" -fill white -draw "rectangle 0,0 199,15" "$E2E_TMP/$1.png"
}
scene() {  # part|whole RUN
  if [[ $1 == whole ]]; then export PLANECUT_WHOLE_FRAMES=1; else unset PLANECUT_WHOLE_FRAMES; fi
  start_viewer samples/torus.off
  wait_line_re '^Range: '
  frame
  key p
  wait_line "Pressed key: 112 (only valid for ascii keys)"
  idle_frames "$1"
  grab "$2-plane"
  key Next Next
  wait_line "Pressed key: 617 (only valid for ascii keys)"
  wait_line "Pressed key: 617 (only valid for ascii keys)"
  frame
  idle_frames "$1"
  grab "$2-moved"
  key grave
  type_text "where"
  idle_frames "$1"
  grab "$2-console"
  [[ $1 == part ]] || expect_no_line_re '^frame log: .* shown part$'
  stop_viewer
}

scene part parts
scene whole wholes
for s in plane moved console; do
  n=$(compare -metric AE "$E2E_TMP/parts-$s.png" "$E2E_TMP/wholes-$s.png" null: 2>&1) || true
  [[ $n == 0 ]] || fail "$s: the screen after idle frames drawn in part differs in $n pixels from whole frames"
done
n=$(compare -metric AE "$E2E_TMP/parts-plane.png" "$E2E_TMP/parts-moved.png" null: 2>&1) || true
((n > 0)) || fail "the plane moved but the screen did not change"
