#pragma once

namespace planecut {

// Window-system calls, kept apart from the frame code because Xlib's headers define names such
// as Status as macros.

// Waits up to `seconds` for input to the window (returns at once when some is already queued).
void waitForWindowInput(double seconds);

// A connection to the display named by DISPLAY, made to learn whether a window could be opened
// at all before the window system is started for real, whose own failure ends the process.
// It stays open until the window system holds a connection of its own: an X server that resets
// once its last client has left (one started without -noreset) drops the connections that arrive
// during the reset, so closing it first had the window system's connection refused now and then
// ("failed to open display"), more often the busier the machine.
class DisplayProbe {
 public:
  DisplayProbe();
  ~DisplayProbe();
  DisplayProbe(const DisplayProbe&) = delete;
  DisplayProbe& operator=(const DisplayProbe&) = delete;
  bool reachable() const { return display_ != nullptr; }
  // Closes the connection (call it once the window system has connected).
  void close();

 private:
  void* display_;  // Xlib's Display, kept out of this header
};

// Whether the window's GL can copy a part of the back buffer to the screen (and leave the back
// buffer as it is, unlike a swap, after which its contents are undefined).
bool canCopyPartToScreen();
// Copies that part (lower left corner, width, height) of the back buffer to the screen.
void copyPartToScreen(int x, int y, int width, int height);

}  // namespace planecut
