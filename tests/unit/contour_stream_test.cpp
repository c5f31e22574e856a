// A plane-file load through a contour sink: the same contours, in file order, and nothing kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/progress.h"
#include "model/model.h"
#include "test_support.h"

namespace planecut {
namespace {

using test::CoutCapture;
using test::writeFile;

class ContourStream : public test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    writeFile("box.off", test::kBoxOff);
    model = std::make_unique<Model>("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
    ASSERT_TRUE(model->loaded);
  }
  std::unique_ptr<Model> model;
};

TEST_F(ContourStream, SinkGetsWhatTheStoreWouldHold) {
  // 150 type-2 planes (more than one chunk), some missing the box.
  std::string planes = "2 150\n";
  for (int i = 0; i < 150; ++i)
    planes += "0 0 1\n1 0 0\n0 1 0\n500 500 " + std::to_string(i * 4) + "\n";
  writeFile("p.txt", planes);
  CoutCapture quiet;
  model->loadPlaneFile("p.txt");
  ASSERT_TRUE(model->storeOpOk);
  const auto storedVerts = model->contourVerts;
  const auto storedEdges = model->contourEdges;
  const auto storedFrames = model->contourFrames;
  const auto lastVerts = model->curVerts;

  std::vector<std::size_t> seen;
  model->contourSink = [&](std::size_t k, const PlaneFrame& f, const float* axes,
                           const std::vector<float>& pts, const std::vector<std::int32_t>& e) {
    seen.push_back(k);
    EXPECT_EQ(pts, storedVerts[k]);
    EXPECT_EQ(e, storedEdges[k]);
    EXPECT_EQ(std::vector<float>(axes, axes + 9),
              std::vector<float>(storedFrames.begin() + 9 * k, storedFrames.begin() + 9 * k + 9));
    EXPECT_EQ(f.right[0], 1.0f);
    return true;
  };
  model->loadPlaneFile("p.txt");
  EXPECT_TRUE(model->storeOpOk);
  ASSERT_EQ(seen.size(), 150u);
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], k);
  EXPECT_TRUE(model->contourVerts.empty());
  EXPECT_TRUE(model->contourFrames.empty());
  EXPECT_EQ(model->selectedContour, -1);
  EXPECT_EQ(model->curVerts, lastVerts);

  // A first pass, when asked for, hands over every contour before the sink sees the first.
  std::vector<std::size_t> measured;
  std::size_t sunk = 0;
  model->contourPrepass = [&](std::size_t k, const float* axes, const std::vector<float>& pts,
                              const std::vector<std::int32_t>& e) {
    EXPECT_EQ(sunk, 0u);
    measured.push_back(k);
    EXPECT_EQ(pts, storedVerts[k]);
    EXPECT_EQ(e, storedEdges[k]);
    EXPECT_EQ(axes[3], 1.0f);
  };
  model->contourSink = [&](std::size_t, const PlaneFrame&, const float*, const std::vector<float>&,
                           const std::vector<std::int32_t>&) {
    ++sunk;
    return true;
  };
  model->loadPlaneFile("p.txt");
  EXPECT_TRUE(model->storeOpOk);
  ASSERT_EQ(measured.size(), 150u);
  for (std::size_t k = 0; k < measured.size(); ++k) EXPECT_EQ(measured[k], k);
  EXPECT_EQ(sunk, 150u);
  model->contourPrepass = nullptr;

  // A sink that refuses stops the load there and fails it.
  seen.clear();
  model->contourSink = [&](std::size_t k, const PlaneFrame&, const float*,
                           const std::vector<float>&, const std::vector<std::int32_t>&) {
    seen.push_back(k);
    return k < 69;
  };
  model->loadPlaneFile("p.txt");
  EXPECT_FALSE(model->storeOpOk);
  EXPECT_EQ(seen.size(), 70u);  // 0 .. 69, the last refused
  EXPECT_TRUE(model->contourFrames.empty());
}

// A streamed list counts its planes on the progress line as it goes, as a stored one does: the
// chunks it cuts are too short to count themselves.
TEST_F(ContourStream, ProgressCountsTheStreamedPlanes) {
  std::string planes = "2 300\n";
  for (int i = 0; i < 300; ++i)
    planes += "0 0 1\n1 0 0\n0 1 0\n500 500 " + std::to_string(i) + "\n";
  writeFile("p.txt", planes);
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  double now = 0;
  ProgressReporter::Options o;
  o.clock = [&] { return now; };
  o.delay = 0;
  o.plainInterval = 1;
  {
    ProgressReporter reporter(out, o);
    setProgressReporter(&reporter);
    model->contourSink = [&](std::size_t, const PlaneFrame&, const float*,
                             const std::vector<float>&, const std::vector<std::int32_t>&) {
      now += 1;
      return true;
    };
    CoutCapture quiet;
    model->loadPlaneFile("p.txt");
    setProgressReporter(nullptr);
  }
  std::fclose(out);
  const std::string shown(buf, len);
  std::free(buf);
  EXPECT_NE(shown.find("planes of p.txt: cutting and writing the contours 128/300"),
            std::string::npos)
      << shown;
}

}  // namespace
}  // namespace planecut
