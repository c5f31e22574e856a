#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

using test::CoutCapture;
using test::kBoxOff;
using test::readFile;
using test::writeFile;

class ContourStore : public test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    writeFile("box.off", kBoxOff);
    model = std::make_unique<Model>("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
    ASSERT_TRUE(model->loaded);
  }
  // Loads "plane.txt" with the given text and returns what the load printed.
  std::string load(const std::string& planeText) {
    writeFile("plane.txt", planeText);
    CoutCapture out;
    model->loadPlanes();
    return out.text();
  }
  void expectConsistentStore() {
    const std::size_t n = model->contourVerts.size();
    EXPECT_EQ(model->contourEdges.size(), n);
    EXPECT_EQ(model->contourFrames.size(), 9 * n);
    if (n == 0)
      EXPECT_EQ(model->selectedContour, -1);
    else
      EXPECT_TRUE(model->selectedContour >= 0 && model->selectedContour < static_cast<int>(n));
  }
  void expectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
  }
  // Every point of a stored contour lies on the given coordinate plane.
  void expectOnPlane(const std::vector<float>& pts, int axis, float value) {
    ASSERT_FALSE(pts.empty());
    for (std::size_t i = axis; i < pts.size(); i += 3) EXPECT_NEAR(pts[i], value, 1e-6);
  }

  std::unique_ptr<Model> model;
};

TEST_F(ContourStore, TypeOneLoad) {
  // Box: corner (10, 20, 30), edge 8, so s = 0.375. CRLF and LF records read alike.
  std::string out = load("1 2\n12 22 31\n12 22 31.5\r\n");
  EXPECT_EQ(out, "total lines:2\n");
  EXPECT_TRUE(model->storeOpOk);
  EXPECT_EQ(readFile("plane1.txt"),
            "1 2\n-0.750000,-0.750000,-1.125000\n-0.750000,-0.750000,-0.937500\n");
  EXPECT_FALSE(std::filesystem::exists("plane2.txt"));

  ASSERT_EQ(model->contourVerts.size(), 2u);
  expectConsistentStore();
  EXPECT_EQ(model->selectedContour, 0);
  const std::vector<float> frame{0, 0, 1, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(model->contourFrames, (std::vector<float>{0, 0, 1, 0, 1, 0, 1, 0, 0,  //
                                                      0, 0, 1, 0, 1, 0, 1, 0, 0}));
  // The side walls of the box are cut: 8 crossing points (4 vertical edges, 4 diagonals).
  expectOnPlane(model->contourVerts[0], 2, -1.125f);
  expectOnPlane(model->contourVerts[1], 2, -0.9375f);
  EXPECT_EQ(model->contourVerts[0].size(), 24u);
  EXPECT_EQ(model->contourEdges[0].size(), 16u);

  // The plane frame is the fixed type-1 frame at the last point, and the current contour is
  // that plane's.
  expectVec(model->planeNormal, 0, 0, 1);
  expectVec(model->planeRight, 0, 1, 0);
  expectVec(model->planeUp, 1, 0, 0);
  expectVec(model->planeCenter, -0.75f, -0.75f, -0.9375f);
  EXPECT_FLOAT_EQ(model->slicePlane.right[1], 1.0f);
  EXPECT_FLOAT_EQ(model->slicePlane.up[0], 1.0f);
  EXPECT_EQ(model->curVerts, model->contourVerts[1]);
  EXPECT_EQ(model->curEdges, model->contourEdges[1]);
}

TEST_F(ContourStore, TypeTwoLoad) {
  std::string out = load(
      "2 2\n"
      "0 0 1\n1 0 0\n0 1 0\n10 20 130\n"
      "0 1 0\n1 0 0\n0 0 -1\n10 320 30\n");
  EXPECT_EQ(out, "in read type 2!\ncenter:-1.5 -1.5 -1.2\ncenter:-1.5 -0.6 -1.5\n");
  EXPECT_TRUE(model->storeOpOk);
  EXPECT_EQ(readFile("plane2.txt"),
            "2 2\n"
            "0.000000 0.000000 1.000000\r\n1.000000 0.000000 0.000000\r\n"
            "0.000000 1.000000 0.000000\r\n-1.500000 -1.500000 -1.200000\r\n"
            "0.000000 1.000000 0.000000\r\n1.000000 0.000000 0.000000\r\n"
            "0.000000 0.000000 -1.000000\r\n-1.500000 -0.600000 -1.500000\r\n");
  EXPECT_FALSE(std::filesystem::exists("plane1.txt"));

  ASSERT_EQ(model->contourVerts.size(), 2u);
  expectConsistentStore();
  EXPECT_EQ(model->selectedContour, 0);
  // Stored axes are normal, right, up as read.
  EXPECT_EQ(model->contourFrames, (std::vector<float>{0, 0, 1, 1, 0, 0, 0, 1, 0,  //
                                                      0, 1, 0, 1, 0, 0, 0, 0, -1}));
  expectOnPlane(model->contourVerts[0], 2, -1.2f);
  expectOnPlane(model->contourVerts[1], 1, model->planeCenter.y);
  expectVec(model->planeNormal, 0, 1, 0);
  expectVec(model->planeRight, 1, 0, 0);
  expectVec(model->planeUp, 0, 0, -1);
  expectVec(model->planeCenter, -1.5f, -0.6f, -1.5f);
  EXPECT_EQ(model->curVerts, model->contourVerts[1]);
}

// Type 1 uses the mesh's own scale, type 2 the fixed 3/1000 whatever the mesh's size.
TEST_F(ContourStore, NormalisesPlanePoints) {
  struct Row {
    const char* name;
    const char* file;
    Vec3 expected;
  };
  const Row rows[] = {
      {"type 1, cube corner", "1 1\n10 20 30\n", {-1.5f, -1.5f, -1.5f}},
      {"type 1, opposite corner", "1 1\n18 28 38\n", {1.5f, 1.5f, 1.5f}},
      {"type 2, cube corner", "2 1\n0 0 1\n1 0 0\n0 1 0\n10 20 30\n", {-1.5f, -1.5f, -1.5f}},
      {"type 2, 500 units in", "2 1\n0 0 1\n1 0 0\n0 1 0\n510 520 530\n", {0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    load(r.file);
    EXPECT_TRUE(model->storeOpOk);
    expectVec(model->planeCenter, r.expected.x, r.expected.y, r.expected.z);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(model->slicePlane.center[k], r.expected[k]);
  }
}

TEST_F(ContourStore, RejectsUnknownTypeAndMissingFile) {
  load("2 1\n0 0 1\n1 0 0\n0 1 0\n10 20 130\n");
  ASSERT_EQ(model->contourVerts.size(), 1u);
  std::filesystem::remove("plane2.txt");

  EXPECT_EQ(load("3 1\n1 2 3\n"), "Can't recognize this file type!\n");
  EXPECT_FALSE(model->storeOpOk);
  EXPECT_TRUE(model->contourVerts.empty());
  expectConsistentStore();
  EXPECT_FALSE(std::filesystem::exists("plane1.txt") || std::filesystem::exists("plane2.txt"));

  std::filesystem::remove("plane.txt");
  CoutCapture out;
  model->loadPlanes();
  EXPECT_EQ(out.text(), "plane.txt does not exist!\n");
  EXPECT_FALSE(model->storeOpOk);
}

// A bad record: one line naming the file and the record; the planes before it stay, the
// store and the selection stay consistent, and the plane frame is that of the last good plane.
TEST_F(ContourStore, BadRecordsKeepThePlanesBefore) {
  struct Row {
    const char* name;
    const char* file;
    std::size_t kept;
    const char* message;  // the one line printed after the load's own first line
  };
  const Row rows[] = {
      {"ends early", "1 3\n12 22 31\n12 22\n", 1,
       "plane.txt: plane 2 of 3 is missing, the file ends early; kept 1 of 3 planes\n"},
      {"not a number", "1 3\n12 22 31\n12 abc 31\n12 22 31.5\n", 1,
       "plane.txt: plane 2 of 3 holds a value that is not a number; kept 1 of 3 planes\n"},
      {"trailing garbage in a number", "1 2\n12 22 31x\n12 22 31\n", 0,
       "plane.txt: plane 1 of 2 holds a value that is not a number; kept 0 of 2 planes\n"},
      {"type 2 cut short", "2 1\n0 0 1\n1 0 0\n", 0,
       "plane.txt: plane 1 of 1 is missing, the file ends early; kept 0 of 1 planes\n"},
      {"negative count", "1 -2\n12 22 31\n", 0, "plane.txt: the plane count -2 is negative\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    model->planeCenter = Vec3(0.25f, 0.25f, 0.25f);
    std::string out = load(r.file);
    std::string first = out.substr(0, out.find('\n') + 1);
    EXPECT_EQ(out.substr(first.size()), r.message);
    EXPECT_FALSE(model->storeOpOk);
    EXPECT_EQ(model->contourVerts.size(), r.kept);
    expectConsistentStore();
    if (r.kept > 0) {
      EXPECT_EQ(model->selectedContour, 0);
      expectVec(model->planeCenter, -0.75f, -0.75f, -1.125f);
      EXPECT_EQ(model->curVerts, model->contourVerts.back());
    } else {
      expectVec(model->planeCenter, 0.25f, 0.25f, 0.25f);
    }
  }
  // The echo holds exactly the planes that were used.
  load("1 3\n12 22 31\n12 22\n");
  EXPECT_EQ(readFile("plane1.txt"), "1 1\n-0.750000,-0.750000,-1.125000\n");
}

TEST_F(ContourStore, BadHeader) {
  for (const char* text : {"", "one 2\n", "1\n", "1 99999999999\n"}) {
    SCOPED_TRACE(text);
    std::string out = load(text);
    EXPECT_EQ(out,
              "plane.txt: the header (file type and plane count) is missing or not a number\n");
    EXPECT_FALSE(model->storeOpOk);
    EXPECT_TRUE(model->contourVerts.empty());
  }
}

// A plane whose numbers are not finite, or leave the float range once normalised, is refused
// with a line naming it; the planes after it load all the same, and the echo file lists only
// the planes used.
TEST_F(ContourStore, PlanesThatCannotBeUsedAreSkipped) {
  const char* notFinite =
      "plane.txt: plane 2 of 3 holds a value that is not a finite number; the plane is skipped\n";
  const char* overflow =
      "plane.txt: plane 2 of 3 holds a value that overflows once normalised; the plane is "
      "skipped\n";
  const std::string good2 = "0 0 1\n1 0 0\n0 1 0\n10 20 130\n";
  struct Row {
    const char* name;
    std::string file;
    const char* message;
  };
  const Row rows[] = {
      {"nan", "1 3\n12 22 31\nnan 22 31\n12 22 31.5\n", notFinite},
      {"inf", "1 3\n12 22 31\n12 -inf 31\n12 22 31.5\n", notFinite},
      {"beyond the float range", "1 3\n12 22 31\n12 22 1e39\n12 22 31.5\n", notFinite},
      {"type 2, nan axis", "2 3\n" + good2 + "0 0 nan\n1 0 0\n0 1 0\n10 20 130\n" + good2,
       notFinite},
      // Distances to a normal of length 1.4e38 overflow: every vertex would classify as NaN.
      {"type 2, huge normal", "2 3\n" + good2 + "1e38 1e38 0\n1 0 0\n0 1 0\n10 20 130\n" + good2,
       overflow},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string out = load(r.file);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_FALSE(model->storeOpOk);
    EXPECT_EQ(model->contourVerts.size(), 2u);
    EXPECT_FALSE(model->contourVerts[1].empty());
    expectConsistentStore();
    const std::string echo = readFile(r.file[0] == '1' ? "plane1.txt" : "plane2.txt");
    EXPECT_EQ(echo.rfind(r.file[0] == '1' ? "1 2\n" : "2 2\n", 0), 0u) << echo;
    EXPECT_EQ(echo.find("inf"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("nan"), std::string::npos) << echo;
  }

  // A later record that stops the load counts only the planes kept.
  std::string out = load("1 3\n12 22 31\nnan 22 31\n12 22\n");
  EXPECT_NE(out.find("plane.txt: plane 3 of 3 is missing, the file ends early; kept 1 of 3 planes\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(model->contourVerts.size(), 1u);

  // A mesh of edge 1 scales type-1 points by 3: -3.4e38 is a float, its normalised value is not.
  writeFile("small.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 1\n3 0 1 2\n");
  testing::internal::CaptureStdout();
  Model small("small.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(small.loaded);
  writeFile("plane.txt", "1 3\n0.5 0.5 0.5\n0.5 0.5 -3.4e38\n0.5 0.5 0.25\n");
  CoutCapture captured;
  small.loadPlanes();
  EXPECT_NE(captured.text().find(overflow), std::string::npos) << captured.text();
  EXPECT_EQ(small.contourVerts.size(), 2u);
  EXPECT_EQ(readFile("plane1.txt"), "1 2\n0.000000,0.000000,0.000000\n0.000000,0.000000,-0.750000\n");
}

// The echo file only mirrors the load: when it cannot be written the load warns and goes on.
// Loading the echo file itself loads it and leaves it as it is.
TEST_F(ContourStore, EchoFileNeverStopsALoad) {
  std::filesystem::create_directory("plane1.txt");
  EXPECT_EQ(load("1 1\n12 22 31\n"),
            "total lines:1\nUnable to open file plane1.txt to write! (Is a directory) The planes "
            "are loaded without it.\n");
  EXPECT_TRUE(model->storeOpOk);
  EXPECT_EQ(model->contourVerts.size(), 1u);
  expectVec(model->planeCenter, -0.75f, -0.75f, -1.125f);
  EXPECT_TRUE(std::filesystem::is_directory("plane1.txt"));

  const std::string list = "2 1\n0 0 1\n1 0 0\n0 1 0\n10 20 130\n";
  writeFile("plane2.txt", list);
  CoutCapture out;
  model->loadPlaneFile("./plane2.txt");
  EXPECT_EQ(out.text(),
            "in read type 2!\n./plane2.txt is the echo file plane2.txt of this load; it is loaded "
            "and left as it is\ncenter:-1.5 -1.5 -1.2\n");
  EXPECT_TRUE(model->storeOpOk);
  EXPECT_EQ(model->contourVerts.size(), 1u);
  EXPECT_EQ(readFile("plane2.txt"), list);
}

TEST_F(ContourStore, EmptyAndMissingPlanes) {
  // A plane that misses the mesh stores an empty contour and its frame all the same.
  load("1 2\n12 22 31\n12 22 100\n");
  ASSERT_EQ(model->contourVerts.size(), 2u);
  EXPECT_TRUE(model->contourVerts[1].empty() && model->contourEdges[1].empty());
  EXPECT_EQ(model->contourFrames.size(), 18u);
  EXPECT_TRUE(model->curVerts.empty());

  // Zero planes: an empty store, and the plane frame stays where it was.
  model->planeCenter = Vec3(0.5f, 0, 0);
  load("2 0\n");
  EXPECT_TRUE(model->storeOpOk);
  EXPECT_TRUE(model->contourVerts.empty());
  EXPECT_EQ(model->selectedContour, -1);
  expectVec(model->planeCenter, 0.5f, 0, 0);
  EXPECT_EQ(readFile("plane2.txt"), "2 0\n");
}

TEST_F(ContourStore, NamedPlaneFile) {
  std::filesystem::create_directory("sub");
  writeFile("sub/p.txt", "1 1\n12 22 31\n");
  {
    CoutCapture out;
    model->loadPlaneFile("sub/p.txt");
  }
  EXPECT_TRUE(model->storeOpOk);
  EXPECT_EQ(model->contourVerts.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists("plane1.txt"));  // echo files keep their names

  CoutCapture out;
  model->loadPlaneFile("sub/none.txt");
  EXPECT_NE(out.text().find("sub/none.txt does not exist!\n"), std::string::npos);
}

// Fills the store with n contours whose single point carries the contour's original index.
void fillStore(Model& m, int n, int selected) {
  m.contourVerts.clear();
  m.contourEdges.clear();
  m.contourFrames.clear();
  for (int i = 0; i < n; ++i) {
    m.contourVerts.push_back({static_cast<float>(i), 0, 0});
    m.contourEdges.push_back({});
    m.contourFrames.insert(m.contourFrames.end(), 9, static_cast<float>(i));
  }
  m.selectedContour = selected;
}

TEST_F(ContourStore, SelectNextWraps) {
  fillStore(*model, 3, -1);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    model->selectNextContour();
    seen.push_back(model->selectedContour);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
  fillStore(*model, 0, 2);
  model->selectNextContour();
  EXPECT_EQ(model->selectedContour, -1);
}

TEST_F(ContourStore, RemoveSelectedMovesSelection) {
  struct Row {
    int n, selected;
    int selectedAfter;
    std::vector<float> idsAfter;  // original indices of the contours left, in order
  };
  const Row rows[] = {
      {5, 1, 2, {0, 2, 3, 4}},  // from the middle: the one that stood at k + 2
      {5, 3, 0, {0, 1, 2, 4}},  // (3 + 1) mod 4
      {5, 4, 0, {0, 1, 2, 3}},  // the last one: wraps to 0
      {5, 0, 1, {1, 2, 3, 4}}, {2, 0, 0, {1}},
      {1, 0, -1, {}},  // the only one: empty store, no selection
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("n=" + std::to_string(r.n) + " selected=" + std::to_string(r.selected));
    fillStore(*model, r.n, r.selected);
    CoutCapture out;
    model->removeSelectedContour();
    EXPECT_EQ(out.text(), "to remove " + std::to_string(r.selected) + "th contour\n");
    EXPECT_TRUE(model->storeOpOk);
    EXPECT_EQ(model->selectedContour, r.selectedAfter);
    std::vector<float> ids, frameIds;
    for (const auto& v : model->contourVerts) ids.push_back(v[0]);
    for (std::size_t i = 0; i < model->contourFrames.size(); i += 9)
      frameIds.push_back(model->contourFrames[i + 8]);
    EXPECT_EQ(ids, r.idsAfter);
    EXPECT_EQ(frameIds, r.idsAfter);
    expectConsistentStore();
  }
}

TEST_F(ContourStore, RemoveWithoutSelectionChangesNothing) {
  fillStore(*model, 0, -1);
  CoutCapture out;
  model->removeSelectedContour();
  EXPECT_EQ(out.text(), "to remove -1th contour\nThe selected contour does not exist! Error!\n");
  EXPECT_FALSE(model->storeOpOk);
  fillStore(*model, 2, -1);
  model->removeSelectedContour();
  EXPECT_EQ(model->contourVerts.size(), 2u);
  EXPECT_EQ(model->contourFrames.size(), 18u);
}

}  // namespace
}  // namespace planecut
