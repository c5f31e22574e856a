// The DXF and VTK PolyData exports, read back by the group codes and the XML they are made of:
// every loop with its own coordinates, flags and cell data, nothing left on failure, and the same
// files from the batch tool's streamed and stored runs and the console.
#include "slice/cad_writers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// ---- reading the files back ----

struct Group {
  // Holds -1 when the code line did not start with a number; readDxf has then already failed the
  // test.
  int code;
  std::string value;
};

// A DXF file as its (code, value) pairs; a code line that is not a whole number fails the test.
std::vector<Group> readDxf(const std::string& text) {
  std::vector<Group> out;
  std::istringstream in(text);
  std::string code, value;
  // The format alternates a code line with a value line, so each pass takes two lines and an odd
  // line at the end is a failure of its own.
  while (std::getline(in, code)) {
    if (!std::getline(in, value)) {
      ADD_FAILURE() << "group code " << code << " without a value";
      break;
    }
    // stoi accepts a numeric prefix, so the count of characters used is checked against the whole
    // line: "10x" gives 10 but uses 2 of 3 characters and fails. Leading blanks are counted as
    // used, so a padded "  0" passes. When stoi throws, used stays 0 and the same check reports
    // it.
    std::size_t used = 0;
    int c = -1;
    try {
      c = std::stoi(code, &used);
    } catch (...) {
    }
    if (used != code.size() || code.empty()) ADD_FAILURE() << "not a group code: \"" << code << '"';
    out.push_back({c, value});
  }
  return out;
}

// The point is checked in the text because strtod reads "3" and "3.0" alike, so the parsed number
// could not show the difference.
double real(const Group& g) {
  // What CAD programs write and the stricter readers expect: a point in every real.
  EXPECT_NE(g.value.find('.'), std::string::npos) << g.value;
  return std::strtod(g.value.c_str(), nullptr);
}

// One entity from the ENTITIES section, with the coordinates of its points flattened as x, y, z in
// file order. flags stays -1 when the entity has no group 70, which is how a POINT is told from a
// polyline in the checks.
struct DxfPolyline {
  std::string entity;  // POLYLINE or POINT
  std::string layer;
  int flags = -1;
  std::vector<double> xyz;
  bool vertexFlagsOk = true;
};

// layers and layerCount are read independently, so a test can compare the count the table declares
// with the entries that follow it.
struct DxfDrawing {
  std::vector<std::string> sections;
  std::map<std::string, std::string> header;  // $NAME -> its values joined by blanks
  std::vector<std::string> layers;
  int layerCount = -1;  // the table's 70
  std::vector<DxfPolyline> entities;
  bool endsWithEof = false;
};

// Walks the pairs once, with section deciding how a pair is read. The section name stays in force
// after ENDSEC until the next SECTION; this does no harm, as each branch picks out the pairs it
// knows and the header skips code 0.
DxfDrawing parseDxf(const std::string& text) {
  const std::vector<Group> g = readDxf(text);
  DxfDrawing d;
  // The last pair has to be the EOF marker, so a file cut short or one with trailing pairs leaves
  // this false.
  d.endsWithEof = !g.empty() && g.back().code == 0 && g.back().value == "EOF";
  std::string section, variable;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (g[i].code == 0 && g[i].value == "SECTION" && i + 1 < g.size()) {
      section = g[++i].value;
      d.sections.push_back(section);
      continue;
    }
    if (section == "HEADER") {
      // Group 9 names a variable, and what follows up to the next 9 belongs to it. The three
      // coordinates of $EXTMIN, each under its own code, become one string such as "-3.0 -1.0e-05
      // 3.0".
      if (g[i].code == 9)
        variable = g[i].value;
      else if (g[i].code != 0)
        d.header[variable] += (d.header[variable].empty() ? "" : " ") + g[i].value;
    } else if (section == "TABLES") {
      // The table's own name comes right after the TABLE pair, which sets it apart from the layer
      // entries. The count is taken from the very next pair, so this relies on the writer putting
      // the 70 there.
      if (g[i].code == 2 && g[i].value == "LAYER" && i > 0 && g[i - 1].value == "TABLE")
        d.layerCount = std::stoi(g[i + 1].value);
      // Relies on the name being the first pair of each layer entry.
      if (g[i].code == 0 && g[i].value == "LAYER") d.layers.push_back(g[i + 1].value);
    } else if (section == "ENTITIES" && g[i].code == 0) {
      if (g[i].value == "POLYLINE" || g[i].value == "POINT") {
        d.entities.push_back({g[i].value, "", -1, {}, true});
        // The reference stays valid because nothing is added to entities until this entity has
        // been read to its end.
        DxfPolyline& p = d.entities.back();
        // Reads on to the next code 0, which starts another entity or ends the section. The
        // coordinate codes 10, 20 and 30 are picked by range.
        for (++i; i < g.size() && g[i].code != 0; ++i) {
          if (g[i].code == 8) p.layer = g[i].value;
          if (g[i].code == 70) p.flags = std::stoi(g[i].value);
          if (p.entity == "POINT" && g[i].code >= 10 && g[i].code <= 30)
            p.xyz.push_back(real(g[i]));
          if (p.entity == "POLYLINE" && g[i].code >= 10 && g[i].code <= 30) {
            EXPECT_EQ(real(g[i]), 0.0);  // the polyline's own point: unused for 3-D ones
          }
        }
        // The vertices are entities of their own after the POLYLINE header, so they are gathered
        // here until something other than a VERTEX turns up.
        while (p.entity == "POLYLINE" && i < g.size() && g[i].value == "VERTEX") {
          int flags = -1;
          std::string layer;
          for (++i; i < g.size() && g[i].code != 0; ++i) {
            if (g[i].code >= 10 && g[i].code <= 30) p.xyz.push_back(real(g[i]));
            if (g[i].code == 70) flags = std::stoi(g[i].value);
            if (g[i].code == 8) layer = g[i].value;
          }
          // Once false it stays false, so one bad vertex marks the whole polyline. 32 is the flag
          // of a 3-D polyline vertex, and each vertex has to repeat the layer of its polyline.
          p.vertexFlagsOk = p.vertexFlagsOk && flags == 32 && layer == p.layer;
        }
        if (p.entity == "POLYLINE") {
          // The vertex run must be closed by a SEQEND whose next pair is the polyline's layer.
          EXPECT_TRUE(i < g.size() && g[i].value == "SEQEND") << "polyline not ended";
          EXPECT_TRUE(i + 1 < g.size() && g[i + 1].code == 8 && g[i + 1].value == p.layer);
        }
        // i stands on the code 0 pair that ended this entity, and the loop's own ++i would jump
        // over it. Without the step back, the second of two neighbouring POINTs would be lost.
        --i;
      }
    }
  }
  return d;
}

// A DataArray of the VTK file by its Name: its attributes' text and its values as words.
struct VtkArray {
  // The opening tag from '<' to '>', kept so that tests can look up attributes such as type in it.
  std::string tag;
  std::vector<std::string> words;
  std::vector<double> numbers() const {
    std::vector<double> v;
    for (const std::string& w : words) v.push_back(std::strtod(w.c_str(), nullptr));
    return v;
  }
};

// Takes the first match in the whole file, whatever section it is in. The quotes belong to the
// search text, so "plane" does not match a longer name. An unknown name fails the test and returns
// an empty array.
VtkArray vtkArray(const std::string& xml, const std::string& name) {
  VtkArray a;
  const std::size_t at = xml.find("Name=\"" + name + "\"");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no array " << name;
    return a;
  }
  // The name sits in the middle of the tag, so the tag's start is searched backwards and its end
  // forwards from there.
  const std::size_t open = xml.rfind('<', at);
  const std::size_t close = xml.find('>', at);
  a.tag = xml.substr(open, close + 1 - open);
  std::istringstream in(xml.substr(close + 1, xml.find("</DataArray>", close) - close - 1));
  std::string w;
  while (in >> w) a.words.push_back(w);
  return a;
}

// Returns the first occurrence in the file, or -1 when there is none, which no count can equal.
// The 2 steps over the =" after the name, and stol stops at the closing quote.
long attribute(const std::string& xml, const std::string& name) {
  const std::size_t at = xml.find(name + "=\"");
  if (at == std::string::npos) return -1;
  return std::stol(xml.substr(at + name.size() + 2));
}

// ---- loops made in code ----

// Coordinates that test the number forms: whole numbers, a tenth, a tiny and a huge value.
const std::vector<double> kSquare = {0, 0, 5, 2, 0, 5, 2, 2, 5, 0, 2, 5};
// Runs the opposite way round to the square, hence the negative area: a right triangle with legs
// of 1 gives -0.5.
const std::vector<double> kHole = {0.5, 0.5, 5, 0.5, 1.5, 5, 1.5, 1.5, 5};
// Also supplies most of the drawing's extents: x from -3 to 123456.789, y from -1e-05 to 2.5e10,
// and the largest z, 7.25.
const std::vector<double> kOpen = {0.1, -1e-05, 7.25, 123456.789, 2.5e10, 7.25, -3, 4, 7.25};
const std::vector<double> kLone = {1, 2, 3};

// The cases the writers must tell apart: a plane with two closed loops, an open one, an empty one
// and a lone point. The loops are given pointers into the constants above, so the result can be
// copied or dropped freely while the coordinates stay alive.
std::vector<CadPlane> samplePlanes() {
  std::vector<CadPlane> planes(4);
  planes[0].number = 1;
  planes[0].loops = {{kSquare.data(), 4, true, 0, 4.0}, {kHole.data(), 3, true, 1, -0.5}};
  planes[1].number = 2;
  planes[1].loops = {{kOpen.data(), 3, false, 0, 0.0}};
  planes[2].number = 3;  // cut nothing
  planes[3].number = 4;
  // Marked closed although it has one point: the DXF makes it a POINT instead of a polyline, and
  // the VTP keeps closed = 1 without repeating the point.
  planes[3].loops = {{kLone.data(), 1, true, 0, 0.0}};
  return planes;
}

// The tests use bare file names and one of them lists the whole current folder, so they depend on
// starting in an empty one.
class CadWriters : public test::ScratchDirTest {};

TEST_F(CadWriters, DxfHoldsEveryLoopAsA3dPolylineOnItsPlanesLayer) {
  std::string error;
  ASSERT_TRUE(writeDxfFile("cut.dxf", samplePlanes(), error)) << error;
  const DxfDrawing d = parseDxf(readFile("cut.dxf"));

  EXPECT_EQ(d.sections, (std::vector<std::string>{"HEADER", "TABLES", "BLOCKS", "ENTITIES"}));
  EXPECT_TRUE(d.endsWithEof);
  // AC1009 is the R12 format, in which a 3-D polyline is written as POLYLINE, VERTEX and SEQEND
  // entities.
  EXPECT_EQ(d.header.at("$ACADVER"), "AC1009");
  // The extents span all planes: x and y of the minimum come from the open loop on plane 2, z = 3
  // from the lone point on plane 4.
  EXPECT_EQ(d.header.at("$EXTMIN"), "-3.0 -1.0e-05 3.0");
  EXPECT_EQ(d.header.at("$EXTMAX"), "123456.789 2.5e+10 7.25");
  // Every plane has its layer, the one that cut nothing too, after the layer 0 all drawings have.
  EXPECT_EQ(d.layers, (std::vector<std::string>{"0", "PLANE_1", "PLANE_2", "PLANE_3", "PLANE_4"}));
  EXPECT_EQ(d.layerCount, 5);

  ASSERT_EQ(d.entities.size(), 4u);
  struct Want {
    const char* entity;
    const char* layer;
    int flags;
    const std::vector<double>* xyz;
  };
  // Flag 8 means a 3-D polyline and 1 means closed, so a closed loop has 8 + 1 = 9. The entities
  // are expected in the order of the planes and of the loops within each.
  const Want want[] = {{"POLYLINE", "PLANE_1", 9, &kSquare},  // 3-D, closed
                       {"POLYLINE", "PLANE_1", 9, &kHole},
                       {"POLYLINE", "PLANE_2", 8, &kOpen},  // 3-D, open
                       {"POINT", "PLANE_4", -1, &kLone}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.entities[i].entity, want[i].entity);
    EXPECT_EQ(d.entities[i].layer, want[i].layer);
    EXPECT_EQ(d.entities[i].flags, want[i].flags);
    EXPECT_TRUE(d.entities[i].vertexFlagsOk);
    EXPECT_EQ(d.entities[i].xyz, *want[i].xyz);  // exactly: the shortest form reads back
  }
}

TEST_F(CadWriters, VtpHoldsPointsLinesAndCellData) {
  std::string error;
  ASSERT_TRUE(writeVtpFile("cut.vtp", samplePlanes(), error)) << error;
  const std::string xml = readFile("cut.vtp");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\"", 0), 0u);
  // 4 + 3 + 3 + 1 points: the return to the first point is made in the connectivity and adds no
  // point here.
  EXPECT_EQ(attribute(xml, "NumberOfPoints"), 11);
  EXPECT_EQ(attribute(xml, "NumberOfLines"), 4);
  EXPECT_EQ(attribute(xml, "NumberOfPolys"), 0);

  std::vector<double> points;
  for (const auto* v : {&kSquare, &kHole, &kOpen, &kLone})
    points.insert(points.end(), v->begin(), v->end());
  const VtkArray p = vtkArray(xml, "Points");
  EXPECT_NE(p.tag.find("type=\"Float64\""), std::string::npos);
  EXPECT_NE(p.tag.find("NumberOfComponents=\"3\""), std::string::npos);
  EXPECT_EQ(p.numbers(), points);
  // A closed loop runs back to its first point; the lone point is a line of one.
  EXPECT_EQ(vtkArray(xml, "connectivity").numbers(),
            (std::vector<double>{0, 1, 2, 3, 0, 4, 5, 6, 4, 7, 8, 9, 10}));
  // Each offset is where a line ends in the connectivity: the square takes 4 + 1 entries, the hole
  // 3 + 1, the open loop 3 and the point 1, giving 5, 9, 12 and 13.
  EXPECT_EQ(vtkArray(xml, "offsets").numbers(), (std::vector<double>{5, 9, 12, 13}));
  EXPECT_EQ(vtkArray(xml, "plane").numbers(), (std::vector<double>{1, 1, 2, 4}));
  // Loop numbers start again at 1 on each plane, so a loop is identified by plane and loop
  // together.
  EXPECT_EQ(vtkArray(xml, "loop").numbers(), (std::vector<double>{1, 2, 1, 1}));
  EXPECT_EQ(vtkArray(xml, "closed").numbers(), (std::vector<double>{1, 1, 0, 1}));
  EXPECT_EQ(vtkArray(xml, "depth").numbers(), (std::vector<double>{0, 1, 0, 0}));
  EXPECT_EQ(vtkArray(xml, "area").numbers(), (std::vector<double>{4, -0.5, 0, 0}));
  for (const char* name : {"plane", "loop", "closed", "depth", "area"}) {
    // vtkArray searches the whole file, so the values alone would not show that the arrays sit in
    // the cell data, where each line gets one value.
    const std::string cellData =
        xml.substr(xml.find("<CellData"), xml.find("</CellData>") - xml.find("<CellData"));
    EXPECT_NE(cellData.find(std::string("Name=\"") + name + "\""), std::string::npos) << name;
  }
}

// A failed export leaves the old file as it was and no other file; the message names the file
// and the reason.
TEST_F(CadWriters, FailuresLeaveTheOldFileAndNothingElse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first point is good and the second has the NaN, so a check of the first point alone would
  // miss it.
  const std::vector<double> bad = {0, 0, 0, nan, 1, 0};
  using Write = bool (*)(const std::string&, const std::vector<CadPlane>&, std::string&);
  for (auto [name, write] : {std::pair<const char*, Write>{"old.dxf", writeDxfFile},
                             std::pair<const char*, Write>{"old.vtp", writeVtpFile}}) {
    SCOPED_TRACE(name);
    test::writeFile(name, "old");
    std::vector<CadPlane> planes = samplePlanes();
    // The bad plane comes after four good ones, so the failure must also discard whatever was
    // produced for those.
    planes.push_back({5, {{bad.data(), 2, false, 0, 0}}});
    std::string error;
    EXPECT_FALSE(write(name, planes, error));
    EXPECT_EQ(error, std::string("Unable to write file ") + name +
                         "! (plane 5, loop 1: a coordinate is not a finite number)");
    // Reuses the same plane with its NaN still in place: with a count of 0 the coordinates must
    // not be looked at, and the reason becomes the missing points.
    planes.back().loops[0].count = 0;
    EXPECT_FALSE(write(name, planes, error));
    EXPECT_EQ(error,
              std::string("Unable to write file ") + name + "! (plane 5, loop 1: no points)");
    EXPECT_EQ(readFile(name), "old");

    const std::string missing = std::string("missing/") + name;
    EXPECT_FALSE(write(missing, samplePlanes(), error));
    EXPECT_EQ(error, "Unable to open file " + missing + " to write! (No such file or directory)");
  }
  {
    // Dropped before finish.
    VtpFileWriter w;
    ASSERT_TRUE(w.open("old.vtp"));
    // The temporary planes live until the call has returned, and the coordinates they point to are
    // constants.
    ASSERT_TRUE(w.addPlane(1, samplePlanes()[0].loops.data(), 2));
  }
  // Checked after the block because the writer's destructor has to run first.
  EXPECT_EQ(readFile("old.vtp"), "old");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(".")) files.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before comparing. Any
  // leftover temporary file would show up as an extra name.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"old.dxf", "old.vtp"}));
}

// ---- through the tools ----

std::string batchPath() {
  // The environment variable takes precedence. Otherwise the tool is looked for beside the test's
  // own folder: a test at /b/tests/t leads to /b/app/planecut-batch.
  if (const char* env = std::getenv("PLANECUT_BATCH")) return env;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "app" / "planecut-batch").string();
}

// status is the tool's exit code, or -1 when it did not end by exiting, for example when a signal
// killed it.
struct BatchRun {
  int status = -1;
  std::string out, err;
};

// The command goes through the shell, so args is split into words there and may hold several
// options.
BatchRun batch(const std::string& args) {
  const std::string cmd = "'" + batchPath() + "' -q " + args + " >out.txt 2>err.txt";
  const int ws = std::system(cmd.c_str());
  BatchRun r{WIFEXITED(ws) ? WEXITSTATUS(ws) : -1, readFile("out.txt"), readFile("err.txt")};
  // Both files are already in r, and removing them leaves the folder with just what the tool
  // itself wrote.
  fs::remove("out.txt");
  fs::remove("err.txt");
  return r;
}

const std::string kTorus = std::string(PLANECUT_SAMPLES_DIR) + "/torus.off";

// The exports hold what the loop and measurement files hold, in double precision: each point
// rounds to the loop file's float, each cell has its loop's closure, depth and area.
TEST_F(CadWriters, BatchExportsAgreeWithTheLoopAndMeasurementFiles) {
  const std::string sweep = "--sweep z -0.35 0.35 4 ";
  // Streamed: a sweep into the empty store followed only by outputs.
  const BatchRun streamed =
      batch(sweep + "--dxf s.dxf --vtp s.vtp --loops l.json --measure m.json " + kTorus);
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  EXPECT_NE(streamed.out.find("Wrote s.dxf: 8 polylines ("), std::string::npos) << streamed.out;
  EXPECT_NE(streamed.out.find(") of 4 planes, a layer each\n"), std::string::npos);
  EXPECT_NE(streamed.out.find("Wrote s.vtp: 8 lines ("), std::string::npos);
  // Stored: an action after the outputs keeps the contours in the store.
  const BatchRun stored = batch(sweep + "--dxf d.dxf --vtp d.vtp --shift 0 " + kTorus);
  ASSERT_EQ(stored.status, 0) << stored.err;
  // Guards the comparison below: if this run had streamed as well, equal files would prove nothing
  // about the stored path.
  EXPECT_EQ(stored.out.find("none stored"), std::string::npos);
  EXPECT_EQ(readFile("s.dxf"), readFile("d.dxf"));
  EXPECT_EQ(readFile("s.vtp"), readFile("d.vtp"));

  const auto loops = nlohmann::json::parse(readFile("l.json"))["planes"];
  const auto measured = nlohmann::json::parse(readFile("m.json"))["planes"];
  const std::string xml = readFile("s.vtp");
  const std::vector<double> pts = vtkArray(xml, "Points").numbers();
  const std::vector<double> conn = vtkArray(xml, "connectivity").numbers();
  const std::vector<double> offsets = vtkArray(xml, "offsets").numbers();
  const std::vector<double> plane = vtkArray(xml, "plane").numbers();
  const std::vector<double> loop = vtkArray(xml, "loop").numbers();
  const std::vector<double> closed = vtkArray(xml, "closed").numbers();
  const std::vector<double> depth = vtkArray(xml, "depth").numbers();
  const std::vector<double> area = vtkArray(xml, "area").numbers();
  const DxfDrawing dxf = parseDxf(readFile("s.dxf"));
  ASSERT_EQ(offsets.size(), 8u);
  ASSERT_EQ(dxf.entities.size(), 8u);
  // cell counts on across the planes while l restarts on each, and start is where the current cell
  // begins in the connectivity.
  std::size_t cell = 0, start = 0;
  for (std::size_t p = 0; p < loops.size(); ++p)
    for (std::size_t l = 0; l < loops[p]["loops"].size(); ++l, ++cell) {
      SCOPED_TRACE(testing::Message() << "plane " << p + 1 << " loop " << l + 1);
      // Stops the test before the arrays are indexed past their end if the JSON has more loops
      // than the exports.
      ASSERT_LT(cell, offsets.size());
      const auto& jl = loops[p]["loops"][l];
      const auto& ml = measured[p]["loops"][l];
      EXPECT_EQ(plane[cell], p + 1.0);
      EXPECT_EQ(loop[cell], l + 1.0);
      EXPECT_EQ(closed[cell] != 0, jl["closed"].get<bool>());
      EXPECT_EQ(depth[cell], ml["depth"].get<double>());
      // The area is narrowed to float before comparing, because the JSON value is compared at
      // float precision and the export holds a double.
      EXPECT_EQ(static_cast<float>(area[cell]), ml["area"].get<float>());
      const std::size_t n = jl["points"].size();
      const std::size_t end = static_cast<std::size_t>(offsets[cell]);
      // A closed loop has one more connectivity entry than points, for the return to the first: 4
      // points make 5 entries.
      ASSERT_EQ(end - start, n + (jl["closed"].get<bool>() ? 1 : 0));
      std::vector<double> dxfWant;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t id = static_cast<std::size_t>(conn[start + i]);
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(static_cast<float>(pts[3 * id + k]), jl["points"][i][k].get<float>());
          // Collected in double from the VTP, so the DXF check below compares the two exports
          // exactly and not just to float precision.
          dxfWant.push_back(pts[3 * id + k]);
        }
      }
      if (jl["closed"].get<bool>()) {
        EXPECT_EQ(conn[end - 1], conn[start]);
      }
      EXPECT_EQ(dxf.entities[cell].layer, "PLANE_" + std::to_string(p + 1));
      EXPECT_EQ(dxf.entities[cell].flags, jl["closed"].get<bool>() ? 9 : 8);
      // The DXF closes a loop through its flag, so the first point is not expected a second time.
      EXPECT_EQ(dxf.entities[cell].xyz, dxfWant);
      start = end;
    }
  // Catches JSON files with too few loops, which the loop above would pass over without a failure.
  EXPECT_EQ(cell, 8u);
}

TEST_F(CadWriters, BatchNamesEmptyStoreAndWrongEndings) {
  // The ending picks the reader in CAD programs and ParaView: refused before anything runs.
  for (const char* args : {"--dxf cut.txt", "--vtp cut.vtk"}) {
    const BatchRun r = batch(std::string(args) + " " + kTorus);
    // Status 2 stands for a refused command line, unlike the 1 for a failed export further down.
    // The empty standard output shows that no step reported any work.
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find(std::string("needs a file name ending in .") +
                         (args[2] == 'd' ? "dxf" : "vtp") + ", not \"cut."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Nothing stored: valid files without geometry, and the message says why.
  const BatchRun empty = batch("--dxf E.DXF --vtp e.vtp " + kTorus);
  // The upper-case ending in E.DXF must be accepted too, and an empty store is not an error.
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.out.find("Wrote E.DXF with no polylines: the contour store is empty\n"),
            std::string::npos)
      << empty.out;
  EXPECT_NE(empty.out.find("Wrote e.vtp with no lines: the contour store is empty\n"),
            std::string::npos);
  const DxfDrawing d = parseDxf(readFile("E.DXF"));
  EXPECT_TRUE(d.endsWithEof);
  // With no planes, the layer 0 remains as the table's single entry.
  EXPECT_EQ(d.layers, std::vector<std::string>{"0"});
  EXPECT_EQ(attribute(readFile("e.vtp"), "NumberOfLines"), 0);
  // A folder that cannot be written: the run fails and says so.
  const BatchRun missing = batch("--sweep z 0 0 1 --vtp missing/e.vtp " + kTorus);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(
      missing.out.find("Unable to open file missing/e.vtp to write! (No such file or directory)"),
      std::string::npos);
  // The detailed reason is looked for in standard output, while the name of the failed option goes
  // to standard error.
  EXPECT_NE(missing.err.find("--vtp failed"), std::string::npos);
}

// The console commands have the batch options' names and write the same files.
class CadConsole : public test::ShellTest {
 protected:
  // The base class is set up first and torn down last, so the folder change lies wholly within its
  // lifetime.
  void SetUp() override {
    test::ShellTest::SetUp();
    old_ = fs::current_path();
    dir_ = test::tempPath("cad-console");
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Goes back before deleting, since the process would otherwise be left in a folder that no
    // longer exists and relative paths would stop working.
    fs::current_path(old_);
    fs::remove_all(dir_);
    test::ShellTest::TearDown();
  }
  fs::path old_, dir_;
};

TEST_F(CadConsole, CommandsWriteTheStoredContours) {
  // Fills the store that both commands read; the sweep's own output is captured and dropped.
  output([] { runCommandLine("sweep z -0.5 0.5 3"); });
  ASSERT_EQ(model->contourVerts.size(), 3u);
  const std::string said = output([] {
    runCommandLine("dxf cut.dxf");
    runCommandLine("vtp cut.vtp");
  });
  EXPECT_NE(said.find("Wrote cut.dxf: 3 polylines (12 points) of 3 planes, a layer each\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("Wrote cut.vtp: 3 lines (12 points) of 3 planes\n"), std::string::npos);
  EXPECT_EQ(parseDxf(readFile("cut.dxf")).entities.size(), 3u);
  // Agrees with the 12 points in the message: points are counted once each, whatever the
  // connectivity repeats.
  EXPECT_EQ(attribute(readFile("cut.vtp"), "NumberOfPoints"), 12);
}

}  // namespace
}  // namespace planecut
