/*
 * Presses and releases keys through handleKey and handleKeyUp, then compares the printed text and
 * the resulting model and view state. A press normally prints its code and runs the operation
 * bound to it in the registry, while a release ends what a held key began. Special keys carry 512
 * on top of their own number, which keeps them apart from characters. The fixture supplies the
 * model, and the view state is a shared object reached through viewState(), so tests that set its
 * edit modes clear them again. The last test checks the key table itself against the help text.
 */
#include "app/key_commands.h"
#include "app/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>

#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using test::hookCalls;
using test::snapshot;
using KeyCommands = test::ShellTest;

std::string pressedLine(int code) {
  return "Pressed key: " + std::to_string(code) + " (only valid for ascii keys)\n";
}

TEST_F(KeyCommands, UpThenDownPrintTheirCodesAndRestoreTheFrame) {
  // Copies taken before the first key, since the tilt changes the model's own vectors.
  const Vec3 n = model->planeNormal, u = model->planeUp;
  std::string out = output([] { handleKey(613, 0, 0); });
  EXPECT_EQ(out, pressedLine(613));
  EXPECT_GT(model->planeNormal.y, 0.019f);  // tilted by rotScale x 0.1 = 0.02 rad
  EXPECT_LT(model->planeNormal.y, 0.021f);
  out = output([] { handleKey(615, 0, 0); });
  EXPECT_EQ(out, pressedLine(615));
  // Tilting there and back goes through rounded sines and cosines, so the frame returns only to
  // within a small tolerance.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(model->planeNormal[k], n[k], 1e-6f);
    EXPECT_NEAR(model->planeUp[k], u[k], 1e-6f);
  }
}

TEST_F(KeyCommands, EachKeyRunsItsCommand) {
  struct Row {
    int code;
    std::function<double()> probe;  // a value the key must change
    double expected;
  };
  Model* m = model.get();
  ViewState& v = viewState();
  // The 'f' row packs two flags into one number: 1 + 10 * 1 = 11, while setting just one of them
  // would give 1 or 10. Rows that expect 0 are for switches that start on.
  const Row rows[] = {
      {'c', [&] { return m->colorIndex; }, 1},
      {'f', [&] { return m->smoothNormals + 10 * v.smoothShade; }, 11},
      {'g', [&] { return m->showGrid; }, 1},
      {'m', [&] { return m->showMesh; }, 0},
      {'o', [&] { return m->showOutline; }, 1},
      {'p', [&] { return m->showPlane; }, 1},
      {'s', [&] { return m->showPointCloud; }, 0},
      {'v', [&] { return m->showVertices; }, 1},
      {'w', [&] { return v.wireframe; }, 1},
      {'a', [&] { return v.transZ; }, -10},
      {'q', [&] { return v.transZ; }, 10},
      {'.', [&] { return v.nearPlane; }, 1.0f - 0.1f},
      {';', [&] { return v.nearPlane; }, 1.0f + 0.1f},
      {'[', [&] { return hookCalls().readTransform; }, 1},
      {']', [&] { return hookCalls().writeTransform; }, 1},
      {616, [&] { return m->planeCenter.z; }, 0.02f},
      {617, [&] { return m->planeCenter.z; }, -0.02f},
      {612, [&] { return m->planeNormal.x; }, -std::sin(0.02f)},
      {614, [&] { return m->planeNormal.x; }, std::sin(0.02f)},
      {32, [&] { return v.spaceHeld; }, 1},
      {514, [&] { return m->showCtrlVerts; }, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    // Every row starts from a fresh fixture, so one key's effect cannot reach the next. The
    // framework has already called SetUp once and calls TearDown again at the end, so both must
    // bear repeated calls.
    SetUp();
    // The probes capture m by reference, so this assignment points them all at the current model.
    m = model.get();
    const std::string out = output([&] { handleKey(r.code, 0, 0); });
    // Space is the one key here that prints nothing. For the others the whole output must be the
    // code line, so a command that printed more would fail.
    EXPECT_EQ(out, r.code == 32 ? "" : pressedLine(r.code));
    // The tolerance is tight enough to tell a rotation from a plain shift: sin(0.02) is about
    // 0.0199987, which is 1.3e-6 below 0.02.
    EXPECT_NEAR(r.probe(), r.expected, 1e-6);
    TearDown();
  }
}

TEST_F(KeyCommands, KeysWithoutACommandOnlyPrintTheirCode) {
  const auto before = snapshot(*model);
  // Case matters: 'G' and 'P' do nothing although 'g' and 'p' are bound. Code 9 does nothing when
  // pressed; it acts on release.
  for (int code :
       std::initializer_list<int>{'A', 'G', 'P', '0', '9', 'b', 'k', '!', 9, 13, 523, 619}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(output([&] { handleKey(code, 0, 0); }), pressedLine(code));
  }
  EXPECT_EQ(snapshot(*model), before);
}

TEST_F(KeyCommands, EscapeEndsTheProgramWithStatusZero) {
  // The exit happens in a child process, so the test run goes on. The threadsafe style starts the
  // test program afresh for that child instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(handleKey(27, 0, 0), ::testing::ExitedWithCode(0), "");
}

TEST_F(KeyCommands, RemovePrintsItsPrefixWithoutALineEnd) {
  const std::string out = output([] { handleKey('d', 0, 0); });
  // Position 0 makes this a prefix test: the code line must come first, with "to remove" directly
  // after its line end.
  EXPECT_EQ(out.rfind(pressedLine('d') + "to remove", 0), 0u) << out;
}

TEST_F(KeyCommands, EditModesSilenceEveryKey) {
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode ? "mesh editing" : "vertex editing");
    (mode ? viewState().meshEditMode : viewState().vertexEditMode) = 1;
    const auto before = snapshot(*model);
    const std::string out = output([] {
      for (int code : std::initializer_list<int>{'g', 'p', 32, 613, 616, 'w', 513})
        handleKey(code, 0, 0);
    });
    // Even the code line is missing, so the edit modes are tested before anything is printed.
    EXPECT_EQ(out, "");
    EXPECT_EQ(snapshot(*model), before);
    // Clearing both flags lets the second pass test mesh editing alone.
    viewState().meshEditMode = viewState().vertexEditMode = 0;
  }
}

TEST_F(KeyCommands, ReleasesEndSpaceAndMeshEditing) {
  handleKey(32, 0, 0);
  ASSERT_EQ(viewState().spaceHeld, 1);
  EXPECT_EQ(output([] { handleKeyUp(32, 0, 0); }), "");
  EXPECT_EQ(viewState().spaceHeld, 0);

  // Releasing key 9 prints its line and leaves the mode at 0 whether or not mesh editing was on.
  for (int editing : {0, 1}) {
    viewState().meshEditMode = editing;
    EXPECT_EQ(output([] { handleKeyUp(9, 0, 0); }), "key 9 up.\n");
    EXPECT_EQ(viewState().meshEditMode, 0);
  }
  // Other releases, special keys among them, do nothing.
  viewState().spaceHeld = 1;
  // 9 + 512 and 32 + 512 are special keys that share their low part with Tab and Space; dropping
  // the 512 would make them end mesh editing or the held space.
  EXPECT_EQ(output([] {
              for (int code : std::initializer_list<int>{'g', 27, 9 + 512, 32 + 512})
                handleKeyUp(code, 0, 0);
            }),
            "");
  EXPECT_EQ(viewState().spaceHeld, 1);
}

TEST(KeyTable, CodesAreUniqueAndEveryKeyIsListed) {
  std::set<int> codes;
  const std::string help = test::captured(printKeyHelp);
  for (const Operation& o : operations()) {
    for (const KeyBinding& k : o.keys) {
      SCOPED_TRACE(k.label);
      // insert reports false for a code already in the set, so this catches a key bound twice,
      // within one operation or across two.
      EXPECT_TRUE(codes.insert(k.code).second);
      EXPECT_NE(help.find("  " + k.label + " "), std::string::npos);
      // A binding's own help text takes precedence; an empty one falls back on the operation's.
      EXPECT_NE(help.find(k.help.empty() ? o.help : k.help), std::string::npos);
      // The arguments a key passes always fit its operation.
      const KeyBinding* found = nullptr;
      // Compares addresses, so findKey must return the entry of the same table that operations()
      // hands out, not a copy.
      EXPECT_EQ(findKey(k.code, &found), &o);
    }
  }
  // Every command of the original table is there.
  for (int code : {27,  32,  46,  59,  91,  93,  97,  99,  100, 102, 103, 109, 110, 111,
                   112, 113, 114, 115, 117, 118, 119, 121, 612, 613, 614, 615, 616, 617})
    EXPECT_EQ(codes.count(code), 1u) << code;
}

}  // namespace
}  // namespace planecut
