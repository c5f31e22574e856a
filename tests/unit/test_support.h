#pragma once

// What the unit tests share: the program's own temporary folder, scratch working directories,
// file helpers, stdout capture, small meshes and control meshes, and the shell fixture.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_line.h"
#include "app/registry.h"
#include "app/view_state.h"
#include "base/volume_mesh.h"
#include "model/model.h"

namespace planecut::test {

// ---- temporary files ----

// The folder of this test program in the system's temporary folder, made on first use and
// removed with everything in it when the program ends. CTest runs tests in parallel processes,
// and a file rewritten while another process has it mapped would crash that process, so each
// process has a folder of its own.
inline const std::string& tempDir() {
  struct Folder {
    std::string path;
    pid_t owner = ::getpid();
    Folder() {
      std::string templ = ::testing::TempDir() + "planecut-tests-XXXXXX";
      if (::mkdtemp(templ.data())) path = templ + "/";
    }
    ~Folder() {
      // A death test's forked child shares this object; only the process that made it removes it.
      if (path.empty() || ::getpid() != owner) return;
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;
  return folder.path;
}

// A path in the program's temporary folder.
inline std::string tempPath(const std::string& name) { return tempDir() + name; }

inline void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  if (!out) ADD_FAILURE() << "cannot create " << name;
  out << bytes;
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs each test in a fresh working directory inside the program's temporary folder, and
// returns to the old one afterwards: the store, the writers and the analysis tools read and
// write fixed file names in the working directory.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string templ = tempDir() + "scratch-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }

  // A Model read from an OFF text (written as "mesh.off"), its messages swallowed.
  static std::unique_ptr<Model> modelFromOff(const std::string& text);
  // A tetrahedron; tests overwrite its vertices where they need exact positions.
  static std::unique_ptr<Model> tetrahedronModel() {
    return modelFromOff(
        "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
  }

 private:
  std::filesystem::path old_, dir_;
};

// ---- contour pictures ----

// What a contour picture of the SVG writer shows, read back from its text: the box of the filled
// path's points (pixels), and the scale bar's length in pixels and its label (0 and "" without).
struct SvgPicture {
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  bool hasPath = false;
  double barPixels = 0;
  std::string barLabel;
  double width() const { return hi[0] - lo[0]; }
  double height() const { return hi[1] - lo[1]; }
};

inline SvgPicture readSvgPicture(const std::string& svg) {
  SvgPicture p;
  const std::size_t filled = svg.find("fill-rule=\"evenodd\"");
  if (filled != std::string::npos) {
    const std::size_t d = svg.find("d=\"", filled) + 3;
    std::string path = svg.substr(d, svg.find('"', d) - d);
    for (char& c : path)
      if (c == 'M' || c == 'L' || c == 'Z') c = ' ';
    std::istringstream in(path);
    double xy[2];
    while (in >> xy[0] >> xy[1]) {
      for (int k = 0; k < 2; ++k) {
        if (!p.hasPath || xy[k] < p.lo[k]) p.lo[k] = xy[k];
        if (!p.hasPath || xy[k] > p.hi[k]) p.hi[k] = xy[k];
      }
      p.hasPath = true;
    }
  }
  const std::size_t bar = svg.find("<g id=\"scale-bar\">");
  if (bar != std::string::npos) {
    const std::size_t h = svg.find("v8h", bar) + 3;
    p.barPixels = std::stod(svg.substr(h, svg.find('v', h) - h));
    const std::size_t text = svg.find('>', svg.find("<text", bar)) + 1;
    p.barLabel = svg.substr(text, svg.find('<', text) - text);
  }
  return p;
}

// ---- output capture ----

// What f prints on stdout (printf and std::cout alike, when std::cout is synced).
template <typename F>
std::string captured(F&& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

// Collects what is written to std::cout and std::cerr (the store's and the writers' messages and
// errors) while alive, in the order written; the batch tool's tests tell the two streams apart.
class CoutCapture {
 public:
  CoutCapture() : old_(std::cout.rdbuf(buf_.rdbuf())), oldErr_(std::cerr.rdbuf(buf_.rdbuf())) {}
  ~CoutCapture() {
    std::cout.rdbuf(old_);
    std::cerr.rdbuf(oldErr_);
  }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string text() const { return buf_.str(); }

 private:
  std::ostringstream buf_;
  std::streambuf* old_;
  std::streambuf* oldErr_;
};

// ---- meshes ----

// A regular octahedron: its bounding box is a cube, so it fills the display cube and its apexes
// sit at (0, 0, +-1.5), (0, +-1.5, 0) and (+-1.5, 0, 0).
inline const char* const kOctahedron =
    "OFF\n6 8 0\n"
    "1 0 0\n-1 0 0\n0 1 0\n0 -1 0\n0 0 1\n0 0 -1\n"
    "3 0 2 4\n3 2 1 4\n3 1 3 4\n3 3 0 4\n3 2 0 5\n3 1 2 5\n3 3 1 5\n3 0 3 5\n";

// A closed box of 12 triangles from (10, 20, 30) to (18, 24, 32): its normalisation cube has the
// corner (10, 20, 30) and the edge 8, so display z runs from -1.5 to -0.75.
inline const char* const kBoxOff =
    "OFF\n8 12 0\n"
    "10 20 30\n18 20 30\n18 24 30\n10 24 30\n"
    "10 20 32\n18 20 32\n18 24 32\n10 24 32\n"
    "3 0 2 1\n3 0 3 2\n3 4 5 6\n3 4 6 7\n"
    "3 0 1 5\n3 0 5 4\n3 1 2 6\n3 1 6 5\n"
    "3 2 3 7\n3 2 7 6\n3 3 0 4\n3 3 4 7\n";

// A Model from the text of an .off file written to `path`, its messages swallowed; null when it
// does not load.
inline std::unique_ptr<Model> loadOff(const std::string& path, const std::string& offText) {
  writeFile(path, offText);
  std::unique_ptr<Model> m;
  captured([&] { m = std::make_unique<Model>(path, Vec3(0, 0, 0), Vec3(1, 1, 1)); });
  if (!m->loaded) m.reset();
  return m;
}

inline std::unique_ptr<Model> makeModel(const char* offText = kOctahedron) {
  return loadOff(tempPath("shell_fixture.off"), offText);
}

inline std::unique_ptr<Model> ScratchDirTest::modelFromOff(const std::string& text) {
  writeFile("mesh.off", text);
  std::unique_ptr<Model> m;
  captured([&] { m = std::make_unique<Model>("mesh.off", Vec3(0, 0, 0), Vec3(1, 1, 1)); });
  EXPECT_TRUE(m->loaded);
  return m;
}

// ---- control meshes built in code (subdivision, driver and editing tests) ----

// Sets the counts from the array sizes (positions: 3 floats per vertex).
inline VolumeMesh finish(VolumeMesh m) {
  m.nOriVerts = static_cast<int>(m.orivertl.size() / 3);
  m.nCrVerts = static_cast<int>(m.crvertl.size());
  m.nCrEdges = static_cast<int>(m.credgel.size() / 2);
  m.nCrTris = static_cast<int>(m.crtril.size() / 3);
  m.nTets = static_cast<int>(m.tetl.size() / 4);
  m.nOcts = static_cast<int>(m.octl.size() / 6);
  return m;
}

// The unit corner tetrahedron, positively oriented, no crease elements.
inline VolumeMesh unitTet() {
  VolumeMesh m;
  m.orivertl = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  m.tetl = {0, 1, 2, 3};
  return finish(m);
}

// The same tetrahedron with every corner, edge and face a crease element; faces wound outwards.
inline VolumeMesh creaseTet() {
  VolumeMesh m = unitTet();
  m.crvertl = {0, 1, 2, 3};
  m.credgel = {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3};
  m.crtril = {0, 2, 1, 0, 3, 2, 0, 1, 3, 1, 2, 3};
  return finish(m);
}

// The octahedron with corners on the axes at distance 1; corners 0-5, 1-4, 2-3 opposite.
// This corner order measures negative (det(o1-o0, o2-o0, o5-o0) = -2).
inline VolumeMesh unitOctahedron() {
  VolumeMesh m;
  m.orivertl = {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, -1, 0, -1, 0, 0, 0, 0, -1};
  m.octl = {0, 1, 2, 3, 4, 5};
  return finish(m);
}

inline double det3(const float* a, const float* b, const float* c, const float* o) {
  double u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = double(a[k]) - o[k];
    v[k] = double(b[k]) - o[k];
    w[k] = double(c[k]) - o[k];
  }
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Orientation measures: det(t1-t0, t2-t0, t3-t0) and det(o1-o0, o2-o0, o5-o0).
inline double tetMeasure(const std::vector<float>& p, const std::int32_t* t) {
  return det3(&p[3 * t[1]], &p[3 * t[2]], &p[3 * t[3]], &p[3 * t[0]]);
}
inline double octMeasure(const std::vector<float>& p, const std::int32_t* o) {
  return det3(&p[3 * o[1]], &p[3 * o[2]], &p[3 * o[5]], &p[3 * o[0]]);
}

inline std::array<float, 3> vertex(const std::vector<float>& p, int i) {
  return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

// ---- the shell ----

// Counts the calls of the view hooks, in place of the window's graphics state.
struct HookCalls {
  int polygonMode = 0, shadeModel = 0, readTransform = 0, writeTransform = 0;
  std::vector<float> nearSteps;
};

inline HookCalls& hookCalls() {
  static HookCalls calls;
  return calls;
}

// Everything a key or command may change, flattened for comparison.
inline std::vector<double> snapshot(const Model& m) {
  const ViewState& v = viewState();
  std::vector<double> s = {
      double(m.showCtrlVerts),  double(m.showRefPoints),  double(m.showMesh),
      double(m.showNormals),    double(m.showGrid),       double(m.showOutline),
      double(m.showVertices),   double(m.smoothNormals),  double(m.colorByProps),
      double(m.showCubes),      double(m.showPointCloud), double(m.showRings),
      double(m.showBoundary),   double(m.meshDrawMode),   double(m.cubeFilter),
      double(m.showIsectEdges), double(m.cullFaces),      double(m.showIsectCubes),
      double(m.isectPointMode), double(m.presetIndex),    double(m.clipHalf),
      double(m.faceFlipMode),   double(m.showCellFaces),  double(m.colorIndex),
      double(m.subdivLevel),    double(m.currentTet),     double(m.singleTetMode),
      double(m.showCellColors), double(m.showPlane),      double(m.curVerts.size()),
      double(v.transX),         double(v.transY),         double(v.transZ),
      double(v.wireframe),      double(v.smoothShade),    double(v.spaceHeld),
      double(v.vertexEditMode), double(v.meshEditMode),   double(v.nearPlane)};
  for (const Vec3* p : {&m.planeNormal, &m.planeUp, &m.planeRight, &m.planeCenter})
    for (int k = 0; k < 3; ++k) s.push_back((*p)[k]);
  for (int k = 0; k < 16; ++k) s.push_back(v.rotMatrix[k]);
  s.push_back(hookCalls().readTransform);
  s.push_back(hookCalls().writeTransform);
  return s;
}

// The shell's program-wide state (view record, console line, view hooks) reset around one Model,
// with hooks that flip the view record's fields as the frame loop does and record the calls.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = makeModel();
    ASSERT_NE(model, nullptr);
    viewState() = ViewState{};
    viewState().model = model.get();
    ConsoleLine& c = consoleLine();
    c.clear();
    c.previous[0] = '\0';
    c.state = ConsoleLine::kClosed;
    hookCalls() = HookCalls{};
    ViewHooks& h = viewHooks();
    h.togglePolygonMode = [] {
      ++hookCalls().polygonMode;
      viewState().wireframe = !viewState().wireframe;
    };
    h.toggleShadeModel = [] {
      ++hookCalls().shadeModel;
      viewState().smoothShade = !viewState().smoothShade;
    };
    h.changeNearPlane = [](float step) {
      hookCalls().nearSteps.push_back(step);
      viewState().nearPlane += step;
    };
    h.readTransform = [] { return ++hookCalls().readTransform > 0; };
    h.writeTransform = [] { return ++hookCalls().writeTransform > 0; };
  }

  void TearDown() override {
    viewState().model = nullptr;
    viewHooks() = ViewHooks{};
  }

  // Runs f and returns what it printed.
  template <class F>
  static std::string output(F f) {
    return captured(f);
  }

  std::unique_ptr<Model> model;
};

}  // namespace planecut::test
