/*
 * Checks that tilting, turning and shifting the cutting plane of a Model carry its frame and its
 * contour along together. A test builds its own model with makeModel, calls the motions, then
 * reads planeNormal, planeUp, planeRight and planeCenter. Several tests also compare these with
 * the copy held in slicePlane, and two look at curVerts, the contour cut after the motion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

using test::makeModel;

constexpr double kPi = 3.14159265358979323846;

// Compares component by component. A tolerance of 0 demands the exact value.
void expectVec(const Vec3& v, float x, float y, float z, float tol) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// The SlicePlane must always cut with the frame the Model shows.
void expectSlicePlaneInStep(const Model& m) {
  // Compared without tolerance: both copies must hold the same floats, so a frame worked out twice
  // with different rounding would fail.
  const SlicePlane& sp = m.slicePlane;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(sp.center[k], m.planeCenter[k]);
    EXPECT_EQ(sp.normal[k], m.planeNormal[k]);
    EXPECT_EQ(sp.up[k], m.planeUp[k]);
    EXPECT_EQ(sp.right[k], m.planeRight[k]);
  }
}

TEST(PlaneMotion, TiltByQuarterTurnGivesThePlaneYZero) {
  auto m = makeModel();
  ASSERT_TRUE(m);
  m->tiltPlane(static_cast<float>(kPi / 2));
  expectVec(m->planeNormal, 0, 1, 0, 1e-6f);
  expectVec(m->planeUp, 0, 0, -1, 1e-6f);
  // The right vector is the axis of the tilt, so it must come through without even a rounding
  // error.
  expectVec(m->planeRight, 1, 0, 0, 0);
  expectSlicePlaneInStep(*m);
  // The new contour lies in y = 0 and goes round the octahedron's equator in x and z.
  ASSERT_FALSE(m->curVerts.empty());
  float maxX = 0, maxZ = 0;
  for (std::size_t i = 0; i < m->curVerts.size(); i += 3) {
    EXPECT_NEAR(m->curVerts[i + 1], 0.0f, 1e-5f);
    maxX = std::max(maxX, std::fabs(m->curVerts[i]));
    maxZ = std::max(maxZ, std::fabs(m->curVerts[i + 2]));
  }
  // Reaching 1.5 along both x and z shows that the cut is the whole equator and not a piece of it.
  EXPECT_NEAR(maxX, 1.5f, 1e-5f);
  EXPECT_NEAR(maxZ, 1.5f, 1e-5f);
}

TEST(PlaneMotion, SmallTurnsMoveTheAxesTheDocumentedWay) {
  auto m = makeModel();
  ASSERT_TRUE(m);
  m->tiltPlane(0.02f);
  EXPECT_GT(m->planeNormal.y, 0);  // normal from +z towards +y
  EXPECT_LT(m->planeUp.z, 0);      // up from +y towards -z
  auto t = makeModel();
  t->turnPlane(0.02f);
  EXPECT_LT(t->planeNormal.x, 0);  // normal from +z towards -x
  EXPECT_GT(t->planeRight.z, 0);   // right from +x towards +z
  expectSlicePlaneInStep(*t);
}

TEST(PlaneMotion, OppositeStepsRestoreTheFrame) {
  struct Row {
    const char* name;
    // A member pointer lets one loop drive all three motions.
    void (Model::*motion)(float);
    float step;
  };
  const Row rows[] = {
      {"tilt up, down", &Model::tiltPlane, 0.02f},
      {"turn left, right", &Model::turnPlane, 0.02f},
      {"shift up, down", &Model::shiftPlane, 0.02f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = makeModel();
    ASSERT_TRUE(m);
    m->tiltPlane(0.3f);  // start away from the axes so every component takes part
    m->turnPlane(-0.7f);
    const Vec3 n = m->planeNormal, u = m->planeUp, rt = m->planeRight, c = m->planeCenter;
    (m.get()->*r.motion)(r.step);
    // Proves that the step moved something; without this a motion that did nothing would pass the
    // checks below.
    EXPECT_GT(std::fabs(m->planeNormal.x - n.x) + std::fabs(m->planeCenter.x - c.x) +
                  std::fabs(m->planeCenter.z - c.z) + std::fabs(m->planeNormal.z - n.z),
              1e-3f);
    (m.get()->*r.motion)(-r.step);
    expectVec(m->planeNormal, n.x, n.y, n.z, 1e-6f);
    expectVec(m->planeUp, u.x, u.y, u.z, 1e-6f);
    expectVec(m->planeRight, rt.x, rt.y, rt.z, 1e-6f);
    expectVec(m->planeCenter, c.x, c.y, c.z, 1e-6f);
    expectSlicePlaneInStep(*m);
  }
}

TEST(PlaneMotion, ManyTurnsKeepTheFrameOrthonormalAndRightHanded) {
  auto m = makeModel();
  ASSERT_TRUE(m);
  // The fixed seed repeats the same angles in each run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(-1.0f, 1.0f);
  for (int i = 0; i < 2000; ++i) {
    if (i % 2)
      m->tiltPlane(angle(rng));
    else
      m->turnPlane(angle(rng));
  }
  const Vec3 n = m->planeNormal, u = m->planeUp, r = m->planeRight;
  // Rounding adds up over 2000 turns, hence 1e-4 here against 1e-6 after single steps.
  EXPECT_NEAR(dot(n, n), 1.0f, 1e-4f);
  EXPECT_NEAR(dot(u, u), 1.0f, 1e-4f);
  EXPECT_NEAR(dot(r, r), 1.0f, 1e-4f);
  EXPECT_NEAR(dot(n, u), 0.0f, 1e-4f);
  EXPECT_NEAR(dot(n, r), 0.0f, 1e-4f);
  EXPECT_NEAR(dot(u, r), 0.0f, 1e-4f);
  const Vec3 rxu = cross(r, u);  // right-handed: right x up = normal
  expectVec(rxu, n.x, n.y, n.z, 1e-4f);
}

TEST(PlaneMotion, FullTurnOfSmallStepsComesRound) {
  auto m = makeModel();
  ASSERT_TRUE(m);
  // 2 pi / 0.02 is about 314 steps.
  for (int i = 0; i < 314; ++i) m->tiltPlane(0.02f);
  // 314 * 0.02 = 6.28 falls about 0.0032 short of 2 pi, so the normal may miss +z by that much.
  expectVec(m->planeNormal, 0, 0, 1, 5e-3f);
}

TEST(PlaneMotion, PageStepsReachTheTopOfTheCubeThenLeaveTheMesh) {
  auto m = makeModel();
  ASSERT_TRUE(m);
  for (int i = 0; i < 74; ++i) m->shiftPlane(0.02f);
  EXPECT_FALSE(m->curVerts.empty());  // z = 1.48 still cuts near the apex
  m->shiftPlane(0.02f);
  expectVec(m->planeCenter, 0, 0, 1.5f, 1e-4f);
  m->shiftPlane(0.02f);
  // The center is now at z = 1.52, above the apex at 1.5, so vertices and edges must both be
  // empty.
  EXPECT_TRUE(m->curVerts.empty());
  EXPECT_TRUE(m->curEdges.empty());
  expectSlicePlaneInStep(*m);
}

}  // namespace
}  // namespace planecut
