// Connects the shell's commands to the frame loop's view operations.
#include "app/screenshot.h"
#include "app/shell_ops.h"
#include "app/view_state.h"

namespace planecut {
namespace {

// Filled in during static initialisation, before main runs: the keys and console commands are
// GL-free code in the core library and reach the window's graphics state only through these.
const bool installed = [] {
  ViewHooks& h = viewHooks();
  h.togglePolygonMode = togglePolygonMode;
  h.toggleShadeModel = toggleShadeModel;
  h.changeNearPlane = changeNearPlane;
  h.readTransform = readTransform;
  h.writeTransform = writeTransform;
  h.requestScreenshot = requestScreenshot;
  return true;
}();

}  // namespace
}  // namespace planecut
