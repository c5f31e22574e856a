#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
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
  EXPECT_TRUE(v.readTransform(path.c_str()));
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

// A short file sets what it has and leaves the rest; it is not the saved view, and says how
// much of it was taken.
TEST(TransformFile, MissingValuesKeepTheirFields) {
  struct Case {
    const char* name;
    const char* text;
    int transX, transY, transZ;
    float panScale, rot0, rot15;
    int taken;
  } cases[] = {
      {"first line only", "1 2 3 0.020000\n", 1, 2, 3, 0.02f, 1, 1, 4},
      {"two numbers", "5 6\n", 5, 6, 0, 0.01f, 1, 1, 2},
      {"part of the matrix", "0 0 0 0.010000\n0.5\n", 0, 0, 0, 0.01f, 0.5f, 1, 5},
      {"empty file", "", 0, 0, 0, 0.01f, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("short_transform.txt");
    std::ofstream(path) << c.text;
    ViewState v;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(v.readTransform(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Transform file: " + std::to_string(c.taken) +
                  " of 20 values taken; the others keep their values.\n");
    EXPECT_EQ(v.transX, c.transX);
    EXPECT_EQ(v.transY, c.transY);
    EXPECT_EQ(v.transZ, c.transZ);
    EXPECT_FLOAT_EQ(v.panScale, c.panScale);
    EXPECT_FLOAT_EQ(v.rotMatrix[0], c.rot0);
    EXPECT_FLOAT_EQ(v.rotMatrix[15], c.rot15);
  }
}

// A value that would leave the window blank (not finite, or absurdly large) is refused with a
// message naming its field; that field keeps its value and the others are read.
TEST(TransformFile, UnusableValuesAreRefusedFieldByField) {
  std::string text = "5 99999999999 -7 nan\n";
  const char* rot[16] = {"inf", "0", "0", "0", "0", "1e30", "0", "0",
                         "0",   "0", "1", "0", "0", "0",    "0", "-nan"};
  for (const char* m : rot) text += std::string(m) + "\n";
  const std::string path = tempPath("absurd_transform.txt");
  std::ofstream(path) << text;
  ViewState v;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(v.readTransform(path.c_str()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Transform file: transY 99999999999 refused: it must lie between -100000 and 100000.\n"
            "Transform file: panScale nan refused: not a finite number.\n"
            "Transform file: rotMatrix[0] inf refused: not a finite number.\n"
            "Transform file: rotMatrix[5] 1e30 refused: it must lie between -100 and 100.\n"
            "Transform file: rotMatrix[15] -nan refused: not a finite number.\n"
            "Transform file: 15 of 20 values taken; the others keep their values.\n");
  const ViewState start;
  EXPECT_EQ(v.transX, 5);
  EXPECT_EQ(v.transY, 0);
  EXPECT_EQ(v.transZ, -7);
  EXPECT_EQ(v.panScale, start.panScale);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v.rotMatrix[i], start.rotMatrix[i]) << i;

  // A zero pan scale shrinks the model to a point; a word that is no number ends the reading.
  std::ofstream(path) << "1 2 3 0\n0.5\nleft\n0.25\n";
  ViewState w;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(w.readTransform(path.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Transform file: panScale 0 refused: its size must lie between 1e-06 and 100.\n"
            "Transform file: rotMatrix[1] \"left\" is not a number; it and the fields after it are "
            "left as they were.\n"
            "Transform file: 4 of 20 values taken; the others keep their values.\n");
  EXPECT_EQ(w.transZ, 3);
  EXPECT_EQ(w.rotMatrix[0], 0.5f);
  EXPECT_EQ(w.rotMatrix[1], 0.0f);
  EXPECT_EQ(w.rotMatrix[2], 0.0f);
}

// resetView undoes whatever a file or the mouse did to the view, so no input leaves the window
// blank for good; the window size stays.
TEST(TransformFile, ResetViewRestoresTheStartView) {
  ViewState v;
  v.transX = 500;
  v.transZ = -99999;
  v.panScale = 50;
  v.nearPlane = 900;
  v.spinAxis = 2;
  v.spinLastTime = 12;
  v.winWidth = 640;
  for (float& m : v.rotMatrix) m = -3;
  resetView(v);
  const ViewState start;
  EXPECT_EQ(v.transX, 0);
  EXPECT_EQ(v.transZ, 0);
  EXPECT_EQ(v.panScale, start.panScale);
  EXPECT_EQ(v.nearPlane, start.nearPlane);
  EXPECT_EQ(v.farPlane, start.farPlane);
  EXPECT_EQ(v.spinAxis, -1);
  EXPECT_LT(v.spinLastTime, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v.rotMatrix[i], start.rotMatrix[i]) << i;
  EXPECT_EQ(v.winWidth, 640);
}

TEST(TransformFile, UnwritablePathIsReported) {
  ViewState v;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  v.writeTransform(tempPath("no_such_dir/transform.txt").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Can not write transform file. (No such file or directory)\n");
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

  // A typed step far beyond the model, or one that is not finite, is refused with a message.
  for (float step : {1e30f, 1000.0f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(step);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ViewState::steppedNearPlane(1.0f, step), 1.0f);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "refused: it must stay between 0.05 and 1000.\n"),
              std::string::npos);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(ViewState::steppedNearPlane(1.0f, 998.0f), 999.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace planecut
