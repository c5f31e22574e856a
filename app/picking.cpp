#include "app/picking.h"

#include <cmath>

#include "app/view_state.h"
#include "model/model.h"

namespace planecut {

void screenAxes(const float rotMatrix[16], float u[3], float w[3]) {
  const float* m = rotMatrix;
  for (int i = 0; i < 3; ++i) {
    // Row i of the transposed rotation is column i of rotMatrix.
    u[i] = m[4 * i + 0];
    w[i] = m[4 * i + 1];
  }
  for (float* v : {u, w}) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f)
      for (int k = 0; k < 3; ++k) v[k] /= len;
  }
}

int firstHitName(int hits, const std::uint32_t* buffer, int bufferSize) {
  // An overflowing selection pass reports a negative count, but the records that fit are in the
  // buffer, and the first one is all that is needed.
  if (hits == 0 || bufferSize < 4 || buffer[0] == 0) return -1;
  return static_cast<int>(buffer[3]);
}

void processHits(int hits, const std::uint32_t* buffer, int bufferSize) {
  const int v = firstHitName(hits, buffer, bufferSize);
  if (v < 0) return;
  if (Model* m = viewState().model) m->selectVertex(v);
}

}  // namespace planecut
