// The per-frame dispatch: graphics state that follows the Model's switches, the shaded pass, the
// overlays and the outline pass.
#include "render/draw_frame.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "model/model.h"
#include "render/frame_view.h"
#include "render/mesh_buffers.h"

namespace planecut {

namespace {

// The Model holds no graphics state, so the two switches that stand for some are applied here.
// Culling is set every frame; the colour-material change of a surface's cell-faces switch is
// applied when the switch changes, as the switch itself would have done: its front shininess of
// 10 stays after the switch is turned off again.
void applySwitchState(const Model& m) {
  if (m.cullFaces)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);

  static int appliedCellFaces = 0;
  if (m.isVolume || m.showCellFaces == appliedCellFaces) return;
  appliedCellFaces = m.showCellFaces;
  if (appliedCellFaces) {
    // One face selection is tracked at a time: the front setting replaces the back one.
    glColorMaterial(GL_BACK, GL_AMBIENT_AND_DIFFUSE);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glMaterialf(GL_BACK, GL_SHININESS, 20);
    glMaterialf(GL_FRONT, GL_SHININESS, 10);
  } else {
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  }
}

// The shell's projection: 20 degrees vertical, the window's aspect, the given far distance.
void loadPerspective(const FrameView& v, float farDistance) {
  // A window shrunk to no height would give an infinite aspect and a matrix of NaNs.
  const int h = v.height <= 0 ? 1 : v.height;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(20.0, static_cast<double>(v.width) / h, v.nearPlane, farDistance);
  glMatrixMode(GL_MODELVIEW);
}

void drawPass(Model& m, int pass, MeshBuffers* buffers) {
  if (!buffers || !buffers->draw(m, pass)) m.drawMesh(pass);
}

}  // namespace

void drawShadedPass(Model& m, MeshBuffers* buffers) {
  applySwitchState(m);
  if (m.showMesh && !m.showPointCloud) drawPass(m, 0, buffers);
}

void drawAfterShaded(Model& m, const FrameView& v, bool withPlane, MeshBuffers* buffers,
                     StoredContourDraw* stored) {
  drawOverlayBlocks(m, withPlane, stored);
  drawOutlinePass(m, v, buffers);
}

void drawOutlinePass(Model& m, const FrameView& v, MeshBuffers* buffers) {
  if (m.showMesh && m.showOutline) {
    glColor3f(0, 0, 0);
    // A far plane three times as far moves every depth value of the outline slightly towards the
    // viewer, so its lines pass the "less" test against the shaded faces at the same points.
    loadPerspective(v, 3 * v.farPlane);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(1);
    drawPass(m, 1, buffers);
    loadPerspective(v, v.farPlane);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
}

void drawFrameImmediate(Model& m, const FrameView& v) {
  drawShadedPass(m, nullptr);
  drawAfterShaded(m, v, true, nullptr);
}

float currentLineWidth() {
  GLfloat width = 2;
  glGetFloatv(GL_LINE_WIDTH, &width);
  return width;
}

void setLineWidth(float width) { glLineWidth(width); }

}  // namespace planecut
