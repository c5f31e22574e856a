#pragma once

namespace planecut {

// Waits up to `seconds` for input to the window (returns at once when some is already queued);
// kept apart from the frame code because Xlib's headers define names such as Status as macros.
void waitForWindowInput(double seconds);

// Whether a window could be opened at all (the display named by DISPLAY answers); asked before
// the window system is started for real, whose own failure ends the process.
bool displayReachable();

}  // namespace planecut
