#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/key_commands.h"
#include "app/shell_ops.h"
#include "app/view_state.h"
#include "io/numbers.h"
#include "model/model.h"

namespace planecut {

namespace {

using Args = std::vector<std::string>;

// A word as it can be shown on one line: control characters typed into the console (Escape,
// Tab) are written as \xNN.
std::string printable(const std::string& word) {
  std::string out;
  for (unsigned char ch : word) {
    if (ch >= 32 && ch < 127) {
      out += static_cast<char>(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", ch);
      out += buf;
    }
  }
  return out;
}

void usageError(const std::string& name, const std::string& usage, const std::string& problem) {
  std::printf("%s: %s. Usage: %s%s%s\n", name.c_str(), problem.c_str(), name.c_str(),
              usage.empty() ? "" : " ", usage.c_str());
}

Model* needModel() {
  Model* m = shellModel();
  if (!m) std::printf("No mesh is loaded.\n");
  return m;
}

// ---- argument checks shared by the command builders ----
// Each returns false after printing the usage line when the words do not fit.

bool noArgs(const ConsoleCommand& c, const Args& a) {
  if (a.empty()) return true;
  usageError(c.name, c.usage, "takes no arguments");
  return false;
}

// Optional on/off: -1 when absent (flip), else 1 or 0.
bool onOffArg(const std::string& name, const std::string& usage, const Args& a, int& want) {
  if (a.empty()) {
    want = -1;
    return true;
  }
  if (a.size() == 1 && (a[0] == "on" || a[0] == "off")) {
    want = a[0] == "on" ? 1 : 0;
    return true;
  }
  usageError(
      name, usage,
      a.size() > 1 ? "too many arguments" : "expected on or off, not \"" + printable(a[0]) + "\"");
  return false;
}

bool intArg(const std::string& name, const std::string& usage, const Args& a, int lo, int hi,
            int& out) {
  if (a.size() != 1) {
    usageError(name, usage, a.empty() ? "a number is missing" : "too many arguments");
    return false;
  }
  int v = 0;
  if (!parseInt(a[0], v) || v < lo || v > hi) {
    usageError(name, usage,
               "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                   ", not \"" + printable(a[0]) + "\"");
    return false;
  }
  out = v;
  return true;
}

bool floatArg(const std::string& name, const std::string& usage, const Args& a, float& out) {
  if (a.size() != 1) {
    usageError(name, usage, a.empty() ? "a number is missing" : "too many arguments");
    return false;
  }
  float v = 0;
  if (!parseFloat(a[0], v)) {
    usageError(name, usage, "expected a number, not \"" + printable(a[0]) + "\"");
    return false;
  }
  // Steps and angles far beyond the display cube only carry the plane or the view out of sight.
  constexpr float kLimit = 1000.0f;
  if (std::fabs(v) > kLimit) {
    usageError(name, usage, "expected a number from -1000 to 1000, not \"" + printable(a[0]) + "\"");
    return false;
  }
  out = v;
  return true;
}

// ---- command builders: one line of the table each ----

// A command without arguments that runs one operation.
ConsoleCommand action(const char* name, const char* help, void (*op)()) {
  ConsoleCommand c{name, "", help, nullptr};
  c.run = [c, op](const Args& a) {
    if (noArgs(c, a)) op();
  };
  return c;
}

// A Model switch: flipped without argument, set with on or off, reported afterwards.
ConsoleCommand modelSwitch(const char* name, const char* help, int Model::*field,
                           void (Model::*flip)()) {
  ConsoleCommand c{name, "[on|off]", help, nullptr};
  c.run = [name = c.name, usage = c.usage, field, flip](const Args& a) {
    int want = -1;
    if (!onOffArg(name, usage, a, want)) return;
    Model* m = needModel();
    if (!m) return;
    if (want < 0 || (m->*field != 0) != (want != 0)) (m->*flip)();
    std::printf("%s: %s\n", name.c_str(), m->*field ? "on" : "off");
  };
  return c;
}

// A switch of the view record, flipped by a shell operation (which may need the window).
ConsoleCommand viewSwitch(const char* name, const char* help, std::uint8_t ViewState::*field,
                          void (*flip)()) {
  ConsoleCommand c{name, "[on|off]", help, nullptr};
  c.run = [name = c.name, usage = c.usage, field, flip](const Args& a) {
    int want = -1;
    if (!onOffArg(name, usage, a, want) || !needModel()) return;
    const std::uint8_t before = viewState().*field;
    if (want < 0 || (before != 0) != (want != 0)) {
      flip();
      // Unchanged: the operation could not run and has said why.
      if (viewState().*field == before) return;
    }
    std::printf("%s: %s\n", name.c_str(), viewState().*field ? "on" : "off");
  };
  return c;
}

// A cyclic Model setting: advanced by one without argument, or stepped round to the value given.
ConsoleCommand modelCycle(const char* name, const char* help, int Model::*field, int n,
                          void (Model::*advance)()) {
  ConsoleCommand c{name, "[0.." + std::to_string(n - 1) + "]", help, nullptr};
  c.run = [name = c.name, usage = c.usage, field, n, advance](const Args& a) {
    int want = -1;
    if (!a.empty() && !intArg(name, usage, a, 0, n - 1, want)) return;
    Model* m = needModel();
    if (!m) return;
    if (want < 0)
      (m->*advance)();
    else
      for (int i = 0; i < n && m->*field != want; ++i) (m->*advance)();
    std::printf("%s: %d\n", name.c_str(), m->*field);
  };
  return c;
}

// A Model setting given as a whole number within [lo, hi].
ConsoleCommand modelSetting(const char* name, const char* help, int lo, int hi, int Model::*field,
                            void (Model::*set)(int)) {
  ConsoleCommand c{name, "N", help, nullptr};
  c.run = [name = c.name, usage = c.usage, lo, hi, field, set](const Args& a) {
    int v = 0;
    if (!intArg(name, usage, a, lo, hi, v)) return;
    Model* m = needModel();
    if (!m) return;
    (m->*set)(v);
    std::printf("%s: %d\n", name.c_str(), m->*field);
  };
  return c;
}

// A plane motion by a signed amount.
ConsoleCommand planeMotion(const char* name, const char* usage, const char* help,
                           void (Model::*motion)(float)) {
  ConsoleCommand c{name, usage, help, nullptr};
  c.run = [name = c.name, usage = c.usage, motion](const Args& a) {
    float v = 0;
    if (!floatArg(name, usage, a, v)) return;
    if (Model* m = needModel()) (m->*motion)(v);
  };
  return c;
}

// An edit mode of the mouse: while it is on the keys are dead, so say how to leave it.
ConsoleCommand editMode(const char* name, const char* help, std::int32_t ViewState::*field,
                        const char* howToLeave) {
  ConsoleCommand c{name, "[on|off]", help, nullptr};
  c.run = [name = c.name, usage = c.usage, field, howToLeave](const Args& a) {
    int want = -1;
    if (!onOffArg(name, usage, a, want)) return;
    ViewState& v = viewState();
    v.*field = want < 0 ? !(v.*field) : want;
    if (v.*field)
      std::printf("%s: on (keys are off; %s)\n", name.c_str(), howToLeave);
    else
      std::printf("%s: off\n", name.c_str());
  };
  return c;
}

// A Model operation on a file or base name: the rest of the line, its words joined by single
// blanks.
ConsoleCommand modelFile(const char* name, const char* usage, const char* help,
                         void (*op)(Model& m, const std::string& file), bool volumeOnly = false) {
  ConsoleCommand c{name, usage, help, nullptr};
  c.run = [name = c.name, usage = c.usage, op, volumeOnly](const Args& a) {
    if (a.empty()) {
      usageError(name, usage, "the name is missing");
      return;
    }
    std::string file = a[0];
    for (std::size_t i = 1; i < a.size(); ++i) file += " " + a[i];
    if (Model* m = volumeOnly ? shell::volumeModel(name.c_str()) : needModel()) op(*m, file);
  };
  return c;
}

void printCommandHelp(const ConsoleCommand& c) {
  std::string head = c.name + (c.usage.empty() ? "" : " " + c.usage);
  std::printf("  %-24s %s%s\n", head.c_str(), c.help.c_str(), c.run ? "" : " (not available yet)");
}

const ConsoleCommand* findCommand(const std::string& name) {
  for (const ConsoleCommand& c : consoleCommands())
    if (c.name == name) return &c;
  return nullptr;
}

void help(const Args& a) {
  if (a.size() > 1) {
    usageError("help", "[COMMAND]", "too many arguments");
    return;
  }
  if (a.size() == 1) {
    if (const ConsoleCommand* c = findCommand(a[0]))
      printCommandHelp(*c);
    else
      std::printf("help: there is no command \"%s\".\n", printable(a[0]).c_str());
    return;
  }
  std::printf("Commands (one per line; [ ] marks what may be left out):\n");
  for (const ConsoleCommand& c : consoleCommands()) printCommandHelp(c);
}

void printView() {
  const ViewState& v = viewState();
  std::printf("View translation: %d %d %d pan scale %f\n", v.transX, v.transY, v.transZ,
              v.panScale);
  std::printf("View rotation:");
  for (float e : v.rotMatrix) std::printf(" %f", e);
  std::printf("\n");
  std::printf("Near plane: %f\n", v.nearPlane);
}

std::vector<ConsoleCommand> buildCommands() {
  std::vector<ConsoleCommand> t;

  // ---- general ----
  t.push_back({"help", "[COMMAND]", "this list, or the help of one command", help});
  t.push_back(action("keys", "the keys and mouse actions", printKeyHelp));
  t.push_back(action("frame", "print the plane frame and the contour size", shell::printFrame));
  t.push_back(action("view", "print the view translation, rotation and near plane", printView));
  t.push_back(action("quit", "end the program (Escape)", shell::quit));

  // ---- view ----
  {
    ConsoleCommand near{"near", "STEP", "move the near clipping plane by STEP (keys . and ;)",
                        nullptr};
    near.run = [](const Args& a) {
      float step = 0;
      if (!floatArg("near", "STEP", a, step)) return;
      if (viewHooks().changeNearPlane)
        viewHooks().changeNearPlane(step);
      else
        std::printf("The near plane needs the viewer window.\n");
    };
    t.push_back(near);
  }
  t.push_back(
      action("read-transform", "read the view from transform.txt ([)", shell::readTransform));
  t.push_back(
      action("write-transform", "write the view to transform.txt (])", shell::writeTransform));
  t.push_back(action("away", "move the model away (a)", shell::moveAway));
  t.push_back(action("closer", "move the model closer (q)", shell::moveCloser));
  t.push_back(viewSwitch("wireframe", "polygons as lines (w)", &ViewState::wireframe,
                         shell::toggleWireframe));
  t.push_back(viewSwitch("shade", "smooth shading over vertex normals (f)", &ViewState::smoothShade,
                         shell::toggleShading));

  // ---- plane and contours ----
  t.push_back(planeMotion("shift", "D", "move the plane D along its normal (Page Up/Down: 0.02)",
                          &Model::shiftPlane));
  t.push_back(planeMotion("tilt", "ANGLE",
                          "turn the plane about its right axis, radians (Up/Down: 0.02)",
                          &Model::tiltPlane));
  t.push_back(planeMotion("turn", "ANGLE",
                          "turn the plane about its up axis, radians (Left/Right: 0.02)",
                          &Model::turnPlane));
  t.push_back(modelSwitch("plane", "cutting plane and contours (p)", &Model::showPlane,
                          &Model::togglePlane));
  t.push_back(
      action("load-planes", "load the planes of plane.txt (r)", onModel<&Model::loadPlanes>));
  t.push_back(action("next-contour", "select the next stored contour (n)",
                     onModel<&Model::selectNextContour>));
  t.push_back(
      action("remove-contour", "remove the selected stored contour (d)", shell::removeContour));
  t.push_back(action("write-contour", "write the current contour (u)",
                     onModel<&Model::writeCurrentContour>));
  t.push_back(
      action("write-all", "write all stored contours (y)", onModel<&Model::writeAllContours>));

  // ---- display switches ----
  t.push_back(modelSwitch("mesh", "mesh (m)", &Model::showMesh, &Model::toggleMesh));
  t.push_back(modelSwitch("grid", "floor grid (g)", &Model::showGrid, &Model::toggleGrid));
  t.push_back(modelSwitch("outline", "outline over the mesh (o)", &Model::showOutline,
                          &Model::toggleOutline));
  t.push_back(modelSwitch("vertices", "vertices as points (v)", &Model::showVertices,
                          &Model::toggleVertices));
  t.push_back(modelSwitch("point-cloud", "point cloud instead of the shaded surface (s)",
                          &Model::showPointCloud, &Model::togglePointCloud));
  t.push_back(modelCycle("color", "mesh colour (c)", &Model::colorIndex, 3, &Model::cycleColor));
  t.push_back(modelSwitch("ctrl-verts", "control vertices shown and pickable (F2)",
                          &Model::showCtrlVerts, &Model::toggleCtrlVerts));
  t.push_back(modelSwitch("ref-points", "reference points", &Model::showRefPoints,
                          &Model::toggleRefPoints));
  t.push_back(modelSwitch("normals", "vertex normals as lines", &Model::showNormals,
                          &Model::toggleNormals));
  t.push_back(modelSwitch("props", "faces coloured by their flags", &Model::colorByProps,
                          &Model::toggleColorByProps));
  t.push_back(modelSwitch("cubes", "vertex cubes", &Model::showCubes, &Model::toggleCubes));
  t.push_back(modelSwitch("rings", "rings of open edges", &Model::showRings, &Model::toggleRings));
  t.push_back(
      modelSwitch("boundary", "boundary edges", &Model::showBoundary, &Model::toggleBoundary));
  t.push_back(modelSetting("draw-mode", "surface drawn: -1 none, 0 mesh, 1 cube quads, 2, 3 import",
                           -1, 3, &Model::meshDrawMode, &Model::setMeshDrawMode));
  t.push_back(modelSetting("cube-filter", "cubes and quads drawn: 0 all, 1 orig, 2 new, 3 flagged",
                           0, 3, &Model::cubeFilter, &Model::setCubeFilter));
  t.push_back(modelSwitch("isect-edges", "intersection edges", &Model::showIsectEdges,
                          &Model::toggleIsectEdges));
  t.push_back(modelSwitch("isect-cubes", "cubes of the intersection edges", &Model::showIsectCubes,
                          &Model::toggleIsectCubes));
  t.push_back(modelCycle("isect-points", "crossing points: 0 none, 1 points, 2 with normals",
                         &Model::isectPointMode, 3, &Model::cycleIsectPointMode));
  t.push_back(modelSwitch("cull", "back faces culled", &Model::cullFaces, &Model::toggleCullFaces));
  t.push_back(modelSwitch("clip-half", "half of the mesh clipped away", &Model::clipHalf,
                          &Model::toggleClipHalf));
  t.push_back(modelCycle("face-flip", "faces: 0 as read, 1 all flipped, 2 random flips",
                         &Model::faceFlipMode, 3, &Model::cycleFaceFlipMode));
  t.push_back(modelSwitch("cells", "faces of the refined cells instead of the crease faces",
                          &Model::showCellFaces, &Model::toggleCellFaces));
  t.push_back(modelSwitch("cell-colors", "CT cell colour points", &Model::showCellColors,
                          &Model::toggleCellColors));

  // ---- presentation presets ----
  {
    ConsoleCommand preset{"preset", "N", "apply presentation preset N (0 to 11)", nullptr};
    preset.run = [](const Args& a) {
      int n = 0;
      if (!intArg("preset", "N", a, 0, 11, n)) return;
      Model* m = needModel();
      if (!m) return;
      m->presetIndex = n;
      m->applyPreset(n);
      std::printf("preset: %d\n", m->presetIndex);
    };
    t.push_back(preset);
  }
  auto presetStep = [](const char* name, const char* help, void (Model::*step)()) {
    ConsoleCommand c{name, "", help, nullptr};
    c.run = [name = c.name, step](const Args& a) {
      if (!a.empty()) {
        usageError(name, "", "takes no arguments");
        return;
      }
      Model* m = needModel();
      if (!m) return;
      (m->*step)();
      std::printf("preset: %d\n", m->presetIndex);
    };
    return c;
  };
  t.push_back(presetStep("next-preset-a", "next preset of list A", &Model::nextPresetA));
  t.push_back(
      presetStep("previous-preset-a", "previous preset of list A", &Model::previousPresetA));
  t.push_back(presetStep("next-preset-b", "next preset of list B", &Model::nextPresetB));
  t.push_back(
      presetStep("previous-preset-b", "previous preset of list B", &Model::previousPresetB));

  // ---- control-mesh editing ----
  t.push_back(editMode("vertex-edit", "right drags move the selected control vertex",
                       &ViewState::vertexEditMode, "type vertex-edit off to end"));
  t.push_back(editMode("mesh-edit",
                       "left drags turn, right drags move, middle drags scale the control mesh",
                       &ViewState::meshEditMode, "release Tab or type mesh-edit off to end"));
  t.push_back(action("reflect", "reflect the control mesh through its centroid", [] {
    if (Model* m = shell::volumeModel("reflect")) m->reflectThroughCentroid();
  }));

  // ---- subdivision ----
  {
    ConsoleCommand level{"level", "up|down", "subdivision level, 0 to 4 (F5, F6)", nullptr};
    level.run = [](const Args& a) {
      if (a.size() != 1 || (a[0] != "up" && a[0] != "down")) {
        usageError("level", "up|down",
                   a.size() > 1 ? "too many arguments"
                   : a.empty()  ? "up or down is missing"
                                : "expected up or down, not \"" + printable(a[0]) + "\"");
        return;
      }
      if (a[0] == "up")
        shell::raiseLevel();
      else
        shell::lowerLevel();
    };
    t.push_back(level);
  }
  {
    ConsoleCommand single{"single-tet", "[on|off]",
                          "refined cells of one control tetrahedron only (with cells on)", nullptr};
    single.run = [](const Args& a) {
      int want = -1;
      if (!onOffArg("single-tet", "[on|off]", a, want)) return;
      Model* m = shell::volumeModel("single-tet");
      if (!m) return;
      if (want < 0 || (m->singleTetMode != 0) != (want != 0)) m->toggleSingleTetMode();
      std::printf("single-tet: %s\n", m->singleTetMode ? "on" : "off");
    };
    t.push_back(single);
  }
  {
    ConsoleCommand tet{"tet", "STEP", "step the current tetrahedron by STEP (+1, -1) in single-tet",
                       nullptr};
    tet.run = [](const Args& a) {
      int step = 0;
      if (a.size() != 1 || !parseInt(a[0], step)) {
        usageError("tet", "STEP",
                   a.size() > 1 ? "too many arguments"
                   : a.empty()  ? "a number is missing"
                                : "expected a whole number, not \"" + printable(a[0]) + "\"");
        return;
      }
      Model* m = shell::volumeModel("tet");
      if (!m) return;
      if (!m->singleTetMode) {
        std::printf("tet: single-tet is off (type single-tet on).\n");
        return;
      }
      const long target = static_cast<long>(m->currentTet) + step;
      if (target < 0 || target >= m->controlMesh.nTets) {
        std::printf("tet: %ld is outside the control tetrahedra 0 to %d.\n", target,
                    m->controlMesh.nTets - 1);
        return;
      }
      m->stepCurrentTet(step);
    };
    t.push_back(tet);
  }

  // ---- analysis tools ----
  t.push_back(action("fit", "fit the control mesh to the reference points", [] {
    if (Model* m = shell::volumeModel("fit")) m->fitSurface();
  }));
  t.push_back(action("align", "align the control mesh to the reference points", [] {
    if (Model* m = shell::volumeModel("align")) m->alignToMesh();
  }));
  t.push_back(action("align-origin", "align the control mesh using origin.ply", [] {
    if (Model* m = shell::volumeModel("align-origin")) m->alignFromOrigin();
  }));
  t.push_back(action("crease-vertex", "make the selected vertex a crease vertex or not", [] {
    if (Model* m = shell::volumeModel("crease-vertex")) m->toggleCreaseVertex();
  }));
  t.push_back(action("crease-edge", "make the last two selected vertices a crease edge or not", [] {
    if (Model* m = shell::volumeModel("crease-edge")) m->toggleCreaseEdge();
  }));
  t.push_back(action("split-edge", "split the edge of the last two selected vertices", [] {
    if (Model* m = shell::volumeModel("split-edge")) m->splitSelectedEdge();
  }));
  t.push_back(modelFile(
      "write-control", "FILE", "write the control mesh as a .sub file",
      [](Model& m, const std::string& f) { m.writeControlMesh(f.c_str()); }, true));
  t.push_back(modelFile(
      "ct-cells", "HEADER", "sample CT values into the refined cells",
      [](Model& m, const std::string& f) { m.sampleCtCells(f.c_str()); }, true));
  t.push_back(modelFile(
      "load-hu", "BASE", "read HU cell values",
      [](Model& m, const std::string& f) { m.loadHuCells(f.c_str()); }, true));
  t.push_back(modelFile(
      "load-dens", "BASE", "read density cell values",
      [](Model& m, const std::string& f) { m.loadDensCells(f.c_str()); }, true));
  t.push_back(modelFile(
      "write-cells", "BASE", "write the cell value files",
      [](Model& m, const std::string& f) { m.writeCellFiles(f.c_str()); }, true));
  {
    ConsoleCommand c{"cell-value", "N", "which CT cell value is coloured (0 .. 2)", nullptr};
    c.run = [](const Args& a) {
      int n = 0;
      if (!intArg("cell-value", "N", a, 0, 2, n)) return;
      if (Model* m = shell::volumeModel("cell-value")) m->setCellValueMode(n);
    };
    t.push_back(c);
  }
  t.push_back(
      action("colors-mrc", "colour the mesh from colors.mrc", onModel<&Model::colorsFromMrc>));
  t.push_back(action("ref-distances", "distances of the reference points to the mesh",
                     onModel<&Model::computeRefDistances>));
  t.push_back(action("colors-distance", "colour the mesh from distance.pst",
                     onModel<&Model::colorsFromDistances>));
  t.push_back(
      action("curvature", "colour the mesh by curvature", onModel<&Model::computeCurvature>));
  t.push_back(action("vertex-colors", "shade with the vertex colours or the palette colour",
                     onModel<&Model::toggleVertColors>));
  return t;
}

}  // namespace

const std::vector<ConsoleCommand>& consoleCommands() {
  static const std::vector<ConsoleCommand> table = buildCommands();
  return table;
}

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  for (char ch : line) {
    if (ch == ' ' || ch == '\t') {
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

bool parseInt(const std::string& word, int& out) { return numbers::parseInt(word, out); }

bool parseFloat(const std::string& word, float& out) {
  return numbers::parseFiniteFloat(word, out);
}

void runCommandLine(const char* line) {
  const Args words = splitWords(line ? line : "");
  if (words.empty()) return;
  const ConsoleCommand* c = findCommand(words[0]);
  if (!c) {
    std::printf("Unknown command \"%s\"; type help for the list.\n", printable(words[0]).c_str());
    return;
  }
  if (!c->run) {
    std::printf("%s: not available yet.\n", c->name.c_str());
    return;
  }
  c->run(Args(words.begin() + 1, words.end()));
}

}  // namespace planecut
