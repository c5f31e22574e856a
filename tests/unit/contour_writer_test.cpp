/*
 * Pins down the text that the model's contour writers put into numbered files and onto stdout, and
 * what the plain-text reader accepts. The fixture loads one box; a test then either places
 * contours in the store by hand or cuts one by shifting the plane, calls a writer, and compares
 * the resulting files. File names are bare numbers in the working directory, so tests create files
 * or directories beforehand to steer which number is used or to make a write fail. Success or
 * failure is read from storeOpOk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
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

// The text form of the nine floats that store() appends, grouped in threes; change the two
// together.
const char* kPlaneFileAxes =
    "{{0.000000,0.000000,1.000000},{0.000000,1.000000,0.000000},{1.000000,0.000000,0.000000}}";

class ContourWriter : public test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    writeFile("box.off", kBoxOff);  // normalisation cube: corner (10, 20, 30), edge 8
    model = std::make_unique<Model>("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a model that
    // did not load.
    ASSERT_TRUE(model->loaded);
  }
  // Bypasses the cutting code and keeps the three store arrays in step: one entry of points, one
  // of edges, and nine floats of axes, so contour k owns contourFrames[9k] to [9k + 8]. Edges are
  // pairs of zero-based point indices. It also sets selectedContour to 0, which a test that
  // watches the selection has to undo.
  void store(std::vector<float> pts, std::vector<std::int32_t> edges) {
    model->contourVerts.push_back(std::move(pts));
    model->contourEdges.push_back(std::move(edges));
    const float frame[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    model->contourFrames.insert(model->contourFrames.end(), frame, frame + 9);
    model->selectedContour = 0;
  }

  std::unique_ptr<Model> model;
};

// The writers transform points back at the fixed rate 3/1000: (-1.5, -1.5, -1.5) is the cube
// corner and (0, 0, 0) lies 500 units from it, whatever the mesh's own size (8 here).
TEST_F(ContourWriter, WriteAllFormat) {
  store({-1.5f, -1.5f, -1.5f, 0, 0, 0}, {0, 1});
  store({}, {});  // a plane that missed the mesh
  // x = 1.5 becomes (1.5 + 1.5) / 0.003 + 10 = 1010. Indices are written one-based, so the closing
  // edge 2-0 appears as {3,1}.
  store({-1.5f, -1.5f, -1.5f, 0, 0, 0, 1.5f, 0, 0}, {0, 1, 1, 2, 2, 0});
  // writeAllContours numbers files by position in the store and replaces what is there, unlike
  // writeCurrentContour, which looks for a free number.
  writeFile("2", "old contents that must go");
  CoutCapture out;
  model->writeAllContours();
  EXPECT_TRUE(model->storeOpOk);
  const std::string perFile = "rate is:0.003\nwriting vertex done!\nwriting edge done!\n";
  EXPECT_EQ(out.text(), "Start writing all ....\n" + perFile + perFile + perFile + "done!\n");
  EXPECT_EQ(readFile("1"), std::string("{") + kPlaneFileAxes +
                               ",{{10.000000,20.000000,30.000000},{510.000000,520.000000,"
                               "530.000000}},{{1,2}}}");
  EXPECT_EQ(readFile("2"), std::string("{") + kPlaneFileAxes + ",{},{}}");
  EXPECT_EQ(readFile("3"), std::string("{") + kPlaneFileAxes +
                               ",{{10.000000,20.000000,30.000000},{510.000000,520.000000,"
                               "530.000000},{1010.000000,520.000000,530.000000}},"
                               "{{1,2},{2,3},{3,1}}}");
  EXPECT_FALSE(std::filesystem::exists("4"));
}

// Points are formatted without printf; the text must still be exactly "%f" of the
// back-transformed float, at every magnitude, including ties at the seventh decimal (which round
// half to even) and values that printf writes with more than 12 integer digits.
TEST_F(ContourWriter, PointsFormatExactlyLikePrintf) {
  // The first point is the cube corner, so its offset is 0 and the printed values are these
  // themselves: 0.0078125 rounds down to 0.007812 and 0.0234375 up to 0.023438, the even last
  // digit in both cases.
  const float corner[3] = {0.0f, 0.0078125f, 0.0234375f};  // 2^-7 and 3 * 2^-7: exact ties
  for (int k = 0; k < 3; ++k) model->boundsCorner[k] = corner[k];
  // In the second point 1e12 / 0.003 has 15 digits before the decimal point, and -1e20 gives 23.
  std::vector<float> pts{-1.5f, -1.5f, -1.5f, -1.5f, 1e12f, -1e20f};
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> exponent(-30.0f, 14.0f);
  std::bernoulli_distribution negative(0.5);
  for (int i = 0; i < 30000; ++i) {
    float p = std::pow(10.0f, exponent(rng));
    if (i % 3 == 0) p = -1.5f + p * 1e-6f;  // results near 0 and tiny ones
    pts.push_back(negative(rng) ? -p : p);
  }
  // The count must be a multiple of 3. With 6 + 30000 values nothing is cut off; the line matters
  // if the loop count changes.
  pts.resize(pts.size() / 3 * 3);
  store(pts, {0, 1});
  CoutCapture out;
  model->writeAllContours();

  std::string expected = std::string("{") + kPlaneFileAxes + ",{";
  char buf[256];
  for (std::size_t i = 0; i < pts.size(); i += 3) {
    float r[3];
    // Repeats the back-transform in float and in this order, because the test compares the digits
    // of the rounded float; double arithmetic would print different ones.
    for (int k = 0; k < 3; ++k) r[k] = (pts[i + k] + 1.5f) / (3.0f / 1000.0f) + corner[k];
    std::snprintf(buf, sizeof buf, "%s{%f,%f,%f}", i == 0 ? "" : ",", r[0], r[1], r[2]);
    expected += buf;
  }
  expected += "},{{1,2}}}";
  const std::string text = readFile("1");
  EXPECT_EQ(text.substr(0, 160), expected.substr(0, 160));
  // The first point follows "{", the axes and ",{", hence an offset of 1 + 2 characters beyond the
  // axes.
  EXPECT_EQ(text.find("{0.000000,0.007812,0.023438}"), std::string(kPlaneFileAxes).size() + 3);
  ASSERT_EQ(text.size(), expected.size());
  // Compares slices of 200 bytes and stops at the first difference, so a failure prints a short
  // excerpt and not the whole text of 10002 points.
  for (std::size_t at = 0; at < text.size(); at += 200) {
    if (text.compare(at, 200, expected, at, 200) != 0) {
      ADD_FAILURE() << "differs near byte " << at << ":\n"
                    << text.substr(at, 200) << "\n"
                    << expected.substr(at, 200);
      break;
    }
  }
}

TEST_F(ContourWriter, WriteAllStopsAtAFileThatCannotBeCreated) {
  for (int i = 0; i < 3; ++i) store({0, 0, 0, 1, 1, 1}, {0, 1});
  // A directory cannot be opened for writing, so the second of three contours fails: file 1 stays,
  // file 3 is never begun, and the store keeps its three entries.
  std::filesystem::create_directory("2");
  CoutCapture out;
  model->writeAllContours();
  EXPECT_FALSE(model->storeOpOk);
  EXPECT_EQ(out.text(),
            "Start writing all ....\nrate is:0.003\nwriting vertex done!\nwriting edge done!\n"
            "Unable to open file 2 to write! (Is a directory)\n");
  EXPECT_TRUE(std::filesystem::is_regular_file("1"));
  EXPECT_FALSE(std::filesystem::exists("3"));
  EXPECT_EQ(model->contourVerts.size(), 3u);
}

TEST_F(ContourWriter, WriteCurrentTakesTheFirstFreeNumber) {
  writeFile("1", "keep me");
  std::filesystem::create_directory("2");  // anything of that name is taken
  model->shiftPlane(-1.0f);                // z = -1 cuts the box's side walls
  ASSERT_FALSE(model->curEdges.empty());
  // Gives the store one earlier entry, so the written contour must land at index 1. The selection
  // is then reset because store() has already set it to 0, the value expected after the write.
  store({0, 0, 0}, {});
  model->selectedContour = -1;

  CoutCapture out;
  model->writeCurrentContour();
  EXPECT_TRUE(model->storeOpOk);
  EXPECT_EQ(out.text(),
            "Start writing ....\nfname is :1\nfname is :2\nfname is :3\n3\n"
            "size is:8\tDIM is1.5\trate is:0.003\nwriting vertex done!\nwriting edge done!\n");
  EXPECT_EQ(readFile("1"), "keep me");
  const std::string text = readFile("3");
  // Axes of the current plane in the order normal, up, right.
  EXPECT_EQ(text.rfind("{{{0.000000,0.000000,1.000000},{0.000000,1.000000,0.000000},"
                       "{1.000000,0.000000,0.000000}},{{",
                       0),
            0u);
  EXPECT_EQ(text.substr(text.size() - 2), "}}");
  EXPECT_EQ(text.find(",}"), std::string::npos);  // no comma before a closing brace
  EXPECT_EQ(text.find("\n"), std::string::npos);

  // Appended to the store as its last entry, with the axes normal, up, right.
  ASSERT_EQ(model->contourVerts.size(), 2u);
  EXPECT_EQ(model->contourVerts[1], model->curVerts);
  EXPECT_EQ(model->contourEdges[1], model->curEdges);
  // Skips the nine floats of the contour stored by hand.
  EXPECT_EQ(std::vector<float>(model->contourFrames.begin() + 9, model->contourFrames.end()),
            (std::vector<float>{0, 0, 1, 0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(model->selectedContour, 0);

  // Written again from the store, the contour gives the same file.
  std::filesystem::remove_all("2");
  model->writeAllContours();
  // Index 1 goes to file 2, which is possible only once the directory of that name is gone.
  EXPECT_EQ(readFile("2"), text);
}

TEST_F(ContourWriter, PlainTextRoundTrip) {
  model->shiftPlane(-1.0f);
  const std::vector<float> pts = model->curVerts;
  const std::vector<std::int32_t> edges = model->curEdges;
  // The writer takes the first free number from 0 while the reader opens 1.txt, so 0.txt has to be
  // occupied for the two to meet.
  writeFile("0.txt", "taken");
  {
    CoutCapture out;
    model->writeContourText();
    EXPECT_EQ(out.text(), "1.txt\n");
  }
  const std::string text = readFile("1.txt");
  EXPECT_EQ(text.substr(0, text.find('\n')),
            std::to_string(pts.size() / 3) + " " + std::to_string(edges.size() / 2));

  // Emptied so that the values compared below can only come from the file.
  model->curVerts.clear();
  model->curEdges.clear();
  CoutCapture out;
  model->readContourText();
  EXPECT_TRUE(model->storeOpOk);
  ASSERT_EQ(model->curVerts.size(), pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_NEAR(model->curVerts[i], pts[i], 1e-6);
  EXPECT_EQ(model->curEdges, edges);
  // The nested find locates the end of the second line; only the first two lines of output are
  // compared, and they show one-based indices.
  EXPECT_EQ(
      out.text().substr(0, out.text().find('\n', out.text().find('\n') + 1) + 1),
      "edge[0]" + std::to_string(edges[0] + 1) + "\nedge[1]" + std::to_string(edges[1] + 1) + "\n");
}

TEST_F(ContourWriter, PlainTextReaderRejectsBadFiles) {
  struct Row {
    const char* name;
    const char* text;
    const char* message;
  };
  // Indices in the file are one-based: with two points, 1 and 2 are valid, while 3 and 0 are
  // refused.
  const Row rows[] = {
      {"edge past the points", "2 1\n0 0 0\n1 1 1\n1 3\n", "1.txt: edge 1 names a point outside"},
      {"edge index 0", "2 1\n0 0 0\n1 1 1\n0 1\n", "1.txt: edge 1 names a point outside"},
      {"short point list", "3 0\n0 0 0\n1 1 1\n", "1.txt: point 3 of 3 is missing"},
      {"negative count", "-1 0\n", "1.txt: the point and edge counts"},
  };
  // A marker contour: a rejected file must leave the current points as they were.
  model->curVerts = {5, 5, 5};
  model->curEdges = {};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    writeFile("1.txt", r.text);
    CoutCapture out;
    model->readContourText();
    EXPECT_FALSE(model->storeOpOk);
    EXPECT_NE(out.text().find(r.message), std::string::npos) << out.text();
    EXPECT_EQ(model->curVerts, (std::vector<float>{5, 5, 5}));
  }
  std::filesystem::remove("1.txt");
  CoutCapture out;
  model->readContourText();
  EXPECT_EQ(out.text(), "Unable to open file 1.txt to read! (No such file or directory)\n");
}

}  // namespace
}  // namespace planecut
