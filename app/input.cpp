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
  // ---- provisional routing of the display and view keys (render branch), until the key table
  // of the keyboard work replaces it ----
  ViewState& view = viewState();
  Model* m = view.model;
  switch (code) {
    case '.': view.changeNearPlane(-0.1f); break;
    case ';': view.changeNearPlane(0.1f); break;
    case '[': view.readTransform(); break;
    case ']': view.writeTransform(); break;
    case 'a': view.transZ -= 10; break;
    case 'q': view.transZ += 10; break;
    case 'c': m->cycleColor(); break;
    case 'f': view.toggleShadeModel(); m->toggleSmoothNormals(); break;
    case 'g': m->toggleGrid(); break;
    case 'm': m->toggleMesh(); break;
    case 'o': m->toggleOutline(); break;
    case 'p': m->togglePlane(); break;
    case 's': m->togglePointCloud(); break;
    case 'v': m->toggleVertices(); break;
    case 'w': view.togglePolygonMode(); break;
    default: break;
  }
  // ---- end of provisional routing ----
}
void onKeyUp(unsigned char, int, int) {}
void onSpecialKey(int key, int, int) {
  std::printf("Pressed key: %d (only valid for ascii keys)\n", key + 512);
}
void onSpecialKeyUp(int, int, int) {}

}  // namespace planecut
