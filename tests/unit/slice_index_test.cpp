#include "slice/slice_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "model/model.h"
#include "tests/unit/test_support.h"
#include "slice/slice_plane.h"

namespace planecut {
namespace {

// Differential tests: the index must give the full scan's lists element by element.

// The side test compares in floats; it must agree with the double comparison |d| < 1e-7 for
// every float: all floats within 10% of the threshold, both signs, and the specials.
TEST(SliceIndex, FloatSideTestAgreesWithTheDoubleTolerance) {
  auto reference = [](float d) {
    if (std::fabs(static_cast<double>(d)) < 1e-7) return 0;
    return d < 0.0f ? -1 : 1;
  };
  int mismatches = 0;
  for (float d = 9e-8f; d < 1.1e-7f; d = std::nextafter(d, 1.0f)) {
    mismatches += planeSide(d) != reference(d);
    mismatches += planeSide(-d) != reference(-d);
  }
  const float specials[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            1e-7f,
                            -1e-7f};
  for (float d : specials) mismatches += planeSide(d) != reference(d);
  EXPECT_EQ(mismatches, 0);
}

struct Mesh {
  std::vector<float> v;
  std::vector<std::int32_t> t;
  int nv() const { return static_cast<int>(v.size() / 3); }
  int nt() const { return static_cast<int>(t.size() / 3); }
};

struct Contour {
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
};

// Bit-for-bit equality (so -0 differs from 0), except that any NaN equals any NaN: which NaN an
// operation on two NaNs yields depends on the order in which the compiler puts the operands.
::testing::AssertionResult sameContour(const Contour& a, const Contour& b) {
  if (a.edges != b.edges) return ::testing::AssertionFailure() << "edges differ";
  if (a.pts.size() != b.pts.size())
    return ::testing::AssertionFailure() << a.pts.size() << " vs " << b.pts.size() << " floats";
  for (std::size_t i = 0; i < a.pts.size(); ++i) {
    if (std::isnan(a.pts[i]) && std::isnan(b.pts[i])) continue;
    if (std::memcmp(&a.pts[i], &b.pts[i], sizeof(float)) != 0)
      return ::testing::AssertionFailure()
             << "point float " << i << ": " << a.pts[i] << " vs " << b.pts[i];
  }
  return ::testing::AssertionSuccess();
}

// Shuffles vertex numbers, triangle order and the starting corner of each triangle (keeping its
// orientation), so that no test depends on a tidy input order.
void shuffleMesh(Mesh& m, std::mt19937& rng) {
  std::vector<std::int32_t> perm(static_cast<std::size_t>(m.nv()));
  for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<std::int32_t>(i);
  std::shuffle(perm.begin(), perm.end(), rng);
  std::vector<float> v(m.v.size());
  for (std::size_t i = 0; i < perm.size(); ++i)
    for (int k = 0; k < 3; ++k) v[3 * static_cast<std::size_t>(perm[i]) + k] = m.v[3 * i + k];
  std::vector<std::array<std::int32_t, 3>> tris(static_cast<std::size_t>(m.nt()));
  for (std::size_t i = 0; i < tris.size(); ++i) {
    int r = static_cast<int>(rng() % 3);
    for (int k = 0; k < 3; ++k)
      tris[i][k] = perm[static_cast<std::size_t>(m.t[3 * i + (k + r) % 3])];
  }
  std::shuffle(tris.begin(), tris.end(), rng);
  m.v = v;
  for (std::size_t i = 0; i < tris.size(); ++i)
    for (int k = 0; k < 3; ++k) m.t[3 * i + k] = tris[i][k];
}

// The closed surface of a random set of cells of a 10^3 grid, coordinates multiples of 1/4 (exact
// in floats), each square face split into two triangles: planes through vertices, along edges and
// containing whole triangles abound. With `quads`, every other face is a quad there instead,
// starting at a random corner, and the mesh is not shuffled.
Mesh voxelMesh(unsigned seed, std::vector<std::int32_t>* quads = nullptr) {
  std::mt19937 rng(seed);
  const int N = 10;
  std::vector<char> full(N * N * N);
  for (char& c : full) c = rng() % 3 == 0;
  auto at = [&](int x, int y, int z) {
    if (x < 0 || y < 0 || z < 0 || x >= N || y >= N || z >= N) return false;
    return full[static_cast<std::size_t>((x * N + y) * N + z)] != 0;
  };
  Mesh m;
  std::map<std::tuple<int, int, int>, std::int32_t> ids;
  auto vert = [&](int x, int y, int z) {
    auto it = ids.find({x, y, z});
    if (it != ids.end()) return it->second;
    auto id = static_cast<std::int32_t>(ids.size());
    ids[{x, y, z}] = id;
    m.v.insert(m.v.end(), {0.25f * x - 1.25f, 0.25f * y - 1.25f, 0.25f * z - 1.25f});
    return id;
  };
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y)
      for (int z = 0; z < N; ++z) {
        if (!at(x, y, z)) continue;
        for (int axis = 0; axis < 3; ++axis)
          for (int dir = 0; dir < 2; ++dir) {
            int o[3] = {x, y, z};
            o[axis] += dir ? 1 : -1;
            if (at(o[0], o[1], o[2])) continue;
            // The four corners of the face between the cell and its empty neighbour.
            int b[3] = {x, y, z};
            b[axis] += dir;
            int u = (axis + 1) % 3, w = (axis + 2) % 3;
            std::int32_t q[4];
            for (int c = 0; c < 4; ++c) {
              int p[3] = {b[0], b[1], b[2]};
              p[u] += (c == 1 || c == 2);
              p[w] += (c >= 2);
              q[c] = vert(p[0], p[1], p[2]);
            }
            if (quads && rng() % 2) {
              const unsigned r = rng() % 4;
              for (unsigned c = 0; c < 4; ++c) quads->push_back(q[(c + r) % 4]);
            } else {
              m.t.insert(m.t.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
            }
          }
      }
  if (!quads) shuffleMesh(m, rng);
  return m;
}

// A height field on a 30 x 30 grid with heights in steps of 1/2 and random diagonals: flat
// patches, in-plane edges between sloped and flat triangles, an open boundary.
Mesh terrainMesh(unsigned seed) {
  std::mt19937 rng(seed);
  const int N = 30;
  Mesh m;
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j)
      m.v.insert(m.v.end(), {0.125f * i - 1.5f, 0.125f * j - 1.5f,
                             0.5f * static_cast<float>(rng() % 4) - 0.75f});
  auto id = [&](int i, int j) { return static_cast<std::int32_t>(i * (N + 1) + j); };
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      if (rng() % 2)
        m.t.insert(m.t.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j), id(i + 1, j + 1),
                               id(i, j + 1)});
      else
        m.t.insert(m.t.end(), {id(i, j), id(i + 1, j), id(i, j + 1), id(i + 1, j), id(i + 1, j + 1),
                               id(i, j + 1)});
    }
  shuffleMesh(m, rng);
  return m;
}

// Triangles over random vertex triples of a random cloud: edges shared by many triangles,
// degenerate triangles with a repeated corner, and a few vertices with NaN or infinite
// coordinates (which the scan classifies as above the plane).
Mesh soupMesh(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  Mesh m;
  const int nv = 400;
  for (int i = 0; i < nv; ++i) {
    if (i % 3 == 0)  // on the 1/4 grid
      m.v.insert(m.v.end(), {0.25f * static_cast<float>(rng() % 13) - 1.5f,
                             0.25f * static_cast<float>(rng() % 13) - 1.5f,
                             0.25f * static_cast<float>(rng() % 13) - 1.5f});
    else
      m.v.insert(m.v.end(), {u(rng), u(rng), u(rng)});
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  m.v[3 * 7 + 1] = nan;
  m.v[3 * 11 + 2] = inf;
  m.v[3 * 13 + 0] = -inf;
  for (int t = 0; t < 1200; ++t) {
    auto a = static_cast<std::int32_t>(rng() % nv), b = static_cast<std::int32_t>(rng() % nv);
    auto c = static_cast<std::int32_t>(rng() % nv);
    if (t % 50 == 0) b = a;
    m.t.insert(m.t.end(), {a, b, c});
  }
  return m;
}

// A sphere of radius 1.4 from an icosahedron split 1-to-4 `levels` times.
Mesh sphereMesh(int levels) {
  const float g = (1.0f + std::sqrt(5.0f)) / 2.0f;
  Mesh m;
  m.v = {-1, g,  0,  1, g, 0,  -1, -g, 0,  1, -g, 0, 0,  -1, g,  0,  1, g,
         0,  -1, -g, 0, 1, -g, g,  0,  -1, g, 0,  1, -g, 0,  -1, -g, 0, 1};
  m.t = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
         4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
         6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> mid;
    auto midpoint = [&](std::int32_t a, std::int32_t b) {
      auto key = std::minmax(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      auto id = static_cast<std::int32_t>(m.v.size() / 3);
      for (int k = 0; k < 3; ++k) m.v.push_back(0.5f * (m.v[3 * a + k] + m.v[3 * b + k]));
      mid[key] = id;
      return id;
    };
    std::vector<std::int32_t> t;
    for (std::size_t i = 0; i < m.t.size(); i += 3) {
      std::int32_t a = m.t[i], b = m.t[i + 1], c = m.t[i + 2];
      std::int32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
      t.insert(t.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    m.t = t;
  }
  for (std::size_t i = 0; i < m.v.size(); i += 3) {
    float r = std::sqrt(m.v[i] * m.v[i] + m.v[i + 1] * m.v[i + 1] + m.v[i + 2] * m.v[i + 2]);
    for (int k = 0; k < 3; ++k) m.v[i + k] *= 1.4f / r;
  }
  return m;
}

// Frames: center, normal (right and up do not matter for the contour).
struct Frame {
  float c[3];
  float n[3];
};

std::vector<Frame> randomFrames(std::mt19937& rng, int count) {
  std::uniform_real_distribution<float> u(-1.6f, 1.6f);
  std::uniform_real_distribution<float> dir(-1.0f, 1.0f);
  std::vector<Frame> frames;
  for (int i = 0; i < count; ++i) {
    Frame f{{u(rng), u(rng), u(rng)}, {dir(rng), dir(rng), dir(rng)}};
    if (i % 4 == 0) {  // unit normals, as the keys keep them
      float len = std::sqrt(f.n[0] * f.n[0] + f.n[1] * f.n[1] + f.n[2] * f.n[2]);
      for (float& x : f.n) x /= len;
    }
    frames.push_back(f);
  }
  return frames;
}

// Planes that are exact on the 1/8 grid: small integer normals through grid points, so vertices
// lie exactly in the plane, plus axis planes nudged by amounts around the 1e-7 tolerance.
std::vector<Frame> gridFrames(std::mt19937& rng, int count) {
  std::vector<Frame> frames;
  const float nudge[] = {0.0f, 5e-8f, -5e-8f, 9.9e-8f, 1e-7f, -1e-7f, 1.5e-7f, -3e-7f};
  for (int i = 0; i < count; ++i) {
    Frame f{};
    for (int k = 0; k < 3; ++k)
      f.c[k] = 0.125f * static_cast<float>(static_cast<int>(rng() % 25) - 12);
    if (i % 3 == 0) {
      int axis = static_cast<int>(rng() % 3);
      f.n[axis] = rng() % 2 ? 1.0f : -1.0f;
      f.c[axis] += nudge[rng() % 8];
    } else {
      do {
        for (float& x : f.n) x = static_cast<float>(static_cast<int>(rng() % 5) - 2);
      } while (f.n[0] == 0 && f.n[1] == 0 && f.n[2] == 0);
    }
    frames.push_back(f);
  }
  return frames;
}

void attach(SlicePlane& sp, const Mesh& m) {
  sp.attachMesh(m.nv(), m.v.data(), m.nt(), m.t.data());
}

void setFrame(SlicePlane& sp, const Frame& f) {
  const float r[3] = {1, 0, 0}, u[3] = {0, 1, 0};
  sp.setFrame(f.c, f.n, r, u);
}

// Checks every frame against the full scan; returns how many frames the index served itself and
// counts frames whose contour has on-plane vertices.
int compareFrames(const Mesh& m, const std::vector<Frame>& frames, int* onPlaneFrames) {
  SliceIndex index;
  EXPECT_TRUE(index.build(m.nv(), m.v.data(), m.nt(), m.t.data()));
  SliceIndex::Workspace ws;
  SlicePlane scan;
  attach(scan, m);
  std::vector<int> sides(static_cast<std::size_t>(m.nv()));
  int served = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    setFrame(scan, frames[i]);
    Contour want, got;
    scan.extractContourFullScan(want.pts, want.edges);
    if (index.extract(frames[i].c, frames[i].n, ws, got.pts, got.edges)) {
      ++served;
      EXPECT_TRUE(sameContour(got, want));
    }
    scan.classifyVertices(sides.data());
    if (!want.edges.empty() && std::count(sides.begin(), sides.end(), 0) > 0) ++*onPlaneFrames;
  }
  return served;
}

TEST(SliceIndex, MatchesFullScanOnManyPlanes) {
  struct Row {
    const char* name;
    Mesh mesh;
    bool grid;  // coordinates on the 1/8 grid: exact planes make sense
  };
  std::vector<Row> rows;
  rows.push_back({"voxels", voxelMesh(1), true});
  rows.push_back({"voxels 2", voxelMesh(2), true});
  rows.push_back({"terrain", terrainMesh(3), true});
  rows.push_back({"soup with NaN and inf", soupMesh(4), true});
  rows.push_back({"sphere", sphereMesh(5), false});
  std::mt19937 rng(20240611);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<Frame> frames = randomFrames(rng, 500);
    if (r.grid) {
      std::vector<Frame> g = gridFrames(rng, 700);
      frames.insert(frames.end(), g.begin(), g.end());
    }
    int onPlane = 0;
    EXPECT_EQ(compareFrames(r.mesh, frames, &onPlane), static_cast<int>(frames.size()));
    // The exact planes really put vertices in the plane.
    if (r.grid) {
      EXPECT_GT(onPlane, 200);
    }
  }
}

// The frames a plane file gives: type 1 with the normal (0, 0, 1) through listed points, type 2
// with normals used as read, neither normalised nor scaled.
TEST(SliceIndex, MatchesFullScanOnPlaneFileFrames) {
  Mesh m = sphereMesh(4);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.6f, 1.6f);
  std::vector<Frame> frames;
  for (int i = 0; i < 300; ++i) frames.push_back({{u(rng), u(rng), u(rng)}, {0, 0, 1}});
  const float normals[][3] = {{0, 0, 2.5f},      {1e-3f, 0, 0},    {3, -4, 12},
                              {0, 1e-6f, 1e-6f}, {-250, 10, 0.5f}, {1e-8f, 0, 0}};
  for (const auto& n : normals)
    for (int i = 0; i < 50; ++i) frames.push_back({{u(rng), u(rng), u(rng)}, {n[0], n[1], n[2]}});
  int onPlane = 0;
  EXPECT_EQ(compareFrames(m, frames, &onPlane), static_cast<int>(frames.size()));
}

// Edges whose ends lie just beyond the tolerance in exact arithmetic but inside it in float
// arithmetic: the scan sees in-plane edges there, so the index's bounds must reach past float
// rounding to find them. The plane passes near the origin while its centre is far from it, so
// the rounding of the centre differences decides; the triangles are tiny, so their boxes are too.
TEST(SliceIndex, BoundsReachPastFloatRounding) {
  float n[3] = {0.3f, 0.2f, 1.0f};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (float& x : n) x /= len;
  const float c[3] = {0.3f, -0.2f, (-0.3f * n[0] + 0.2f * n[1]) / n[2]};
  auto exact = [&](const float* p) {
    double d = 0;
    for (int k = 0; k < 3; ++k) d += (static_cast<double>(p[k]) - c[k]) * n[k];
    return d;
  };
  const double origin = exact(std::array<float, 3>{0, 0, 0}.data());
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> off(1.02e-7, 1.2e-7), jitter(-1e-11, 1e-11);
  Mesh m;
  const double ta = 3e-7 - origin;
  const float apex[3] = {static_cast<float>(ta * n[0]), static_cast<float>(ta * n[1]),
                         static_cast<float>(ta * n[2])};
  m.v.insert(m.v.end(), apex, apex + 3);
  ASSERT_EQ(planeSide(planeDistance(apex, c, n)), 1);
  std::vector<std::int32_t> inside;  // vertices the scan puts in the plane, exactly beyond it
  for (int tries = 0; inside.size() < 400 && tries < 1000000; ++tries) {
    const double t = off(rng) - origin;
    float p[3];
    for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(t * n[k] + jitter(rng));
    if (exact(p) > 1.01e-7 && planeSide(planeDistance(p, c, n)) == 0) {
      inside.push_back(m.nv());
      m.v.insert(m.v.end(), p, p + 3);
    }
  }
  ASSERT_EQ(inside.size(), 400u);
  for (std::size_t i = 0; i + 1 < inside.size(); i += 2)
    m.t.insert(m.t.end(), {inside[i], inside[i + 1], 0});
  SliceIndex index;
  ASSERT_TRUE(index.build(m.nv(), m.v.data(), m.nt(), m.t.data()));
  SliceIndex::Workspace ws;
  Contour got, want;
  ASSERT_TRUE(index.extract(c, n, ws, got.pts, got.edges));
  SlicePlane scan;
  attach(scan, m);
  const float r[3] = {1, 0, 0}, up[3] = {0, 1, 0};
  scan.setFrame(c, n, r, up);
  scan.extractContourFullScan(want.pts, want.edges);
  EXPECT_EQ(want.edges.size(), inside.size());
  EXPECT_TRUE(sameContour(got, want));
}

// Frames no index should trust its bounds with, and a plane touching most of a large mesh: the
// index declines and the plane's result still equals the scan.
TEST(SliceIndex, DeclinedPlanesFallBackToTheScan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Mesh m = sphereMesh(3);
  struct Row {
    const char* name;
    Frame f;
  };
  std::vector<Row> rows = {
      {"NaN normal", {{0, 0, 0}, {nan, 0, 1}}},
      {"infinite center", {{0, inf, 0}, {0, 0, 1}}},
      {"center far beyond floats' reach", {{3e38f, 0, 0}, {0, 0, 1}}},
      {"huge normal", {{0, 0, 0}, {0, 0, 1e38f}}},
  };
  SliceIndex index;
  ASSERT_TRUE(index.build(m.nv(), m.v.data(), m.nt(), m.t.data()));
  SliceIndex::Workspace ws;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Contour got;
    EXPECT_FALSE(index.extract(r.f.c, r.f.n, ws, got.pts, got.edges));
    SlicePlane sp;
    sp.setMethod(SliceMethod::Index);
    attach(sp, m);
    setFrame(sp, r.f);
    Contour want;
    sp.extractContour(got.pts, got.edges);
    sp.extractContourFullScan(want.pts, want.edges);
    EXPECT_TRUE(sameContour(got, want));
  }

  // A flat grid of 125 000 triangles: the plane z = 0 contains every one of them.
  Mesh flat;
  const int N = 250;
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j) flat.v.insert(flat.v.end(), {i / 64.0f, j / 64.0f, 0.0f});
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      auto a = static_cast<std::int32_t>(i * (N + 1) + j);
      flat.t.insert(flat.t.end(), {a, a + N + 1, a + N + 2, a, a + N + 2, a + 1});
    }
  // Lift one row so that some edges cross the plane and the contour is not empty.
  for (int j = 0; j <= N; ++j) flat.v[3 * static_cast<std::size_t>(j) + 2] = 0.5f;
  SliceIndex big;
  ASSERT_TRUE(big.build(flat.nv(), flat.v.data(), flat.nt(), flat.t.data()));
  const Frame f{{0, 0, 0}, {0, 0, 1}};
  Contour got, want;
  EXPECT_FALSE(big.extract(f.c, f.n, ws, got.pts, got.edges));
  SlicePlane sp;
  attach(sp, flat);
  setFrame(sp, f);
  sp.extractContour(got.pts, got.edges);
  sp.extractContourFullScan(want.pts, want.edges);
  EXPECT_FALSE(want.edges.empty());
  EXPECT_TRUE(sameContour(got, want));
}

TEST(SliceIndex, RejectsOutOfRangeCornersAndHandlesEmptyMeshes) {
  Mesh bad{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}};
  SliceIndex index;
  EXPECT_FALSE(index.build(bad.nv(), bad.v.data(), bad.nt(), bad.t.data()));
  EXPECT_FALSE(index.built());
  bad.t[2] = -1;
  EXPECT_FALSE(index.build(bad.nv(), bad.v.data(), bad.nt(), bad.t.data()));

  // No triangles at all: an index that gives empty contours.
  ASSERT_TRUE(index.build(3, bad.v.data(), 0, nullptr));
  SliceIndex::Workspace ws;
  Contour c{{1}, {1}};
  const float center[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
  EXPECT_TRUE(index.extract(center, normal, ws, c.pts, c.edges));
  EXPECT_TRUE(c.pts.empty() && c.edges.empty());
}

// Writes a mesh as a plain OFF file for the Model to read.
std::string writeOff(const Mesh& m, const std::string& name) {
  std::string path = test::tempPath(name);
  std::ofstream out(path);
  out << "OFF\n" << m.nv() << " " << m.nt() << " 0\n";
  out.precision(9);
  for (std::size_t i = 0; i < m.v.size(); i += 3)
    out << m.v[i] << " " << m.v[i + 1] << " " << m.v[i + 2] << "\n";
  for (std::size_t i = 0; i < m.t.size(); i += 3)
    out << "3 " << m.t[i] << " " << m.t[i + 1] << " " << m.t[i + 2] << "\n";
  return path;
}

// Quads are cut after all the triangles, each as (a, b, c) and (a, c, d): with the index and with
// the full scan the contour equals the full scan of that triangle list.
TEST(SliceIndex, MeshesWithQuadsMatchFullScan) {
  std::vector<std::int32_t> quads;
  const Mesh m = voxelMesh(3, &quads);
  const int nq = static_cast<int>(quads.size() / 4);
  ASSERT_GT(nq, 100);
  ASSERT_GT(m.nt(), 100);
  Mesh split = m;
  for (std::size_t q = 0; q < quads.size(); q += 4)
    split.t.insert(split.t.end(), {quads[q], quads[q + 1], quads[q + 2], quads[q], quads[q + 2],
                                   quads[q + 3]});
  SlicePlane indexed, scanned, reference;
  indexed.setMethod(SliceMethod::Index);
  scanned.setMethod(SliceMethod::FullScan);
  reference.setMethod(SliceMethod::FullScan);
  indexed.attachMesh(m.nv(), m.v.data(), m.nt(), m.t.data(), nq, quads.data());
  scanned.attachMesh(m.nv(), m.v.data(), m.nt(), m.t.data(), nq, quads.data());
  attach(reference, split);
  ASSERT_TRUE(indexed.buildIndex());
  EXPECT_EQ(indexed.nMeshTris, split.nt());

  std::mt19937 rng(99);
  std::vector<Frame> frames = randomFrames(rng, 300);
  std::vector<Frame> g = gridFrames(rng, 400);
  frames.insert(frames.end(), g.begin(), g.end());
  int cut = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    Contour want, byIndex, byScan;
    for (SlicePlane* sp : {&indexed, &scanned, &reference}) setFrame(*sp, frames[i]);
    reference.extractContour(want.pts, want.edges);
    indexed.extractContour(byIndex.pts, byIndex.edges);
    scanned.extractContour(byScan.pts, byScan.edges);
    EXPECT_TRUE(sameContour(byIndex, want));
    EXPECT_TRUE(sameContour(byScan, want));
    cut += !want.edges.empty();
  }
  EXPECT_GT(cut, 300);

  // A copy keeps cutting the quads, also once the original is attached to another mesh.
  SlicePlane copy = indexed;
  indexed.attachMesh(m.nv(), m.v.data(), m.nt(), m.t.data());
  setFrame(copy, frames[5]);
  setFrame(reference, frames[5]);
  Contour fromCopy, want;
  copy.extractContour(fromCopy.pts, fromCopy.edges);
  reference.extractContour(want.pts, want.edges);
  EXPECT_TRUE(sameContour(fromCopy, want));
}

// The frames the keys produce, through the Model's own motions and re-slice: every step of long
// runs of Page Up/Down, Up/Down and Left/Right equals the full scan of the same frame.
TEST(SliceIndex, KeyMotionsThroughTheModelMatchFullScan) {
  Mesh m = sphereMesh(4);
  std::mt19937 rng(11);
  shuffleMesh(m, rng);
  std::string path = writeOff(m, "slice_index_keys.off");
  Model model(path, Vec3(0, 0, 0), Vec3(1, 1, 1));
  ASSERT_TRUE(model.loaded);
  std::remove(path.c_str());
  model.slicePlane.setMethod(SliceMethod::Index);
  ASSERT_TRUE(model.slicePlane.buildIndex());

  auto check = [&](int step) {
    SCOPED_TRACE(step);
    SlicePlane reference = model.slicePlane;
    Contour want, got{model.curVerts, model.curEdges};
    reference.extractContourFullScan(want.pts, want.edges);
    EXPECT_TRUE(sameContour(got, want));
  };
  model.reslice();
  check(-1);
  // Each row: which motion, its argument and how many presses.
  struct Run {
    int motion;  // 0 shift, 1 tilt, 2 turn
    float arg;
    int presses;
  };
  const Run runs[] = {{0, 0.02f, 90},  {0, -0.02f, 170}, {1, 0.02f, 60},  {0, 0.02f, 80},
                      {2, -0.02f, 45}, {0, -0.02f, 40},  {1, -0.02f, 30}, {2, 0.02f, 90}};
  int step = 0;
  for (const Run& r : runs)
    for (int i = 0; i < r.presses; ++i, ++step) {
      if (r.motion == 0) model.shiftPlane(r.arg);
      if (r.motion == 1) model.tiltPlane(r.arg);
      if (r.motion == 2) model.turnPlane(r.arg);
      check(step);
    }
}

// attachMesh again after the arrays changed: the next extraction reflects the new mesh.
TEST(SliceIndex, ReattachingRebuildsTheIndex) {
  Mesh m = sphereMesh(3);
  SlicePlane sp;
  sp.setMethod(SliceMethod::Index);
  attach(sp, m);
  const Frame f{{0, 0, 0.3f}, {0, 0, 1}};
  setFrame(sp, f);
  Contour before;
  sp.extractContour(before.pts, before.edges);
  for (std::size_t i = 2; i < m.v.size(); i += 3) m.v[i] *= 0.5f;  // flatten in place
  attach(sp, m);
  ASSERT_TRUE(sp.buildIndex());
  Contour got, want;
  sp.extractContour(got.pts, got.edges);
  sp.extractContourFullScan(want.pts, want.edges);
  EXPECT_TRUE(sameContour(got, want));
  EXPECT_FALSE(sameContour(got, before));
}

// A mesh replaced after every single extraction (dragging a control vertex) is scanned, not
// indexed; a second extraction of the same mesh builds the index. Results are the scan's all along.
TEST(SliceIndex, IndexWaitsWhileTheMeshIsReplacedAfterEverySlice) {
  Mesh m = sphereMesh(3);
  SlicePlane sp;
  sp.setMethod(SliceMethod::Index);
  setFrame(sp, Frame{{0, 0, 0.2f}, {0, 0, 1}});
  struct Step {
    const char* name;
    bool attach;
    bool indexed;  // after the extraction
  };
  const Step steps[] = {{"first mesh", true, true},
                        {"replaced after one slice", true, false},
                        {"sliced again", false, true},
                        {"replaced after two slices", true, true},
                        {"replaced after one slice again", true, false}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    if (st.attach) attach(sp, m);
    Contour got, want;
    sp.extractContour(got.pts, got.edges);
    EXPECT_EQ(sp.indexMemoryBytes() > 0, st.indexed);
    sp.extractContourFullScan(want.pts, want.edges);
    EXPECT_TRUE(sameContour(got, want));
  }
}

// The index built on a second thread: extraction scans until it is ready and then uses it,
// the contours are the scan's throughout, and a mesh attached while a build runs waits for it
// (the build reads the old arrays) and is indexed afresh.
TEST(SliceIndex, IndexBuiltInTheBackgroundServesLaterPlanes) {
  Mesh first = sphereMesh(4), second = sphereMesh(3);
  SlicePlane sp;
  attach(sp, first);
  sp.startIndexBuild();
  const Frame frames[] = {{{0, 0, 0.3f}, {0, 0, 1}}, {{0.1f, 0, 0}, {1, 0.2f, 0}}};
  for (const Frame& f : frames) {
    setFrame(sp, f);
    Contour got, want;
    sp.extractContour(got.pts, got.edges);
    sp.extractContourFullScan(want.pts, want.edges);
    EXPECT_TRUE(sameContour(got, want));
  }
  sp.waitForIndexBuild();
  EXPECT_GT(sp.indexMemoryBytes(), 0u);

  {
    SlicePlane copy(sp);  // shares the built index
    EXPECT_EQ(copy.indexMemoryBytes(), sp.indexMemoryBytes());
  }
  sp.startIndexBuild();  // already built for this mesh: nothing to do
  attach(sp, second);
  sp.startIndexBuild();
  attach(sp, first);  // while the second mesh's build may still run
  EXPECT_EQ(sp.indexMemoryBytes(), 0u);
  sp.startIndexBuild();
  ASSERT_TRUE(sp.buildIndex());
  setFrame(sp, frames[0]);
  Contour got, want;
  sp.extractContour(got.pts, got.edges);
  sp.extractContourFullScan(want.pts, want.edges);
  EXPECT_TRUE(sameContour(got, want));
}

// A plane list on two threads gives, in list order, what one plane after the other gives; with
// the index and with the scan (small meshes).
TEST(SliceIndex, PlaneListInParallelEqualsSequential) {
  Mesh m = sphereMesh(4);
  std::mt19937 rng(5);
  std::vector<Frame> fs = randomFrames(rng, 150);
  std::vector<PlaneFrame> frames;
  for (const Frame& f : fs) {
    PlaneFrame p{};
    std::copy(f.c, f.c + 3, p.center);
    std::copy(f.n, f.n + 3, p.normal);
    p.right[0] = p.up[1] = 1;
    frames.push_back(p);
  }
  for (SliceMethod method : {SliceMethod::Index, SliceMethod::FullScan}) {
    SCOPED_TRACE(method == SliceMethod::Index ? "index" : "scan");
    SlicePlane sp;
    sp.setMethod(method);
    attach(sp, m);
    setFrame(sp, fs[0]);
    std::vector<std::vector<float>> pts{{9}};
    std::vector<std::vector<std::int32_t>> edges;
    sp.extractContours(frames, pts, edges);
    ASSERT_EQ(pts.size(), frames.size());
    ASSERT_EQ(edges.size(), frames.size());
    SlicePlane one;
    attach(one, m);
    int nonEmpty = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(i);
      one.setFrame(frames[i].center, frames[i].normal, frames[i].right, frames[i].up);
      Contour want;
      one.extractContourFullScan(want.pts, want.edges);
      EXPECT_TRUE(sameContour({pts[i], edges[i]}, want));
      nonEmpty += !want.edges.empty();
    }
    EXPECT_GT(nonEmpty, 50);
    // The plane's own frame is untouched.
    EXPECT_EQ(sp.center[2], fs[0].c[2]);
  }
  // Without a mesh: one empty contour per frame.
  SlicePlane none;
  std::vector<std::vector<float>> pts;
  std::vector<std::vector<std::int32_t>> edges;
  none.extractContours(frames, pts, edges);
  ASSERT_EQ(pts.size(), frames.size());
  EXPECT_TRUE(pts[0].empty() && edges[0].empty());
}

}  // namespace
}  // namespace planecut
