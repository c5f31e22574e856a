// End-to-end checks of the planecut-batch program: it must write exactly what the Model's own
// store and writer operations write (those the viewer's keys run), and fail loudly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"
#include "model/plane_placement.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// The tool is built next to the tests (build/app beside build/tests); PLANECUT_BATCH overrides.
std::string batchPath() {
  if (const char* env = std::getenv("PLANECUT_BATCH")) return env;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "app" / "planecut-batch").string();
}

struct BatchRun {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out, err;
};

// Runs the tool with the arguments as given (no shell), stdout and stderr into files; with
// addressSpace, under that RLIMIT_AS (`ulimit -v`).
BatchRun runBatch(const std::vector<std::string>& args, rlim_t addressSpace = 0) {
  const std::string exe = batchPath();
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const fs::path outFile = test::tempPath("batch-out");
  const fs::path errFile = test::tempPath("batch-err");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0) _exit(126);
    dup2(o, 1);
    dup2(e, 2);
    if (addressSpace > 0) {
      const rlimit lim{addressSpace, addressSpace};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(125);
    }
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  BatchRun r;
  int ws = 0;
  if (pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  r.out = readFile(outFile.string());
  r.err = readFile(errFile.string());
  fs::remove(outFile);
  fs::remove(errFile);
  return r;
}

const char* kTypeTwoPlanes =
    "2 3\n"
    "0 0 1\n1 0 0\n0 1 0\n10 20 130\n"
    "0 1 0\n1 0 0\n0 0 -1\n10 320 30\n"
    "0 0 1\n1 0 0\n0 1 0\n10 20 900\n";  // misses the box

class BatchTool : public test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    ASSERT_TRUE(fs::exists(batchPath())) << batchPath() << " is missing: build all targets";
    for (const char* d : {"batch", "model"}) {
      fs::create_directory(d);
      writeFile(std::string(d) + "/box.off", test::kBoxOff);
      writeFile(std::string(d) + "/plane.txt", kTypeTwoPlanes);
    }
  }
  // Runs the operations in-process in "model", as the viewer's keys would, and returns its
  // stdout (the mesh loader prints with printf, the store with std::cout).
  std::string inProcess(void (*ops)(Model&)) {
    fs::current_path("model");
    testing::internal::CaptureStdout();
    {
      Model m("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
      ops(m);
    }
    std::string out = testing::internal::GetCapturedStdout();
    fs::current_path("..");
    return out;
  }
  void expectSameFiles(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      SCOPED_TRACE(n);
      ASSERT_TRUE(fs::exists("model/" + n));
      EXPECT_EQ(readFile("batch/" + n), readFile("model/" + n));
    }
  }
};

TEST_F(BatchTool, LoadAndWriteAllMatchTheKeys) {
  BatchRun r = runBatch({"-C", "batch", "box.off"});  // no actions: r then y
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string expected = inProcess([](Model& m) {
    m.loadPlanes();
    m.writeAllContours();
  });
  EXPECT_EQ(r.out, expected);
  EXPECT_NE(r.out.find("Range:"), std::string::npos);
  EXPECT_NE(r.out.find("in read type 2!"), std::string::npos);
  EXPECT_EQ(r.err, "");
  expectSameFiles({"plane2.txt", "1", "2", "3"});
  EXPECT_EQ(readFile("batch/3").find("},{},{}}"), readFile("batch/3").size() - 8);
}

TEST_F(BatchTool, ActionsRunInOrder) {
  BatchRun r = runBatch({"-C",  "batch",    "box.off",   "0",  "0",  "0",       "1",    "1",
                         "1",   "--planes", "plane.txt", "-n", "-d", "--shift", "0.02", "--tilt",
                         "0.3", "--turn",   "-0.1",      "-u", "-y", "--svg"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string expected = inProcess([](Model& m) {
    m.loadPlaneFile("plane.txt");
    m.selectNextContour();
    m.removeSelectedContour();
    m.shiftPlane(0.02f);
    m.tiltPlane(0.3f);
    m.turnPlane(-0.1f);
    m.writeCurrentContour();
    m.writeAllContours();
  });
  EXPECT_EQ(r.out, expected);
  expectSameFiles({"plane2.txt", "1", "2", "3"});
  EXPECT_EQ(readFile("batch/1.svg").rfind("<svg", 0), 0u);
  EXPECT_TRUE(fs::exists("batch/3.svg"));
}

// The points and edges of a contour file "{{axes},{points},{edges}}", edges 1-based.
struct ContourFile {
  std::vector<std::vector<double>> points;
  std::vector<std::pair<int, int>> edges;
};

ContourFile parseContour(const std::string& text) {
  // The three groups inside the outer braces, split at depth 1.
  std::vector<std::string> groups;
  int depth = 0;
  std::string cur;
  for (char c : text) {
    if (c == '{' && ++depth == 2) cur.clear();
    if (depth >= 2) cur += c;
    if (c == '}' && depth-- == 2) groups.push_back(cur);
  }
  ContourFile f;
  if (groups.size() != 3) return f;
  auto tuples = [](const std::string& g) {
    std::vector<std::vector<double>> out;
    std::size_t i = 1;
    while ((i = g.find('{', i)) != std::string::npos) {
      std::vector<double> t;
      std::istringstream in(g.substr(i + 1, g.find('}', i) - i - 1));
      for (std::string x; std::getline(in, x, ',');) t.push_back(std::stod(x));
      out.push_back(t);
      ++i;
    }
    return out;
  };
  f.points = tuples(groups[1]);
  for (const auto& e : tuples(groups[2]))
    if (e.size() == 2) f.edges.emplace_back(static_cast<int>(e[0]), static_cast<int>(e[1]));
  return f;
}

// The edges form closed loops only: every point has two neighbours; returns the loop count.
int closedLoops(const ContourFile& f) {
  const std::size_t n = f.points.size();
  std::vector<std::vector<int>> next(n);
  for (auto [a, b] : f.edges) {
    if (a < 1 || b < 1 || a > static_cast<int>(n) || b > static_cast<int>(n)) return -1;
    next[static_cast<std::size_t>(a - 1)].push_back(b - 1);
    next[static_cast<std::size_t>(b - 1)].push_back(a - 1);
  }
  for (const auto& v : next)
    if (v.size() != 2) return -1;
  std::vector<bool> seen(n);
  int loops = 0;
  for (std::size_t s = 0; s < n; ++s) {
    if (seen[s]) continue;
    ++loops;
    std::vector<std::size_t> stack{s};
    while (!stack.empty()) {
      const std::size_t v = stack.back();
      stack.pop_back();
      if (seen[v]) continue;
      seen[v] = true;
      for (int w : next[v]) stack.push_back(static_cast<std::size_t>(w));
    }
  }
  return loops;
}

// STL and OBJ files go through the tool like any mesh: the plane z = 0 through the middle of
// the welded cube gives one square, through the blob one closed loop.
TEST_F(BatchTool, StlAndObjSamplesGiveClosedContours) {
  for (const char* name : {"cube.stl", "bunny-like.obj"}) {
    SCOPED_TRACE(name);
    fs::copy_file(fs::path(PLANECUT_SAMPLES_DIR) / name, fs::path("batch") / name,
                  fs::copy_options::overwrite_existing);
    fs::remove("batch/1");
    BatchRun run = runBatch({"-C", "batch", name, "-u"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const ContourFile f = parseContour(readFile("batch/1"));
    ASSERT_GE(f.points.size(), 4u) << readFile("batch/1");
    EXPECT_EQ(closedLoops(f), 1) << readFile("batch/1");
    if (std::string(name) == "cube.stl") {
      EXPECT_NE(run.out.find("Binary STL: 12 triangles, 8 vertices after welding\n"),
                std::string::npos)
          << run.out;
      // In the writer's grid the cube spans -1 .. 999 on each axis: the points lie on the
      // square's outline at mid height.
      for (const auto& p : f.points) {
        ASSERT_EQ(p.size(), 3u);
        EXPECT_NEAR(p[2], 499, 1e-3);
        EXPECT_TRUE(std::fabs(p[0] + 1) < 1e-3 || std::fabs(p[0] - 999) < 1e-3 ||
                    std::fabs(p[1] + 1) < 1e-3 || std::fabs(p[1] - 999) < 1e-3)
            << p[0] << " " << p[1];
      }
    } else {
      EXPECT_NE(run.out.find("OBJ: 266 vertices, 288 faces, 528 triangles\n"), std::string::npos)
          << run.out;
    }
  }
}

TEST_F(BatchTool, FailuresGiveClearMessagesAndStatus) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* inOut;  // expected on stdout ("" for none)
    const char* inErr;  // expected on stderr
  };
  fs::remove("batch/plane.txt");
  writeFile("batch/shape.txt", "not a mesh");
  writeFile("batch/bad.txt", "1 2\n12 22 31\n12 x 31\n");
  writeFile("batch/short.stl", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0\n");
  writeFile("batch/far.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n");
  const Row rows[] = {
      {"no plane file", {"-C", "batch", "box.off"}, 1, "plane.txt does not exist!\n", "-r failed"},
      {"unknown mesh type", {"-C", "batch", "shape.txt"}, 1, "Unknown file format.\n", ""},
      {"missing mesh", {"-C", "batch", "none.off"}, 1, "none.off", ""},
      {"broken STL facet",
       {"-C", "batch", "short.stl", "-u"},
       1,
       "Error reading short.stl, line 5: a vertex needs three numbers, found the end of the file\n",
       ""},
      {"OBJ index out of range",
       {"-C", "batch", "far.obj", "-u"},
       1,
       "Error reading far.obj, line 4: vertex 4 is out of range (the file has 3 vertices)\n",
       ""},
      {"missing directory", {"-C", "nowhere", "box.off"}, 1, "", "nowhere"},
      {"remove with nothing stored",
       {"-C", "batch", "box.off", "-d"},
       1,
       "to remove -1th contour\nThe selected contour does not exist! Error!\n",
       "-d failed"},
      {"bad plane record",
       {"-C", "batch", "-p", "bad.txt", "box.off"},
       1,
       "total lines:2\n",
       "bad.txt: plane 2 of 2 holds a value that is not a number; kept 1 of 2 planes\n"},
      {"unknown option", {"--bogus", "box.off"}, 2, "", "unknown option --bogus"},
      {"no mesh", {"-y"}, 2, "", "no mesh file given"},
      {"bad number", {"box.off", "--shift", "far"}, 2, "", "--shift needs a finite number"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BatchRun run = runBatch(r.args);
    EXPECT_EQ(run.status, r.status) << run.out << run.err;
    EXPECT_NE(run.out.find(r.inOut), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(r.inErr), std::string::npos) << run.err;
    // Errors in the system's own words stay on stdout; all others go to stderr only.
    if (*r.inErr) {
      EXPECT_EQ(run.out.find(r.inErr), std::string::npos) << run.out;
    }
  }
  // Nothing runs after a failed action.
  BatchRun run = runBatch({"-C", "batch", "box.off", "-r", "-u"});
  EXPECT_EQ(run.out.find("Start writing"), std::string::npos);
  EXPECT_FALSE(fs::exists("batch/1"));

  BatchRun help = runBatch({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: planecut-batch", 0), 0u);
}

// Pictures at one scale, streamed after a load as the other outputs are: the sizes compare, the
// output on stdout is that of the pictures scaled one by one, and a run through the store (an
// operation between the load and the pictures) draws the same files.
TEST_F(BatchTool, SvgAtOneScaleStreamsAndMatchesTheStore) {
  const char* planes =
      "2 3\n"
      "0 0 1\n1 0 0\n0 1 0\n10 20 130\n"   // z: 8 x 4 mesh units
      "1 0 0\n0 1 0\n0 0 1\n500 20 130\n"  // x: 4 x 2
      "0 0 1\n1 0 0\n0 1 0\n10 20 900\n";  // misses the box
  for (const char* d : {"one", "store", "each"}) {
    fs::create_directory(d);
    writeFile(std::string(d) + "/box.off", test::kBoxOff);
    writeFile(std::string(d) + "/p.txt", planes);
  }
  const BatchRun one = runBatch({"-C", "one", "box.off", "--planes", "p.txt", "--svg-same-scale"});
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  const BatchRun each = runBatch({"-C", "each", "box.off", "--planes", "p.txt", "--svg"});
  ASSERT_EQ(each.status, 0) << each.out << each.err;
  EXPECT_EQ(one.out, each.out);
  EXPECT_EQ(one.err, "");

  const test::SvgPicture z = test::readSvgPicture(readFile("one/1.svg"));
  const test::SvgPicture x = test::readSvgPicture(readFile("one/2.svg"));
  // The largest contour spans 8 units over the 480-pixel drawing area: 60 px a unit.
  EXPECT_NEAR(z.width(), 480, 0.01);
  EXPECT_NEAR(z.height(), 240, 0.01);
  EXPECT_NEAR(x.width(), 240, 0.01);
  EXPECT_NEAR(x.height(), 120, 0.01);
  for (const char* n : {"one/1.svg", "one/2.svg", "one/3.svg"}) {
    SCOPED_TRACE(n);
    const test::SvgPicture p = test::readSvgPicture(readFile(n));
    EXPECT_EQ(p.barLabel, "2");
    EXPECT_NEAR(p.barPixels, 120, 0.01);
  }
  EXPECT_NE(readFile("one/3.svg").find("empty contour"), std::string::npos);
  // Scaled one by one, both fill the width.
  EXPECT_NEAR(test::readSvgPicture(readFile("each/2.svg")).width(), 480, 0.01);

  const BatchRun store =
      runBatch({"-C", "store", "box.off", "--planes", "p.txt", "-n", "--svg-same-scale"});
  ASSERT_EQ(store.status, 0) << store.out << store.err;
  for (const char* n : {"1.svg", "2.svg", "3.svg"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(readFile(std::string("store/") + n), readFile(std::string("one/") + n));
  }
  // Both kinds asked for after one load: the last one asked for is what the files show.
  const BatchRun both =
      runBatch({"-C", "store", "box.off", "--planes", "p.txt", "--svg-same-scale", "--svg"});
  ASSERT_EQ(both.status, 0) << both.out << both.err;
  for (const char* n : {"1.svg", "2.svg", "3.svg"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(readFile(std::string("store/") + n), readFile(std::string("each/") + n));
  }
}

TEST_F(BatchTool, PlanesInMeshCoordinatesAndSweepsNeedNoPlaneFile) {
  BatchRun r =
      runBatch({"-C",        "batch",   "box.off", "--plane-at", "14",  "22", "31",
                "0",         "0",       "1",       "--sweep",    "y",   "21", "23",
                "3",         "--sweep", "n",       "-0.5",       "0.5", "2",  "--save-planes",
                "saved.txt", "-y",      "--svg"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string expected = inProcess([](Model& m) {
    PlaneFrame f;
    ASSERT_TRUE(planeAtFrame(m, {14, 22, 31}, {0, 0, 1}, f));
    storePlanes(m, {f});
    std::vector<PlaneFrame> frames;
    ASSERT_TRUE(sweepFrames(m, SweepAxis::Y, 21, 23, 3, frames));
    storePlanes(m, frames);
    ASSERT_TRUE(sweepFrames(m, SweepAxis::Normal, -0.5, 0.5, 2, frames));
    storePlanes(m, frames);
    ASSERT_TRUE(saveStoredPlanes(m, "saved.txt"));
    m.writeAllContours();
  });
  EXPECT_EQ(r.out, expected);
  EXPECT_NE(r.out.find("Stored 1 contour, 1 in the store.\nStored 3 contours, 4 in the store."),
            std::string::npos);
  expectSameFiles({"saved.txt", "1", "2", "3", "4", "5", "6"});
  EXPECT_TRUE(fs::exists("batch/6.svg"));
  // The first contour is the plane z = 31 of the file: 155 in the contour files' units.
  // Axes as a type-2 plane's: normal, right, up.
  EXPECT_EQ(readFile("batch/1").rfind(
                "{{{0.000000,0.000000,1.000000},{1.000000,0.000000,0.000000},{0.000000,1.000000,"
                "0.000000}},",
                0),
            0u);
  EXPECT_NE(readFile("batch/1").find(",155.000000}"), std::string::npos);

  // The saved list loads as the same six planes.
  fs::create_directory("batch/again");
  fs::copy_file("batch/box.off", "batch/again/box.off");
  fs::copy_file("batch/saved.txt", "batch/again/plane.txt");
  BatchRun again = runBatch({"-C", "batch/again", "box.off"});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  for (const char* n : {"1", "2", "3", "4", "5", "6"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(readFile(std::string("batch/again/") + n), readFile(std::string("batch/") + n));
  }

  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* inOut;
    const char* inErr;
  };
  const Row rows[] = {
      {"zero normal",
       {"-C", "batch", "box.off", "--plane-at", "14", "22", "31", "0", "0", "0", "-y"},
       1,
       "The normal is zero; the plane stays where it was.\n",
       "--plane-at failed"},
      {"no planes in a sweep",
       {"-C", "batch", "box.off", "--sweep", "z", "30", "32", "0"},
       2,
       "",
       "--sweep needs a whole number from 1 to 1000000, not \"0\""},
      {"sweep across a bad axis",
       {"-C", "batch", "box.off", "--sweep", "w", "30", "32", "2"},
       2,
       "",
       "--sweep needs x, y, z, n or pca, not \"w\""},
      {"sweep to a number that is not finite",
       {"-C", "batch", "box.off", "--sweep", "z", "30", "nan", "2"},
       2,
       "",
       "--sweep needs a finite number or a percentage from 0% to 100%, not \"nan\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BatchRun run = runBatch(row.args);
    EXPECT_EQ(run.status, row.status) << run.out << run.err;
    EXPECT_NE(run.out.find(row.inOut), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(row.inErr), std::string::npos) << run.err;
  }
}

// CSV rows as fields.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, ',');) row.push_back(f);
    rows.push_back(row);
  }
  return rows;
}

// The measurement and loop files: one row per loop in mesh units, the same whether the contours
// stream from a load or a sweep or are read from the store after another action.
TEST_F(BatchTool, MeasurementAndLoopFiles) {
  const BatchRun streamed = runBatch(
      {"-C", "batch", "box.off", "-p", "plane.txt", "--measure", "m.csv", "--loops", "l.json"});
  ASSERT_EQ(streamed.status, 0) << streamed.out << streamed.err;
  const BatchRun stored = runBatch({"-C", "model", "box.off", "-p", "plane.txt", "-n", "--measure",
                                    "m.csv", "--loops", "l.json"});
  ASSERT_EQ(stored.status, 0) << stored.out << stored.err;
  expectSameFiles({"m.csv", "l.json"});

  // The planes z = 30.8 and y = 22.4 of the box (type-2 points in 1000-unit coordinates, the
  // bounding cube 8 mesh units wide); the third misses it and has a row without a loop, as it
  // has its entry in the JSON files.
  const auto rows = csvRows(readFile("batch/m.csv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"3", "0", "", "0", "0", "0", "", "", ""}));
  EXPECT_EQ(rows[0], (std::vector<std::string>{"plane", "loop", "closed", "points", "length",
                                               "area", "depth", "cx", "cy", "cz"}));
  const double expected[2][8] = {{1, 1, 1, 24, 32, 14, 22, 30.8}, {2, 1, 1, 20, 16, 14, 22.4, 31}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& r = rows[static_cast<std::size_t>(i) + 1];
    ASSERT_EQ(r.size(), 10u);
    const std::size_t cols[8] = {0, 1, 2, 4, 5, 7, 8, 9};
    for (int c = 0; c < 8; ++c) EXPECT_NEAR(std::stod(r[cols[c]]), expected[i][c], 1e-4) << c;
    EXPECT_EQ(r[6], "0");
  }
  const nlohmann::json loops = nlohmann::json::parse(readFile("batch/l.json"));
  ASSERT_EQ(loops["planes"].size(), 3u);
  EXPECT_TRUE(loops["planes"][2]["loops"].empty());
  for (const auto& p : loops["planes"][0]["loops"][0]["points"]) EXPECT_NEAR(p[2], 30.8, 1e-4);

  const BatchRun json =
      runBatch({"-C", "batch", "box.off", "-p", "plane.txt", "--measure", "m.json"});
  ASSERT_EQ(json.status, 0) << json.out << json.err;
  const nlohmann::json m = nlohmann::json::parse(readFile("batch/m.json"));
  ASSERT_EQ(m["planes"].size(), 3u);
  EXPECT_NEAR(m["planes"][1]["area"].get<double>(), 16, 1e-4);
  EXPECT_EQ(m["planes"][2]["plane"], 3);
  EXPECT_EQ(m["planes"][2]["area"], 0.0);

  // A sweep into the empty store streams: same files as through the store, and its message
  // says that nothing was stored. After a stored contour, the outputs write that one too.
  const std::vector<std::string> sweep = {"box.off", "--sweep", "z", "30.5", "31.5", "3"};
  auto with = [&](const char* dir, std::vector<std::string> before, const char* after) {
    std::vector<std::string> args = {"-C", dir};
    args.insert(args.end(), before.begin(), before.end());
    args.insert(args.end(), sweep.begin(), sweep.end());
    if (*after) args.push_back(after);
    for (const char* a : {"--measure", "w.csv"}) args.push_back(a);
    return runBatch(args);
  };
  const BatchRun sweptStreamed = with("batch", {}, "");
  const BatchRun sweptStored = with("model", {}, "-n");
  ASSERT_EQ(sweptStreamed.status, 0) << sweptStreamed.out << sweptStreamed.err;
  ASSERT_EQ(sweptStored.status, 0) << sweptStored.out << sweptStored.err;
  EXPECT_NE(sweptStored.out.find("Stored 3 contours, 3 in the store."), std::string::npos);
  EXPECT_NE(sweptStreamed.out.find("Cut 3 contours straight into the outputs; none stored.\n"),
            std::string::npos);
  EXPECT_EQ(sweptStreamed.out.find("in the store"), std::string::npos) << sweptStreamed.out;
  expectSameFiles({"w.csv"});
  EXPECT_EQ(csvRows(readFile("batch/w.csv")).size(), 4u);
  const BatchRun afterOne = with("batch", {"--plane-z", "31"}, "");
  ASSERT_EQ(afterOne.status, 0) << afterOne.out << afterOne.err;
  EXPECT_NE(afterOne.out.find("Stored 3 contours, 4 in the store."), std::string::npos);
  EXPECT_EQ(csvRows(readFile("batch/w.csv")).size(), 5u);

  // A name with neither ending stops the run before any plane is cut.
  const BatchRun bad =
      runBatch({"-C", "batch", "box.off", "-p", "plane.txt", "--measure", "m.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("Measurement file m.txt must end in .csv or .json\n"), std::string::npos);
  EXPECT_NE(bad.err.find("planecut-batch: --measure failed; stopping"), std::string::npos);
  EXPECT_FALSE(fs::exists("batch/m.txt"));
}

// Wrong input and failed outputs are named as they were given: the option, the number.
TEST_F(BatchTool, RefusalsNameTheOptionAndTheNumber) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* inOut;
    const char* inErr;
    const char* notInErr;
  };
  fs::create_directory("batch/1");  // the first contour file cannot be written
  const Row rows[] = {
      {"five crop numbers",
       {"-C", "batch", "box.off", "0", "0", "0", "1", "1"},
       2,
       "",
       "5 numbers after the mesh; the crop box takes all six or none",
       "warning"},
      {"a number beyond the float range",
       {"-C", "batch", "box.off", "--plane-at", "1e308", "0", "0", "0", "0", "1"},
       2,
       "",
       "--plane-at: \"1e308\" is out of range: numbers go up to 3.4e38 in size",
       "finite"},
      {"a word that is not finite",
       {"-C", "batch", "box.off", "--plane-x", "inf"},
       2,
       "",
       "--plane-x needs a finite number, not \"inf\"",
       "out of range"},
      {"a plane no plane list can hold",
       {"-C", "batch", "box.off", "--plane-x", "1e37", "--save-planes", "far.txt"},
       1,
       "The plane lies too far from the mesh for a plane list to hold it; the plane stays where "
       "it was.\n",
       "--plane-x failed",
       "--save-planes"},
      {"a sweep no plane list can hold",
       {"-C", "batch", "box.off", "--sweep", "x", "0", "1e37", "3"},
       1,
       "The sweep reaches too far from the mesh for a plane list to hold it; nothing was swept.\n",
       "--sweep failed",
       "stored"},
      {"contour files that cannot be written, after a measurement file",
       {"-C", "batch", "box.off", "-p", "plane.txt", "--measure", "m.csv", "-y"},
       1,
       "",
       "planecut-batch: -y failed; stopping",
       "--measure failed"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const BatchRun run = runBatch(r.args);
    EXPECT_EQ(run.status, r.status) << run.out << run.err;
    EXPECT_NE(run.out.find(r.inOut), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(r.inErr), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(r.notInErr), std::string::npos) << run.err;
  }
  // Nothing half-written: the measurement file of the failed run is not there at all.
  EXPECT_FALSE(fs::exists("batch/m.csv"));
  EXPECT_FALSE(fs::exists("batch/far.txt"));
}

// Meshes at both ends of the float range measure, load plane lists and save planes in their own
// units, as ordinary ones do: a triangle of size s in the plane y = 0, cut by the plane x = 0
// (a segment 3 s long, its middle at z = 0.5 s) and by the type-1 plane z = 0.5 s (2 s long).
TEST_F(BatchTool, TinyAndHugeMeshesMeasureInTheirOwnUnits) {
  // A mesh whose extent overflows a float is refused when it is read; one just inside the range
  // is measured like any other.
  struct Row {
    const char* name;
    double s;
    // A 1000-unit plane list holds points as floats near the cube's corner: far from 0 they
    // cannot place a plane within the mesh.
    bool saves;
  };
  const Row rows[] = {
      {"ordinary", 1.0, true},
      {"small", 1e-30, true},
      {"subnormal extent", 1e-40, true},
      {"extent near the float range", 4e37, false},
  };
  auto number = [](double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return std::string(buf);
  };
  auto firstRow = [](const std::string& csv) {
    const auto all = csvRows(csv);
    return all.size() > 1 ? all[1] : std::vector<std::string>();
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double s = r.s;
    // The files hold floats: near 1e-40 they keep only some 17 bits.
    const double kTol = 1e-4;
    writeFile("batch/t.off", "OFF\n3 1 0\n" + number(-2 * s) + " 0 " + number(-s) + "\n" +
                                 number(2 * s) + " 0 " + number(-s) + "\n0 0 " + number(2 * s) +
                                 "\n3 0 1 2\n");
    writeFile("batch/t1.txt", "1 1\n0 0 " + number(0.5 * s) + "\n");
    const BatchRun cut = runBatch({"-C", "batch", "t.off", "--plane-x", "0", "--save-planes",
                                   "saved.txt", "--measure", "x.csv"});
    ASSERT_EQ(cut.status, 0) << cut.out << cut.err;
    const auto x = firstRow(readFile("batch/x.csv"));
    ASSERT_EQ(x.size(), 10u) << readFile("batch/x.csv");
    EXPECT_NEAR(std::stod(x[4]) / s, 3.0, kTol);
    EXPECT_NEAR(std::stod(x[7]) / s, 0.0, kTol);
    EXPECT_NEAR(std::stod(x[9]) / s, 0.5, kTol);

    const BatchRun list = runBatch({"-C", "batch", "t.off", "-p", "t1.txt", "--measure", "z.csv"});
    ASSERT_EQ(list.status, 0) << list.out << list.err;
    const auto z = firstRow(readFile("batch/z.csv"));
    ASSERT_EQ(z.size(), 10u) << readFile("batch/z.csv");
    EXPECT_NEAR(std::stod(z[4]) / s, 2.0, kTol);
    EXPECT_NEAR(std::stod(z[9]) / s, 0.5, kTol);

    if (!r.saves) continue;
    const BatchRun again =
        runBatch({"-C", "batch", "t.off", "-p", "saved.txt", "--measure", "again.csv"});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(readFile("batch/again.csv"), readFile("batch/x.csv"));
  }
}

// A closed surface of about 2 n^2 triangles: a sphere of radius 1 by latitude and longitude.
std::string sphereOff(int n) {
  std::string v, f;
  int verts = 0, faces = 0;
  char buf[96];
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j < 2 * n; ++j) {
      const double a = M_PI * i / n, b = M_PI * j / n;
      std::snprintf(buf, sizeof buf, "%.7f %.7f %.7f\n", std::sin(a) * std::cos(b),
                    std::sin(a) * std::sin(b), std::cos(a));
      v += buf;
      ++verts;
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < 2 * n; ++j) {
      const int a = i * 2 * n + j, b = i * 2 * n + (j + 1) % (2 * n);
      const int c = a + 2 * n, d = b + 2 * n;
      std::snprintf(buf, sizeof buf, "3 %d %d %d\n3 %d %d %d\n", a, c, d, a, d, b);
      f += buf;
      faces += 2;
    }
  return "OFF\n" + std::to_string(verts) + " " + std::to_string(faces) + " 0\n" + v + f;
}

// Memory: a stored sweep that cannot fit is refused before it starts, with the estimate and
// the way to stream it; running out anyway ends with a message and status 1, not an abort, and
// leaves no file half-written. (Run under a limit of the address space, which the sanitizers'
// own reservations do not fit in.)
TEST_F(BatchTool, OutOfMemorySaysWhatRanOutAndWhatToDo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  writeFile("batch/sphere.off", sphereOff(100));
  constexpr rlim_t kLimit = rlim_t(1) << 30;
  const BatchRun refused = runBatch(
      {"-C", "batch", "sphere.off", "--sweep", "z", "-0.9", "0.9", "1000000", "-n", "-y"}, kLimit);
  EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("Storing the contours of 1000000 planes would take about "),
            std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find("nothing was swept. A sweep into the empty store followed only by "
                             "output options"),
            std::string::npos)
      << refused.out;
  EXPECT_NE(refused.err.find("--sweep failed; stopping"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists("batch/1"));

  // The same sweep streamed keeps memory flat under the same limit.
  const BatchRun streamed = runBatch(
      {"-C", "batch", "sphere.off", "--sweep", "z", "-0.9", "0.9", "20000", "--measure", "s.csv"},
      kLimit);
  EXPECT_EQ(streamed.status, 0) << streamed.out << streamed.err;
  EXPECT_EQ(csvRows(readFile("batch/s.csv")).size(), 20001u);

  // A plane list is not estimated: storing it runs out of memory part way.
  std::string list = "1 400000\n";
  for (int i = 0; i < 400000; ++i) list += "0 0 " + std::to_string(-0.9 + 1.8 * i / 400000) + "\n";
  writeFile("batch/many.txt", list);
  fs::remove("batch/s.csv");
  const BatchRun out = runBatch(
      {"-C", "batch", "sphere.off", "-p", "many.txt", "-n", "--measure", "s.csv"}, kLimit / 2);
  EXPECT_EQ(out.status, 1) << out.out << out.err;
  EXPECT_NE(
      out.err.find("Out of memory: planes could not finish. A plane list (-p, -r) or a sweep "),
      std::string::npos)
      << out.err;
  EXPECT_NE(out.err.find("planecut-batch: -p failed; stopping"), std::string::npos) << out.err;
  EXPECT_FALSE(fs::exists("batch/s.csv"));
  for (const auto& e : fs::directory_iterator("batch"))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// Section properties of sweeps and plane lists. The box is 8 x 4 x 2 mesh units (x 10..18,
// y 20..24, z 30..32): its longest principal axis is x, and every cut across x is a rectangle
// 4 (along y) by 2 (along z). The plane x = V has right -z and up +y, so u runs along z and v
// along y: Iuu = 2 * 4^3 / 12, Ivv = 4 * 2^3 / 12.
TEST_F(BatchTool, SectionFilesAlongTheMeshAxis) {
  // Streamed (each plane's section written as it is cut) and through the store (an operation
  // between the sweep and the output), the files are the same.
  auto sweep = [](const char* dir, const char* between, const char* file) {
    std::vector<std::string> args = {"-C", dir, "box.off", "--sweep", "pca", "20%", "80%", "5"};
    if (*between) args.push_back(between);
    args.insert(args.end(), {"--sections", file});
    return runBatch(args);
  };
  for (const char* file : {"s.csv", "s.json"}) {
    const BatchRun stored = sweep("model", "-n", file);
    ASSERT_EQ(stored.status, 0) << stored.out << stored.err;
  }
  const BatchRun streamed = sweep("batch", "", "s.csv");
  ASSERT_EQ(streamed.status, 0) << streamed.out << streamed.err;
  ASSERT_EQ(sweep("batch", "", "s.json").status, 0);
  expectSameFiles({"s.csv", "s.json"});
  EXPECT_NE(streamed.out.find("Sweep axis pca: from (10, 22, 31), direction (1, 0, 0), mesh "
                              "length 8.\n"),
            std::string::npos)
      << streamed.out;
  EXPECT_NE(streamed.out.find("Sweep along pca from 1.6 to 6.4 mesh units (the mesh spans 0 to "
                              "8).\n"),
            std::string::npos)
      << streamed.out;
  const auto rows = csvRows(readFile("batch/s.csv"));
  ASSERT_EQ(rows.size(), 11u);  // header, then a region row and a plane row per plane
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{
                "plane", "region", "complete", "area", "outer_area", "hole_area",
                "outer_perimeter", "hole_perimeter", "cu", "cv", "cx", "cy", "cz", "Iuu", "Ivv",
                "Iuv", "Imax", "Imin", "theta", "J", "ru", "rv", "Zu", "Zv", "thickness_min",
                "thickness_mean", "thickness_max"}));
  const double Iuu = 2 * 64 / 12.0, Ivv = 4 * 8 / 12.0;
  for (int plane = 1; plane <= 5; ++plane) {
    SCOPED_TRACE(plane);
    for (int which = 0; which < 2; ++which) {
      const auto& r = rows[static_cast<std::size_t>(2 * plane - 1 + which)];
      ASSERT_EQ(r.size(), 27u);
      EXPECT_EQ(r[0], std::to_string(plane));
      EXPECT_EQ(r[1], which == 0 ? "1" : "0");  // the region, then the whole plane
      EXPECT_EQ(r[2], "1");
      const double x = 10 + 8 * (0.2 + 0.15 * (plane - 1));
      const double want[] = {8, 8, 0, 12, 0, -31, 22, x, 22, 31, Iuu, Ivv, 0, Iuu, Ivv, 0,
                             Iuu + Ivv, std::sqrt(Iuu / 8), std::sqrt(Ivv / 8), Iuu / 2,
                             Ivv / 1, 0, 0, 0};
      for (int c = 0; c < 24; ++c)
        EXPECT_NEAR(std::stod(r[static_cast<std::size_t>(c + 3)]), want[c],
                    1e-5 * std::max(1.0, std::fabs(want[c])))
            << rows[0][static_cast<std::size_t>(c + 3)];
    }
  }
  const nlohmann::json j = nlohmann::json::parse(readFile("batch/s.json"));
  ASSERT_EQ(j["planes"].size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const auto& p = j["planes"][static_cast<std::size_t>(i)];
    EXPECT_EQ(p["plane"], i + 1);
    EXPECT_EQ(p["complete"], true);
    // Offsets along the axis from the mesh's end: 20 % of 8 and on in steps of 15 %.
    EXPECT_NEAR(p["offset"].get<double>(), 1.6 + 1.2 * i, 1e-5);
    EXPECT_NEAR(p["total"]["J"].get<double>(), Iuu + Ivv, 1e-5);
    ASSERT_EQ(p["regions"].size(), 1u);
    EXPECT_EQ(p["regions"][0].size(), 24u);
  }

  // A plane list: offsets from its first plane along that plane's normal; the plane that misses
  // the box is not complete and all zeros, never NaN.
  const BatchRun list =
      runBatch({"-C", "batch", "box.off", "-p", "plane.txt", "--sections", "p.json"});
  ASSERT_EQ(list.status, 0) << list.out << list.err;
  const std::string text = readFile("batch/p.json");
  EXPECT_EQ(text.find("nan"), std::string::npos);
  const nlohmann::json pl = nlohmann::json::parse(text);
  ASSERT_EQ(pl["planes"].size(), 3u);
  EXPECT_EQ(pl["planes"][0]["offset"], 0.0);
  EXPECT_EQ(pl["planes"][0]["complete"], true);
  EXPECT_NEAR(pl["planes"][0]["total"]["area"].get<double>(), 32, 1e-4);
  EXPECT_EQ(pl["planes"][2]["complete"], false);
  EXPECT_TRUE(pl["planes"][2]["regions"].empty());
  for (const auto& [name, value] : pl["planes"][2]["total"].items()) EXPECT_EQ(value, 0.0) << name;
  // A sweep along z in mesh units: the offset is the z coordinate.
  const BatchRun z =
      runBatch({"-C", "batch", "box.off", "--sweep", "z", "30.5", "31.5", "3", "--sections", "z.json"});
  ASSERT_EQ(z.status, 0) << z.out << z.err;
  const nlohmann::json zj = nlohmann::json::parse(readFile("batch/z.json"));
  ASSERT_EQ(zj["planes"].size(), 3u);
  EXPECT_NEAR(zj["planes"][2]["offset"].get<double>(), 31.5, 1e-5);
}

TEST_F(BatchTool, SectionProfilesAndRefusals) {
  const BatchRun run =
      runBatch({"-C", "batch", "box.off", "--sweep", "x", "5%", "95%", "4", "--profile", "p.svg",
                "--profile-of", "area,J"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string svg = readFile("batch/p.svg");
  // Two panels of four points, with their units.
  EXPECT_NE(svg.find(">area (mesh units^2)<"), std::string::npos);
  EXPECT_NE(svg.find(">J (mesh units^4)<"), std::string::npos);
  EXPECT_EQ(svg.find(">Imax"), std::string::npos);
  std::size_t circles = 0;
  for (std::size_t at = 0; (at = svg.find("<circle", at)) != std::string::npos; ++at) ++circles;
  EXPECT_EQ(circles, 8u);
  EXPECT_NE(svg.find("offset along the sweep (mesh units)"), std::string::npos);
  EXPECT_EQ(svg.find("red rings"), std::string::npos);  // every section complete
  // The default quantities, and a plane that misses the box marked as not complete.
  const BatchRun list = runBatch({"-C", "batch", "box.off", "-p", "plane.txt", "--profile", "q.svg"});
  ASSERT_EQ(list.status, 0) << list.out << list.err;
  const std::string q = readFile("batch/q.svg");
  for (const char* name : {">area (", ">Imax (", ">Imin (", ">J ("})
    EXPECT_NE(q.find(name), std::string::npos) << name;
  EXPECT_NE(q.find("red rings"), std::string::npos);
  EXPECT_NE(q.find("stroke=\"#d62728\""), std::string::npos);

  writeFile("batch/flat.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* inOut;
    const char* inErr;
  };
  const Row rows[] = {
      {"percentage above 100",
       {"-C", "batch", "box.off", "--sweep", "pca", "20%", "120%", "5"},
       "",
       "--sweep needs a finite number or a percentage from 0% to 100%, not \"120%\""},
      {"negative percentage",
       {"-C", "batch", "box.off", "--sweep", "x", "-1%", "50%", "5"},
       "",
       "not \"-1%\""},
      {"sweep of no extent",
       {"-C", "batch", "flat.off", "--sweep", "z", "10%", "90%", "3"},
       "The mesh has no extent along z: a sweep by percentages has nothing to span; nothing was "
       "swept.\n",
       "--sweep failed"},
      {"unknown quantity",
       {"-C", "batch", "box.off", "--profile-of", "area,Jp"},
       "",
       "--profile-of needs quantities among area, outer_area, hole_area, outer_perimeter, "
       "hole_perimeter, cu, cv, cx, cy, cz, Iuu, Ivv, Iuv, Imax, Imin, theta, J, ru, rv, Zu, Zv, "
       "thickness_min, thickness_mean, thickness_max, not \"Jp\""},
      {"profile not svg",
       {"-C", "batch", "box.off", "--profile", "p.png"},
       "",
       "--profile needs a file name ending in .svg, not \"p.png\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BatchRun bad = runBatch(row.args);
    EXPECT_EQ(bad.status, 2) << bad.out << bad.err;
    EXPECT_NE(bad.out.find(row.inOut), std::string::npos) << bad.out;
    EXPECT_NE(bad.err.find(row.inErr), std::string::npos) << bad.err;
  }
}


TEST_F(BatchTool, TracksOfABranchingSweep) {
  // The sample ring lies flat; across it one loop splits in two around the hole and merges again.
  const std::string ring = readFile(std::string(PLANECUT_SAMPLES_DIR) + "/torus.off");
  writeFile("batch/ring.off", ring);
  writeFile("model/ring.off", ring);
  // Streamed (each plane followed as it is cut) and through the store, the files are the same.
  for (const char* file : {"t.json", "t.csv"}) {
    const std::vector<std::string> sweep = {"ring.off", "--sweep", "x", "1%", "99%", "30"};
    std::vector<std::string> streamed = {"-C", "batch"}, stored = {"-C", "model"};
    streamed.insert(streamed.end(), sweep.begin(), sweep.end());
    stored.insert(stored.end(), sweep.begin(), sweep.end());
    streamed.insert(streamed.end(), {"--tracks", file});
    stored.insert(stored.end(), {"-n", "--tracks", file});
    const BatchRun a = runBatch(streamed), b = runBatch(stored);
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    EXPECT_NE(a.out.find("straight into the outputs"), std::string::npos) << a.out;
  }
  expectSameFiles({"t.json", "t.csv"});

  const nlohmann::json j = nlohmann::json::parse(readFile("batch/t.json"));
  EXPECT_EQ(j["axis"], nlohmann::json::array({1.0, 0.0, 0.0}));
  EXPECT_EQ(j["planes"], 30);
  ASSERT_EQ(j["tracks"].size(), 4u);
  const std::vector<std::string> kinds = {"birth", "split", "merge", "death"};
  ASSERT_EQ(j["events"].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(j["events"][i]["kind"], kinds[i]);
  EXPECT_EQ(j["events"][1]["from"], nlohmann::json::array({1}));
  EXPECT_EQ(j["events"][1]["to"], nlohmann::json::array({2, 3}));
  EXPECT_EQ(j["events"][2]["to"], nlohmann::json::array({4}));
  const auto& t2 = j["tracks"][1];
  EXPECT_EQ(t2["id"], 2);
  EXPECT_EQ(t2["parents"], nlohmann::json::array({1}));
  EXPECT_EQ(t2["children"], nlohmann::json::array({4}));
  EXPECT_EQ(t2["first"], j["events"][1]["plane"]);
  EXPECT_EQ(t2["regions"].size(), t2["area"].size());
  EXPECT_EQ(j["tracks"][0]["first"], 1);
  EXPECT_EQ(j["tracks"][3]["last"], 30);
  // One CSV row per loop, naming the same track as the JSON file does.
  const auto rows = csvRows(readFile("batch/t.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"plane", "loop", "track", "offset", "area", "hole"}));
  std::size_t loops = 0;
  for (const auto& t : j["tracks"])
    for (std::size_t i = 0; i < t["regions"].size(); ++i) {
      ++loops;
      const std::string plane = std::to_string(t["regions"][i][0].get<int>());
      const std::string loop = std::to_string(t["regions"][i][1].get<int>());
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
        return r[0] == plane && r[1] == loop;
      });
      ASSERT_NE(row, rows.end()) << plane << " " << loop;
      EXPECT_EQ((*row)[2], std::to_string(t["id"].get<int>()));
      EXPECT_NEAR(std::stod((*row)[4]), t["area"][i].get<double>(), 1e-6);
      EXPECT_EQ((*row)[5], "0");
    }
  EXPECT_EQ(rows.size(), loops + 1);

  // With tracks, a profile draws a curve per track, labelled by its id.
  const BatchRun p = runBatch({"-C", "batch", "ring.off", "--sweep", "x", "1%", "99%", "30",
                               "--tracks", "u.json", "--profile", "p.svg", "--profile-of", "area"});
  ASSERT_EQ(p.status, 0) << p.out << p.err;
  const std::string svg = readFile("batch/p.svg");
  EXPECT_NE(svg.find("4 tracks, each labelled with its id"), std::string::npos);
  for (const char* label : {">1</text>", ">2</text>", ">3</text>", ">4</text>"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
}

TEST_F(BatchTool, TracksRefuseWhatTheyCannotFollow) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* said;  // in stdout or stderr
  };
  const Row rows[] = {
      {"no planes", {"box.off", "--tracks", "t.json"}, 2, "no planes to follow the loops through"},
      {"not a track file",
       {"box.off", "--sweep", "x", "0%", "100%", "5", "--tracks", "t.txt"},
       2,
       "--tracks needs a file name ending in .csv or .json, not \"t.txt\""},
      {"one plane", {"box.off", "--sweep", "x", "50%", "50%", "1", "--tracks", "t.json"}, 1,
       "Tracks need two planes or more, parallel and in order; there was 1."},
      {"one plane, stored",
       {"box.off", "--sweep", "x", "50%", "50%", "1", "-n", "--tracks", "t.csv"},
       1,
       "there was 1."},
      {"planes not parallel", {"box.off", "-p", "plane.txt", "--tracks", "t.json"}, 1,
       "Tracks: plane 2 is not parallel to plane 1"},
      {"planes going back",
       {"box.off", "--sweep", "z", "30.5", "31.5", "3", "-n", "--sweep", "z", "30.6", "30.7",
        "2", "--tracks", "t.csv"},
       1,
       "Tracks: plane 4 lies back along the normal from plane 3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"-C", "batch"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const BatchRun r = runBatch(args);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(row.said), std::string::npos) << r.out << r.err;
    // Nothing half-written, no temporary file left.
    for (const auto& e : fs::directory_iterator("batch")) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "box.off" || name == "plane.txt" || name == "plane2.txt") << name;
    }
  }
}

}  // namespace
}  // namespace planecut
