#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "subdiv/normals.h"

namespace planecut {
namespace {

// A Model with no mesh (its file type is unknown), to be filled by hand.
std::unique_ptr<Model> emptyModel() {
  testing::internal::CaptureStdout();
  auto m = std::make_unique<Model>("normals.none", Vec3(0, 0, 0), Vec3(1, 1, 1));
  testing::internal::GetCapturedStdout();
  return m;
}

void setMesh(Model& m, std::vector<float> verts, std::vector<std::int32_t> tris,
             std::vector<std::int32_t> quads) {
  m.nVerts = static_cast<int>(verts.size() / 3);
  m.verts = std::move(verts);
  m.nTris = static_cast<int>(tris.size() / 3);
  m.tris = std::move(tris);
  m.nQuads = static_cast<int>(quads.size() / 4);
  m.quadinds = std::move(quads);
}

void expectVec(const std::vector<float>& a, int i, Vec3 want) {
  SCOPED_TRACE("entry " + std::to_string(i));
  EXPECT_NEAR(a[3 * i], want.x, 1e-6f);
  EXPECT_NEAR(a[3 * i + 1], want.y, 1e-6f);
  EXPECT_NEAR(a[3 * i + 2], want.z, 1e-6f);
}

// Single faces: the right-hand rule over the corner order, the midpoint rule for quads, and the
// zero normal of a degenerate face.
TEST(Normals, SingleFaces) {
  const float r = 1.0f / std::sqrt(1.5f);
  struct Case {
    const char* name;
    std::vector<float> verts;
    std::vector<std::int32_t> tris, quads;
    Vec3 face;
  } cases[] = {
      {"counter-clockwise triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}, {0, 0, 1}},
      {"clockwise triangle", {0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 1, 2}, {}, {0, 0, -1}},
      {"square quad", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {}, {0, 1, 2, 3}, {0, 0, 1}},
      // Midpoints of opposite edges, not the first corner's triangle, which gives (0, -1, 1).
      {"non-planar quad",
       {0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0},
       {},
       {0, 1, 2, 3},
       {-r / 2, -r / 2, r}},
      {"degenerate triangle", {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2}, {}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = emptyModel();
    setMesh(*m, c.verts, c.tris, c.quads);
    m->computeNormals();
    expectVec(c.tris.empty() ? m->quadNormals : m->triNormals, 0, c.face);
    for (int v = 0; v < m->nVerts; ++v) expectVec(m->vertNormals, v, c.face);
  }
}

// Two triangles folded at a right angle along the edge 0-1, a quad opposite to a triangle over
// the same corners, and one vertex that no face uses.
TEST(Normals, VertexNormalsAverageTheFacesAround) {
  auto m = emptyModel();
  setMesh(*m, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,   // 0..3: the fold
               5, 5, 5,                              // 4: unused
               2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0},  // 5..8: square
          {0, 1, 2, 1, 0, 3, 5, 8, 7}, {5, 6, 7, 8});
  m->computeNormals();
  const float h = std::sqrt(0.5f);
  expectVec(m->triNormals, 0, {0, 0, 1});
  expectVec(m->triNormals, 1, {0, 1, 0});
  expectVec(m->vertNormals, 0, {0, h, h});
  expectVec(m->vertNormals, 1, {0, h, h});
  expectVec(m->vertNormals, 2, {0, 0, 1});
  expectVec(m->vertNormals, 3, {0, 1, 0});
  expectVec(m->vertNormals, 4, {0, 0, 0});
  // The quad faces +z, the triangle over three of its corners -z: the sums cancel there.
  expectVec(m->quadNormals, 0, {0, 0, 1});
  expectVec(m->triNormals, 2, {0, 0, -1});
  expectVec(m->vertNormals, 5, {0, 0, 0});
  expectVec(m->vertNormals, 6, {0, 0, 1});  // the quad alone

  // A second call recomputes instead of adding to the first results.
  std::vector<float> first = m->vertNormals;
  m->computeNormals();
  EXPECT_EQ(m->vertNormals, first);
}

// Extended data: cube quads over the cubes' low corners, one normal per extra triangle at its
// first vertex's slot, the companion mesh's face normals, and the one message.
TEST(Normals, ExtendedData) {
  auto m = emptyModel();
  // A quad in the plane z = 0 whose vertices' cubes lie in the plane x = 0.
  setMesh(*m, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {}, {0, 1, 2, 3});
  m->extended = 1;
  m->cubes = {{0, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 1, 1}, {0, 0, 1, 1}};
  m->nExtraVerts = 6;
  m->extraVerts = {0, 0, 0, 1, 0, 0, 0, 1, 0,   // +z
                   0, 0, 0, 0, 0, 1, 1, 0, 0};  // +y
  m->nImportVerts = 3;
  m->importVerts = {0, 0, 0, 0, 1, 0, 1, 0, 0};
  m->nImportTris = 1;
  m->importTris = {0, 1, 2};

  testing::internal::CaptureStdout();
  m->computeNormals();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Normal got.\n");

  expectVec(m->quadNormals, 0, {0, 0, 1});
  expectVec(m->cubeQuadNormals, 0, {1, 0, 0});
  for (int v = 0; v < 4; ++v) expectVec(m->vertNormals, v, {0, 0, 1});  // cubes add nothing
  ASSERT_EQ(m->extraNormals.size(), 6u);
  expectVec(m->extraNormals, 0, {0, 0, 1});
  expectVec(m->extraNormals, 1, {0, 1, 0});
  ASSERT_EQ(m->importTriNormals.size(), 3u);
  expectVec(m->importTriNormals, 0, {0, 0, -1});
}

TEST(Normals, PlainMeshPrintsNothing) {
  auto m = emptyModel();
  setMesh(*m, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {});
  testing::internal::CaptureStdout();
  m->computeNormals();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(m->importTriNormals.empty());
}

// A mesh large enough to be worked on two threads gives, bit for bit, the normals of the plain
// one-thread definition: every vertex sum taken over its faces in file order, triangles first.
TEST(Normals, LargeMeshMatchesTheSequentialSumsExactly) {
  const int n = 400;  // n x n vertices on a bumpy sheet, with a few shared far vertices
  std::vector<float> verts;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      verts.insert(verts.end(), {i * 0.01f, j * 0.01f, 0.05f * std::sin(0.37f * i * j + 0.1f * i)});
  auto at = [&](int i, int j) { return static_cast<std::int32_t>(j * n + i); };
  std::vector<std::int32_t> tris, quads;
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      if ((i + j) % 3 == 0) {
        quads.insert(quads.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
      } else {
        tris.insert(tris.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        // Faces far apart in the file that share a vertex (the sheet's first one).
        tris.insert(tris.end(), {at(i, j), at(i + 1, j + 1), (i + j) % 7 ? at(i, j + 1) : 0});
      }
    }
  const int nv = n * n, nt = static_cast<int>(tris.size() / 3);
  const int nq = static_cast<int>(quads.size() / 4);
  ASSERT_GT(nt + nq, 200000);

  std::vector<float> vn, tn, qn;
  meshNormals(nv, verts, nt, tris, nq, quads, vn, tn, qn);

  auto P = [&](std::int32_t v) { return Vec3(verts[3 * v], verts[3 * v + 1], verts[3 * v + 2]); };
  std::vector<float> sum(3 * static_cast<std::size_t>(nv), 0.0f);
  std::vector<int> count(static_cast<std::size_t>(nv), 0);
  auto add = [&](std::int32_t v, const Vec3& f) {
    sum[3 * v] += f.x;
    sum[3 * v + 1] += f.y;
    sum[3 * v + 2] += f.z;
    ++count[v];
  };
  for (int t = 0; t < nt; ++t) {
    const std::int32_t* c = &tris[3 * t];
    const Vec3 f = triangleNormal(P(c[0]), P(c[1]), P(c[2]));
    ASSERT_EQ(tn[3 * t], f.x) << "triangle " << t;
    ASSERT_EQ(tn[3 * t + 2], f.z) << "triangle " << t;
    for (int k = 0; k < 3; ++k) add(c[k], f);
  }
  for (int q = 0; q < nq; ++q) {
    const std::int32_t* c = &quads[4 * q];
    const Vec3 p[4] = {P(c[0]), P(c[1]), P(c[2]), P(c[3])};
    const Vec3 f = quadNormal(p);
    ASSERT_EQ(qn[3 * q + 1], f.y) << "quad " << q;
    for (int k = 0; k < 4; ++k) add(c[k], f);
  }
  for (int v = 0; v < nv; ++v) {
    const float k = static_cast<float>(count[v]);
    Vec3 m(sum[3 * v] / k, sum[3 * v + 1] / k, sum[3 * v + 2] / k);
    const float len = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    ASSERT_EQ(vn[3 * v], m.x / len) << "vertex " << v;
    ASSERT_EQ(vn[3 * v + 1], m.y / len) << "vertex " << v;
    ASSERT_EQ(vn[3 * v + 2], m.z / len) << "vertex " << v;
  }
}

}  // namespace
}  // namespace planecut
