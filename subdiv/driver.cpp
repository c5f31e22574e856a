#include "model/model.h"

namespace planecut {

// Until refinement lands the display mesh is the control mesh's crease surface, unrefined.
void Model::subdivide() {
  nVerts = controlMesh.nOriVerts;
  verts = controlMesh.orivertl;
  nTris = controlMesh.nCrTris;
  tris = controlMesh.crtril;
  vertNormals.assign(verts.size(), 0.0f);
  triNormals.assign(tris.size(), 0.0f);
}

void Model::resubdivide() {
  refDistancesValid = 0;
  subdivide();
  computeNormals();
  attachDisplayMesh();
  reslice();
}

void Model::resubdivideAfterEdit() { resubdivide(); }

}  // namespace planecut

namespace planecut {

void Model::raiseLevel() {}
void Model::lowerLevel() {}
void Model::stepCurrentTet(int) {}
void Model::toggleSingleTetMode() {}

}  // namespace planecut
