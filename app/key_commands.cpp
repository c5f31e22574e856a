// The command table of the keyboard and the routing of key presses and releases between the
// commands and the console line.
#include "app/key_commands.h"

#include <cstdio>

#include "app/callbacks.h"
#include "app/console_line.h"
#include "app/shell_ops.h"
#include "app/view_state.h"
#include "model/messages.h"

namespace planecut {

namespace {

constexpr int kBackquote = 96;
constexpr int kTilde = 126;
constexpr int kSpace = 32;
constexpr int kTab = 9;

// Code order. Only lower-case letters have commands; the function keys F1 to F6 are free in the
// original table and carry shortcuts for console commands.
const KeyBinding kKeys[] = {
    {27, "Escape", "quit", shell::quit},
    {32, "space", "hold: left drags turn the plane instead of the view", shell::holdSpace},
    {46, ".", "near clipping plane 0.1 closer", shell::nearPlaneCloser},
    {59, ";", "near clipping plane 0.1 farther", shell::nearPlaneFarther},
    {91, "[", "read the view from transform.txt", shell::readTransform},
    {93, "]", "write the view to transform.txt", shell::writeTransform},
    {97, "a", "move the model away", shell::moveAway},
    {99, "c", "next mesh colour", onModel<&Model::cycleColor>},
    {100, "d", "remove the selected stored contour", shell::removeContour},
    {102, "f", "smooth / flat shading", shell::toggleShading},
    {103, "g", "floor grid", onModel<&Model::toggleGrid>},
    {109, "m", "mesh", onModel<&Model::toggleMesh>},
    {110, "n", "select the next stored contour", onModel<&Model::selectNextContour>},
    {111, "o", "outline", onModel<&Model::toggleOutline>},
    {112, "p", "cutting plane and contours", onModel<&Model::togglePlane>},
    {113, "q", "move the model closer", shell::moveCloser},
    {114, "r", "load the planes of plane.txt", onModel<&Model::loadPlanes>},
    {115, "s", "point cloud / shaded surface", onModel<&Model::togglePointCloud>},
    {117, "u", "write the current contour", onModel<&Model::writeCurrentContour>},
    {118, "v", "vertices as points", onModel<&Model::toggleVertices>},
    {119, "w", "wireframe", shell::toggleWireframe},
    {121, "y", "write all stored contours", onModel<&Model::writeAllContours>},
    {513, "F1", "this key list", printKeyHelp},
    {514, "F2", "control vertices shown and pickable", onModel<&Model::toggleCtrlVerts>},
    {515, "F3", "print the plane frame and the contour size", shell::printFrame},
    {517, "F5", "subdivision level down", shell::lowerLevel},
    {518, "F6", "subdivision level up", shell::raiseLevel},
    {524, "F12", "save a screenshot to the first free screenshotN.png", [] { shell::screenshot(); }},
    {612, "Left", "turn the plane", shell::turnLeft},
    {613, "Up", "tilt the plane", shell::tiltUp},
    {614, "Right", "turn the plane back", shell::turnRight},
    {615, "Down", "tilt the plane back", shell::tiltDown},
    {616, "Page Up", "move the plane along its normal", shell::shiftUp},
    {617, "Page Down", "move the plane back", shell::shiftDown},
};

constexpr int kKeyCount = static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));

const KeyBinding* findKey(int code) {
  for (const KeyBinding& k : kKeys)
    if (k.code == code) return &k;
  return nullptr;
}

// The backquote and the tilde open a closed line and close an open one; the text is thrown away
// either way, and the key itself is never typed.
void toggleConsole() {
  ConsoleLine& console = consoleLine();
  console.clear();
  console.state =
      console.state == ConsoleLine::kClosed ? ConsoleLine::kOpen : ConsoleLine::kClosing;
}

}  // namespace

const KeyBinding* keyBindings(int& count) {
  count = kKeyCount;
  return kKeys;
}

void handleKey(int code, int, int) {
  const ViewState& v = viewState();
  // While a mouse edit mode is on the keys are dead, so a stray key cannot change what the
  // drags are working on; the console line still opens.
  if (v.vertexEditMode || v.meshEditMode) return;
  if (code != kSpace && !quietDebugLines())
    std::printf("Pressed key: %d (only valid for ascii keys)\n", code);
  if (const KeyBinding* k = findKey(code)) k->run();
}

void handleKeyUp(int code, int, int) {
  ViewState& v = viewState();
  if (code == kSpace) {
    v.spaceHeld = 0;
  } else if (code == kTab) {
    std::printf("key %d up.\n", kTab);
    if (v.meshEditMode) v.meshEditMode = 0;
  }
}

void printKeyHelp() {
  std::printf("Keys:\n");
  for (const KeyBinding& k : kKeys) std::printf("  %-10s %s\n", k.key, k.help);
  std::printf("  Tab        release: end mesh editing\n");
  std::printf("  ` or ~     open / close the console line; Return runs it (type help)\n");
  std::printf("Mouse: left drag turns the view, right drag pans, middle drag zooms;\n");
  std::printf(
      "  with space held a left drag turns the plane; a left click picks a control vertex.\n");
}

void onKey(unsigned char key, int x, int y) {
  const int c = key;
  if (c == kBackquote || c == kTilde) {
    toggleConsole();
    return;
  }
  if (consoleLine().state == ConsoleLine::kClosed)
    handleKey(c, x, y);
  else
    consoleLine().input(c);
}

void onKeyUp(unsigned char key, int x, int y) {
  ConsoleLine& console = consoleLine();
  if (console.state == ConsoleLine::kClosed)
    handleKeyUp(key, x, y);
  else if (console.state == ConsoleLine::kClosing)
    console.state = ConsoleLine::kClosed;
}

void onSpecialKey(int key, int x, int y) {
  const int code = key + kSpecialKeyOffset;
  if (consoleLine().state == ConsoleLine::kClosed)
    handleKey(code, x, y);
  else
    consoleLine().input(code);
}

void onSpecialKeyUp(int key, int x, int y) {
  if (consoleLine().state == ConsoleLine::kClosed) handleKeyUp(key + kSpecialKeyOffset, x, y);
}

}  // namespace planecut
