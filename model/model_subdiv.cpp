// The Model's subdivision, normals and control-vertex edits: the state and messages of the
// Model around the algorithms of subdiv/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "model/model.h"
#include "subdiv/driver.h"
#include "subdiv/editing.h"
#include "subdiv/normals.h"

namespace planecut {

namespace {

// One run of the driver. Returns false, with a message printed and the Model unchanged, when
// the level is too fine for this mesh.
bool runDriver(Model& m) {
  if (!levelFits(m.controlMesh, m.subdivLevel)) {
    std::printf("Subdivision level %d is too fine for this mesh.\n", m.subdivLevel);
    return false;
  }
  RefinedDisplay out;
  try {
    out = refineForDisplay(m.controlMesh, m.subdivLevel, m.currentTet, m.showCellFaces != 0,
                           m.singleTetMode != 0);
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
  // An index still being built reads the arrays about to be replaced.
  m.slicePlane.waitForIndexBuild();
  // So may other work on the arrays (the reduced set being built): it keeps the old ones.
  m.handOverMeshArrays();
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

inline Vec3 point(const float* p, std::int32_t i) {
  const float* q = p + 3 * static_cast<std::size_t>(i);
  return {q[0], q[1], q[2]};
}

inline void store(std::vector<float>& out, std::size_t i, const Vec3& n) {
  out[3 * i] = n.x;
  out[3 * i + 1] = n.y;
  out[3 * i + 2] = n.z;
}

}  // namespace

void Model::subdivide() {
  // A surface mesh has no control mesh: refining it would wipe the display mesh.
  if (!isVolume) return;
  // The control mesh may have been edited in place, whether or not the rebuild succeeds.
  ++drawGeneration;
  runDriver(*this);
}

void Model::resubdivide() {
  ++drawGeneration;
  if (!isVolume) return;
  refDistancesValid = 0;
  if (runDriver(*this)) afterRebuild(*this);
}

void Model::resubdivideAfterEdit() {
  ++drawGeneration;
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

void Model::computeNormals() {
  ++drawGeneration;
  meshNormals(nVerts, verts, nTris, tris, nQuads, quadinds, vertNormals, triNormals, quadNormals);

  if (extended) {
    const std::size_t nv = static_cast<std::size_t>(nVerts);
    // Quads over the low corners of their vertices' cubes; the vertex normals stay as they are.
    cubeQuadNormals.resize(3 * static_cast<std::size_t>(nQuads));
    if (cubes.size() >= nv) {
      for (int q = 0; q < nQuads; ++q) {
        const std::int32_t* c = &quadinds[4 * static_cast<std::size_t>(q)];
        Vec3 p[4];
        for (int k = 0; k < 4; ++k) {
          const VertexCell& cell = cubes[static_cast<std::size_t>(c[k])];
          p[k] = Vec3(cell.x, cell.y, cell.z);
        }
        store(cubeQuadNormals, static_cast<std::size_t>(q), quadNormal(p));
      }
    }

    // One normal per extra triangle, kept in the floats of its first vertex's slot.
    extraNormals.resize(static_cast<std::size_t>(nExtraVerts));
    const float* E = extraVerts.data();
    for (int i = 0; i + 2 < nExtraVerts; i += 3) {
      const Vec3 n = triangleNormal(point(E, i), point(E, i + 1), point(E, i + 2));
      extraNormals[static_cast<std::size_t>(i)] = n.x;
      extraNormals[static_cast<std::size_t>(i) + 1] = n.y;
      extraNormals[static_cast<std::size_t>(i) + 2] = n.z;
    }
    std::printf("Normal got.\n");

    importTriNormals.assign(3 * static_cast<std::size_t>(nImportTris), 0.0f);
    const float* I = importVerts.data();
    for (int t = 0; t < nImportTris; ++t) {
      const std::int32_t* c = &importTris[3 * static_cast<std::size_t>(t)];
      store(importTriNormals, static_cast<std::size_t>(t),
            triangleNormal(point(I, c[0]), point(I, c[1]), point(I, c[2])));
    }
  }
}

// The projection matrix is part of the mouse handler's call but plays no part in the motion.
void Model::moveSelectedVertex(const float u[3], float du, const float w[3], float dw,
                               const float* /*projMat*/) {
  const int v = selection[0];
  // The history can only hold control vertices, but an index past the control mesh (a surface
  // mesh has none) must not reach the array.
  if (v < 0 || v >= controlMesh.nOriVerts) return;
  moveControlVertex(controlMesh, v, u, du, w, dw);
  resubdivideAfterEdit();
}

void Model::moveAllVertices(const float u[3], float du, const float w[3], float dw,
                            const float* /*projMat*/) {
  if (isVolume != 1) return;
  moveControlVertices(controlMesh, u, du, w, dw);
  resubdivideAfterEdit();
}

void Model::scaleAboutCentroid(float s) {
  if (isVolume != 1) return;
  scaleControlVertices(controlMesh, s);
  resubdivideAfterEdit();
}

void Model::reflectThroughCentroid() {
  if (isVolume != 1) return;
  reflectControlVertices(controlMesh);
  resubdivideAfterEdit();
}

void Model::rotateAboutCentroid(const float u[3], float a, const float w[3], float b) {
  if (isVolume != 1) return;
  rotateControlVertices(controlMesh, u, a, w, b);
  resubdivideAfterEdit();
}

}  // namespace planecut
