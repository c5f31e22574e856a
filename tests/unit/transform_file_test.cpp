#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/test_support.h"
#include "app/view_state.h"

namespace planecut {
namespace {

using namespace test;


std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TransformFile, StartViewWritesIdentity) {
  const std::string path = tempPath("start_transform.txt");
  ViewState v;
  testing::internal::CaptureStdout();
  v.writeTransform(path.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::string want = "0 0 0 0.010000\n";
  for (int i = 0; i < 16; ++i) want += (i % 5 == 0) ? "1.000000\n" : "0.000000\n";
  EXPECT_EQ(readAll(path), want);
}

// Writing, changing the view and reading restores it up to the file's six decimals.
TEST(TransformFile, RoundTrip) {
  const std::string path = tempPath("round_transform.txt");
  ViewState saved;
  saved.transX = -12;
  saved.transY = 34;
  saved.transZ = -560;
  saved.panScale = 0.02f;
  for (int i = 0; i < 16; ++i) saved.rotMatrix[i] = 0.1234567f * static_cast<float>(i - 7);
  saved.writeTransform(path.c_str());

  ViewState v;
  v.transZ = 99;
  testing::internal::CaptureStdout();
  v.readTransform(path.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(v.transX, -12);
  EXPECT_EQ(v.transY, 34);
  EXPECT_EQ(v.transZ, -560);
  EXPECT_FLOAT_EQ(v.panScale, 0.02f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(v.rotMatrix[i], saved.rotMatrix[i], 5e-7f) << i;
}

TEST(TransformFile, MissingFileChangesNothing) {
  ViewState v;
  v.transX = 7;
  v.rotMatrix[1] = 0.5f;
  testing::internal::CaptureStdout();
  v.readTransform(tempPath("no_such_dir/transform.txt").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can not read transform file.\n");
  EXPECT_EQ(v.transX, 7);
  EXPECT_EQ(v.rotMatrix[1], 0.5f);
  EXPECT_EQ(v.panScale, 0.01f);
}

// A short file sets what it has and leaves the rest.
TEST(TransformFile, MissingValuesKeepTheirFields) {
  struct Case {
    const char* name;
    const char* text;
    int transX, transY, transZ;
    float panScale, rot0, rot15;
  } cases[] = {
      {"first line only", "1 2 3 0.020000\n", 1, 2, 3, 0.02f, 1, 1},
      {"two numbers", "5 6\n", 5, 6, 0, 0.01f, 1, 1},
      {"part of the matrix", "0 0 0 0.010000\n0.5\n", 0, 0, 0, 0.01f, 0.5f, 1},
      {"empty file", "", 0, 0, 0, 0.01f, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("short_transform.txt");
    std::ofstream(path) << c.text;
    ViewState v;
    v.readTransform(path.c_str());
    EXPECT_EQ(v.transX, c.transX);
    EXPECT_EQ(v.transY, c.transY);
    EXPECT_EQ(v.transZ, c.transZ);
    EXPECT_FLOAT_EQ(v.panScale, c.panScale);
    EXPECT_FLOAT_EQ(v.rotMatrix[0], c.rot0);
    EXPECT_FLOAT_EQ(v.rotMatrix[15], c.rot15);
  }
}

TEST(TransformFile, UnwritablePathIsReported) {
  ViewState v;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  v.writeTransform(tempPath("no_such_dir/transform.txt").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can not write transform file.\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The near plane moves by the keys' steps of 0.1 but never to nearly zero or below.
TEST(NearPlane, StepsStopAboveZero) {
  float nearPlane = 1.0f;
  for (int i = 0; i < 9; ++i) nearPlane = ViewState::steppedNearPlane(nearPlane, -0.1f);
  EXPECT_NEAR(nearPlane, 0.1f, 1e-5f);
  EXPECT_EQ(ViewState::steppedNearPlane(nearPlane, -0.1f), nearPlane);
  EXPECT_FLOAT_EQ(ViewState::steppedNearPlane(nearPlane, 0.1f), nearPlane + 0.1f);
  EXPECT_FLOAT_EQ(ViewState::steppedNearPlane(1.0f, 0.1f), 1.1f);
}

}  // namespace
}  // namespace planecut
