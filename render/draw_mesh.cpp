// The display surface in immediate mode: one batch per face kind, pass 0 shaded, pass 1 outline.
#include <GL/gl.h>

#include "model/model.h"
#include "render/mesh_emit.h"

namespace planecut {

namespace {

// Sends the stream straight to the graphics library.
struct ImmediateOut {
  void begin(Prim p) { glBegin(p == Prim::Triangles ? GL_TRIANGLES : GL_QUADS); }
  void end() { glEnd(); }
  void color(const float* c) { glColor3fv(c); }
  void normal(const float* n) { glNormal3fv(n); }
  void normal(float x, float y, float z) { glNormal3f(x, y, z); }
  void vertex(const float* p) { glVertex3fv(p); }
  void vertex(float x, float y, float z) { glVertex3f(x, y, z); }
};

}  // namespace

void Model::drawMesh(int pass) {
  ImmediateOut out;
  mesh_emit::emitMesh(*this, pass, out);
}

}  // namespace planecut
