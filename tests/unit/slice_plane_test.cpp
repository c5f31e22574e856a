#include "slice/slice_plane.h"

#include <gtest/gtest.h>

#include <vector>

namespace planecut {
namespace {

struct Mesh {
  std::vector<float> v;
  std::vector<std::int32_t> t;
};

struct Cut {
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
};

Cut cutZ(const Mesh& m, float z, float nz = 1.0f) {
  SlicePlane sp;
  sp.attachMesh(static_cast<int>(m.v.size() / 3), m.v.data(), static_cast<int>(m.t.size() / 3),
                m.t.data());
  const float c[3] = {0, 0, z}, n[3] = {0, 0, nz}, r[3] = {1, 0, 0}, u[3] = {0, 1, 0};
  sp.setFrame(c, n, r, u);
  Cut out;
  sp.extractContour(out.pts, out.edges);
  return out;
}

TEST(SlicePlane, UnreadyPlaneGivesNothing) {
  Mesh m{{0, 0, -1, 1, 0, 1, 0, 1, 1}, {0, 1, 2}};
  SlicePlane sp;
  std::vector<float> pts{1};
  std::vector<std::int32_t> edges{1};
  sp.extractContour(pts, edges);
  EXPECT_TRUE(pts.empty() && edges.empty());
  sp.attachMesh(3, m.v.data(), 1, m.t.data());
  sp.extractContour(pts, edges);
  EXPECT_TRUE(pts.empty() && edges.empty());
  std::vector<float> seg;
  EXPECT_EQ(sp.extractSegments(seg), 0);
}

TEST(SlicePlane, SingleTriangleOrder) {
  // c1 alone above: crosses c0-c1 then c1-c2.
  Mesh m{{0, 0, -1, 1, 0, 1, 2, 0, -1}, {0, 1, 2}};
  Cut c = cutZ(m, 0);
  ASSERT_EQ(c.pts.size(), 6u);
  EXPECT_FLOAT_EQ(c.pts[0], 0.5f);  // on c0-c1
  EXPECT_FLOAT_EQ(c.pts[3], 1.5f);  // on c1-c2
  EXPECT_EQ(c.edges, (std::vector<std::int32_t>{0, 1}));
}

TEST(SlicePlane, LoneVertexOrientation) {
  struct Row {
    const char* name;
    std::vector<float> z;  // heights of c0, c1, c2
    std::vector<std::int32_t> edges;
  };
  // First-pass numbering follows edges c0-c1, c1-c2, c2-c0.
  std::vector<Row> rows = {
      {"lone c0", {1, -1, -1}, {0, 1}},  // points: c0-c1 (0), c2-c0 (1)
      {"lone c1", {-1, 1, -1}, {0, 1}},  // c0-c1 (0), c1-c2 (1)
      {"lone c2", {-1, -1, 1}, {0, 1}},  // c1-c2 (0), c2-c0 (1)
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Mesh m{{0, 0, r.z[0], 1, 0, r.z[1], 0, 1, r.z[2]}, {0, 1, 2}};
    Cut c = cutZ(m, 0);
    EXPECT_EQ(c.pts.size(), 6u);
    EXPECT_EQ(c.edges, r.edges);
  }
}

// A closed tetrahedron cut through the middle gives a closed polygon with shared points.
TEST(SlicePlane, TetrahedronGivesClosedPolygon) {
  Mesh m{{0, 0, 1, 1, 0, -1, -1, 1, -1, -1, -1, -1}, {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2}};
  Cut c = cutZ(m, 0);
  EXPECT_EQ(c.pts.size(), 9u);
  ASSERT_EQ(c.edges.size(), 6u);
  std::vector<int> degree(3, 0);
  for (auto e : c.edges) ++degree[e];
  EXPECT_EQ(degree, (std::vector<int>{2, 2, 2}));
}

TEST(SlicePlane, VertexOnPlaneIsSharedAndTouchingIsSkipped) {
  // Vertex 0 on the plane; triangle A has the others on opposite sides, triangle B on one side.
  Mesh m{{0, 0, 0, 1, 0, 1, 1, 1, -1, -1, 0, 1, -1, 1, 1}, {0, 1, 2, 0, 3, 4}};
  Cut c = cutZ(m, 0);
  // Crossing point of 1-2 first, then vertex 0.
  ASSERT_EQ(c.pts.size(), 6u);
  EXPECT_FLOAT_EQ(c.pts[3], 0.0f);
  EXPECT_EQ(c.edges, (std::vector<std::int32_t>{1, 0}));
}

TEST(SlicePlane, InPlaneEdgeEmittedOnceAndFlatTriangleSilent) {
  // Edge 0-1 in the plane, shared by a triangle above and one below; a third triangle lies flat.
  Mesh m{{0, 0, 0, 1, 0, 0, 0, 1, 1, 0, -1, -1, 1, 1, 0},
         {0, 1, 2, 1, 0, 3, 0, 1, 4}};
  Cut c = cutZ(m, 0);
  EXPECT_EQ(c.pts.size(), 6u);
  EXPECT_EQ(c.edges, (std::vector<std::int32_t>{0, 1}));
  // The flat triangle on its own gives nothing.
  Mesh flat{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
  Cut f = cutZ(flat, 0);
  EXPECT_TRUE(f.pts.empty() && f.edges.empty());
}

TEST(SlicePlane, ToleranceIsStrict) {
  struct Row {
    float d;
    int side;
  };
  std::vector<Row> rows = {{2e-7f, 1}, {-2e-7f, -1}, {5e-8f, 0}, {-5e-8f, 0}, {0.0f, 0},
                           {-0.0f, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.d);
    std::vector<float> v{0, 0, r.d};
    std::vector<std::int32_t> t;
    SlicePlane sp;
    sp.attachMesh(1, v.data(), 0, t.data());
    const float c[3] = {0, 0, 0}, n[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    sp.setFrame(c, n, x, y);
    int side = 9;
    sp.classifyVertices(&side);
    EXPECT_EQ(side, r.side);
  }
}

TEST(SlicePlane, SegmentsVariantOrder) {
  Mesh m{{0, 0, -1, 1, 0, 1, 2, 0, -1}, {0, 1, 2}};
  SlicePlane sp;
  sp.attachMesh(3, m.v.data(), 1, m.t.data());
  const float c[3] = {0, 0, 0}, n[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  sp.setFrame(c, n, x, y);
  std::vector<float> seg;
  ASSERT_EQ(sp.extractSegments(seg), 1);
  EXPECT_FLOAT_EQ(seg[0], 0.5f);  // odd V2: on V1-V2 first
  EXPECT_FLOAT_EQ(seg[3], 1.5f);
}

}  // namespace
}  // namespace planecut
