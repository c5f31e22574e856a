/*
 * Checks curvature estimation on small closed meshes, first through estimateCurvature and then
 * through the model, which turns the three values per vertex into colours. The helpers build a
 * mesh with one flat normal per triangle, and the tests pass its arrays on. Calls that must fail
 * start from known output, which shows that a rejected mesh leaves it alone.
 */
#include "tools/curvature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/vec3.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

struct Mesh {
  std::vector<float> verts;
  std::vector<std::int32_t> tris;
  std::vector<float> normals;
  int nVerts() const { return static_cast<int>(verts.size() / 3); }
  int nTris() const { return static_cast<int>(tris.size() / 3); }
};

// Gives one unit normal per triangle, in triangle order; the winding sets its direction, so
// corners that run counter-clockwise seen from outside give an outward normal. For the
// tetrahedron's face 0, 2, 1 the edges (0, 1, 0) and (1, -1, 0) give (0, 0, -1).
std::vector<float> faceNormals(const std::vector<float>& v, const std::vector<std::int32_t>& t) {
  std::vector<float> n;
  for (std::size_t f = 0; f < t.size(); f += 3) {
    auto p = [&](int k) {
      const std::size_t i = 3 * static_cast<std::size_t>(t[f + static_cast<std::size_t>(k)]);
      return Vec3(v[i], v[i + 1], v[i + 2]);
    };
    Vec3 c = cross(p(1) - p(0), p(2) - p(1));
    normalize(c);
    n.insert(n.end(), {c.x, c.y, c.z});
  }
  return n;
}

// The regular octahedron with its vertices at distance 1 from the centre, faces outward.
Mesh octahedron() {
  Mesh m;
  m.verts = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
  for (int sx : {0, 1})
    for (int sy : {2, 3})
      for (int sz : {4, 5}) {
        // An even number of negative axis ends keeps the order x, y, z; an odd number mirrors the
        // face, so two corners are swapped to keep it outward. Vertices 0, 2, 4 stay, while 1, 2,
        // 4 become 1, 4, 2.
        const bool positive = (sx == 0) == (sy == 2) ? sz == 4 : sz == 5;
        if (positive)
          m.tris.insert(m.tris.end(), {sx, sy, sz});
        else
          m.tris.insert(m.tris.end(), {sx, sz, sy});
      }
  m.normals = faceNormals(m.verts, m.tris);
  return m;
}

Mesh tetrahedron() {
  Mesh m;
  m.verts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  m.tris = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  m.normals = faceNormals(m.verts, m.tris);
  return m;
}

TEST(Curvature, OctahedronVerticesShareTheirCurvature) {
  const Mesh m = octahedron();
  std::vector<float> out;
  ASSERT_TRUE(estimateCurvature(m.nVerts(), m.verts, m.nTris(), m.tris, m.normals, out));
  const double pi = 3.141592653589793;
  // Four equilateral faces meet at a vertex, so the angle defect is 2 pi - 4 pi / 3 = 2 pi / 3.
  // Each face has area sqrt(3) / 2, which makes 4 sqrt(3) twice the area of those four.
  const double K = (2 * pi / 3) / (4 * std::sqrt(3.0));  // 0.3023
  // Normals of neighbouring faces have dot product 1/3, so acos(1/3) is the angle across an edge
  // of length sqrt(2); H comes to about 0.2513.
  const double H = std::acos(1.0 / 3) * std::sqrt(2.0) / (4 * std::sqrt(3.0));
  for (int v = 0; v < 6; ++v) {
    SCOPED_TRACE(v);
    EXPECT_NEAR(out[3 * v], K, 1e-5);
    EXPECT_NEAR(out[3 * v + 1], H, 1e-5);
    EXPECT_NEAR(out[3 * v + 2], H * H - K, 1e-5);
  }
  EXPECT_NEAR(K, 0.3023, 1e-4);
}

TEST(Curvature, OnlyClosedTwoManifoldMeshesPass) {
  const Mesh tet = tetrahedron();
  std::vector<float> out;
  std::string text = captured(
      [&] { EXPECT_TRUE(estimateCurvature(4, tet.verts, 4, tet.tris, tet.normals, out)); });
  EXPECT_EQ(text, "");

  struct Case {
    const char* name;
    std::vector<std::int32_t> tris;
    const char* message;
  };
  const Case cases[] = {
      {"one triangle", {0, 1, 2}, "Wrong! 3 1\n"},
      // The edge count matches 4 * 3 / 2, but two edges carry three triangles and two only one.
      {"count balanced",
       {0, 2, 1, 0, 1, 3, 0, 3, 2, 0, 2, 1},
       "Wrong! 4 edges do not join exactly two triangles.\n"},
      {"bad index", {0, 1, 7}, "refers to vertex 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<int>(c.tris.size() / 3);
    out = {5};
    text = captured([&] {
      EXPECT_FALSE(estimateCurvature(4, tet.verts, n, c.tris, std::vector<float>(12, 0.0f), out));
    });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_EQ(out, std::vector<float>{5});
  }
}

class CurvatureColors : public ScratchDirTest {};

TEST_F(CurvatureColors, ScalesEachComponentAndKeepsColorsOnFailure) {
  auto model = tetrahedronModel();
  const Mesh oct = octahedron();
  model->verts = oct.verts;
  model->nVerts = 6;
  model->tris = oct.tris;
  model->nTris = 8;
  model->triNormals = oct.normals;
  std::string text = captured([&] { model->computeCurvature(); });
  // Equal values everywhere: no spread, every component shows its lowest colour.
  EXPECT_EQ(text.rfind("Curvature computed. Max: 0.302300 0.251", 0), 0u) << text;
  EXPECT_EQ(model->vertColors, std::vector<float>(18, 0.0f));
  EXPECT_EQ(model->showVertColors, 1);

  // One vertex pulled out: every component spreads over exactly [0, 1].
  model->verts[0] = 2;
  // The four faces around the moved vertex tilt, so the stored normals are rebuilt to fit the mesh
  // again.
  model->triNormals = faceNormals(model->verts, model->tris);
  captured([&] { model->computeCurvature(); });
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    float lo = 1, hi = 0;
    for (int v = 0; v < 6; ++v) {
      lo = std::min(lo, model->vertColors[3 * v + k]);
      hi = std::max(hi, model->vertColors[3 * v + k]);
    }
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
  }

  // An open mesh: the message, colours unchanged, the process goes on.
  model->nTris = 1;
  // Just the count drops to 1 while tris keeps its eight triangles; one face has 3 edges, hence "3
  // 1".
  const std::vector<float> before = model->vertColors;
  text = captured([&] { model->computeCurvature(); });
  EXPECT_EQ(text, "Wrong! 3 1\n");
  EXPECT_EQ(model->vertColors, before);
}

}  // namespace
}  // namespace planecut
