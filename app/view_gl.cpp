// The graphics side of the view record: projection, render modes and the per-frame view step.
#include <GL/freeglut.h>

#include <cstdio>

#include "app/callbacks.h"
#include "app/registry.h"
#include "app/screenshot.h"
#include "app/timer_bank.h"
#include "app/view_state.h"
#include "model/model.h"
#include "render/frame_view.h"
#include "render/renderer.h"

namespace planecut {

// Sizes come from the window system at call time, not from winWidth and winHeight.
void ViewState::loadProjection(float farDistance, const PickRegion* pick) const {
  int w = glutGet(GLUT_WINDOW_WIDTH);
  int h = glutGet(GLUT_WINDOW_HEIGHT);
  // A window shrunk to no height would give an infinite aspect and a matrix of NaNs.
  if (h <= 0) h = 1;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (pick) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The pick matrix has to come before the perspective, because it enlarges the small region to
    // fill the whole clip volume. Window y counts down from the top but GL counts up from the
    // bottom: in a viewport 600 high, y 100 becomes 500.
    gluPickMatrix(pick->x, viewport[3] - pick->y, pick->size, pick->size, viewport);
  }
  // The cast keeps the aspect fractional: 800 by 600 gives 1.33, where integer division would give
  // 1.
  gluPerspective(kFieldOfViewY, static_cast<double>(w) / h, nearPlane, farDistance);
  glMatrixMode(GL_MODELVIEW);
}

void ViewState::loadCamera() const { gluLookAt(0, 0, kEyeZ, 0, 0, 0, 0, 1, 0); }

// GL multiplies on the right, so vertices are rotated about the model's origin first and moved
// afterwards. transY grows downward: 50 at panScale 0.01 shifts the model 0.5 down.
void ViewState::placeModel() const {
  glTranslatef(static_cast<float>(transX) * panScale, -static_cast<float>(transY) * panScale,
               static_cast<float>(transZ) * panScale);
  glMultMatrixf(rotMatrix);
}

void ViewState::reshape(int width, int height) {
  winWidth = width;
  winHeight = height;
  glViewport(0, 0, width, height);
  loadProjection(farPlane);
}

void ViewState::changeNearPlane(float delta) {
  // A refused step returns the old distance, so the line is still printed and the projection
  // reloaded with an unchanged value.
  nearPlane = steppedNearPlane(nearPlane, delta);
  std::printf("near plane: %f\n", static_cast<double>(nearPlane));
  reshape(winWidth, winHeight);
}

void ViewState::togglePolygonMode() {
  wireframe = !wireframe;
  glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void ViewState::toggleShadeModel() {
  smoothShade = !smoothShade;
  glShadeModel(smoothShade ? GL_SMOOTH : GL_FLAT);
}

void ViewState::updateView(float /*frameLapMs*/) {
  // Set every frame: the outline pass leaves the polygons filled.
  glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
  glPushMatrix();
  placeModel();
  if (model) {
    FrameView view;
    view.rotMatrix = rotMatrix;
    // These must repeat the arithmetic of placeModel, or the renderer's idea of the placement
    // would differ from the matrix on the stack.
    view.translate[0] = static_cast<float>(transX) * panScale;
    view.translate[1] = -static_cast<float>(transY) * panScale;
    view.translate[2] = static_cast<float>(transZ) * panScale;
    view.nearPlane = nearPlane;
    view.farPlane = farPlane;
    view.width = winWidth;
    view.height = winHeight;
    view.wireframe = wireframe != 0;
    view.smoothShade = smoothShade != 0;
    view.interacting = mouseButton >= 0;
    frameRenderer().drawModel(*model, view);
  }

  TimerBank& bank = timerBank();
  // The first frame only notes the time. Without a spin axis the next frame clears it again, so a
  // spin begun later never counts the idle time before it.
  if (spinLastTime < 0) {
    spinLastTime = bank.now();
  } else if (spinAxis <= 0) {
    spinLastTime = -1;
    spinFrameTime = -1;
  } else {
    glPushMatrix();
    // The rotation alone replaces the placed matrix, so camera and translation stay out of
    // rotMatrix when it is read back. The turn is multiplied on the right, hence about the model's
    // own axes, and shows in the next frame because this one is already drawn.
    glLoadMatrixf(rotMatrix);
    float elapsed = bank.now() - spinLastTime;
    // Smoothed over about ten frames so that one slow frame does not jerk the spin.
    spinFrameTime = spinFrameTime > 0 ? (10 * spinFrameTime + elapsed) / 11 : elapsed;
    spinLastTime = bank.now();
    float angle = spinRate * rotScale * spinFrameTime;
    if (spinAxis == 1) glRotatef(angle, 0, 0, 1);
    if (spinAxis == 2) glRotatef(angle, 0, 1, 0);
    if (spinAxis == 3) glRotatef(angle, 1, 0, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, rotMatrix);
    glPopMatrix();
  }
  glPopMatrix();
}

ViewHooks windowViewHooks() {
  ViewHooks h;
  h.togglePolygonMode = [] { viewState().togglePolygonMode(); };
  h.toggleShadeModel = [] { viewState().toggleShadeModel(); };
  h.changeNearPlane = [](float step) { viewState().changeNearPlane(step); };
  h.readTransform = [] { return viewState().readTransform(); };
  h.writeTransform = [] { return viewState().writeTransform(); };
  h.requestScreenshot = requestScreenshot;
  // Reuses the stored size, so new clipping distances take effect without a window event.
  h.reloadProjection = [] {
    ViewState& v = viewState();
    v.reshape(v.winWidth, v.winHeight);
  };
  return h;
}

}  // namespace planecut
