/*
 * Carries out the view and plane operations that keys and console commands share. Each one reaches
 * the single Model through the view state, or the window through the hooks. Model operations
 * return quietly when there is no Model, and window operations print a line when their hook is
 * null.
 */
#include "app/shell_ops.h"

#include <cstdio>
#include <cstdlib>

#include "app/view_state.h"

namespace planecut {

ViewHooks& viewHooks() {
  static ViewHooks hooks;
  return hooks;
}

Model* shellModel() { return viewState().model; }

namespace shell {

namespace {

// Calls a view hook, or says that the operation needs the window.
void callHook(void (*hook)(), const char* what) {
  if (hook)
    hook();
  else
    std::printf("%s needs the viewer window.\n", what);
}

// This hook takes an argument, so it does not fit callHook; passing nullptr there borrows just the
// message. screenshot() does the same.
void changeNear(float step) {
  if (viewHooks().changeNearPlane)
    viewHooks().changeNearPlane(step);
  else
    callHook(nullptr, "The near plane");
}

// The plane turn step of one key press: rotScale x 0.1 radians, formed in double precision.
float turnStep(double sign) { return static_cast<float>(sign * viewState().rotScale * 0.1); }

}  // namespace

void quit() {
  ViewState& v = viewState();
  delete v.model;
  // std::exit still runs exit handlers and static destructors, so the pointer is cleared first to
  // keep them from finding a deleted Model.
  v.model = nullptr;
  std::exit(0);
}

void holdSpace() { viewState().spaceHeld = 1; }

void nearPlaneCloser() { changeNear(-0.1f); }
void nearPlaneFarther() { changeNear(0.1f); }

void readTransform() { callHook(viewHooks().readTransform, "Reading the view"); }
void writeTransform() { callHook(viewHooks().writeTransform, "Writing the view"); }

void screenshot(const std::string& path) {
  if (viewHooks().requestScreenshot)
    viewHooks().requestScreenshot(path);
  else
    callHook(nullptr, "The screenshot");
}

void moveAway() { viewState().transZ -= 10; }
void moveCloser() { viewState().transZ += 10; }

void toggleWireframe() { callHook(viewHooks().togglePolygonMode, "Wireframe"); }

void toggleShading() {
  Model* m = shellModel();
  if (!m) return;
  // The hook is tested before anything changes: switching the Model's normals without the window's
  // shade model would leave the two out of step.
  if (!viewHooks().toggleShadeModel) {
    callHook(nullptr, "Shading");
    return;
  }
  viewHooks().toggleShadeModel();
  m->toggleSmoothNormals();
}

void removeContour() {
  Model* m = shellModel();
  if (!m) return;
  std::printf("to remove");
  m->removeSelectedContour();
}

void turnLeft() {
  if (Model* m = shellModel()) m->turnPlane(turnStep(1.0));
}
void turnRight() {
  if (Model* m = shellModel()) m->turnPlane(turnStep(-1.0));
}
void tiltUp() {
  if (Model* m = shellModel()) m->tiltPlane(turnStep(1.0));
}
void tiltDown() {
  if (Model* m = shellModel()) m->tiltPlane(turnStep(-1.0));
}
void shiftUp() {
  if (Model* m = shellModel()) m->shiftPlane(0.02f);
}
void shiftDown() {
  if (Model* m = shellModel()) m->shiftPlane(-0.02f);
}

// Null has two meanings: no Model, which is silent, and a surface mesh, which prints the message.
// Callers just skip their work in both cases.
Model* volumeModel(const char* what) {
  Model* m = shellModel();
  if (m && !m->isVolume) {
    std::printf("%s: the mesh is not a volume mesh.\n", what);
    return nullptr;
  }
  return m;
}

void raiseLevel() {
  if (Model* m = volumeModel("level")) {
    m->raiseLevel();
    std::printf("Subdivision level: %d\n", m->subdivLevel);
  }
}

void lowerLevel() {
  if (Model* m = volumeModel("level")) {
    m->lowerLevel();
    std::printf("Subdivision level: %d\n", m->subdivLevel);
  }
}

void printFrame() {
  Model* m = shellModel();
  if (!m) return;
  auto line = [](const char* name, const Vec3& v) {
    std::printf("Plane %s: %f %f %f\n", name, v.x, v.y, v.z);
  };
  line("center", m->planeCenter);
  line("normal", m->planeNormal);
  line("up", m->planeUp);
  line("right", m->planeRight);
  // The arrays are flat, with three coordinates per point and two indices per edge: 12 vertex
  // values and 8 edge values print as 4 points, 4 edges.
  std::printf("Contour: %d points, %d edges\n", static_cast<int>(m->curVerts.size() / 3),
              static_cast<int>(m->curEdges.size() / 2));
}

}  // namespace shell
}  // namespace planecut
