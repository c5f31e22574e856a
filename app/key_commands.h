#pragma once

namespace planecut {

// Runs the operation of a key code (app/registry.h) unless an edit mode is on, after printing the
// "Pressed key: %d (only valid for ascii keys)" line for every code but space. A key prints only
// what its operation prints, and the message of a failure.
void handleKey(int code, int x, int y);
// Ends the held-key states: space release ends plane dragging, Tab release ends mesh editing.
void handleKeyUp(int code, int x, int y);

// The four key callbacks (declared for the window system in app/callbacks.h) route each key to
// the console line while it is open or closing, and to handleKey / handleKeyUp otherwise.

}  // namespace planecut
