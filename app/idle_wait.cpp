/*
 * Waits on the X connection for input, tests whether a display can be opened, and copies part of
 * the back buffer through a GLX extension. The wait and the copy use whichever GLX context is
 * current; the probe opens a connection of its own.
 */
#include "app/idle_wait.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstring>
#include <ctime>

namespace planecut {

void waitForWindowInput(double seconds) {
  // The negated test also turns away NaN, which a plain seconds <= 0 would let through.
  if (!(seconds > 0)) return;
  Display* display = glXGetCurrentDisplay();
  // Events already read from the connection would not wake the wait.
  if (!display || XPending(display) > 0) return;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  const long nanoseconds = static_cast<long>(seconds * 1e9);
  // tv_nsec must stay below one second: 1.25 s becomes 1 s and 250000000 ns.
  const timespec timeout{nanoseconds / 1000000000, nanoseconds % 1000000000};
  ppoll(&connection, 1, &timeout, nullptr);
}

DisplayProbe::DisplayProbe() : display_(XOpenDisplay(nullptr)) {}

DisplayProbe::~DisplayProbe() { close(); }

void DisplayProbe::close() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
  // Cleared so that the destructor can follow an explicit close without closing twice.
  display_ = nullptr;
}

namespace {
using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
CopySubBuffer copySubBuffer() {
  // Runs once, so the first call needs a current GLX context; its answer, null included, is kept.
  static const CopySubBuffer fn = [] {
    Display* display = glXGetCurrentDisplay();
    if (!display) return CopySubBuffer{nullptr};
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer"))
      return CopySubBuffer{nullptr};
    return reinterpret_cast<CopySubBuffer>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  }();
  return fn;
}
}  // namespace

bool canCopyPartToScreen() { return copySubBuffer() != nullptr; }

void copyPartToScreen(int x, int y, int width, int height) {
  if (CopySubBuffer fn = copySubBuffer())
    fn(glXGetCurrentDisplay(), glXGetCurrentDrawable(), x, y, width, height);
}

}  // namespace planecut
