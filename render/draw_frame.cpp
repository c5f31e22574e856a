// Minimal frame: the thinned point cloud only; the full renderer replaces it.
#include <GL/gl.h>

#include "model/model.h"

namespace planecut {

void Model::drawFrame() {
  glDisable(GL_LIGHTING);
  if (showPointCloud) {
    glPointSize(1.0f);
    glColor3f(0, 0, 0);
    glBegin(GL_POINTS);
    for (int i = 0; i < nVerts; ++i) glVertex3fv(&verts[3 * static_cast<std::size_t>(i)]);
    glEnd();
  }
  glEnable(GL_LIGHTING);
}

void Model::drawMesh(int) {}
void Model::drawOverlays() {}
void Model::drawPickPoints() {}

}  // namespace planecut
