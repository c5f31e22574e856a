#include <climits>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "model/model.h"
#include "model/progress.h"
#include "subdiv/cell_tables.h"
#include "subdiv/refinement.h"

namespace planecut {

namespace {

using std::int32_t;
using std::size_t;

// Whether `levels` refinements of `control` keep every count and every index in 32 bits.
bool levelFits(const VolumeMesh& control, int levels) {
  const RefinedCounts c = refinedCounts(control, levels);
  const std::int64_t cellTris = 4 * c.tets + 8 * c.octs;
  for (std::int64_t n : {c.vertsBound, c.crEdges, c.crTris, c.tets, c.octs, cellTris})
    if (n > INT_MAX) return false;
  return true;
}

// Mean of each cell's corners, adding corner / width corner by corner.
template <int kWidth>
std::vector<float> cellCentroids(const std::vector<int32_t>& cells, const std::vector<float>& p) {
  const size_t n = cells.size() / kWidth;
  std::vector<float> out(3 * n, 0.0f);
  for (size_t c = 0; c < n; ++c)
    for (int j = 0; j < kWidth; ++j) {
      const float* q = &p[3 * size_t(cells[kWidth * c + j])];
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

// Everything one run of the driver produces; built aside and moved into the Model at the end,
// so a run that cannot finish leaves the old display mesh in place.
struct DriverOutput {
  std::vector<float> verts;
  std::vector<int32_t> tris;
  std::vector<int32_t> tetFlags, octFlags;
  std::vector<float> tetCentroids, octCentroids;
  int cellTetCount = 0;
  int cellOctCount = 0;
};

DriverOutput refineControlMesh(const Model& m) {
  DriverOutput out;
  VolumeMesh work = m.controlMesh;

  out.tetFlags.assign(size_t(work.nTets), 0);
  out.octFlags.assign(size_t(work.nOcts), 0);
  if (m.currentTet >= 0 && m.currentTet < work.nTets) out.tetFlags[size_t(m.currentTet)] = 1;

  ProgressTask progress("subdividing, level", m.subdivLevel);
  for (int l = 0; l < m.subdivLevel; ++l) {
    refineLevel(work, out.tetFlags, out.octFlags, 3);
    progress.update(l + 1);
  }

  out.cellTetCount = work.nTets;
  out.cellOctCount = work.nOcts;
  out.tetCentroids = cellCentroids<4>(work.tetl, work.orivertl);
  out.octCentroids = cellCentroids<6>(work.octl, work.orivertl);

  if (m.showCellFaces) {
    out.tris.reserve(3 * (4 * size_t(work.nTets) + 8 * size_t(work.nOcts)));
    const bool onlyFlagged = m.singleTetMode != 0;
    emitCellFaces<4>(work.tetl, out.tetFlags, tetFaceTable, onlyFlagged, out.tris);
    emitCellFaces<6>(work.octl, out.octFlags, octFaceTable, onlyFlagged, out.tris);
  } else {
    out.tris = std::move(work.crtril);
  }
  out.verts = std::move(work.orivertl);
  return out;
}

// One run of the driver. Returns false, with a message printed and the Model unchanged, when
// the level is too fine for this mesh.
bool runDriver(Model& m) {
  if (!levelFits(m.controlMesh, m.subdivLevel)) {
    std::printf("Subdivision level %d is too fine for this mesh.\n", m.subdivLevel);
    return false;
  }
  DriverOutput out;
  try {
    out = refineControlMesh(m);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory for subdivision level %d.\n", m.subdivLevel);
    return false;
  }

  m.tetFlags = std::move(out.tetFlags);
  m.octFlags = std::move(out.octFlags);
  m.cellTetCount = out.cellTetCount;
  m.cellOctCount = out.cellOctCount;
  m.tetCentroids = std::move(out.tetCentroids);
  m.octCentroids = std::move(out.octCentroids);
  m.nVerts = int(out.verts.size() / 3);
  m.verts = std::move(out.verts);
  m.nTris = int(out.tris.size() / 3);
  m.tris = std::move(out.tris);
  m.vertNormals.assign(m.verts.size(), 0.0f);
  m.triNormals.assign(m.tris.size(), 0.0f);

  // The SlicePlane still refers to the arrays just replaced.
  m.attachDisplayMesh();
  m.reslice();
  return true;
}

void release(std::vector<float>& v) { std::vector<float>().swap(v); }

// Everything that follows a successful rebuild.
void afterRebuild(Model& m) {
  m.computeNormals();
  // Per-cell CT values are derived from the refined cells, and vertex colours from the old
  // display vertices: both follow the new mesh.
  m.updateCellValues();
  m.showVertColors = 0;
}

}  // namespace

void Model::subdivide() {
  // A surface mesh has no control mesh: refining it would wipe the display mesh.
  if (!isVolume) return;
  runDriver(*this);
}

void Model::resubdivide() {
  if (!isVolume) return;
  refDistancesValid = 0;
  if (runDriver(*this)) afterRebuild(*this);
}

void Model::resubdivideAfterEdit() {
  if (!isVolume) return;
  refDistancesValid = 0;
  // The CT data sets were sampled over the old cells.
  if (huLoaded) {
    release(huTetSums);
    release(huTetWeights);
    release(huOctSums);
    release(huOctWeights);
    huLoaded = 0;
  }
  if (densLoaded) {
    release(densTetSums);
    release(densTetWeights);
    release(densOctSums);
    release(densOctWeights);
    densLoaded = 0;
  }
  if (runDriver(*this)) afterRebuild(*this);
}

void Model::raiseLevel() {
  if (!isVolume || subdivLevel > 3) return;
  ++subdivLevel;
  refDistancesValid = 0;
  if (!runDriver(*this)) {
    --subdivLevel;
    return;
  }
  afterRebuild(*this);
}

void Model::lowerLevel() {
  if (!isVolume || subdivLevel <= 0) return;
  --subdivLevel;
  resubdivide();
}

void Model::stepCurrentTet(int step) {
  if (!singleTetMode) return;
  const long t = long(currentTet) + step;
  if (t < 0 || t >= controlMesh.nTets) return;
  currentTet = int(t);
  std::printf("Current tet: %d\n", currentTet);
  resubdivide();
}

void Model::toggleSingleTetMode() {
  singleTetMode = 1 - singleTetMode;
  resubdivide();
}

}  // namespace planecut
