// The per-frame dispatch: graphics state that follows the Model's switches, the shaded pass, the
// overlays and the outline pass.
#include <GL/gl.h>

#include "app/view_state.h"
#include "model/model.h"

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

}  // namespace

void Model::drawFrame() {
  applySwitchState(*this);
  if (showMesh && !showPointCloud) drawMesh(0);
  drawOverlays();
  if (showMesh && showOutline) {
    const ViewState& view = viewState();
    glColor3f(0, 0, 0);
    // A far plane three times as far moves every depth value of the outline slightly towards the
    // viewer, so its lines pass the "less" test against the shaded faces at the same points.
    view.loadProjection(3 * view.farPlane);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(1);
    drawMesh(1);
    view.loadProjection(view.farPlane);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
}

}  // namespace planecut
