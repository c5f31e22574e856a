/*
 * Refines a copy of a control volume mesh level by level and packs the result for drawing:
 * vertices, triangles, cell centroids and flags that follow one chosen tetrahedron. A separate
 * size check, to be passed first, predicts the counts in 64 bits. Centroids and cell faces are
 * read while the refined mesh is still whole; its vertex array is moved out last.
 */
#include "subdiv/driver.h"

#include <climits>
#include <utility>
#include <vector>

#include "base/progress.h"
#include "subdiv/cell_tables.h"
#include "subdiv/refinement.h"

namespace planecut {

namespace {

using std::int32_t;
using std::size_t;

// Mean of each cell's corners, adding corner / width corner by corner.
template <int kWidth>
std::vector<float> cellCentroids(const std::vector<int32_t>& cells, const std::vector<float>& p) {
  const size_t n = cells.size() / kWidth;
  std::vector<float> out(3 * n, 0.0f);
  for (size_t c = 0; c < n; ++c)
    for (int j = 0; j < kWidth; ++j) {
      const float* q = &p[3 * size_t(cells[kWidth * c + j])];
      // Dividing each corner before adding fixes the rounding; one division of the sum could
      // change the last bits.
      for (int k = 0; k < 3; ++k) out[3 * c + k] += q[k] / float(kWidth);
    }
  return out;
}

// Appends the faces of every cell (all of them, or only those flagged when `onlyFlagged`).
template <int kWidth, int kFaces>
void emitCellFaces(const std::vector<int32_t>& cells, const std::vector<int32_t>& flags,
                   const int (&table)[kFaces][3], bool onlyFlagged, std::vector<int32_t>& tris) {
  const size_t n = cells.size() / kWidth;
  for (size_t c = 0; c < n; ++c) {
    if (onlyFlagged && flags[c] != 1) continue;
    const int32_t* v = &cells[kWidth * c];
    for (int f = 0; f < kFaces; ++f)
      for (int k = 0; k < 3; ++k) tris.push_back(v[table[f][k]]);
  }
}

}  // namespace

bool levelFits(const VolumeMesh& control, int levels) {
  const RefinedCounts c = refinedCounts(control, levels);
  // Faces can overflow before cells do: 2^29 tetrahedra fit in an int, but their 2^31 faces are
  // one more than INT_MAX.
  const std::int64_t cellTris = 4 * c.tets + 8 * c.octs;
  for (std::int64_t n : {c.vertsBound, c.crEdges, c.crTris, c.tets, c.octs, cellTris})
    if (n > INT_MAX) return false;
  return true;
}

RefinedDisplay refineForDisplay(const VolumeMesh& control, int levels, int currentTet,
                                bool cellFaces, bool onlyFlagged) {
  RefinedDisplay out;
  VolumeMesh work = control;

  out.tetFlags.assign(size_t(work.nTets), 0);
  out.octFlags.assign(size_t(work.nOcts), 0);
  // With an index out of range, such as -1, all flags stay 0, so cellFaces with onlyFlagged yields
  // no triangles.
  if (currentTet >= 0 && currentTet < work.nTets) out.tetFlags[size_t(currentTet)] = 1;

  ProgressTask progress("subdividing, level", levels);
  for (int l = 0; l < levels; ++l) {
    refineLevel(work, out.tetFlags, out.octFlags, 3);
    progress.update(l + 1);
  }

  out.cellTetCount = work.nTets;
  out.cellOctCount = work.nOcts;
  out.tetCentroids = cellCentroids<4>(work.tetl, work.orivertl);
  out.octCentroids = cellCentroids<6>(work.octl, work.orivertl);

  if (cellFaces) {
    // An upper bound when onlyFlagged skips cells; size_t because three indices per face can
    // exceed int even when the face count fits.
    out.tris.reserve(3 * (4 * size_t(work.nTets) + 8 * size_t(work.nOcts)));
    emitCellFaces<4>(work.tetl, out.tetFlags, tetFaceTable, onlyFlagged, out.tris);
    emitCellFaces<6>(work.octl, out.octFlags, octFaceTable, onlyFlagged, out.tris);
  } else {
    out.tris = std::move(work.crtril);
  }
  out.verts = std::move(work.orivertl);
  return out;
}

}  // namespace planecut
