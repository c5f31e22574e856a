#include "subdiv/refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using test::finish;
using test::vertex;

constexpr double kPi = 3.14159265358979323846;

// Refines `levels` times with all flags 0.
VolumeMesh refine(VolumeMesh m, int levels = 1, int dim = 3) {
  for (int l = 0; l < levels; ++l) {
    std::vector<std::int32_t> tf(std::size_t(m.nTets), 0), of(std::size_t(m.nOcts), 0);
    refineLevel(m, tf, of, dim);
  }
  return m;
}

void expectVertex(const VolumeMesh& m, int i, float x, float y, float z, float tol = 1e-6f) {
  SCOPED_TRACE("vertex " + std::to_string(i));
  auto p = vertex(m.orivertl, i);
  EXPECT_NEAR(p[0], x, tol);
  EXPECT_NEAR(p[1], y, tol);
  EXPECT_NEAR(p[2], z, tol);
}

TEST(RefineLevel, SingleTetrahedronCountsPerLevel) {
  struct Row {
    int level, verts, tets, octs;
  };
  const Row rows[] = {{1, 10, 4, 1}, {2, 35, 24, 10}, {3, 165, 176, 84}, {4, 969, 1376, 680}};
  VolumeMesh m = test::unitTet();
  for (const Row& r : rows) {
    SCOPED_TRACE("level " + std::to_string(r.level));
    m = refine(m);
    EXPECT_EQ(m.nOriVerts, r.verts);
    EXPECT_EQ(m.nTets, r.tets);
    EXPECT_EQ(m.nOcts, r.octs);
    EXPECT_EQ(m.orivertl.size(), 3u * r.verts);
    EXPECT_EQ(m.tetl.size(), 4u * r.tets);
    EXPECT_EQ(m.octl.size(), 6u * r.octs);
    const RefinedCounts c = refinedCounts(test::unitTet(), r.level);
    EXPECT_EQ(c.tets, r.tets);
    EXPECT_EQ(c.octs, r.octs);
    EXPECT_GE(c.vertsBound, r.verts);
  }
}

// Children order, corner order and numbering of new vertices (first use; centre after the
// midpoints its octahedron made first).
TEST(RefineLevel, ChildrenAndNumbering) {
  VolumeMesh tet = refine(test::unitTet());
  EXPECT_EQ(tet.tetl, (std::vector<std::int32_t>{0, 4, 5, 6, 1, 7, 4, 8, 2, 5, 7, 9, 3, 6, 9, 8}));
  EXPECT_EQ(tet.octl, (std::vector<std::int32_t>{4, 5, 6, 7, 8, 9}));

  VolumeMesh oct = refine(test::unitOctahedron());
  EXPECT_EQ(oct.nOriVerts, 19);
  EXPECT_EQ(oct.tetl, (std::vector<std::int32_t>{6,  7,  8,  18, 6,  12, 13, 18, 7,  14, 15,
                                                 18, 8,  16, 17, 18, 9,  10, 11, 18, 9,  12,
                                                 17, 18, 10, 16, 15, 18, 11, 14, 13, 18}));
  EXPECT_EQ(oct.octl, (std::vector<std::int32_t>{0, 6,  8, 12, 17, 18, 1, 7,  6,  14, 13, 18,
                                                 2, 8,  7, 16, 15, 18, 3, 9,  11, 12, 13, 18,
                                                 4, 10, 9, 16, 17, 18, 5, 11, 10, 14, 15, 18}));

  // Crease edge, then crease face, then tetrahedron: shared edges get one number in every role.
  VolumeMesh mixed = test::unitTet();
  mixed.credgel = {2, 3};
  mixed.crtril = {0, 1, 2};
  mixed = refine(finish(mixed));
  EXPECT_EQ(mixed.nOriVerts, 10);
  EXPECT_EQ(mixed.credgel, (std::vector<std::int32_t>{2, 4, 4, 3}));
  EXPECT_EQ(mixed.crtril, (std::vector<std::int32_t>{0, 5, 6, 1, 7, 5, 2, 6, 7, 5, 7, 6}));
  EXPECT_EQ(mixed.tetl,
            (std::vector<std::int32_t>{0, 5, 6, 8, 1, 7, 5, 9, 2, 6, 7, 4, 3, 8, 4, 9}));
  EXPECT_EQ(mixed.octl, (std::vector<std::int32_t>{5, 6, 8, 7, 9, 4}));

  // Two octahedra sharing the face 0-1-2: the second makes nine new midpoints, then its centre.
  VolumeMesh two;
  two.orivertl.assign(9 * 3, 0.0f);
  two.octl = {0, 1, 2, 3, 4, 5, 0, 1, 2, 6, 7, 8};
  two = refine(finish(two));
  EXPECT_EQ(two.nOriVerts, 9 + 12 + 1 + 9 + 1);
  EXPECT_EQ(two.octl[6 * 1 + 5], 21);  // centre of the first
  EXPECT_EQ(two.octl[6 * 7 + 5], 31);  // centre of the second
  EXPECT_EQ(two.octl[6 * 9], 6);       // the second's corner-3 child: its corner 3 ...
  EXPECT_EQ(two.octl[6 * 9 + 1], 22);  // ... and m34, its first new midpoint
}

TEST(RefineLevel, OctahedronMasks) {
  VolumeMesh m = refine(test::unitOctahedron());
  ASSERT_EQ(m.nOriVerts, 19);
  EXPECT_EQ(m.nTets, 8);
  EXPECT_EQ(m.nOcts, 6);
  const VolumeMesh start = test::unitOctahedron();
  // Old corners move to 13/24 of their distance from the centre.
  for (int i = 0; i < 6; ++i) {
    auto p = vertex(start.orivertl, i);
    expectVertex(m, i, p[0] * 13 / 24.0f, p[1] * 13 / 24.0f, p[2] * 13 / 24.0f);
  }
  // Midpoints (split at half the sum of two unit axes) move to 5/24 on both axes.
  for (int i = 6; i < 18; ++i) {
    auto p = vertex(m.orivertl, i);
    int nonZero = 0;
    for (float c : p) {
      if (std::fabs(c) > 1e-6f) {
        ++nonZero;
        EXPECT_NEAR(std::fabs(c), 5 / 24.0f, 1e-6f);
      }
    }
    EXPECT_EQ(nonZero, 2) << "vertex " << i;
  }
  expectVertex(m, 6, 5 / 24.0f, 0, 5 / 24.0f);  // m01, between (0,0,1) and (1,0,0)
  expectVertex(m, 18, 0, 0, 0);

  // A crease vertex keeps its data exactly; its neighbours do not notice (they average split
  // positions, not averaged ones).
  VolumeMesh pinned = test::unitOctahedron();
  pinned.crvertl = {0};
  pinned = refine(finish(pinned));
  EXPECT_EQ(vertex(pinned.orivertl, 0), (std::array<float, 3>{0, 0, 1}));
  for (int i = 1; i < 19; ++i) EXPECT_EQ(vertex(pinned.orivertl, i), vertex(m.orivertl, i));
}

TEST(RefineLevel, AllCreaseTetrahedronKeepsSplitPositions) {
  VolumeMesh m = refine(test::creaseTet());
  ASSERT_EQ(m.nOriVerts, 10);
  EXPECT_EQ(m.nCrVerts, 4);
  EXPECT_EQ(m.nCrEdges, 12);
  EXPECT_EQ(m.nCrTris, 16);
  expectVertex(m, 0, 0, 0, 0);
  expectVertex(m, 1, 1, 0, 0);
  expectVertex(m, 2, 0, 1, 0);
  expectVertex(m, 3, 0, 0, 1);
  // Midpoints in crease-edge order (0,1), (0,2), (0,3), (1,2), (1,3), (2,3).
  expectVertex(m, 4, 0.5f, 0, 0);
  expectVertex(m, 5, 0, 0.5f, 0);
  expectVertex(m, 6, 0, 0, 0.5f);
  expectVertex(m, 7, 0.5f, 0.5f, 0);
  expectVertex(m, 8, 0.5f, 0, 0.5f);
  expectVertex(m, 9, 0, 0.5f, 0.5f);
}

// Crease edges follow the cubic B-spline rules whatever cells surround them.
TEST(RefineLevel, CreaseChainIsCubicBSpline) {
  VolumeMesh m;
  m.orivertl = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 1, 0, 1};
  m.crvertl = {0, 3};
  m.credgel = {0, 1, 1, 2, 2, 3};
  m.tetl = {0, 1, 2, 4};
  m = refine(finish(m));
  expectVertex(m, 0, 0, 0, 0);
  expectVertex(m, 3, 3, 1, 0);
  // Old chain vertices: 3/4 v + 1/8 of each curve neighbour.
  expectVertex(m, 1, 0.75f * 1 + 0.125f * 0 + 0.125f * 2, 0.75f * 1 + 0 + 0, 0);
  expectVertex(m, 2, 0.75f * 2 + 0.125f * 1 + 0.125f * 3, 0 + 0.125f + 0.125f, 0);
  // New midpoints (numbered 5, 6, 7 after the old vertices 0..4) stay at their midpoints.
  expectVertex(m, 5, 0.5f, 0.5f, 0);
  expectVertex(m, 6, 1.5f, 0.5f, 0);
  expectVertex(m, 7, 2.5f, 0.5f, 0);
}

// The centre c of a fan of n crease faces over fixed ring vertices r_i goes to
// (1 - w) c + (w / n) sum r_i with w = 5/8 - (cos(2 pi / n) / 4 + 3/8)^2.
TEST(RefineLevel, CreaseFaceWeightsByValence) {
  struct Row {
    int n;
    float self;  // 1 - w
  };
  const Row rows[] = {{3, 7 / 16.0f}, {4, 33 / 64.0f}, {6, 5 / 8.0f}, {8, 0.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE("valence " + std::to_string(r.n));
    VolumeMesh m;
    m.orivertl = {0, 0, 1};
    for (int i = 0; i < r.n; ++i) {
      const double a = 2 * kPi * i / r.n;
      m.orivertl.insert(m.orivertl.end(), {float(std::cos(a)), float(std::sin(a)), 0});
      m.crvertl.push_back(1 + i);
      m.crtril.insert(m.crtril.end(), {0, 1 + i, 1 + (i + 1) % r.n});
    }
    m = refine(finish(m));
    double self = r.self;
    if (r.n == 8) {
      const double alpha = std::cos(2 * kPi / 8) / 4 + 3.0 / 8;
      self = 1 - (5.0 / 8 - alpha * alpha);
    }
    expectVertex(m, 0, 0, 0, float(self), 1e-6f);
  }
}

TEST(RefineLevel, UnusedVertexComesOutZero) {
  VolumeMesh m = test::unitTet();
  m.orivertl.insert(m.orivertl.end(), {5, 5, 5});
  m = refine(finish(m));
  EXPECT_EQ(m.nOriVerts, 5 + 6 + 0);
  expectVertex(m, 4, 0, 0, 0, 0.0f);
}

// With the identity as data (dim = number of vertices) a level yields every refined vertex's
// weights on the old vertices: they sum to 1 for every used vertex, and applied to the old
// positions they give the positions that a dim-3 level computes.
TEST(RefineLevel, IdentityDataGivesWeightsThatSumToOne) {
  VolumeMesh pos;
  pos.orivertl = {0,  0, 1, 1, 0, 0,  0,    1,    0,    0, -1, 0,
                  -1, 0, 0, 0, 0, -1, 0.6f, 0.6f, 0.6f, 7, 7,  7};
  pos.octl = {0, 1, 2, 3, 4, 5};
  pos.tetl = {0, 2, 1, 6};
  pos.crvertl = {5};
  pos.credgel = {0, 6};
  pos.crtril = {1, 2, 6};
  pos = finish(pos);
  const int V = pos.nOriVerts;  // vertex 7 is used by nothing

  VolumeMesh weights = pos;
  weights.orivertl.assign(std::size_t(V) * V, 0.0f);
  for (int i = 0; i < V; ++i) weights.orivertl[std::size_t(i) * V + i] = 1.0f;

  VolumeMesh refinedPos = refine(pos, 2);
  VolumeMesh refinedW = refine(weights, 2, V);
  ASSERT_EQ(refinedW.nOriVerts, refinedPos.nOriVerts);
  ASSERT_EQ(refinedW.orivertl.size(), std::size_t(refinedW.nOriVerts) * V);
  EXPECT_EQ(refinedW.tetl, refinedPos.tetl);
  for (int v = 0; v < refinedW.nOriVerts; ++v) {
    SCOPED_TRACE("vertex " + std::to_string(v));
    const float* w = &refinedW.orivertl[std::size_t(v) * V];
    double sum = 0, p[3] = {0, 0, 0};
    for (int i = 0; i < V; ++i) {
      sum += w[i];
      for (int k = 0; k < 3; ++k) p[k] += double(w[i]) * pos.orivertl[3 * std::size_t(i) + k];
    }
    if (v == 7) {
      EXPECT_EQ(sum, 0.0);
      continue;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    expectVertex(refinedPos, v, float(p[0]), float(p[1]), float(p[2]), 1e-5f);
  }
}

TEST(RefineLevel, ChildrenCarryParentFlags) {
  VolumeMesh m = test::unitOctahedron();
  m.orivertl.insert(m.orivertl.end(), {3, 0, 0, 4, 0, 0, 3, 1, 0, 3, 0, 1});
  m.tetl = {6, 7, 8, 9};
  m = finish(m);
  std::vector<std::int32_t> tf = {1}, of = {0};
  refineLevel(m, tf, of, 3);
  EXPECT_EQ(tf, (std::vector<std::int32_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(of, (std::vector<std::int32_t>{1, 0, 0, 0, 0, 0, 0}));
  refineLevel(m, tf, of, 3);
  ASSERT_EQ(tf.size(), std::size_t(m.nTets));
  ASSERT_EQ(of.size(), std::size_t(m.nOcts));
  int flaggedTets = 0, flaggedOcts = 0;
  for (int f : tf) flaggedTets += f;
  for (int f : of) flaggedOcts += f;
  // Exactly the two-level descendants of one tetrahedron.
  EXPECT_EQ(flaggedTets, 24);
  EXPECT_EQ(flaggedOcts, 10);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(tf[std::size_t(i)], 1);
}

// Every child measures with its parent's sign; the flags record each cell's root sign.
TEST(RefineLevel, OrientationSignsKept) {
  VolumeMesh m;
  const float shift[4] = {0, 3, 6, 9};
  auto place = [&](const VolumeMesh& cell, int s) {
    const int base = int(m.orivertl.size() / 3);
    for (std::size_t i = 0; i < cell.orivertl.size(); ++i)
      m.orivertl.push_back(cell.orivertl[i] + (i % 3 == 0 ? shift[s] : 0.0f));
    return base;
  };
  int b = place(test::unitTet(), 0);
  m.tetl.insert(m.tetl.end(), {b, b + 1, b + 2, b + 3});  // positive
  b = place(test::unitTet(), 1);
  m.tetl.insert(m.tetl.end(), {b, b + 1, b + 3, b + 2});  // negative
  b = place(test::unitOctahedron(), 2);
  m.octl.insert(m.octl.end(), {b, b + 1, b + 2, b + 3, b + 4, b + 5});  // negative
  b = place(test::unitOctahedron(), 3);
  m.octl.insert(m.octl.end(), {b, b + 2, b + 1, b + 4, b + 3, b + 5});  // positive
  m = finish(m);
  ASSERT_GT(test::tetMeasure(m.orivertl, &m.tetl[0]), 0);
  ASSERT_LT(test::tetMeasure(m.orivertl, &m.tetl[4]), 0);
  ASSERT_LT(test::octMeasure(m.orivertl, &m.octl[0]), 0);
  ASSERT_GT(test::octMeasure(m.orivertl, &m.octl[6]), 0);

  std::vector<std::int32_t> tf = {1, 0}, of = {0, 1};
  for (int level = 1; level <= 2; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    refineLevel(m, tf, of, 3);
    for (int t = 0; t < m.nTets; ++t) {
      const double d = test::tetMeasure(m.orivertl, &m.tetl[4 * std::size_t(t)]);
      EXPECT_EQ(d > 0, tf[std::size_t(t)] == 1) << "tetrahedron " << t << " measures " << d;
      EXPECT_NE(d, 0.0);
    }
    for (int o = 0; o < m.nOcts; ++o) {
      const double d = test::octMeasure(m.orivertl, &m.octl[6 * std::size_t(o)]);
      EXPECT_EQ(d > 0, of[std::size_t(o)] == 1) << "octahedron " << o << " measures " << d;
      EXPECT_NE(d, 0.0);
    }
  }
}

TEST(RefineLevel, EmptyMeshStaysEmpty) {
  VolumeMesh m = refine(VolumeMesh{}, 2);
  EXPECT_EQ(m.nOriVerts, 0);
  EXPECT_EQ(m.nTets, 0);
  EXPECT_TRUE(m.orivertl.empty());
}

}  // namespace
}  // namespace planecut
