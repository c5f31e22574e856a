// A small volume Model made in code for the targets that feed the contour store its files: one
// tetrahedron whose faces are crease faces, refined and sliced like a ".sub" file.
#pragma once

#include <memory>

#include "model/model.h"

namespace fuzzfiles {

inline std::unique_ptr<planecut::Model> smallModel() {
  planecut::VolumeMesh c;
  c.nOriVerts = 4;
  c.orivertl = {-1, -1, -1, 1, -1, -1, 0, 1, -1, 0, 0, 1};
  c.nCrVerts = 4;
  c.crvertl = {0, 1, 2, 3};
  c.nCrTris = 4;
  c.crtril = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
  c.nTets = 1;
  c.tetl = {0, 1, 2, 3};
  return std::make_unique<planecut::Model>(std::move(c));
}

}  // namespace fuzzfiles
