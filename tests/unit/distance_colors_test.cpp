/*
 * Checks the nearest-point search and two model calculations that depend on nearby points.
 * PointGrid is compared with a plain scan that defines the right answer, ties included. The model
 * tests set small vertex lists, then either scale the distances of reference points or write
 * distance.pst under a relative name and let the vertices take colours from its values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"
#include "tools/point_grid.h"

namespace planecut {
namespace {

using namespace test;

// The scan the grid replaces: the first point in index order with the smallest squared
// distance among those within the box.
int scanNearest(const std::vector<float>& pts, const float q[3], float reach, float& bestSq) {
  // A negative index means nothing found yet; until then bestSq is not read, and it stays
  // unwritten if no point is in reach.
  int best = -1;
  for (std::size_t i = 0; i < pts.size() / 3; ++i) {
    const float dx = q[0] - pts[3 * i], dy = q[1] - pts[3 * i + 1], dz = q[2] - pts[3 * i + 2];
    // Reach limits each axis on its own, so with reach 1 the offset (0.9, 0.9, 0) passes although
    // its length is about 1.27. The negated test also drops NaN offsets, since a comparison with
    // NaN is false.
    if (!(std::fabs(dx) <= reach && std::fabs(dy) <= reach && std::fabs(dz) <= reach)) continue;
    const float s = dx * dx + dy * dy + dz * dz;
    if (best < 0 || s < bestSq) {
      best = static_cast<int>(i);
      bestSq = s;
    }
  }
  return best;
}

TEST(PointGrid, AgreesWithALinearScan) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-1.5f, 1.5f);
  std::vector<float> pts;
  for (int i = 0; i < 3000; ++i) pts.push_back(coord(rng));
  // Duplicates and lattice points make equal distances, which must resolve to the lower index.
  pts.insert(pts.end(), pts.begin(), pts.begin() + 300);
  for (int i = 0; i < 27; ++i)
    pts.insert(pts.end(), {i % 3 * 0.5f, i / 3 % 3 * 0.5f, i / 9 * 0.5f});
  const PointGrid grid(pts.data(), static_cast<int>(pts.size() / 3));
  std::uniform_real_distribution<float> query(-3.0f, 3.0f);
  for (float reach : {0.15f, 1.0f, 10.0f}) {
    for (int t = 0; t < 2000; ++t) {
      float q[3] = {query(rng), query(rng), query(rng)};
      // The lattice points lie 0.5 apart from 0 to 1, so a query at (0.25, 0.25, 0.25) is equally
      // far from eight of them, at squared distance 0.1875. These values are exact in float, which
      // makes the ties real.
      if (t % 10 == 0) q[0] = q[1] = q[2] = 0.25f * static_cast<float>(t % 7);  // ties
      float expectedSq = 0, sq = 0;
      const int expected = scanNearest(pts, q, reach, expectedSq);
      ASSERT_EQ(grid.nearest(q, reach, sq), expected) << reach << " " << t;
      if (expected >= 0) {
        // The distance must match exactly, so a change to the order of the float arithmetic on
        // either side can fail here.
        ASSERT_EQ(sq, expectedSq);
      }
    }
  }
  float sq;
  const float q[3] = {0, 0, 0};
  EXPECT_EQ(PointGrid(nullptr, 0).nearest(q, 1.0f, sq), -1);
  // Points at infinity or NaN leave no cell geometry; the finite points are still found.
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> far = {0, inf, 0};
  EXPECT_EQ(PointGrid(far.data(), 1).nearest(q, 1.0f, sq), -1);
  const std::vector<float> nan = {std::nanf(""), 0, 0, 0.5f, 0, 0};
  EXPECT_EQ(PointGrid(nan.data(), 2).nearest(q, 1.0f, sq), 1);
}

class DistanceColors : public ScratchDirTest {};

TEST_F(DistanceColors, RefDistancesScaleByTheRadius) {
  auto model = tetrahedronModel();
  model->nVerts = 2;
  model->verts = {0, 0, 0, 1, 1, 1};
  model->nRefVerts = 4;
  model->refVerts = {0.03f, 0, 0, 0.2f, 0, 0, 1, 1, 1, -0.5f, 0, 0};
  model->computeRefDistances();
  ASSERT_EQ(model->refDistances.size(), 4u);
  // A distance of 0.03 gives 0.2, so distances are divided by 0.15; the points 0.2 and 0.5 away
  // from their nearest vertex end at exactly 1.
  EXPECT_FLOAT_EQ(model->refDistances[0], 0.2f);
  EXPECT_EQ(model->refDistances[1], 1.0f);
  EXPECT_EQ(model->refDistances[2], 0.0f);
  EXPECT_EQ(model->refDistances[3], 1.0f);
  EXPECT_EQ(model->refDistancesValid, 1);
}

TEST_F(DistanceColors, VerticesTakeTheNearestPointsValue) {
  auto model = tetrahedronModel();
  model->nVerts = 3;
  model->verts = {0, 0, 0, 1, 0, 0, 5, 5, 5};
  // The first vertex is 0.1 from both the first and the third point and takes the earlier one's
  // 2.0, the second vertex takes 6.0, and the third has no point within reach.
  writeFile("distance.pst", "3\n0.1 0 0 2.0\n0.9 0 0 6.0\n0 0.1 0 4.0\n");
  const std::string text = captured([&] { model->colorsFromDistances(); });
  EXPECT_EQ(text,
            "3 points in distance.pst.\n"
            "1 vertices have no point of distance.pst within reach; they take the lowest "
            "colour.\n"
            "Colors computed. Max: 6.000000 Min: 2.000000 \n");
  const std::vector<float> expected = {0, 0.2f, 1, 1, 0.2f, 0, 0, 0.2f, 1};
  ASSERT_EQ(model->vertColors.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_FLOAT_EQ(model->vertColors[i], expected[i]);
  EXPECT_EQ(model->showVertColors, 1);
}

TEST_F(DistanceColors, OnePointForAllGivesTheLowestColour) {
  auto model = tetrahedronModel();
  model->nVerts = 3;
  model->verts = {0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 0.5f};
  writeFile("distance.pst", "1\n0 0 0 3.5\n");
  // With a single value the spread is 0, and dividing by it would give 0 / 0; the lowest colour is
  // expected instead.
  const std::string text = captured([&] { model->colorsFromDistances(); });
  EXPECT_NE(text.find("Colors computed. Max: 3.500000 Min: 3.500000 \n"), std::string::npos);
  ASSERT_EQ(model->vertColors.size(), 3u * static_cast<std::size_t>(model->nVerts));
  for (std::size_t i = 0; i < model->vertColors.size(); i += 3) {
    EXPECT_EQ(model->vertColors[i], 0.0f);
    EXPECT_FLOAT_EQ(model->vertColors[i + 1], 0.2f);
    EXPECT_EQ(model->vertColors[i + 2], 1.0f);
  }
}

TEST_F(DistanceColors, BadPointFilesChangeNothing) {
  struct Case {
    const char* name;
    const char* file;  // null: no file
    const char* message;
  };
  // Each message is the full output, and the count line comes before any complaint about the
  // points. The value 1e39 is above the largest float, about 3.4e38, and is reported in the same
  // way as nan.
  const Case cases[] = {
      {"missing", nullptr, "No distance.pst file found.\n"},
      {"no count", "x\n", "distance.pst does not start with a point count.\n"},
      {"short", "3\n0 0 0 1\n",
       "3 points in distance.pst.\ndistance.pst ends after 1 of 3 points.\n"},
      {"beyond the float range", "2\n0 0 0 1\n0 1e39 0 1\n",
       "2 points in distance.pst.\ndistance.pst: point 2 of 2 holds a value that is not a "
       "number.\n"},
      {"nan value", "1\n0 0 0 nan\n",
       "1 points in distance.pst.\ndistance.pst: point 1 of 1 holds a value that is not a "
       "number.\n"},
      {"out of reach", "1\n9 9 9 1\n",
       "1 points in distance.pst.\nNo point of distance.pst lies within reach of the mesh.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("distance.pst");
    if (c.file) writeFile("distance.pst", c.file);
    auto model = tetrahedronModel();
    model->vertColors = {7};
    EXPECT_EQ(captured([&] { model->colorsFromDistances(); }), c.message);
    EXPECT_EQ(model->vertColors, std::vector<float>{7});
    EXPECT_EQ(model->showVertColors, 0);
  }
}

}  // namespace
}  // namespace planecut
