#pragma once

namespace planecut {

// Key codes: a character key is its character 0..255, a special key the window system's code
// plus this offset (Left 612, Up 613, Right 614, Down 615, Page Up 616, Page Down 617, F1 513).
constexpr int kSpecialKeyOffset = 512;

// One entry of the command table: the code, how the key is shown, what it does.
struct KeyBinding {
  int code;
  const char* key;
  const char* help;
  void (*run)();
};

// The command table, in code order; `count` receives the number of entries.
const KeyBinding* keyBindings(int& count);

// Runs the command of a key code (unless an edit mode is on), after printing the
// "Pressed key: %d (only valid for ascii keys)" line for every code but space.
void handleKey(int code, int x, int y);
// Ends the held-key states: space release ends plane dragging, Tab release ends mesh editing.
void handleKeyUp(int code, int x, int y);

// Prints the key and mouse list (F1, and the console's "keys").
void printKeyHelp();

// The four key callbacks (declared for the window system in app/callbacks.h) route each key to
// the console line while it is open or closing, and to handleKey / handleKeyUp otherwise.

}  // namespace planecut
