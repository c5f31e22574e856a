// The routing of key presses and releases between the operations and the console line.
#include "app/key_commands.h"

#include <cstdio>

#include "app/callbacks.h"
#include "app/console_line.h"
#include "app/command_line.h"
#include "app/registry.h"
#include "app/view_state.h"
#include "base/messages.h"

namespace planecut {

namespace {

constexpr int kBackquote = 96;
constexpr int kTilde = 126;
constexpr int kSpace = 32;
constexpr int kTab = 9;

// The backquote and the tilde open a closed line and close an open one; the text is thrown away
// either way, and the key itself is never typed.
void toggleConsole() {
  ConsoleLine& console = consoleLine();
  console.clear();
  console.state =
      console.state == ConsoleLine::kClosed ? ConsoleLine::kOpen : ConsoleLine::kClosing;
}

}  // namespace

void handleKey(int code, int, int) {
  const ViewState& v = viewState();
  // While a mouse edit mode is on the keys are dead, so a stray key cannot change what the
  // drags are working on; the console line still opens.
  if (v.vertexEditMode || v.meshEditMode) return;
  if (code != kSpace && !quietDebugLines())
    std::printf("Pressed key: %d (only valid for ascii keys)\n", code);
  const KeyBinding* k = nullptr;
  if (const Operation* o = findKey(code, &k)) {
    OpContext c = shellContext();
    const OpResult r = runOperation(*o, c, splitWords(k->args));
    if (!r.ok && !r.message.empty()) std::fprintf(stderr, "%s\n", r.message.c_str());
  }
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
