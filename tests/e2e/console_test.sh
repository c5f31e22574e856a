#!/usr/bin/env bash
# The console line: the backquote opens it as a grey bar, typed keys (Escape too) go to the line
# instead of the commands, the closing key's release hands the keys back, Return runs the line as a
# command, Up brings back the previous line, and the edit modes silence the keys until switched off.
source "$(dirname "$0")/lib.sh"

pressed() { wait_line "Pressed key: $1 (only valid for ascii keys)"; }
grey=808080  # the bar, 0.5 grey

start_viewer samples/torus.off
wait_line_re '^Range: '
wait_first_frame
expect_pixel_near 400 590 FFFFFF

key grave
expect_pixel_near 400 590 $grey 1
expect_pixel_near 400 578 FFFFFF  # the bar is the bottom 20 pixels
key Up p Escape Tab
expect_pixel_count 000000 0 0 580 200 20 -gt 10  # "> p" and what follows, in black
expect_pixel_near 5 5 FFFFFF
viewer_running || fail "Escape typed into the console line ended the program"
key grave  # closes and throws the line away; its release hands the keys back
expect_pixel_near 400 590 FFFFFF
key p
pressed 112
expect_no_line "Pressed key: 27 (only valid for ascii keys)"
expect_no_line "key 9 up."

# A submitted line runs as a command; Up recalls it.
key grave
type_text "bogus words"
key Return
wait_line --stderr 'Unknown command "bogus"; type help for the list.'
key asciitilde Up Return
wait_line --stderr 'Unknown command "bogus"; type help for the list.'
key grave
type_text "grid on"
key Return
wait_line "grid: on"
key grave
type_text "help ctrl-verts"
key Return
wait_line_re '^  ctrl-verts \[on\|off\] +control vertices shown and pickable \(F2\)$'

# The mouse edit modes: keys do nothing at all until the mode ends.
key grave
type_text "vertex-edit on"
key Return
wait_line_re '^vertex-edit: on '
key g Up
key grave
type_text "vertex-edit off"
key Return
wait_line "vertex-edit: off"
expect_no_line "Pressed key: 613 (only valid for ascii keys)"
key grave
type_text "mesh-edit on"
key Return
wait_line_re '^mesh-edit: on '
key g Tab
wait_line "key 9 up."
key g
pressed 103
expect_eq "$(grep -c '^Pressed key: 103 ' "$E2E_STDOUT")" 1 "g presses that reached the commands"

key F1
pressed 513
wait_line "Keys:"

key Escape
expect_exit 0
