#pragma once

namespace planecut {

// Window-system calls, kept apart from the frame code because Xlib's headers define names such
// as Status as macros.

// Waits up to `seconds` for input to the window (returns at once when some is already queued).
void waitForWindowInput(double seconds);

// Whether a window could be opened at all (the display named by DISPLAY answers); asked before
// the window system is started for real, whose own failure ends the process.
bool displayReachable();

// Whether the window's GL can copy a part of the back buffer to the screen (and leave the back
// buffer as it is, unlike a swap, after which its contents are undefined).
bool canCopyPartToScreen();
// Copies that part (lower left corner, width, height) of the back buffer to the screen.
void copyPartToScreen(int x, int y, int width, int height);

}  // namespace planecut
