#pragma once

#include <cstdint>
#include <vector>

#include "base/volume_mesh.h"

namespace planecut {

// Whether `levels` refinements of `control` keep every count and every index in 32 bits.
bool levelFits(const VolumeMesh& control, int levels);

// The display mesh of a volume mesh refined `levels` times: the refined vertices, the faces to
// show (the crease faces, or with `cellFaces` the faces of the refined cells, only those that
// descend from `currentTet` when `onlyFlagged`), per-cell centroids and the descent flags of
// `currentTet` (1 for its descendants; none when it is no tetrahedron of `control`).
struct RefinedDisplay {
  std::vector<float> verts;        // 3 per vertex
  std::vector<std::int32_t> tris;  // 3 per face
  std::vector<std::int32_t> tetFlags, octFlags;
  std::vector<float> tetCentroids, octCentroids;  // 3 per refined cell
  int cellTetCount = 0;
  int cellOctCount = 0;
};

// Built aside from any caller state, so a run that cannot finish changes nothing. Precondition:
// levelFits(control, levels). If an allocation fails, std::bad_alloc propagates.
RefinedDisplay refineForDisplay(const VolumeMesh& control, int levels, int currentTet,
                                bool cellFaces, bool onlyFlagged);

}  // namespace planecut
