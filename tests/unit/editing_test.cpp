#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/model.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using test::finish;

constexpr float kX[3] = {1, 0, 0};
constexpr float kY[3] = {0, 1, 0};
constexpr float kNoMatrix[16] = {};
constexpr float kHalfPi = 1.57079632679489662f;

// An octahedron of control vertices around the centroid (1, 2, 3), with crease faces so the
// display mesh is not empty.
VolumeMesh octAround() {
  VolumeMesh m;
  m.orivertl = {1, 2, 4, 2, 2, 3, 1, 3, 3, 1, 1, 3, 0, 2, 3, 1, 2, 2};
  m.octl = {0, 1, 2, 3, 4, 5};
  m.crtril = {0, 1, 2, 3, 4, 5};
  return finish(m);
}

void expectControl(const Model& m, int i, float x, float y, float z, float tol = 1e-6f) {
  SCOPED_TRACE("control vertex " + std::to_string(i));
  EXPECT_NEAR(m.controlMesh.orivertl[3 * i], x, tol);
  EXPECT_NEAR(m.controlMesh.orivertl[3 * i + 1], y, tol);
  EXPECT_NEAR(m.controlMesh.orivertl[3 * i + 2], z, tol);
}

void expectSameControl(const Model& m, const VolumeMesh& start, float tol) {
  for (int i = 0; i < start.nOriVerts; ++i)
    expectControl(m, i, start.orivertl[3 * i], start.orivertl[3 * i + 1], start.orivertl[3 * i + 2],
                  tol);
}

// The display mesh belongs to the current control mesh: a fresh Model of it shows the same.
void expectDisplayFollows(const Model& m) {
  Model fresh(m.controlMesh);
  EXPECT_EQ(m.verts, fresh.verts);
  EXPECT_EQ(m.tris, fresh.tris);
  EXPECT_EQ(m.refDistancesValid, 0);
}

TEST(ControlEditing, MoveSelectedVertex) {
  const VolumeMesh start = octAround();
  Model m(start);
  m.refDistancesValid = 1;
  m.moveSelectedVertex(kX, 10, kY, 0, kNoMatrix);  // nothing selected
  EXPECT_EQ(m.controlMesh.orivertl, start.orivertl);
  EXPECT_EQ(m.refDistancesValid, 1);  // no re-subdivision either

  const std::vector<float> before = m.verts;
  m.selectVertex(2);
  m.moveSelectedVertex(kX, 10, kY, 0, kNoMatrix);
  for (int i = 0; i < start.nOriVerts; ++i) {
    const float dx = i == 2 ? 0.05f : 0.0f;
    expectControl(m, i, start.orivertl[3 * i] + dx, start.orivertl[3 * i + 1],
                  start.orivertl[3 * i + 2]);
  }
  EXPECT_NE(m.verts, before);
  expectDisplayFollows(m);

  // Pixels along both screen axes.
  m.moveSelectedVertex(kX, -4, kY, 6, kNoMatrix);
  expectControl(m, 2, 1.05f - 0.02f, 3 + 0.03f, 3);
}

TEST(ControlEditing, MoveAllVertices) {
  const VolumeMesh start = octAround();
  Model m(start);
  m.moveAllVertices(kX, 0, kY, -20, kNoMatrix);
  for (int i = 0; i < start.nOriVerts; ++i)
    expectControl(m, i, start.orivertl[3 * i], start.orivertl[3 * i + 1] - 0.1f,
                  start.orivertl[3 * i + 2]);
  expectDisplayFollows(m);
}

TEST(ControlEditing, ScaleAboutCentroid) {
  const VolumeMesh start = octAround();
  Model m(start);
  m.refDistancesValid = 1;
  m.scaleAboutCentroid(0);
  expectSameControl(m, start, 1e-6f);
  EXPECT_EQ(m.refDistancesValid, 0);  // re-subdivided all the same

  m.scaleAboutCentroid(1);  // twice the size
  expectControl(m, 0, 1, 2, 5);
  expectControl(m, 4, -1, 2, 3);
  expectDisplayFollows(m);

  m.scaleAboutCentroid(-1);
  for (int i = 0; i < start.nOriVerts; ++i) expectControl(m, i, 1, 2, 3);
}

TEST(ControlEditing, ReflectionTwiceIsIdentity) {
  const VolumeMesh start = octAround();
  Model m(start);
  m.reflectThroughCentroid();
  expectControl(m, 0, 1, 2, 2);
  expectControl(m, 1, 0, 2, 3);
  expectDisplayFollows(m);
  m.reflectThroughCentroid();
  expectSameControl(m, start, 1e-6f);
}

TEST(ControlEditing, RotateAboutCentroid) {
  const VolumeMesh start = octAround();
  Model m(start);
  m.rotateAboutCentroid(kX, 0, kY, 0);
  expectSameControl(m, start, 1e-6f);

  // By pi/2 about the screen-up axis: cent + (1,0,0) -> cent + (0,0,-1), cent + (0,0,1) ->
  // cent + (1,0,0).
  m.rotateAboutCentroid(kX, kHalfPi, kY, 0);
  expectControl(m, 1, 1, 2, 2);
  expectControl(m, 0, 2, 2, 3);
  expectControl(m, 2, 1, 3, 3);  // on the axis
  expectDisplayFollows(m);

  // Then by pi/2 about the screen-right axis: cent + (0,1,0) -> cent + (0,0,1).
  m.rotateAboutCentroid(kX, 0, kY, kHalfPi);
  expectControl(m, 2, 1, 2, 4);
}

TEST(ControlEditing, SingleVertexStaysPut) {
  VolumeMesh one;
  one.orivertl = {0.5f, -2, 7};
  one.crvertl = {0};
  Model m(finish(one));
  m.scaleAboutCentroid(3);
  m.reflectThroughCentroid();
  m.rotateAboutCentroid(kX, 1.0f, kY, 2.0f);
  expectControl(m, 0, 0.5f, -2, 7);
  EXPECT_EQ(m.nVerts, 1);
}

// An edit drops the CT cell data sets: they were sampled over the old cells.
TEST(ControlEditing, EditDropsCellDataSets) {
  Model m(octAround());
  m.huLoaded = 1;
  m.huTetSums.assign(8, 1.0f);
  m.huOctWeights.assign(6, 1.0f);
  m.densLoaded = 1;
  m.densTetSums.assign(8, 1.0f);
  m.selectVertex(0);
  m.moveSelectedVertex(kX, 1, kY, 1, kNoMatrix);
  EXPECT_EQ(m.huLoaded, 0);
  EXPECT_EQ(m.densLoaded, 0);
  EXPECT_TRUE(m.huTetSums.empty());
  EXPECT_TRUE(m.huOctWeights.empty());
  EXPECT_TRUE(m.densTetSums.empty());
}

// Only the control vertices of a volume mesh are edited: on a surface mesh nothing moves, even
// with an index in the selection history.
TEST(ControlEditing, SurfaceMeshIsNotEdited) {
  Model m(PLANECUT_SAMPLES_DIR "/torus.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
  ASSERT_TRUE(m.loaded);
  const std::vector<float> verts = m.verts;
  m.selection[0] = 3;
  m.moveSelectedVertex(kX, 10, kY, 0, kNoMatrix);
  m.moveAllVertices(kX, 10, kY, 0, kNoMatrix);
  m.scaleAboutCentroid(1);
  m.reflectThroughCentroid();
  m.rotateAboutCentroid(kX, 1, kY, 1);
  EXPECT_EQ(m.verts, verts);
  EXPECT_TRUE(m.controlMesh.orivertl.empty());
}

}  // namespace
}  // namespace planecut
