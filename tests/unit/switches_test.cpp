/*
 * Checks the model's display switches through the public fields they change, without drawing
 * anything. Each test builds its own Model, calls toggles, cycles, setters or presets on it, and
 * compares the resulting integers. A table pairs each toggle with its field, and a snapshot of the
 * switch fields lets a test show that a call changed nothing else. Presets are checked first by
 * number, then by stepping through two flag lists that share one current index.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/model.h"

namespace planecut {
namespace {

std::unique_ptr<Model> emptyModel() {
  // Whatever the constructor prints is captured and dropped, so it stays out of the test log; the
  // capture has to be ended before another can start.
  testing::internal::CaptureStdout();
  auto m = std::make_unique<Model>("switches.none", Vec3(0, 0, 0), Vec3(1, 1, 1));
  testing::internal::GetCapturedStdout();
  return m;
}

// Pointers to members let one loop drive every switch; `name` only labels a failure.
struct Toggle {
  const char* name;
  void (Model::*op)();
  int Model::*field;
};

const Toggle kToggles[] = {
    {"mesh", &Model::toggleMesh, &Model::showMesh},
    {"grid", &Model::toggleGrid, &Model::showGrid},
    {"outline", &Model::toggleOutline, &Model::showOutline},
    {"vertices", &Model::toggleVertices, &Model::showVertices},
    {"smooth normals", &Model::toggleSmoothNormals, &Model::smoothNormals},
    {"point cloud", &Model::togglePointCloud, &Model::showPointCloud},
    {"plane", &Model::togglePlane, &Model::showPlane},
    {"control vertices", &Model::toggleCtrlVerts, &Model::showCtrlVerts},
    {"reference points", &Model::toggleRefPoints, &Model::showRefPoints},
    {"normals", &Model::toggleNormals, &Model::showNormals},
    {"colour by flags", &Model::toggleColorByProps, &Model::colorByProps},
    {"cubes", &Model::toggleCubes, &Model::showCubes},
    {"rings", &Model::toggleRings, &Model::showRings},
    {"boundary", &Model::toggleBoundary, &Model::showBoundary},
    {"intersection edges", &Model::toggleIsectEdges, &Model::showIsectEdges},
    {"intersection cubes", &Model::toggleIsectCubes, &Model::showIsectCubes},
    {"culling", &Model::toggleCullFaces, &Model::cullFaces},
    {"half clip", &Model::toggleClipHalf, &Model::clipHalf},
    {"cell faces of a surface", &Model::toggleCellFaces, &Model::showCellFaces},
    {"cell colours", &Model::toggleCellColors, &Model::showCellColors},
};

// Toggle fields come first, in table order, so entry i of the result belongs to kToggles[i]. The
// settings that are not plain on/off follow, which keeps that match intact.
std::vector<int> allSwitches(const Model& m) {
  std::vector<int> v;
  for (const Toggle& t : kToggles) v.push_back(m.*t.field);
  for (int Model::*f : {&Model::colorIndex, &Model::meshDrawMode, &Model::cubeFilter,
                        &Model::isectPointMode, &Model::faceFlipMode, &Model::presetIndex})
    v.push_back(m.*f);
  return v;
}

// Each toggle flips its own field, and only it; twice restores it.
TEST(Switches, TogglesFlipTheirOwnField) {
  for (std::size_t i = 0; i < std::size(kToggles); ++i) {
    const Toggle& t = kToggles[i];
    SCOPED_TRACE(t.name);
    // A fresh model per toggle keeps one failure from spoiling the next comparison.
    auto m = emptyModel();
    const std::vector<int> before = allSwitches(*m);
    ((*m).*t.op)();
    std::vector<int> after = allSwitches(*m);
    EXPECT_EQ(after[i], 1 - before[i]);
    // With the flipped entry put back, comparing the whole vectors exposes a change to any other
    // switch.
    after[i] = before[i];
    EXPECT_EQ(after, before);
    ((*m).*t.op)();
    EXPECT_EQ(allSwitches(*m), before);
  }
}

TEST(Switches, CyclesAndSettings) {
  auto m = emptyModel();
  // All three cycles start at 0 and have period three, so the third call wraps from 2 to 0.
  for (int expected : {1, 2, 0}) {
    m->cycleColor();
    m->cycleIsectPointMode();
    m->cycleFaceFlipMode();
    EXPECT_EQ(m->colorIndex, expected);
    EXPECT_EQ(m->isectPointMode, expected);
    EXPECT_EQ(m->faceFlipMode, expected);
  }
  m->setMeshDrawMode(-1);
  EXPECT_EQ(m->meshDrawMode, -1);
  m->setCubeFilter(3);
  EXPECT_EQ(m->cubeFilter, 3);
}

// meshDrawMode, showIsectEdges, showCubes, showIsectCubes, showRings, cubeFilter, showOutline.
std::vector<int> presetFields(const Model& m) {
  return {m.meshDrawMode, m.showIsectEdges, m.showCubes,  m.showIsectCubes,
          m.showRings,    m.cubeFilter,     m.showOutline};
}

TEST(Switches, PresetTable) {
  const std::vector<int> table[12] = {
      {0, 0, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0},  {0, 1, 1, 0, 0, 1, 0}, {1, 1, 0, 0, 0, 1, 1},
      {1, 0, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 1, 1, 1},  {1, 0, 0, 0, 1, 3, 1}, {1, 0, 0, 0, 0, 2, 1},
      {1, 1, 0, 0, 0, 2, 1}, {-1, 0, 1, 1, 0, 2, 0}, {3, 0, 0, 0, 0, 2, 0}, {2, 0, 0, 0, 0, 2, 0},
  };
  // One model goes through all rows, so a preset must also clear what the last one set: row 8
  // leaves showOutline at 1 and row 9 needs 0.
  auto m = emptyModel();
  for (int n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    m->applyPreset(n);
    EXPECT_EQ(presetFields(*m), table[n]);
  }
  const std::vector<int> before = allSwitches(*m);
  // Numbers just below, just above and well past the table must leave every switch alone,
  // presetIndex included.
  for (int n : {-1, 12, 19}) {
    m->applyPreset(n);
    EXPECT_EQ(allSwitches(*m), before) << n;
  }
}

// Stepping moves to the next or previous index whose flag is set in its own list, stays when
// there is none, and applies the preset of the index it ends on either way.
TEST(Switches, PresetStepping) {
  auto m = emptyModel();
  m->presetFlagA[3] = 1;
  m->presetFlagA[7] = 1;
  m->presetFlagA[15] = 1;
  m->presetFlagB[5] = 1;

  m->nextPresetA();
  EXPECT_EQ(m->presetIndex, 3);
  EXPECT_EQ(m->meshDrawMode, 1);
  EXPECT_EQ(m->showIsectEdges, 1);
  m->nextPresetA();
  EXPECT_EQ(m->presetIndex, 7);
  m->nextPresetA();
  EXPECT_EQ(m->presetIndex, 15);  // beyond the table: nothing applied
  // Still the value from preset 7, since index 15 has no row to apply.
  EXPECT_EQ(m->cubeFilter, 2);
  m->nextPresetA();
  EXPECT_EQ(m->presetIndex, 15);

  // Both lists move the same presetIndex, so the B search starts down from 15, where the A steps
  // ended.
  m->previousPresetB();
  EXPECT_EQ(m->presetIndex, 5);
  EXPECT_EQ(m->showRings, 1);
  // Preset 5 sets cubeFilter to 1, so a 0 here reveals whether the next step really applies it
  // again.
  m->setCubeFilter(0);
  m->nextPresetB();  // no B flag above 5: stays and applies preset 5 again
  EXPECT_EQ(m->presetIndex, 5);
  EXPECT_EQ(m->cubeFilter, 1);
  m->previousPresetA();
  EXPECT_EQ(m->presetIndex, 3);
  m->previousPresetA();
  EXPECT_EQ(m->presetIndex, 3);
}

}  // namespace
}  // namespace planecut
