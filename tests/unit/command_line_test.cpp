/*
 * Checks typed commands at three levels: splitting a line into words and reading numbers, looking
 * names up in the operation table, and running whole lines against a model. The run helper feeds
 * one line to runCommandLine and returns what it printed, so most tests compare exact text
 * together with model fields. Where a line must change nothing, or must match a key press, the
 * test compares snapshots of the model taken before and after. Commands act on program-wide state,
 * the model in viewState() and the hooks in viewHooks(), so a test that swaps either affects the
 * commands that follow it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/key_commands.h"
#include "app/registry.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using test::snapshot;
using CommandLine = test::ShellTest;

// What a command line prints: results on stdout, then errors, which go to stderr.
std::string run(const std::string& line, std::string* errOnly = nullptr) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // GoogleTest allows one capture per stream at a time, so run must not be called while another
  // capture of stdout or stderr is open.
  runCommandLine(line.c_str());
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (errOnly) *errOnly = err;
  return out + err;
}

// Counts newline characters, so a last line without its newline is not counted.
int lineCount(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

TEST(CommandWords, SplitAtBlanksAndTabs) {
  EXPECT_EQ(splitWords(""), std::vector<std::string>{});
  EXPECT_EQ(splitWords(" \t "), std::vector<std::string>{});
  EXPECT_EQ(splitWords("  preset\t 3  "), (std::vector<std::string>{"preset", "3"}));
  // An escape byte is an ordinary character of a word, not a separator. In the literal, the blank
  // after \x1b also ends the hex escape, so the b behind it stays a letter.
  EXPECT_EQ(splitWords("a\x1b b"), (std::vector<std::string>{"a\x1b", "b"}));
}

// The whole word must be a number and must fit the type: 99999999999 is too large for an int but
// is a float, 1e39 is too large for both, and 0x10 is read as the float 16 but refused as an int.
TEST(CommandWords, NumbersMustBeWholeWords) {
  struct Row {
    const char* word;
    bool isInt;
    int i;
    bool isFloat;
    float f;
  };
  const Row rows[] = {
      {"3", true, 3, true, 3.0f},      {"-1", true, -1, true, -1.0f},
      {"+1", true, 1, true, 1.0f},     {"0.02", false, 0, true, 0.02f},
      {"1e-3", false, 0, true, 1e-3f}, {"", false, 0, false, 0},
      {"3x", false, 0, false, 0},      {"x3", false, 0, false, 0},
      {"nan", false, 0, false, 0},     {"inf", false, 0, false, 0},
      {"1e39", false, 0, false, 0},    {"99999999999", false, 0, true, 99999999999.0f},
      {"0x10", false, 0, true, 16.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    // 77 is in no row, so finding it afterwards shows that a failed parse left its output
    // untouched.
    int i = 77;
    float f = 77;
    EXPECT_EQ(parseInt(r.word, i), r.isInt);
    EXPECT_EQ(i, r.isInt ? r.i : 77);
    EXPECT_EQ(parseFloat(r.word, f), r.isFloat);
    EXPECT_EQ(f, r.isFloat ? r.f : 77.0f);
  }
}

TEST(CommandTable, NamesAreSingleUniqueWordsAndHelpListsThemAll) {
  // A name means one operation in each front end; the console's `measure` (the current
  // contour) and the batch tool's `--measure FILE` (every stored contour) share one.
  std::set<std::string> consoleNames, batchNames;
  const std::string help = run("help");
  int listed = 0;
  for (const Operation& o : operations()) {
    SCOPED_TRACE(o.name);
    EXPECT_FALSE(o.help.empty());
    EXPECT_TRUE(o.run);
    std::vector<std::string> all = o.aliases;
    all.push_back(o.name);
    for (const std::string& n : all) {
      // Console commands and keys share one set of names and the batch tool has its own, so a name
      // may appear once in each. Aliases count as names too.
      if (o.where & (kInConsole | kOnKeys)) {
        EXPECT_TRUE(consoleNames.insert(n).second) << n;
      }
      if (o.where & kInBatch) {
        EXPECT_TRUE(batchNames.insert(n).second) << n;
      }
      EXPECT_EQ(splitWords(n).size(), 1u);
    }
    if (!(o.where & kInConsole)) {
      // Another operation may own the same name in the console, so the lookup may find something,
      // just not this entry.
      EXPECT_NE(findCommand(o.name), &o);
      continue;
    }
    ++listed;
    EXPECT_EQ(findCommand(o.name), &o);
    // The blanks on both sides keep a short name from matching inside a longer one, such as tet
    // inside single-tet.
    EXPECT_NE(help.find("  " + o.name + " "), std::string::npos);
  }
  // Help prints one line for each console operation and one line more.
  EXPECT_EQ(lineCount(help), listed + 1);
}

TEST_F(CommandLine, BadLinesPrintOneLineAndChangeNothing) {
  const char* lines[] = {
      "bogus",
      "Grid",
      "grid maybe",
      "grid on off",
      "preset",
      "preset 12",
      "preset -1",
      "preset x",
      "preset 3 4",
      "shift",
      "shift abc",
      "shift 1e50",
      "shift nan",
      "plane-at 1e308 0 0 0 0 1",
      "shift 1e30",
      "near 1e30",
      "turn -1001",
      "tilt inf",
      "turn 1 2",
      "near",
      "near far",
      "level",
      "level sideways",
      "level up now",
      "color 3",
      "color -1",
      "draw-mode 4",
      "cube-filter -1",
      "help a b",
      "help nothing",
      "frame now",
      "tet",
      "tet 1.5",
      "tet +1",
      "level up",
      "single-tet on",
      "reflect",
      "vertex-edit maybe",
      "mesh-edit on on",
      "next-preset-a 1",
      "fit",
      "write-control out.sub",
      "\x1b\t",
  };
  // Not every line here is malformed: tet +1 is well formed but refused because the fixture's
  // model is not a volume mesh.
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const auto before = snapshot(*model);
    std::string err;
    const std::string out = run(line, &err);
    EXPECT_EQ(lineCount(out), 1) << out;
    // The combined text equals the stderr text only if nothing went to stdout.
    EXPECT_EQ(err, out) << "an error belongs on stderr";
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(snapshot(*model), before);
  }
  EXPECT_EQ(run("bogus"), "Unknown command \"bogus\"; type help for the list.\n");
  EXPECT_EQ(run("preset 12"),
            "preset: expected a whole number from 0 to 11, not \"12\". Usage: preset N\n");
  // 1e30 fits a float, so it passes as a number and is refused by the command's own range instead.
  EXPECT_NE(run("shift 1e30").find("shift: expected a number from -1000 to 1000, not \"1e30\""),
            std::string::npos);
  // A number too large for a float is out of range, not "not a number".
  EXPECT_EQ(run("plane-at 1e308 0 0 0 0 1"),
            "plane-at: \"1e308\" is out of range: numbers go up to 3.4e38 in size. Usage: "
            "plane-at X Y Z NX NY NZ\n");
  EXPECT_EQ(run("shift nan"), "shift: expected a number, not \"nan\". Usage: shift D\n");
  // Control characters are shown as escapes in the message rather than sent raw to the terminal.
  EXPECT_EQ(run("\x1b"), "Unknown command \"\\x1B\"; type help for the list.\n");
  EXPECT_EQ(run(""), "");
}

// Runs each key and its command on a freshly set up model and compares the two results. Only the
// model is compared, not what either one prints.
TEST_F(CommandLine, CommandsReachTheSameOperationsAsTheKeys) {
  struct Row {
    const char* line;
    int code;
  };
  // Codes above 512 are special keys, stored as the window system's code plus 512: Up is 101,
  // hence 613.
  const Row rows[] = {
      {"tilt 0.02", 613},       {"tilt -0.02", 615},  {"turn 0.02", 612},   {"turn -0.02", 614},
      {"shift 0.02", 616},      {"shift -0.02", 617}, {"grid", 'g'},        {"mesh", 'm'},
      {"outline", 'o'},         {"plane", 'p'},       {"point-cloud", 's'}, {"vertices", 'v'},
      {"color", 'c'},           {"away", 'a'},        {"closer", 'q'},      {"wireframe", 'w'},
      {"shade", 'f'},           {"near -0.1", '.'},   {"near 0.1", ';'},    {"read-transform", '['},
      {"write-transform", ']'}, {"ctrl-verts", 514},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // GoogleTest also calls SetUp before the test body and TearDown after it, so the fixture's two
    // methods must bear being called twice in a row.
    SetUp();
    output([&] { handleKey(r.code, 0, 0); });
    const auto byKey = snapshot(*model);
    TearDown();
    SetUp();
    run(r.line);
    EXPECT_EQ(snapshot(*model), byKey);
    TearDown();
  }
}

// A bare switch name flips the value, while on and off set it and may be repeated without effect.
// The reply gives the state after the command.
TEST_F(CommandLine, SwitchesFlipOrTakeOnAndOff) {
  EXPECT_EQ(run("cull"), "cull: on\n");
  EXPECT_EQ(model->cullFaces, 1);
  EXPECT_EQ(run("cull on"), "cull: on\n");
  EXPECT_EQ(model->cullFaces, 1);
  EXPECT_EQ(run("cull off"), "cull: off\n");
  EXPECT_EQ(run("cull off"), "cull: off\n");
  EXPECT_EQ(model->cullFaces, 0);
  EXPECT_EQ(run("wireframe on"), "wireframe: on\n");
  EXPECT_EQ(run("wireframe on"), "wireframe: on\n");
  EXPECT_EQ(test::hookCalls().polygonMode, 1);

  // These switches take numbers, each with its own range: draw-mode accepts -1, which cube-filter
  // refuses. A bare face-flip at 2 goes to 0.
  EXPECT_EQ(run("face-flip 2"), "face-flip: 2\n");
  EXPECT_EQ(run("face-flip"), "face-flip: 0\n");
  EXPECT_EQ(run("isect-points 1"), "isect-points: 1\n");
  EXPECT_EQ(run("draw-mode -1"), "draw-mode: -1\n");
  EXPECT_EQ(run("cube-filter 3"), "cube-filter: 3\n");
  EXPECT_EQ(model->cubeFilter, 3);
}

TEST_F(CommandLine, PresetsSetTheirSwitchesAndStep) {
  EXPECT_EQ(run("preset 9"), "preset: 9\n");
  EXPECT_EQ(model->presetIndex, 9);
  EXPECT_EQ(model->meshDrawMode, -1);
  EXPECT_EQ(model->showCubes, 1);
  EXPECT_EQ(model->showIsectCubes, 1);
  EXPECT_EQ(model->cubeFilter, 2);

  // The search runs down from preset 9 to the nearest index flagged in presetFlagA, here 4, and
  // applies that preset. With no flagged preset left in its direction, a step keeps the current
  // one and still prints it.
  model->presetFlagA[4] = 1;
  EXPECT_EQ(run("previous-preset-a"), "preset: 4\n");
  EXPECT_EQ(model->showOutline, 1);                    // preset 4 applied
  EXPECT_EQ(run("previous-preset-a"), "preset: 4\n");  // none further down: stays
  EXPECT_EQ(run("next-preset-b"), "preset: 4\n");
}

TEST_F(CommandLine, EditModesSilenceTheKeysUntilSwitchedOff) {
  EXPECT_EQ(run("vertex-edit on"), "vertex-edit: on (keys are off; type vertex-edit off to end)\n");
  const auto before = snapshot(*model);
  // In edit mode the g key, which otherwise switches the grid, does nothing; typed commands still
  // work, and one of them ends the mode.
  EXPECT_EQ(output([] { handleKey('g', 0, 0); }), "");
  EXPECT_EQ(snapshot(*model), before);
  EXPECT_EQ(run("vertex-edit"), "vertex-edit: off\n");

  run("mesh-edit on");
  EXPECT_EQ(viewState().meshEditMode, 1);
  // Mesh editing can also end without a command: releasing key 9, which is Tab, clears the mode.
  EXPECT_EQ(output([] { handleKeyUp(9, 0, 0); }), "key 9 up.\n");
  EXPECT_EQ(viewState().meshEditMode, 0);
}

TEST_F(CommandLine, FramePrintsThePlaneAndTheContourSize) {
  // The shift moves the plane along its normal, here +z, so the center goes from z = 0 to 0.5.
  run("shift 0.5");
  const std::string out = run("frame");
  EXPECT_NE(out.find("Plane center: 0.000000 0.000000 0.500000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Plane normal: 0.000000 0.000000 1.000000\n"), std::string::npos);
  // The octahedron cut at z = 0.5 is a square: four crossing points, four edges.
  EXPECT_NE(out.find("Contour: 4 points, 4 edges\n"), std::string::npos) << out;
}

TEST_F(CommandLine, WithoutAWindowTheViewOperationsSaySoAndChangeNothing) {
  // Empty hooks stand for a program without a window; operations that need one must refuse before
  // they touch the model.
  viewHooks() = ViewHooks{};
  for (const char* line : {"wireframe", "shade on", "near 0.1", "read-transform"}) {
    SCOPED_TRACE(line);
    const auto before = snapshot(*model);
    const std::string out = run(line);
    EXPECT_EQ(lineCount(out), 1);
    EXPECT_NE(out.find("needs the viewer window"), std::string::npos) << out;
    EXPECT_EQ(snapshot(*model), before);
  }
}

TEST_F(CommandLine, TetStepsStayWithinTheControlTetrahedra) {
  // The checks come in a fixed order: volume mesh, then single-tet mode, then range. Each step
  // below removes one obstacle to reach the next message.
  EXPECT_EQ(run("tet 1"), "tet: the mesh is not a volume mesh.\n");
  model->isVolume = 1;
  model->controlMesh.nTets = 3;  // stepping is checked against the count alone
  EXPECT_EQ(run("tet 1"), "tet: single-tet is off (type single-tet on).\n");
  model->singleTetMode = 1;
  const auto before = snapshot(*model);
  // The argument is a step from the current tetrahedron, and the message names the target: from 0,
  // a step of 3 gives 3, past the last index 2. Only refused steps are tried, so the model needs
  // no real tetrahedra.
  EXPECT_EQ(run("tet -1"), "tet: -1 is outside the control tetrahedra 0 to 2.\n");
  EXPECT_EQ(run("tet 3"), "tet: 3 is outside the control tetrahedra 0 to 2.\n");
  EXPECT_EQ(run("tet 2147483647"), "tet: 2147483647 is outside the control tetrahedra 0 to 2.\n");
  EXPECT_EQ(snapshot(*model), before);
}

TEST_F(CommandLine, SubdivisionCommandsOnAVolumeMesh) {
  ::testing::internal::CaptureStdout();
  Model vol(std::string(PLANECUT_SAMPLES_DIR) + "/octahedron.sub", Vec3(0, 0, 0), Vec3(1, 1, 1));
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(vol.loaded);
  // Commands now act on this local model. It is set only after loading succeeded, so an early
  // return from the assertion leaves the fixture's model in place.
  viewState().model = &vol;

  const int trisAtTwo = vol.nTris;
  EXPECT_EQ(run("level down"), "Subdivision level: 1\n");
  EXPECT_LT(vol.nTris, trisAtTwo);
  EXPECT_EQ(run("level down"), "Subdivision level: 0\n");
  // At level 0 a further step down is no error: the level stays and is printed again.
  EXPECT_EQ(run("level down"), "Subdivision level: 0\n");
  EXPECT_EQ(run("level up"), "Subdivision level: 1\n");

  EXPECT_EQ(run("cells on"), "cells: on\n");
  const int allCells = vol.nTris;
  EXPECT_EQ(run("single-tet on"), "single-tet: on\n");
  EXPECT_LT(vol.nTris, allCells);  // the faces of one control tetrahedron's cells only
  EXPECT_EQ(run("tet +1"), "Current tet: 1\n");
  // The sample has two control tetrahedra, so a step up from 1 would reach 2 and is refused,
  // leaving the current one at 1.
  EXPECT_EQ(run("tet +1"), "tet: 2 is outside the control tetrahedra 0 to 1.\n");
  EXPECT_EQ(vol.currentTet, 1);
  EXPECT_EQ(run("tet -1"), "Current tet: 0\n");
  // Must come before vol is destroyed at the end of the scope, or viewState() would keep a
  // dangling pointer.
  viewState().model = model.get();
}

}  // namespace
}  // namespace planecut
