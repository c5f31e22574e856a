#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "app/picking.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using test::ShellTest;

using SelectionTest = ShellTest;

TEST_F(SelectionTest, HistoryKeepsTheLastFourNewestFirst) {
  EXPECT_EQ(model->selection[0], -1);
  const std::string out = output([&] {
    for (int v : {5, 9, 2, 7}) model->selectVertex(v);
  });
  EXPECT_EQ(out,
            "Vertex 5 selected.\nVertex 9 selected.\nVertex 2 selected.\nVertex 7 selected.\n");
  EXPECT_EQ(std::vector<int>(model->selection, model->selection + 4),
            (std::vector<int>{7, 2, 9, 5}));
  output([&] { model->selectVertex(1); });
  EXPECT_EQ(std::vector<int>(model->selection, model->selection + 4),
            (std::vector<int>{1, 7, 2, 9}));
}

TEST_F(SelectionTest, FirstHitRecordWinsWhateverItsDepth) {
  struct Row {
    const char* name;
    int hits;
    std::vector<std::uint32_t> buffer;
    int selected;  // -1: nothing selected, nothing printed
  };
  const Row rows[] = {
      {"no hit", 0, {1, 5, 9, 42}, -1},
      {"one hit", 1, {1, 100, 200, 42}, 42},
      {"nearer second hit loses", 2, {1, 900, 990, 3, 1, 1, 2, 8}, 3},
      {"overflowed buffer keeps its first record", -1, {1, 5, 9, 11}, 11},
      {"record without a name", 1, {0, 5, 9, 0}, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    model->selection[0] = -1;
    const std::string out =
        output([&] { processHits(r.hits, r.buffer.data(), static_cast<int>(r.buffer.size())); });
    EXPECT_EQ(model->selection[0], r.selected);
    EXPECT_EQ(out, r.selected < 0 ? "" : "Vertex " + std::to_string(r.selected) + " selected.\n");
  }
}

TEST(ScreenAxes, AreTheTransposedRotationOfTheScreenAxes) {
  // View turned by 90 degrees about y (column-major): a point on the model's +z axis appears at
  // screen right, so u = +z; screen up stays +y.
  const float ry90[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  float u[3], w[3];
  screenAxes(ry90, u, w);
  EXPECT_FLOAT_EQ(u[0], 0);
  EXPECT_FLOAT_EQ(u[1], 0);
  EXPECT_FLOAT_EQ(u[2], 1);
  EXPECT_FLOAT_EQ(w[1], 1);
  // A matrix read back with rounding (or scaled) still gives unit axes.
  const float scaled[16] = {2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  screenAxes(scaled, u, w);
  EXPECT_FLOAT_EQ(u[0], 1);
  EXPECT_FLOAT_EQ(w[1], 1);
}

}  // namespace
}  // namespace planecut
