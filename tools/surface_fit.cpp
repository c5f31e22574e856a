// Least-squares fit of the control mesh to the reference points through the refinement's
// linear map from control vertices to display vertices.

#include "tools/surface_fit.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "subdiv/refinement.h"
#include "tools/dense_kit.h"
#include "tools/point_grid.h"

namespace planecut {

namespace {

using std::size_t;

// The weight matrix holds one row of n floats per refined vertex: beyond this many bytes the
// dense fit is no tool for the mesh at this level.
constexpr std::int64_t kMaxWeightBytes = std::int64_t{4} << 30;
// The nearest-vertex search of the fit accepts any vertex closer than this (display units).
constexpr float kFitReach = 1000000.0f;

// The first control vertex that is no corner of a crease face, or -1.
int centreVertex(const VolumeMesh& m) {
  std::vector<char> corner(static_cast<size_t>(m.nOriVerts), 0);
  for (std::int32_t v : m.crtril)
    if (v >= 0 && v < m.nOriVerts) corner[static_cast<size_t>(v)] = 1;
  for (int v = 0; v < m.nOriVerts; ++v)
    if (!corner[static_cast<size_t>(v)]) return v;
  return -1;
}

}  // namespace

bool fitControlMesh(VolumeMesh& control, int level, int currentTet, int nVerts,
                    const std::vector<float>& verts, int nRefVerts,
                    const std::vector<float>& refVerts) {
  const int n = control.nOriVerts;
  const int centre = centreVertex(control);
  std::printf("Center index: %d\n", centre);
  // The centre vertex is placed at the mean of the others after the solve; without one there is
  // nothing to hold the interior, and with no other vertex there is no mean.
  if (centre < 0 || n < 2) {
    std::printf("No control vertex lies off the crease faces; nothing fitted.\n");
    return false;
  }
  if (nRefVerts <= 0) {
    std::printf("There are no reference points to fit to.\n");
    return false;
  }
  const RefinedCounts counts = refinedCounts(control, level);
  // Rows of n floats: one per refined vertex (maskl), one per reference point (A).
  const std::int64_t maxRows = kMaxWeightBytes / 4 / n;
  if (counts.vertsBound > INT_MAX || counts.vertsBound > maxRows || nRefVerts > maxRows) {
    std::printf(
        "The weights of %lld refined vertices and %d reference points on %d control "
        "vertices are too large to fit.\n",
        static_cast<long long>(counts.vertsBound), nRefVerts, n);
    return false;
  }

  std::printf("Allocating...\n");
  const auto nn = static_cast<size_t>(n);
  FloatMatrix M(nn, std::vector<float>(nn, 0.0f));
  std::vector<float> rhs[3];
  std::vector<float> x(nn);

  std::printf("Subdividing...\n");
  // Refining the identity, one weight vector per control vertex, gives for every refined vertex
  // the weights with which it is formed from the control vertices (maskl).
  VolumeMesh work = control;
  std::vector<float> maskl;
  int nSubVerts = 0;
  try {
    work.orivertl.assign(nn * nn, 0.0f);
    for (size_t i = 0; i < nn; ++i) work.orivertl[i * nn + i] = 1.0f;
    std::vector<std::int32_t> tetFlagsWork(static_cast<size_t>(work.nTets), 0);
    std::vector<std::int32_t> octFlagsWork(static_cast<size_t>(work.nOcts), 0);
    if (currentTet >= 0 && currentTet < work.nTets)
      tetFlagsWork[static_cast<size_t>(currentTet)] = 1;
    for (int l = 0; l < level; ++l) refineLevel(work, tetFlagsWork, octFlagsWork, n);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory for the weights of subdivision level %d.\n", level);
    return false;
  }
  nSubVerts = work.nOriVerts;
  maskl = std::move(work.orivertl);
  work = VolumeMesh();
  if (nSubVerts != nVerts) std::printf("Wrong! nSubVerts: %d, numVerts: %d\n", nSubVerts, nVerts);

  std::printf("Adding fit terms...\n");
  // Display vertices that the centre vertex does not move; only rows that both arrays have.
  const int rows = nSubVerts < nVerts ? nSubVerts : nVerts;
  std::vector<std::int32_t> candidates;
  std::vector<float> candidatePoints;
  for (int j = 0; j < rows; ++j) {
    if (maskl[static_cast<size_t>(j) * nn + static_cast<size_t>(centre)] != 0.0f) continue;
    candidates.push_back(j);
    candidatePoints.insert(candidatePoints.end(), &verts[3 * static_cast<size_t>(j)],
                           &verts[3 * static_cast<size_t>(j)] + 3);
  }
  const PointGrid grid(candidatePoints.data(), static_cast<int>(candidates.size()));
  const auto nRef = static_cast<size_t>(nRefVerts);
  FloatMatrix A(nRef);
  std::vector<float> t[3];
  for (auto& tk : t) tk.resize(nRef);
  for (size_t i = 0; i < nRef; ++i) {
    float sq;
    const int c = grid.nearest(&refVerts[3 * i], kFitReach, sq);
    if (c < 0) {
      std::printf(
          "No display vertex free of the centre vertex is near reference point %zu; "
          "nothing fitted.\n",
          i);
      return false;
    }
    const float* row = &maskl[static_cast<size_t>(candidates[static_cast<size_t>(c)]) * nn];
    A[i].assign(row, row + nn);
    for (int k = 0; k < 3; ++k) t[k][i] = refVerts[3 * i + static_cast<size_t>(k)];
  }
  std::vector<float>().swap(maskl);

  std::printf("Adding to matrix...\n");
  matMul(nRefVerts, n, A, nRefVerts, n, A, M, 1, 0);
  for (int k = 0; k < 3; ++k) matVec(nRefVerts, n, A, nRefVerts, t[k], rhs[k], 1);
  FloatMatrix().swap(A);

  std::printf("Solving...\n");
  std::vector<float>& p = control.orivertl;
  for (size_t k = 0; k < 3; ++k) {
    for (size_t i = 0; i < nn; ++i) x[i] = p[3 * i + k];
    solveLinear(n, M, rhs[k], x, 3);
    float sum = 0.0f;
    for (size_t i = 0; i < nn; ++i) {
      p[3 * i + k] = x[i];
      if (static_cast<int>(i) != centre) sum += x[i];
    }
    p[3 * static_cast<size_t>(centre) + k] = sum / static_cast<float>(n - 1);
  }
  std::printf("Fitting done.\n");
  return true;
}

}  // namespace planecut
