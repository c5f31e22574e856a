/*
 * Pushes a vertex onto the front of a four-deep history, dropping the oldest.
 */
#include <cstdio>

#include "model/model.h"

namespace planecut {

void Model::selectVertex(int v) {
  std::printf("Vertex %d selected.\n", v);
  selection[3] = selection[2];
  selection[2] = selection[1];
  selection[1] = selection[0];
  selection[0] = v;
}

}  // namespace planecut
