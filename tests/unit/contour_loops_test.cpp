// Contour loops: chaining, nesting and measurements against answers worked out here from the
// geometry of the meshes, not from the code under test.
#include "slice/contour_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/model_loops.h"
#include "slice/slice_plane.h"
#include "test_support.h"

namespace planecut {
namespace {

const double kPi = 3.14159265358979323846;

struct TestMesh {
  std::vector<float> v;
  std::vector<std::int32_t> t;
  int add(double x, double y, double z) {
    v.push_back(static_cast<float>(x));
    v.push_back(static_cast<float>(y));
    v.push_back(static_cast<float>(z));
    return static_cast<int>(v.size() / 3) - 1;
  }
  void tri(int a, int b, int c) { t.insert(t.end(), {a, b, c}); }
  // Quad a b c d (counterclockwise seen from outside) as two triangles split along a-c.
  void quad(int a, int b, int c, int d) {
    tri(a, b, c);
    tri(a, c, d);
  }
};

// Unit sphere: `slices` meridians, `stacks` bands between the poles. With an odd number of
// stacks no ring lies on the equator: the two rings beside it are at latitude +-pi/(2 stacks).
TestMesh uvSphere(int slices, int stacks) {
  TestMesh m;
  const int south = m.add(0, 0, -1);
  std::vector<int> ring;
  for (int k = 1; k < stacks; ++k) {
    const double lat = -kPi / 2 + kPi * k / stacks;
    for (int i = 0; i < slices; ++i) {
      const double lon = 2 * kPi * i / slices;
      ring.push_back(
          m.add(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)));
    }
  }
  const int north = m.add(0, 0, 1);
  auto at = [&](int k, int i) { return ring[static_cast<std::size_t>(k * slices + (i % slices))]; };
  for (int i = 0; i < slices; ++i) {
    m.tri(south, at(0, i + 1), at(0, i));
    for (int k = 0; k + 1 < stacks - 1; ++k)
      m.quad(at(k, i), at(k, i + 1), at(k + 1, i + 1), at(k + 1, i));
    m.tri(north, at(stacks - 2, i), at(stacks - 2, i + 1));
  }
  return m;
}

// Torus around the z axis, tube radius r at distance R; tube angles pi/M + 2 pi j / M, so that
// with an even M no tube vertex lies in the plane z = 0. Longitudes 2 pi i / N: with N a multiple
// of 4 a whole tube ring lies in the plane x = 0.
TestMesh torus(int n, int mTube, double R, double r) {
  TestMesh m;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < mTube; ++j) {
      const double u = 2 * kPi * i / n, w = kPi / mTube + 2 * kPi * j / mTube;
      double c = std::cos(u), s = std::sin(u);
      if (i * 4 == n || i * 4 == 3 * n) c = 0;  // exactly in the plane x = 0
      m.add((R + r * std::cos(w)) * c, (R + r * std::cos(w)) * s, r * std::sin(w));
    }
  auto at = [&](int i, int j) { return (i % n) * mTube + (j % mTube); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < mTube; ++j) m.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  return m;
}

// Cube [-1, 1]^3 of 12 triangles.
TestMesh cube() {
  TestMesh m;
  for (int i = 0; i < 8; ++i) m.add(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
  m.quad(0, 2, 3, 1);  // z = -1
  m.quad(4, 5, 7, 6);  // z = +1
  m.quad(0, 1, 5, 4);  // y = -1
  m.quad(2, 6, 7, 3);  // y = +1
  m.quad(0, 4, 6, 2);  // x = -1
  m.quad(1, 3, 7, 5);  // x = +1
  return m;
}

// Area of the regular n-gon inscribed in a circle of radius rho.
double polygonArea(int n, double rho) { return 0.5 * n * rho * rho * std::sin(2 * kPi / n); }

// Display coordinates are mesh units: scale 1, corner (-1.5, -1.5, -1.5).
LoopSettings identitySettings(const float right[3], const float up[3]) {
  LoopSettings s;
  for (int k = 0; k < 3; ++k) {
    s.corner[k] = -1.5;
    s.right[k] = right[k];
    s.up[k] = up[k];
  }
  return s;
}

struct Cut {
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
  ContourLoops loops;
};

Cut cut(const TestMesh& m, const float c[3], const float n[3], const float r[3], const float u[3]) {
  SlicePlane sp;
  sp.attachMesh(static_cast<int>(m.v.size() / 3), m.v.data(), static_cast<int>(m.t.size() / 3),
                m.t.data());
  sp.setFrame(c, n, r, u);
  Cut out;
  sp.extractContour(out.pts, out.edges);
  out.loops = findContourLoops(out.pts, out.edges, identitySettings(r, u));
  return out;
}

const float kOrigin[3] = {0, 0, 0};
const float kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

// Winding of a loop's points about the axis a: twice its area as seen looking against a.
double windingArea(const Cut& c, const ContourLoop& L, const float a[3]) {
  double s[3] = {0, 0, 0};
  for (std::size_t i = 0; i < L.count; ++i) {
    const float* p = &c.pts[3 * c.loops.points[L.first + i]];
    const float* q = &c.pts[3 * c.loops.points[L.first + (i + 1) % L.count]];
    s[0] += double(p[1]) * q[2] - double(p[2]) * q[1];
    s[1] += double(p[2]) * q[0] - double(p[0]) * q[2];
    s[2] += double(p[0]) * q[1] - double(p[1]) * q[0];
  }
  return 0.5 * (s[0] * a[0] + s[1] * a[1] + s[2] * a[2]);
}

TEST(ContourLoops, SphereThroughCentreTendsToPi) {
  double previous = 0;
  for (int slices : {8, 32, 128, 512}) {
    SCOPED_TRACE(slices);
    const int stacks = slices / 2 + 1;  // odd
    const Cut c = cut(uvSphere(slices, stacks), kOrigin, kZ, kX, kY);
    // The cut meets the vertical edges between the rings at +-lat in their midpoints, at the
    // ring radius cos(lat); the diagonals' crossings lie on the chords in between.
    const double rho = std::cos(kPi / (2 * stacks));
    const double expected = polygonArea(slices, rho);
    ASSERT_EQ(c.loops.loops.size(), 1u);
    const ContourLoop& L = c.loops.loops[0];
    EXPECT_TRUE(L.closed);
    EXPECT_EQ(L.count, 2u * slices);
    EXPECT_EQ(L.depth, 0);
    EXPECT_NEAR(L.area, expected, 2e-6);
    EXPECT_NEAR(c.loops.area, expected, 2e-6);
    EXPECT_NEAR(L.length, 2 * slices * rho * std::sin(kPi / slices), 2e-5);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(L.centroid[k], 0, 1e-6);
    EXPECT_NEAR(L.boxMax[0], rho, 1e-6);
    EXPECT_NEAR(L.boxMin[0], -rho, 1e-6);
    EXPECT_GT(L.area, previous);
    EXPECT_LT(L.area, kPi);
    previous = L.area;
  }
  EXPECT_NEAR(previous, kPi, 2.5e-4);  // 512 sides, rings at +-pi/514
}

TEST(ContourLoops, TorusAcrossItsAxisIsOneLoopWithAHole) {
  const int n = 64, mt = 16;
  const double R = 1.0, r = 0.4;
  const Cut c = cut(torus(n, mt, R, r), kOrigin, kZ, kX, kY);
  const double outer = polygonArea(n, R + r * std::cos(kPi / mt));
  const double inner = polygonArea(n, R - r * std::cos(kPi / mt));
  ASSERT_EQ(c.loops.loops.size(), 2u);
  const ContourLoop& o = c.loops.loops[0];
  const ContourLoop& h = c.loops.loops[1];
  EXPECT_TRUE(o.closed && h.closed);
  EXPECT_EQ(o.depth, 0);
  EXPECT_EQ(h.depth, 1);
  EXPECT_EQ(o.parent, -1);
  EXPECT_EQ(h.parent, 0);
  EXPECT_NEAR(o.area, outer, 1e-5);
  EXPECT_NEAR(h.area, -inner, 1e-5);
  EXPECT_NEAR(c.loops.area, outer - inner, 1e-5);
  EXPECT_EQ(c.loops.openLoops, 0);
  EXPECT_TRUE(c.loops.junctions.empty());
}

// Both cuts of the torus through its axis are rings of mesh vertices lying in the plane: the
// loops are walked over in-plane mesh edges.
TEST(ContourLoops, TorusThroughItsAxisIsTwoOuterLoops) {
  const int n = 64, mt = 16;
  const double R = 1.0, r = 0.4;
  const Cut c = cut(torus(n, mt, R, r), kOrigin, kX, kY, kZ);
  ASSERT_EQ(c.loops.loops.size(), 2u);
  for (const ContourLoop& L : c.loops.loops) {
    EXPECT_TRUE(L.closed);
    EXPECT_EQ(L.count, static_cast<std::size_t>(mt));
    EXPECT_EQ(L.depth, 0);
    EXPECT_NEAR(L.area, polygonArea(mt, r), 1e-6);
    EXPECT_NEAR(std::fabs(L.centroid[1]), R, 1e-6);
    EXPECT_NEAR(L.centroid[0], 0, 1e-6);
    EXPECT_NEAR(L.centroid[2], 0, 1e-6);
  }
  EXPECT_NEAR(c.loops.loops[0].centroid[1] + c.loops.loops[1].centroid[1], 0, 1e-6);
  EXPECT_NEAR(c.loops.area, 2 * polygonArea(mt, r), 1e-6);
}

// Outer boundaries run counterclockwise about right x up and holes clockwise, whichever way the
// plane faces: turning the plane over turns the loops' order over.
TEST(ContourLoops, SignsFollowThePlaneOrientation) {
  const TestMesh m = torus(48, 12, 1.0, 0.4);
  struct Frame {
    float n[3], r[3], u[3];
  };
  const Frame frames[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (const Frame& f : frames) {
    const Cut c = cut(m, kOrigin, f.n, f.r, f.u);
    ASSERT_EQ(c.loops.loops.size(), 2u);
    const float* facing = f.n;  // right x up for every frame here
    EXPECT_GT(c.loops.loops[0].area, 0);
    EXPECT_GT(windingArea(c, c.loops.loops[0], facing), 0);
    EXPECT_LT(c.loops.loops[1].area, 0);
    EXPECT_LT(windingArea(c, c.loops.loops[1], facing), 0);
    EXPECT_NEAR(windingArea(c, c.loops.loops[0], facing), c.loops.loops[0].area, 1e-5);
  }
}

// The cube of 12 triangles and the cube of 6 quads (cut as the triangles each quad splits into):
// a square whether the plane crosses the sides or lies in a face, whose diagonal is no edge of
// the surface.
TEST(ContourLoops, CubeIsASquare) {
  const TestMesh tris = cube();
  TestMesh quads;
  quads.v = tris.v;
  const std::vector<std::int32_t> faces = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4,
                                           2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
  for (float z : {0.3f, 1.0f}) {
    for (const std::vector<std::int32_t>* q :
         {static_cast<const std::vector<std::int32_t>*>(nullptr), &faces}) {
      SCOPED_TRACE(std::string(q ? "quads" : "triangles") + " at z " + std::to_string(z));
      SlicePlane sp;
      if (q)
        sp.attachMesh(8, quads.v.data(), 0, nullptr, 6, q->data());
      else
        sp.attachMesh(8, tris.v.data(), 12, tris.t.data());
      const float c0[3] = {0, 0, z};
      sp.setFrame(c0, kZ, kX, kY);
      std::vector<float> pts;
      std::vector<std::int32_t> edges;
      sp.extractContour(pts, edges);
      const ContourLoops r = findContourLoops(pts, edges, identitySettings(kX, kY));
      ASSERT_EQ(r.loops.size(), 1u);
      const ContourLoop& L = r.loops[0];
      EXPECT_TRUE(L.closed);
      EXPECT_TRUE(r.junctions.empty());
      EXPECT_NEAR(L.area, 4, 1e-6);
      EXPECT_NEAR(L.length, 8, 1e-6);
      EXPECT_NEAR(L.centroid[0], 0, 1e-6);
      EXPECT_NEAR(L.centroid[2], z, 1e-6);
      EXPECT_NEAR(L.boxMin[0], -1, 1e-6);
      EXPECT_NEAR(L.boxMax[1], 1, 1e-6);
    }
  }
}

// A mesh with a missing quad across the cut: one open loop whose ends are the crossings of the
// hole's two sides; its length lacks the chord over the hole.
TEST(ContourLoops, MeshWithAHoleGivesAnOpenLoop) {
  const int slices = 32, stacks = 17;
  TestMesh m = uvSphere(slices, stacks);
  // Drop the quad (two triangles) across the equator between longitudes 0 and 2 pi / slices.
  TestMesh holed = m;
  holed.t.clear();
  const double lat = kPi / (2 * stacks);
  for (std::size_t t = 0; t < m.t.size() / 3; ++t) {
    // The quad's vertices all lie within a longitude step of 0 and within lat of the equator.
    bool inHole = true;
    for (int k = 0; k < 3; ++k) {
      const float* p = &m.v[3 * m.t[3 * t + k]];
      const double lon = std::atan2(p[1], p[0]);
      if (std::fabs(p[2]) > std::sin(lat) + 1e-6 || lon < -1e-6 || lon > 2 * kPi / slices + 1e-6)
        inHole = false;
    }
    if (!inHole) holed.t.insert(holed.t.end(), &m.t[3 * t], &m.t[3 * t + 3]);
  }
  ASSERT_EQ(holed.t.size() + 6, m.t.size());
  const Cut c = cut(holed, kOrigin, kZ, kX, kY);
  ASSERT_EQ(c.loops.loops.size(), 1u);
  const ContourLoop& L = c.loops.loops[0];
  EXPECT_FALSE(L.closed);
  EXPECT_EQ(c.loops.openLoops, 1);
  EXPECT_EQ(L.area, 0);
  EXPECT_EQ(c.loops.area, 0);
  const double rho = std::cos(lat);
  const double chord = 2 * rho * std::sin(kPi / slices);
  EXPECT_NEAR(L.length, slices * chord - chord, 2e-5);
  // The ends: the crossings at longitudes 0 and 2 pi / slices.
  const float* a = &c.pts[3 * c.loops.points[L.first]];
  const float* b = &c.pts[3 * c.loops.points[L.first + L.count - 1]];
  const double la = std::atan2(a[1], a[0]), lb = std::atan2(b[1], b[0]);
  EXPECT_NEAR(std::min(la, lb), 0, 1e-6);
  EXPECT_NEAR(std::max(la, lb), 2 * kPi / slices, 1e-6);
}

// A fin standing on the top face's diagonal of a cube cut in its top face: the square and the
// diagonal are all in-plane mesh edges, and the diagonal's ends are points where three meet.
TEST(ContourLoops, JunctionsFromInPlaneEdgesAreReported) {
  TestMesh m = cube();
  const int apex = m.add(0, 0, 2);
  m.tri(4, 7, apex);  // stands on the diagonal 4-7 of the face z = 1
  const float top[3] = {0, 0, 1};
  const Cut c = cut(m, top, kZ, kX, kY);
  ASSERT_EQ(c.loops.junctions.size(), 2u);
  for (const LoopJunction& j : c.loops.junctions) {
    EXPECT_EQ(j.edges, 3);
    const float* p = &c.pts[3 * j.point];
    EXPECT_FLOAT_EQ(p[0], p[1]);  // the corners (-1, -1, 1) and (1, 1, 1)
  }
  // Three chains from one junction to the other: two halves of the square and the diagonal.
  ASSERT_EQ(c.loops.loops.size(), 3u);
  EXPECT_EQ(c.loops.openLoops, 3);
  EXPECT_NEAR(c.loops.loops[0].length, 4, 1e-6);
  EXPECT_NEAR(c.loops.loops[1].length, 4, 1e-6);
  EXPECT_NEAR(c.loops.loops[2].length, 2 * std::sqrt(2.0), 1e-6);
  EXPECT_EQ(c.loops.area, 0);
}

// Contours given directly as lists: nesting, junction shapes and bad input.
struct Square {
  double x, y, half;
};

void addSquare(std::vector<float>& pts, std::vector<std::int32_t>& edges, Square s, bool reversed) {
  const auto base = static_cast<std::int32_t>(pts.size() / 3);
  const double cx[4] = {-1, 1, 1, -1}, cy[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    pts.push_back(static_cast<float>(s.x + s.half * cx[i]));
    pts.push_back(static_cast<float>(s.y + s.half * cy[i]));
    pts.push_back(0.25f);
  }
  for (int i = 0; i < 4; ++i) {
    const std::int32_t a = base + i, b = base + (i + 1) % 4;
    edges.push_back(reversed ? b : a);
    edges.push_back(reversed ? a : b);
  }
}

TEST(ContourLoops, NestingDepthsSignsAndSectionArea) {
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
  // Squares nested three deep, given in mixed directions, and a separate outer one.
  addSquare(pts, edges, {0, 0, 0.5}, false);  // island, area 1
  addSquare(pts, edges, {0, 0, 1.0}, true);   // hole, area 4
  addSquare(pts, edges, {5, 0, 0.25}, true);  // other outer, area 0.25
  addSquare(pts, edges, {0, 0, 2.0}, true);   // outer, area 16
  const ContourLoops r = findContourLoops(pts, edges, identitySettings(kX, kY));
  ASSERT_EQ(r.loops.size(), 4u);
  const double areas[4] = {16, -4, 1, 0.25};
  const int depths[4] = {0, 1, 2, 0};
  const int parents[4] = {-1, 0, 1, -1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(r.loops[i].closed);
    EXPECT_NEAR(r.loops[i].area, areas[i], 1e-6);
    EXPECT_EQ(r.loops[i].depth, depths[i]);
    EXPECT_EQ(r.loops[i].parent, parents[i]);
  }
  EXPECT_NEAR(r.area, 16 - 4 + 1 + 0.25, 1e-6);
  EXPECT_NEAR(r.length, 4 * (4 + 2 + 1 + 0.5), 1e-5);
  EXPECT_NEAR(r.loops[3].centroid[0], 5, 1e-6);
  EXPECT_NEAR(r.loops[3].centroid[2], 0.25, 1e-6);
}

class ContourLoopsOfAModel : public test::ScratchDirTest {};

TEST_F(ContourLoopsOfAModel, MeasuresInMeshUnits) {
  // The box from (10, 20, 30) to (18, 24, 32): cube corner (10, 20, 30), edge 8, scale 3/8.
  test::writeFile("box.off", test::kBoxOff);
  Model model("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
  ASSERT_TRUE(model.loaded);
  model.shiftPlane(-1.0f);  // display z = -1: mesh z = 0.5 * 8 / 3 + 30
  const float right[3] = {model.planeRight.x, model.planeRight.y, model.planeRight.z};
  const float up[3] = {model.planeUp.x, model.planeUp.y, model.planeUp.z};
  const LoopSettings s = LoopSettings::forMesh(model.displayCube(), right, up);
  const ContourLoops r = findContourLoops(model.curVerts, model.curEdges, s);
  ASSERT_EQ(r.loops.size(), 1u);
  const ContourLoop& L = r.loops[0];
  EXPECT_NEAR(L.area, 8 * 4, 1e-4);
  EXPECT_NEAR(L.length, 2 * (8 + 4), 1e-4);
  EXPECT_NEAR(L.centroid[0], 14, 1e-4);
  EXPECT_NEAR(L.centroid[1], 22, 1e-4);
  EXPECT_NEAR(L.centroid[2], 30 + 4.0 / 3, 1e-4);
  EXPECT_NEAR(L.boxMin[0], 10, 1e-4);
  EXPECT_NEAR(L.boxMax[1], 24, 1e-4);
}

// The scale back to mesh units: the float arithmetic of old for an ordinary cube (the files
// it wrote stay as they were), double precision where a float cube fails, at both ends.
TEST(LoopSettingsForMesh, ScaleHoldsAcrossTheFloatRange) {
  const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
  struct Row {
    const char* name;
    double extent, corner;
  };
  const Row rows[] = {
      {"ordinary", 2.8, -1.4},
      {"small", 4e-30, -2e-30},
      {"subnormal", 4e-40, -2e-40},
      {"beyond the float range", 4e38, -2e38},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double corner[3] = {r.corner, r.corner, r.corner};
    const LoopSettings s = LoopSettings::forMesh(DisplayCube(corner, r.extent), right, up);
    EXPECT_NEAR(s.scale * r.extent / 3.0, 1.0, 1e-6);
    EXPECT_NEAR(s.corner[0] / r.corner, 1.0, 1e-6);
    if (std::isnormal(3.0f / float(r.extent))) {
      EXPECT_EQ(s.scale, double(3.0f / float(r.extent)));
    }
    double m[3];
    const float p[3] = {1.5f, 0, 0};  // the far side of the display cube
    s.toMesh(p, m);
    EXPECT_NEAR(m[0] / (r.corner + r.extent), 1.0, 1e-6);
  }
}

// An OFF file of a test mesh.
std::string offText(const TestMesh& m) {
  std::ostringstream out;
  out.precision(9);
  out << "OFF\n" << m.v.size() / 3 << ' ' << m.t.size() / 3 << " 0\n";
  for (std::size_t i = 0; i < m.v.size(); i += 3)
    out << m.v[i] << ' ' << m.v[i + 1] << ' ' << m.v[i + 2] << '\n';
  for (std::size_t i = 0; i < m.t.size(); i += 3)
    out << "3 " << m.t[i] << ' ' << m.t[i + 1] << ' ' << m.t[i + 2] << '\n';
  return out.str();
}

// What the overlay line and the open loops drawn every frame show: the loops of the contour as
// it is now, also when a few of its points changed with the plane where it was (an edit of the
// mesh, a contour read from a file).
TEST_F(ContourLoopsOfAModel, CurrentLoopsFollowTheContour) {
  std::unique_ptr<Model> m = modelFromOff(offText(torus(64, 16, 1.0, 0.4)));
  ASSERT_TRUE(m);
  m->shiftPlane((0 - m->boundsCorner[2]) * 3 / m->boundsExtent - 1.5f);  // display z 0 to mesh z 0
  CurrentLoops cache;
  const ContourLoops before = cache.of(*m);
  ASSERT_EQ(before.loops.size(), 2u);
  EXPECT_EQ(&cache.of(*m), &cache.of(*m));
  // One point moved away from the axis.
  m->curVerts[3] *= 1.2f;
  m->curVerts[4] *= 1.2f;
  const LoopSettings s = currentLoopSettings(*m);
  const double expected = findContourLoops(m->curVerts, m->curEdges, s).area;
  EXPECT_GT(std::fabs(expected - before.area), 1e-3);
  EXPECT_DOUBLE_EQ(cache.of(*m).area, expected);
  // Same for the edges: one edge of a loop left out opens it.
  m->curEdges.resize(m->curEdges.size() - 2);
  EXPECT_EQ(cache.of(*m).openLoops, 1);
}

TEST(ContourLoops, JunctionShapes) {
  struct Case {
    const char* name;
    std::vector<float> pts;
    std::vector<std::int32_t> edges;
    int loops, closed, junctions;
    double area;
  };
  const std::vector<Case> cases = {
      // Two triangles sharing a corner: a point of four edges; both lobes return to it.
      {"figure eight",
       {0, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0, -1, -1, 0},
       {0, 1, 1, 2, 2, 0, 0, 3, 3, 4, 4, 0},
       2,
       2,
       1,
       1.0},
      // A closed triangle with a spur.
      {"spur", {0, 0, 0, 2, 0, 0, 0, 2, 0, -1, -1, 0}, {0, 1, 1, 2, 2, 0, 0, 3}, 2, 1, 1, 2.0},
      // A chain with its edges in scrambled order and directions.
      {"chain", {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, {2, 1, 3, 2, 0, 1}, 1, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ContourLoops r = findContourLoops(c.pts, c.edges, identitySettings(kX, kY));
    EXPECT_EQ(static_cast<int>(r.loops.size()), c.loops);
    EXPECT_EQ(r.closedLoops(), c.closed);
    EXPECT_EQ(static_cast<int>(r.junctions.size()), c.junctions);
    EXPECT_NEAR(r.area, c.area, 1e-6);
  }
  // A hub of 40 spokes, each given twice (once each way): the repeats are dropped.
  std::vector<float> pts = {0, 0, 0};
  std::vector<std::int32_t> edges;
  for (int i = 1; i <= 40; ++i) {
    pts.insert(pts.end(),
               {static_cast<float>(std::cos(i * 0.15)), static_cast<float>(std::sin(i * 0.15)), 0});
    edges.insert(edges.end(), {0, i, i, 0});
  }
  const ContourLoops hub = findContourLoops(pts, edges, identitySettings(kX, kY));
  ASSERT_EQ(hub.junctions.size(), 1u);
  EXPECT_EQ(hub.junctions[0].edges, 40);
  EXPECT_EQ(hub.openLoops, 40);
  EXPECT_NEAR(hub.length, 40, 1e-5);
}

// Loops follow what the contour's points were cut from. Unwelded meshes (every triangle with its
// own corners) leave chain ends lying on each other, which close the loop; points that the
// contour's edges chain stay apart however close they lie.
TEST(ContourLoops, ChainsFollowTheCutNotTheDistance) {
  {
    const TestMesh welded = cube();
    TestMesh loose;
    for (std::int32_t i : welded.t)
      loose.t.push_back(loose.add(welded.v[3 * i], welded.v[3 * i + 1], welded.v[3 * i + 2]));
    const float c0[3] = {0, 0, 0.3f};
    const Cut c = cut(loose, c0, kZ, kX, kY);
    EXPECT_EQ(c.pts.size() / 3, 16u);  // 8 cut triangles, 2 crossings each
    EXPECT_EQ(c.loops.nearDuplicates, 8);
    ASSERT_EQ(c.loops.loops.size(), 1u);
    EXPECT_TRUE(c.loops.loops[0].closed);
    EXPECT_EQ(c.loops.loops[0].count, 8u);
    EXPECT_NEAR(c.loops.area, 4, 1e-6);
  }
  {
    // An equator ring 2e-7 above the plane (off it by the slicer's tolerance): each ring vertex
    // sends two crossing edges down, whose crossings lie within a few 1e-7 of it and of each
    // other, on different mesh edges: all of them are points of the one loop.
    const int slices = 64, stacks = 32;
    const float c0[3] = {0, 0, -2e-7f};
    const Cut c = cut(uvSphere(slices, stacks), c0, kZ, kX, kY);
    EXPECT_EQ(c.pts.size() / 3, 2u * slices);
    EXPECT_EQ(c.loops.nearDuplicates, 0);
    EXPECT_TRUE(c.loops.junctions.empty());
    ASSERT_EQ(c.loops.loops.size(), 1u);
    EXPECT_TRUE(c.loops.loops[0].closed);
    EXPECT_EQ(c.loops.loops[0].count, 2u * slices);
    EXPECT_NEAR(c.loops.area, polygonArea(slices, 1.0), 1e-5);
  }
  {
    // One loop through a neck 3e-9 wide (far below the merge distance): two lobes of area 2 that
    // meet nowhere. Joined by distance, the neck became a junction and the loop two loops.
    const float h = 1.5e-9f;
    const std::vector<float> pts = {0, h, 0, -2, 1, 0, -2, -1, 0, 0, -h, 0, 2, -1, 0, 2, 1, 0};
    const std::vector<std::int32_t> edges = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0};
    const ContourLoops r = findContourLoops(pts, edges, identitySettings(kX, kY));
    EXPECT_TRUE(r.junctions.empty());
    EXPECT_EQ(r.nearDuplicates, 0);
    ASSERT_EQ(r.loops.size(), 1u);
    EXPECT_TRUE(r.loops[0].closed);
    EXPECT_EQ(r.loops[0].count, 6u);
    EXPECT_NEAR(r.area, 4, 1e-6);
  }
}

TEST(ContourLoops, BadInput) {
  const LoopSettings s = identitySettings(kX, kY);
  const ContourLoops empty = findContourLoops({}, {}, s);
  EXPECT_TRUE(empty.loops.empty());
  EXPECT_EQ(empty.area, 0);
  EXPECT_EQ(empty.length, 0);

  // A square whose corner 1 is split by a point that is not a number.
  const float nan = std::nanf("");
  const std::vector<float> pts = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, nan, 0.5f, 0};
  const ContourLoops r = findContourLoops(pts, {0, 1, 1, 4, 4, 2, 2, 3, 3, 0, 7, 0}, s);
  EXPECT_EQ(r.nanPoints, 1);
  EXPECT_EQ(r.badEdges, 1);
  for (std::int32_t p : r.points) EXPECT_NE(p, 4);
  ASSERT_EQ(r.loops.size(), 1u);
  EXPECT_FALSE(r.loops[0].closed);
  EXPECT_EQ(r.loops[0].count, 4u);
  EXPECT_NEAR(r.loops[0].length, 3, 1e-6);
}

}  // namespace
}  // namespace planecut
