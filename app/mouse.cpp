// Mouse buttons and drags: view rotation, pan and zoom, the plane turn with space held, the
// control-mesh edits, and picking of control vertices.
#include <GL/freeglut.h>

#include <cstdint>

#include "app/callbacks.h"
#include "app/picking.h"
#include "app/view_state.h"
#include "model/model.h"

namespace planecut {

namespace {

constexpr int kLeft = 0, kMiddle = 1, kRight = 2;
constexpr int kSelectBufSize = 512;
// Side of the square pick region around the pointer, in pixels.
constexpr double kPickSize = 20.0;

// One selection pass around window point (x, y) over the pickable control vertices.
void pick(int x, int y) {
  ViewState& v = viewState();
  if (!v.model) return;
  static GLuint selectBuf[kSelectBufSize];

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  v.loadCamera();
  v.placeModel();

  glSelectBuffer(kSelectBufSize, selectBuf);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  const ViewState::PickRegion region{x, y, kPickSize};
  v.loadProjection(v.farPlane, &region);
  v.model->drawPickPoints();

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  const int hits = glRenderMode(GL_RENDER);
  processHits(hits, selectBuf, kSelectBufSize);

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// rotMatrix = Ry(degY) . Rx(degX) . rotMatrix, through the library's own matrix operations so
// the result carries its rounding.
void rotateView(float degY, float degX) {
  ViewState& v = viewState();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRotatef(degY, 0, 1, 0);
  glRotatef(degX, 1, 0, 0);
  glMultMatrixf(v.rotMatrix);
  glGetFloatv(GL_MODELVIEW_MATRIX, v.rotMatrix);
  glPopMatrix();
}

}  // namespace

void onPassiveMotion(int, int) {}
void onEntry(int) {}

void onMouse(int button, int state, int x, int y) {
  ViewState& v = viewState();
  if (state != GLUT_DOWN) {
    v.mouseButton = -1;
    if (v.model) v.model->planeHistory.endGroup();
    return;
  }
  // However many motion events a plane drag has, undo takes it back in one step.
  if (v.model) v.model->planeHistory.beginGroup();
  if (button == kLeft) pick(x, y);
  v.mouseButton = button;
  v.pressX = v.lastX = x;
  v.pressY = v.lastY = y;
  v.pressTransX = v.transX;
  v.pressTransY = v.transY;
  v.pressTransZ = v.transZ;
}

void onMotion(int x, int y) {
  ViewState& v = viewState();
  Model* m = v.model;
  if (!m) return;
  float u[3], w[3];
  screenAxes(v.rotMatrix, u, w);
  // The plane turn uses this event's drag only; in mesh editing the left drag turns the control
  // mesh instead and leaves no drag for the plane.
  bool leftDragged = false;

  switch (v.mouseButton) {
    case kLeft:
      if (v.meshEditMode) {
        m->rotateAboutCentroid(u, (x - v.lastX) / 50.0f, w, (y - v.lastY) / 50.0f);
      } else {
        v.dragDX = x - v.lastX;
        v.dragDY = y - v.lastY;
        leftDragged = true;
      }
      break;
    case kRight:
      if (v.vertexEditMode || v.meshEditMode) {
        float projMat[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projMat);
        const float du = static_cast<float>(x - v.lastX), dw = static_cast<float>(v.lastY - y);
        if (v.vertexEditMode)
          m->moveSelectedVertex(u, du, w, dw, projMat);
        else
          m->moveAllVertices(u, du, w, dw, projMat);
      } else {
        v.transX = v.pressTransX + (x - v.pressX);
        v.transY = v.pressTransY + (y - v.pressY);
      }
      break;
    case kMiddle:
      if (v.meshEditMode)
        m->scaleAboutCentroid(static_cast<float>((x - v.lastX) * 0.01));
      else
        v.transZ = v.pressTransZ - (y - v.pressY);
      break;
    default:
      return;
  }
  v.lastX = x;
  v.lastY = y;

  if (v.mouseButton == kLeft && !v.vertexEditMode && !v.meshEditMode && !v.spaceHeld)
    rotateView(v.dragDX * v.rotScale, v.dragDY * v.rotScale);
  if (v.mouseButton == kLeft && v.spaceHeld && leftDragged) {
    m->tiltPlane(m->planeSteps.dragTurn(v.dragDX, v.rotScale));
    m->turnPlane(m->planeSteps.dragTurn(v.dragDY, v.rotScale));
  }
}

}  // namespace planecut
