#!/usr/bin/env bash
# Start-up on a busy machine, on an X server that resets whenever its last client leaves (as one
# started without -noreset does): every one of 30 launches must reach its first frame. A server
# drops the clients that connect while it resets, and here the viewer is the server's only client
# each time, so any connection of its own that it closes before the window system has connected
# starts a reset just in time to refuse the window system ("failed to open display"); the load
# stretches the reset.
#
# Nothing of the test talks to the server while a viewer starts (its own clients would start
# resets too): the first frame is told by the frame log on stdout, and the server's idleness
# between launches is read from /proc.
source "$(dirname "$0")/lib.sh"

# shellcheck disable=SC2034  # read by lib.sh at the first launch
E2E_XVFB_RESETS=1
export PLANECUT_FRAME_LOG=1
start_cpu_load "$(nproc)"

for ((launch = 1; launch <= 30; launch++)); do
  # The previous viewer's exit started a reset; a launch into it would fail for that reason.
  wait_display_idle
  launch_viewer samples/torus.off
  wait_line_re '^frame log: first frame '
  wait_window
  key Escape
  wait_line "Pressed key: 27 (only valid for ascii keys)"
  expect_exit 0
done
