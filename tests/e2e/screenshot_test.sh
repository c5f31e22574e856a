#!/usr/bin/env bash
# The viewer's own screenshot (F12) holds exactly the window's pixels: read back from the finished
# frame, rows in the right order, nothing torn or missing.
source "$(dirname "$0")/lib.sh"

# Everything below the frame-rate line at the top left, which changes from frame to frame.
same_below_frame_rate() {  # FILE-A FILE-B
  local n
  n=$(compare -metric AE "$1[800x580+0+20]" "$2[800x580+0+20]" null: 2>&1) || true
  [[ $n == 0 ]] || fail "$1 and $2 differ in $n pixels below the frame rate"
}

start_viewer samples/torus.off
wait_first_frame
key s o # shaded with outlines: colours, edges and the floor grid to compare
key F12
wait_line "Pressed key: 524 (only valid for ascii keys)"
wait_line "Screenshot saved to screenshot1.png (800 x 600 pixels)."
shot=$E2E_WORK/screenshot1.png
expect_eq "$(identify -format '%w %h %[channels]' "$shot")" "800 600 srgb" "size and channels of $shot"
same_below_frame_rate "$shot" "$(screenshot "$E2E_TMP/window.png")"

# The next one takes the next free name and shows the plane turned away.
key Up Up Up F12
wait_line "Screenshot saved to screenshot2.png (800 x 600 pixels)."
same_below_frame_rate "$E2E_WORK/screenshot2.png" "$(screenshot "$E2E_TMP/window2.png")"
n=$(compare -metric AE "$shot" "$E2E_WORK/screenshot2.png" null: 2>&1) || true
((n > 0)) || fail "the plane turned but the two screenshots are the same"

# The console command takes a file name; a folder that does not exist is refused on stderr.
key grave
type_text "screenshot shot.png"
key Return
wait_line "Screenshot saved to shot.png (800 x 600 pixels)."
[[ -s $E2E_WORK/shot.png ]] || fail "shot.png was not written"
key grave
type_text "screenshot no/such/dir.png"
key Return
wait_line_re --stderr '^planecut: screenshot not saved: cannot create no/such/dir.png: '

# A FIFO under the name is refused at once and stays a FIFO: opening it would block the window
# until some reader came. The window goes on answering.
mkfifo "$E2E_WORK/pipe.png"
key grave
type_text "screenshot pipe.png"
key Return
wait_line --stderr "planecut: screenshot not saved: cannot create pipe.png: not a regular file"
[[ -p $E2E_WORK/pipe.png ]] || fail "pipe.png is no longer a FIFO"
key grave
type_text "screenshot shot.png"
key Return
wait_line "Screenshot saved to shot.png (800 x 600 pixels)."

key Escape
expect_exit 0
