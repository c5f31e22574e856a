/*
 * Shifts the cutting plane along its normal or rotates it about one of its own in-plane axes. Each
 * motion records the old frame for undo before changing it, then passes the new one to the slice
 * plane through applyFrame and cuts again.
 */
#include <cmath>

#include "model/model.h"

namespace planecut {

namespace {

// Cosine and sine taken in double precision and rounded once to float, so the turns do not
// depend on the accuracy of the single-precision library routines.
float cosF(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float sinF(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }

}  // namespace

void Model::applyFrame() {
  const float c[3] = {planeCenter.x, planeCenter.y, planeCenter.z};
  const float n[3] = {planeNormal.x, planeNormal.y, planeNormal.z};
  const float r[3] = {planeRight.x, planeRight.y, planeRight.z};
  const float u[3] = {planeUp.x, planeUp.y, planeUp.z};
  slicePlane.setFrame(c, n, r, u);
}

void Model::shiftPlane(float d) {
  planeHistory.record(planeCenter, planeNormal, planeRight, planeUp);
  for (int k = 0; k < 3; ++k) planeCenter[k] = planeCenter[k] + d * planeNormal[k];
  applyFrame();
  reslice();
}

// Rotates about planeRight, which stays fixed: a quarter turn takes up to minus the old normal and
// the normal to the old up.
void Model::tiltPlane(float a) {
  planeHistory.record(planeCenter, planeNormal, planeRight, planeUp);
  const float c = cosF(a);
  const float s = sinF(a);
  Vec3 up, nor;
  for (int k = 0; k < 3; ++k) {
    up[k] = c * planeUp[k] - s * planeNormal[k];
    nor[k] = s * planeUp[k] + c * planeNormal[k];
  }
  planeNormal = nor;
  planeUp = up;
  applyFrame();
  reslice();
}

void Model::turnPlane(float a) {
  planeHistory.record(planeCenter, planeNormal, planeRight, planeUp);
  const float c = cosF(a);
  const float s = sinF(a);
  // Temporaries, because both formulas need the old right and normal. With planeUp fixed, a
  // quarter turn takes right to the old normal.
  Vec3 right, nor;
  for (int k = 0; k < 3; ++k) {
    right[k] = c * planeRight[k] + s * planeNormal[k];
    nor[k] = -s * planeRight[k] + c * planeNormal[k];
  }
  planeNormal = nor;
  planeRight = right;
  applyFrame();
  reslice();
}

}  // namespace planecut
