// Keyboard and mouse callbacks.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "app/callbacks.h"
#include "app/view_state.h"
#include "model/model.h"

namespace planecut {

void onMotion(int, int) {}
void onPassiveMotion(int, int) {}
void onMouse(int, int, int, int) {}
void onEntry(int) {}

void onKey(unsigned char key, int, int) {
  int code = key;
  if (code != 32) std::printf("Pressed key: %d (only valid for ascii keys)\n", code);
  if (code == 27) {
    delete viewState().model;
    std::exit(0);
  }
}
void onKeyUp(unsigned char, int, int) {}
void onSpecialKey(int key, int, int) {
  std::printf("Pressed key: %d (only valid for ascii keys)\n", key + 512);
}
void onSpecialKeyUp(int, int, int) {}

}  // namespace planecut
