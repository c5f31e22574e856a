// Measurement, loop and SVG files of contour loops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "slice/contour_loops.h"
#include "slice/contour_measure.h"
#include "slice/contour_svg.h"
#include "slice/loop_writers.h"
#include "test_support.h"

namespace planecut {
namespace {

using test::CoutCapture;
using test::readFile;

// A square of side 2 (display) with a square hole of side 1 and an open polyline beside them.
// Mesh units: scale 0.5 (boundsExtent 6) and corner (10, 20, 30), so display lengths double:
// outer area 16, hole 4, open length 2 + 2.
struct Section {
  std::vector<float> pts = {
      -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0,                 // outer, counterclockwise
      -0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0,  // hole, also
      2, 0, 0, 3, 0, 0, 3, 1, 0,                               // open
  };
  std::vector<std::int32_t> edges = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 8, 9, 9, 10};
  LoopSettings settings() const {
    const float corner[3] = {10, 20, 30}, right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    return LoopSettings::forMesh(DisplayCube(corner, 6.0f), right, up);
  }
  ContourLoops loops() const { return findContourLoops(pts, edges, settings()); }
};

class LoopWriters : public test::ScratchDirTest {};

TEST_F(LoopWriters, MeasureCsv) {
  const Section s;
  MeasureFileWriter w;
  ASSERT_TRUE(w.open("m.csv"));
  ASSERT_TRUE(w.addPlane(1, s.loops()));
  ASSERT_TRUE(w.addPlane(2, findContourLoops({}, {}, s.settings())));  // no loops
  ASSERT_TRUE(w.addPlane(3, s.loops()));
  ASSERT_TRUE(w.finish());
  // Centroids: display (0, 0, 0) is mesh (13, 23, 33); the open polyline's centre of length is
  // display (2.75, 0.25, 0). Plane 2 has no loops: one row says so (loop 0, no points), as the
  // JSON file has its entry.
  const std::string rows[] = {
      ",1,1,4,16.0,16.0,0,13.0,23.0,33.0\n",
      ",2,1,4,8.0,-4.0,1,13.0,23.0,33.0\n",
      ",3,0,3,4.0,0.0,0,18.5,23.5,33.0\n",
  };
  std::string expected = "plane,loop,closed,points,length,area,depth,cx,cy,cz\n";
  for (const std::string& r : rows) expected += "1" + r;
  expected += "2,0,,0,0,0,,,,\n";
  for (const std::string& r : rows) expected += "3" + r;
  EXPECT_EQ(readFile("m.csv"), expected);
}

TEST_F(LoopWriters, MeasureJson) {
  const Section s;
  MeasureFileWriter w;
  ASSERT_TRUE(w.open("m.json"));
  ASSERT_TRUE(w.addPlane(1, s.loops()));
  ASSERT_TRUE(w.addPlane(2, findContourLoops({}, {}, s.settings())));
  ASSERT_TRUE(w.finish());
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(readFile("m.json"));
  ASSERT_EQ(j["planes"].size(), 2u);
  const auto& p = j["planes"][0];
  std::vector<std::string> keys;
  for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"plane", "area", "length", "loops", "open_loops",
                                            "junctions", "near_duplicates"}));
  EXPECT_EQ(p["plane"], 1);
  EXPECT_EQ(p["area"], 12.0);  // outer minus hole
  EXPECT_EQ(p["length"], 28.0);
  EXPECT_EQ(p["open_loops"], 1);
  EXPECT_EQ(p["junctions"], 0);
  EXPECT_EQ(p["near_duplicates"], 0);
  ASSERT_EQ(p["loops"].size(), 3u);
  EXPECT_EQ(p["loops"][1].dump(),
            R"({"closed":true,"points":4,"length":8.0,"area":-4.0,"depth":1,)"
            R"("centroid":[13.0,23.0,33.0]})");
  EXPECT_EQ(p["loops"][2]["closed"], false);
  EXPECT_EQ(j["planes"][1].dump(),
            R"({"plane":2,"area":0.0,"length":0.0,"loops":[],"open_loops":0,"junctions":0,)"
            R"("near_duplicates":0})");
}

TEST_F(LoopWriters, LoopsJson) {
  const Section s;
  const ContourLoops loops = s.loops();
  LoopsFileWriter w;
  ASSERT_TRUE(w.open("l.json"));
  ASSERT_TRUE(w.addPlane(7, s.pts.data(), loops, s.settings()));
  ASSERT_TRUE(w.finish());
  const nlohmann::json j = nlohmann::json::parse(readFile("l.json"));
  const auto& p = j["planes"][0];
  EXPECT_EQ(p["plane"], 7);
  ASSERT_EQ(p["loops"].size(), 3u);
  // The outer square, counterclockwise from display (-1, -1, 0), not repeating its first point.
  EXPECT_EQ(p["loops"][0].dump(),
            R"({"closed":true,"points":[[11.0,21.0,33.0],[15.0,21.0,33.0],[15.0,25.0,33.0],)"
            R"([11.0,25.0,33.0]]})");
  // The hole, given counterclockwise, is turned to run clockwise.
  EXPECT_EQ(p["loops"][1]["points"][0].dump(), "[12.0,22.0,33.0]");
  EXPECT_EQ(p["loops"][1]["points"][1].dump(), "[12.0,24.0,33.0]");
  EXPECT_EQ(p["loops"][2]["closed"], false);
  EXPECT_EQ(p["loops"][2]["points"].size(), 3u);
}

TEST_F(LoopWriters, SvgFillsHolesEvenOddAndMarksOpenEnds) {
  const Section s;
  ASSERT_TRUE(writeLoopsSvg("s.svg", s.pts.data(), s.loops(), s.settings()));
  const std::string svg = readFile("s.svg");
  EXPECT_NE(svg.find("fill-rule=\"evenodd\""), std::string::npos);
  // One filled path holding both closed loops, each closed with Z.
  const std::size_t filled = svg.find("fill-rule");
  const std::string path = svg.substr(filled, svg.find("/>", filled) - filled);
  EXPECT_EQ(std::count(path.begin(), path.end(), 'Z'), 2);
  EXPECT_EQ(std::count(path.begin(), path.end(), 'M'), 2);
  // The open loop in its own colour with both ends marked.
  EXPECT_NE(svg.find("fill=\"none\" stroke=\"#c000c0\""), std::string::npos);
  std::size_t circles = 0;
  for (std::size_t at = 0; (at = svg.find("<circle", at)) != std::string::npos; ++at) ++circles;
  EXPECT_EQ(circles, 2u);

  ASSERT_TRUE(writeLoopsSvg("e.svg", nullptr, findContourLoops({}, {}, s.settings()),
                            s.settings()));
  EXPECT_NE(readFile("e.svg").find("empty contour"), std::string::npos);
}

TEST_F(LoopWriters, RoundScaleLengths) {
  const struct {
    double limit, length;
  } rows[] = {{1, 1},     {0.99, 0.5},    {3, 2},          {7.5, 5},        {10, 10},    {19.9, 10},
              {120, 100}, {0.001, 0.001}, {0.0042, 0.002}, {4.9999e6, 2e6}, {5e-9, 5e-9}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.limit);
    EXPECT_DOUBLE_EQ(roundScaleLength(r.limit), r.length);
  }
}

// Two contours at one scale: the same pixels per mesh unit in both pictures, the larger filling
// the drawing area, each centred, and a scale bar of a round length that matches the scale.
TEST_F(LoopWriters, SvgAtOneScale) {
  const Section s;
  // The same loops shrunk to a quarter about display (1, 0, 0).
  std::vector<float> small = s.pts;
  for (std::size_t i = 0; i < small.size(); ++i)
    small[i] = i % 3 == 0 ? 1 + (small[i] - 1) / 4 : small[i] / 4;
  const ContourLoops smallLoops = findContourLoops(small, s.edges, s.settings());
  // Mesh units: the section is 8 wide (display -1 .. 3) and 4 high.
  const double bigSpan = contourSpan(s.pts.data(), s.pts.size() / 3, s.settings());
  EXPECT_DOUBLE_EQ(bigSpan, 8);
  EXPECT_DOUBLE_EQ(contourSpan(small.data(), small.size() / 3, s.settings()), 2);
  EXPECT_EQ(contourSpan(nullptr, 0, s.settings()), 0);

  ASSERT_TRUE(writeLoopsSvgAtScale("big.svg", s.pts.data(), s.loops(), s.settings(), bigSpan));
  ASSERT_TRUE(writeLoopsSvgAtScale("small.svg", small.data(), smallLoops, s.settings(), bigSpan));
  const test::SvgPicture big = test::readSvgPicture(readFile("big.svg"));
  const test::SvgPicture little = test::readSvgPicture(readFile("small.svg"));
  ASSERT_TRUE(big.hasPath && little.hasPath);
  // The filled loops are 4 x 4 mesh units in the big one, 1 x 1 in the small one: 60 px a unit.
  EXPECT_NEAR(big.width(), 240, 1e-3);
  EXPECT_NEAR(little.width(), 60, 1e-3);
  EXPECT_NEAR(little.height(), 60, 1e-3);
  // The big one's closed loops are the left half of its box, which spans 16 .. 496 across and
  // is centred down the 480-pixel drawing area.
  EXPECT_NEAR(big.lo[0], 16, 1e-3);
  EXPECT_NEAR((big.lo[1] + big.hi[1]) / 2, 256, 1e-3);
  // Small: the box is 2 x 1 units (120 x 60 px) centred at (256, 256).
  EXPECT_NEAR(little.lo[0], 256 - 60, 1e-3);
  EXPECT_NEAR(little.lo[1], 256 - 30, 1e-3);
  // Scale bar: at most a quarter of the 8-unit span, so 2 units, 120 px, in both pictures.
  for (const test::SvgPicture* p : {&big, &little}) {
    EXPECT_EQ(p->barLabel, "2");
    EXPECT_NEAR(p->barPixels, 120, 1e-3);
  }
  EXPECT_NE(readFile("big.svg").find("height=\"544\""), std::string::npos);

  // Pictures scaled on their own have no bar and fill the drawing area each.
  ASSERT_TRUE(writeLoopsSvg("own.svg", small.data(), smallLoops, s.settings()));
  const test::SvgPicture own = test::readSvgPicture(readFile("own.svg"));
  EXPECT_EQ(own.barLabel, "");
  EXPECT_NEAR(own.width(), 240, 1e-3);

  // An empty contour still shows the scale.
  ASSERT_TRUE(writeLoopsSvgAtScale("e.svg", nullptr, findContourLoops({}, {}, s.settings()),
                                   s.settings(), 0.3));
  const std::string empty = readFile("e.svg");
  EXPECT_NE(empty.find("empty contour"), std::string::npos);
  EXPECT_EQ(test::readSvgPicture(empty).barLabel, "0.05");
  EXPECT_NEAR(test::readSvgPicture(empty).barPixels, 0.05 * 480 / 0.3, 1e-3);
}

// A file that cannot be completed leaves nothing behind and an older file as it was.
TEST_F(LoopWriters, FailedWritesLeaveNoTrace) {
  const Section s;
  {
    CoutCapture out;
    MeasureFileWriter w;
    EXPECT_FALSE(w.open("missing-dir/m.csv"));
    EXPECT_EQ(out.text(), "Unable to open file missing-dir/m.csv to write! (No such file or directory)\n");
  }
  {
    CoutCapture out;
    MeasureFileWriter w;
    EXPECT_FALSE(w.open("m.txt"));
    EXPECT_EQ(out.text(), "Measurement file m.txt must end in .csv or .json\n");
  }
  test::writeFile("old.json", "old");
  {
    LoopsFileWriter w;
    ASSERT_TRUE(w.open("old.json"));
    ASSERT_TRUE(w.addPlane(1, s.pts.data(), s.loops(), s.settings()));
    // Abandoned before finish: the writer goes away, so must its temporary file.
  }
  EXPECT_EQ(readFile("old.json"), "old");
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);

  // A finished file gets the usual permissions, not the private ones of a temporary file.
  MeasureFileWriter w;
  ASSERT_TRUE(w.open("m.json"));
  ASSERT_TRUE(w.finish());
  struct stat st {};
  ASSERT_EQ(stat("m.json", &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(LoopText, ConsoleLinesAndOverlayLine) {
  const Section s;
  const ContourLoops loops = s.loops();
  std::ostringstream out;
  printMeasurements(out, s.pts.data(), loops, s.settings());
  EXPECT_EQ(out.str(),
            "Contour: 3 loops, 2 closed, 1 open; area 12; length 28; junctions 0; "
            "near-duplicates 0\n"
            "  loop 1: closed, 4 points, length 16, area 16, depth 0, centroid (13, 23, 33); "
            "in the plane: centroid (13, 23), box (11, 21) to (15, 25)\n"
            "  loop 2: closed, 4 points, length 8, area -4, depth 1, centroid (13, 23, 33); "
            "in the plane: centroid (13, 23), box (12, 22) to (14, 24)\n"
            "  loop 3: open, 3 points, length 4, area 0, depth 0, centroid (18.5, 23.5, 33); "
            "in the plane: centroid (18.5, 23.5), box (17, 23) to (19, 25)\n");
  EXPECT_EQ(loopSummaryLine(loops), "Loops: 3 (2 closed, 1 open)  area 12  length 28");

  // Junctions in mesh units, and what was left out.
  const std::vector<float> pts = {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, std::nanf(""), 0, 0};
  const ContourLoops bad =
      findContourLoops(pts, {0, 1, 0, 2, 0, 3, 9, 9}, s.settings());
  std::ostringstream out2;
  printMeasurements(out2, pts.data(), bad, s.settings());
  const std::string text = out2.str();
  EXPECT_NE(text.find("  junction at (13, 23, 33): 3 edges\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  1 point is not a number: left out of the loops\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  1 edge names a point that does not exist: left out\n"), std::string::npos) << text;
  EXPECT_EQ(loopSummaryLine(bad), "Loops: 3 (0 closed, 3 open)  area 0  length 6  junctions 1");
}

}  // namespace
}  // namespace planecut
