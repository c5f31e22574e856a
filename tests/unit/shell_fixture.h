#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/temp_path.h"
#include "app/console_line.h"
#include "app/shell_ops.h"
#include "app/view_state.h"
#include "model/model.h"

namespace planecut {
namespace shell_test {

// A regular octahedron: its bounding box is a cube, so it fills the display cube and its apexes
// sit at (0, 0, +-1.5), (0, +-1.5, 0) and (+-1.5, 0, 0).
inline const char* const kOctahedron =
    "OFF\n6 8 0\n"
    "1 0 0\n-1 0 0\n0 1 0\n0 -1 0\n0 0 1\n0 0 -1\n"
    "3 0 2 4\n3 2 1 4\n3 1 3 4\n3 3 0 4\n3 2 0 5\n3 1 2 5\n3 3 1 5\n3 0 3 5\n";

// Builds a Model from the text of an .off file, or null when it does not load.
inline std::unique_ptr<Model> makeModel(const char* offText = kOctahedron) {
  const std::string path = tempPath("shell_fixture.off");
  std::ofstream(path) << offText;
  ::testing::internal::CaptureStdout();
  auto m = std::make_unique<Model>(path, Vec3(0, 0, 0), Vec3(1, 1, 1));
  ::testing::internal::GetCapturedStdout();
  if (!m->loaded) m.reset();
  return m;
}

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
    h.readTransform = [] { ++hookCalls().readTransform; };
    h.writeTransform = [] { ++hookCalls().writeTransform; };
  }

  void TearDown() override {
    viewState().model = nullptr;
    viewHooks() = ViewHooks{};
  }

  // Runs f and returns what it printed.
  template <class F>
  static std::string output(F f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
  }

  std::unique_ptr<Model> model;
};

}  // namespace shell_test
}  // namespace planecut
