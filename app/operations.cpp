// The operation table: every key, console command and batch option, one entry each
// (format: app/registry.h).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "app/plane_operations.h"
#include "app/registry.h"
#include "app/section_operations.h"
#include "app/view_state.h"
#include "base/messages.h"
#include "model/model.h"
#include "model/model_loops.h"
#include "slice/contour_measure.h"

namespace planecut {

namespace {

using R = OpResult;

std::string onOffText(int v) { return v ? "on" : "off"; }

// %g gives at most six significant digits and drops trailing zeros, so 0.1f prints as "0.1" and
// not as the longer value it has once widened to double. Such text fits easily in 32 characters.
std::string formatNumber(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// The Model when one is loaded; otherwise the result says so.
Model* needModel(OpContext& c, R& r) {
  // r is written only when there is no model; otherwise the caller's default result stays as it
  // was, and the operations below return that one when they have nothing to add.
  if (!c.model) r = R::fail("No mesh is loaded.");
  return c.model;
}

// The Model when it is a volume mesh. The subdivision operations rebuild the display mesh from
// the control mesh, which a surface mesh does not have: running them there would wipe the picture.
Model* needVolume(OpContext& c, const std::string& what, R& r) {
  // The null test comes first because isVolume is read through the pointer. needModel has already
  // filled r in that case, so its message is passed on unchanged.
  if (!needModel(c, r)) return nullptr;
  if (!c.model->isVolume) {
    r = R::fail(what + ": the mesh is not a volume mesh.");
    return nullptr;
  }
  return c.model;
}

// The contour store's operations print their own messages and leave their outcome in storeOpOk.
R storeResult(const Model& m) { return m.storeOpOk ? R::success() : R::fail(); }

// ---- entry builders for the families of operations ----

// A Model operation without arguments that prints what it does (or nothing at all).
template <void (Model::*Fn)()>
OpFunction modelAction() {
  // Fn is a template argument, so the lambda captures nothing and each operation gets its own
  // function. Fn returns nothing, so the result tells whether there was a model to run it on, and
  // any further outcome is left to what Fn prints.
  return [](OpContext& c, const Args&) {
    R r;
    if (Model* m = needModel(c, r)) (m->*Fn)();
    return r;
  };
}

// The same on a volume mesh only.
template <void (Model::*Fn)()>
OpFunction volumeAction(const char* name) {
  // The lambda keeps the bare pointer, not a copy of the text, so name must outlive the table
  // entry. The string literals passed in the table do.
  return [name](OpContext& c, const Args&) {
    R r;
    if (Model* m = needVolume(c, name, r)) (m->*Fn)();
    return r;
  };
}

// A Model switch: flipped without argument, set with on or off, reported afterwards.
Operation modelSwitch(const char* name, const char* help, int Model::*field,
                      void (Model::*flip)()) {
  // Builds the whole entry. The name is copied into the lambda because it is needed again for each
  // report, long after this call has returned.
  return op(name, help,
            [name = std::string(name), field, flip](OpContext& c, const Args& a) {
              R r;
              Model* m = needModel(c, r);
              if (!m) return r;
              const int want = a.onOff();
              // flip can only toggle, so it must be skipped when the switch already stands as
              // asked: with the field at 1, "on" gives want = 1, both sides are true and nothing
              // is flipped, while "off" flips once. A negative want means no argument was given
              // and flips in any case. Both sides are compared as truth values, so a nonzero field
              // other than 1 still counts as on.
              if (want < 0 || (m->*field != 0) != (want != 0)) (m->*flip)();
              return R::done(name + ": " + onOffText(m->*field));
            })
      .arg(onOff());
}

// A switch of the view record, flipped by a view operation that may need the window.
Operation viewSwitch(const char* name, const char* help, std::uint8_t ViewState::*field,
                     R (*flip)(OpContext&)) {
  // Works like modelSwitch, but the field lives in the view record and the flip can fail. A model
  // is required even though the field is not part of it.
  return op(name, help,
            [name = std::string(name), field, flip](OpContext& c, const Args& a) {
              R r;
              if (!needModel(c, r)) return r;
              const int want = a.onOff();
              if (want < 0 || (c.view->*field != 0) != (want != 0)) {
                r = flip(c);
                // A refused flip ends here with its own message; going on would report the old
                // state as if the command had been carried out.
                if (!r.ok) return r;
              }
              return R::done(name + ": " + onOffText(c.view->*field));
            })
      .arg(onOff());
}

// A cyclic Model setting: advanced by one without argument, or stepped round to the value given.
Operation modelCycle(const char* name, const char* help, int Model::*field, int n,
                     void (Model::*advance)()) {
  // The range text is picked by n - 1, so n must be between 1 and 4; n = 3 shows "0..2" and
  // accepts 0 to 2. A longer cycle needs another string here first.
  static const char* const kRanges[] = {"0..0", "0..1", "0..2", "0..3"};
  return op(name, help,
            [name = std::string(name), field, n, advance](OpContext& c, const Args& a) {
              R r;
              Model* m = needModel(c, r);
              if (!m) return r;
              // A given value is reached by calling advance repeatedly, so whatever advance does
              // besides counting is done too. With n = 3, the field at 2 and 1 wanted, an advance
              // that wraps to 0 runs twice: 2, 0, 1. The limit of n steps ends the loop even if
              // the value never turns up.
              if (!a.given(0))
                (m->*advance)();
              else
                for (int i = 0; i < n && m->*field != a.integer(0); ++i) (m->*advance)();
              return R::done(name + ": " + std::to_string(m->*field));
            })
      .arg(optional(integer(kRanges[n - 1], 0, n - 1)));
}

// A Model setting given as a whole number within [lo, hi].
Operation modelSetting(const char* name, const char* help, int lo, int hi, int Model::*field,
                       void (Model::*set)(int)) {
  // lo and hi are used for the argument's declaration alone; the lambda passes the number on
  // without testing it again.
  return op(name, help,
            [name = std::string(name), field, set](OpContext& c, const Args& a) {
              R r;
              Model* m = needModel(c, r);
              if (!m) return r;
              (m->*set)(a.integer(0));
              // The field is read back after the setter, so the line shows what the Model now
              // holds and not what was typed.
              return R::done(name + ": " + std::to_string(m->*field));
            })
      .arg(integer("N", lo, hi));
}

// A plane motion by a signed amount; `verb` says what happened.
OpFunction planeMotion(void (Model::*motion)(float), const char* report) {
  // Both pointers are kept as they are, so report has to be a string literal or live as long as
  // the table. It must end in a space, because the number is joined straight on: "shift: plane
  // moved by 0.5".
  return [motion, report](OpContext& c, const Args& a) {
    R r;
    Model* m = needModel(c, r);
    if (!m) return r;
    (m->*motion)(a.number(0));
    return R::done(report + formatNumber(a.number(0)));
  };
}

// An edit mode of the mouse: while it is on the keys are dead, so say how to leave it.
Operation editMode(const char* name, const char* help, std::int32_t ViewState::*field,
                   const char* howToLeave) {
  // Changes the view record and nothing else, so it needs neither a mesh nor a window hook.
  // Setting one edit mode leaves the other alone; with both on, onMotion lets a right drag move
  // the selected vertex and not the whole control mesh.
  return op(name, help,
            [name = std::string(name), field, howToLeave](OpContext& c, const Args& a) {
              ViewState& v = *c.view;
              // A negative onOff() means no argument and inverts the mode; otherwise the value
              // itself is stored, so repeating "on" changes nothing.
              v.*field = a.onOff() < 0 ? !(v.*field) : a.onOff();
              if (v.*field) return R::done(name + ": on (keys are off; " + howToLeave + ")");
              return R::done(name + ": off");
            })
      .arg(onOff());
}

// A volume-mesh operation on a file or base name: the rest of the line.
Operation volumeFile(const char* name, const char* arg, const char* help,
                     std::function<void(Model&, const char*)> fn) {
  // fn is a std::function, so the table can hand over a plain pointer to a Model method such as
  // &M::loadHuCells; it is then called on the Model passed as first argument.
  return op(name, help,
            [name = std::string(name), fn](OpContext& c, const Args& a) {
              R r;
              // The character pointer is good for the length of this call, so fn has to copy the
              // name if it needs it later. fn gives nothing back, so r reflects just the search
              // for a volume mesh.
              if (Model* m = needVolume(c, name, r)) fn(*m, a.word(0).c_str());
              return r;
            })
      .arg(path(arg));
}

// ---- the view operations ----

R needsWindow(const char* what) { return R::fail(std::string(what) + " needs the viewer window."); }

// The hooks are function pointers that main fills in once the window exists. An unset one is taken
// to mean that there is no window, and the command is refused before anything changes.
R flipWireframe(OpContext& c) {
  if (!c.hooks->togglePolygonMode) return needsWindow("Wireframe");
  c.hooks->togglePolygonMode();
  return R::success();
}

// The shade model of the window and the vertex/face normals of the Model go together.
R flipShading(OpContext& c) {
  // The hook is tested before either half is switched, so a refusal leaves the window's shade
  // model and the Model's normals in step with each other.
  if (!c.hooks->toggleShadeModel) return needsWindow("Shading");
  c.hooks->toggleShadeModel();
  if (c.model) c.model->toggleSmoothNormals();
  return R::success();
}

R transformFile(OpContext& c, bool reading) {
  // The one flag selects the hook here and the wording of the messages below, so reading and
  // writing share the same path and the same file name.
  bool (*hook)() = reading ? c.hooks->readTransform : c.hooks->writeTransform;
  if (!hook) return needsWindow(reading ? "Reading the view" : "Writing the view");
  // The hook reports failure as a bare bool, and no text is added to it here.
  if (!hook()) return R::fail();
  return R::done(std::string(reading ? "read-transform: view read from "
                                     : "write-transform: view written to ") +
                 kTransformFile);
}

// dz is added to the same transZ that a middle drag sets, so key steps and drags add up: from 0,
// "closer" twice and "away" once leaves 10. The new total is reported, not the step.
R moveModel(OpContext& c, int dz, const char* name) {
  c.view->transZ += dz;
  return R::done(std::string(name) + ": view translation z " + std::to_string(c.view->transZ));
}

R printFrame(OpContext& c, const Args&) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  auto line = [](const char* name, const Vec3& v) {
    std::printf("Plane %s: %f %f %f\n", name, v.x, v.y, v.z);
  };
  line("center", m->planeCenter);
  line("normal", m->planeNormal);
  line("up", m->planeUp);
  line("right", m->planeRight);
  // curVerts holds three numbers per point and curEdges two entries per edge, hence the divisions:
  // 12 numbers and 8 entries are 4 points and 4 edges.
  std::printf("Contour: %d points, %d edges\n", static_cast<int>(m->curVerts.size() / 3),
              static_cast<int>(m->curEdges.size() / 2));
  return r;
}

// Reads the view record alone, so it answers without a mesh too.
R printView(OpContext& c, const Args&) {
  const ViewState& v = *c.view;
  std::printf("View translation: %d %d %d pan scale %f\n", v.transX, v.transY, v.transZ,
              v.panScale);
  std::printf("View rotation:");
  // The elements come out in the order they are stored. rotateView fills the matrix with
  // glGetFloatv, so that order is column by column, and the printed row is not the usual
  // row-by-row notation.
  for (float e : v.rotMatrix) std::printf(" %f", e);
  std::printf("\n");
  std::printf("Near plane: %f\n", v.nearPlane);
  return R::success();
}

R help(OpContext&, const Args& a) {
  if (!a.given(0)) {
    printCommandList();
    return R::success();
  }
  const Operation* o = findCommand(a.word(0));
  // The word was typed by the user, so it goes through printable() before it is put into the
  // message.
  if (!o) return R::fail("help: there is no command \"" + printable(a.word(0)) + "\".");
  printCommandHelp(*o);
  return R::success();
}

R quit(OpContext& c, const Args&) {
  // Deleting a null Model does nothing, so quitting without a mesh works. The context and the view
  // record both hold the pointer, and both are cleared before std::exit, whose exit handlers and
  // static destructors could otherwise still find the deleted Model.
  delete c.model;
  c.model = nullptr;
  if (c.view) c.view->model = nullptr;
  std::exit(0);
}

R level(OpContext& c, const Args& a) {
  R r;
  Model* m = needVolume(c, "level", r);
  if (!m) return r;
  // Every word other than "up" lowers the level, so this relies on the choice "up|down" declared
  // for the argument in the table.
  if (a.word(0) == "up")
    m->raiseLevel();
  else
    m->lowerLevel();
  // Read after the step, so the line gives the level the Model actually ended on.
  std::printf("Subdivision level: %d\n", m->subdivLevel);
  return r;
}

R singleTet(OpContext& c, const Args& a) {
  R r;
  Model* m = needVolume(c, "single-tet", r);
  if (!m) return r;
  const int want = a.onOff();
  // Toggles only when the mode differs from what was asked, as modelSwitch does. The entry is
  // written out by hand because it needs a volume mesh, which modelSwitch does not ask for.
  if (want < 0 || (m->singleTetMode != 0) != (want != 0)) m->toggleSingleTetMode();
  return R::done(std::string("single-tet: ") + onOffText(m->singleTetMode));
}

R stepTet(OpContext& c, const Args& a) {
  R r;
  Model* m = needVolume(c, "tet", r);
  if (!m) return r;
  if (!m->singleTetMode) return R::fail("tet: single-tet is off (type single-tet on).");
  // The sum is formed in long because STEP has no declared limits and two large ints could
  // overflow; on 64-bit Linux, long has room for it. Valid numbers run from 0 to nTets - 1: with
  // 10 tetrahedra and number 9 current, a step of 1 gives 10 and is refused, while -9 gives 0 and
  // passes.
  const long target = static_cast<long>(m->currentTet) + a.integer(0);
  if (target < 0 || target >= m->controlMesh.nTets)
    return R::fail("tet: " + std::to_string(target) + " is outside the control tetrahedra 0 to " +
                   std::to_string(m->controlMesh.nTets - 1) + ".");
  // Reached only with a target inside the range, and it is given the step, not the target. Both
  // tests above must stay ahead of it.
  m->stepCurrentTet(a.integer(0));
  return r;
}

R preset(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  // The index is stored as well as applied, because both this report and those of presetStep read
  // it back from the Model.
  m->presetIndex = a.integer(0);
  m->applyPreset(a.integer(0));
  return R::done("preset: " + std::to_string(m->presetIndex));
}

// One function is made for each Step, so the table can name presetStep<&M::nextPresetA> directly
// as its handler. The Step method is expected to update presetIndex itself; here it is just read
// for the report.
template <void (Model::*Step)()>
R presetStep(OpContext& c, const Args&) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  (m->*Step)();
  return R::done("preset: " + std::to_string(m->presetIndex));
}

R cellValue(OpContext& c, const Args& a) {
  R r;
  // The argument's range, 0 to 2, is declared in the table and not tested again here.
  if (Model* m = needVolume(c, "cell-value", r)) m->setCellValueMode(a.integer(0));
  return r;
}

// ---- the contour store ----

R loadPlanes(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  // Serves two table entries: "load-planes" declares no argument and takes the second branch,
  // while "planes" declares a FILE and takes the first.
  if (a.given(0))
    m->loadPlaneFile(a.word(0));
  else
    m->loadPlanes();
  // storeOpOk is a field of the Model, so it has to be read right after the call it belongs to,
  // before another store operation sets it again.
  return storeResult(*m);
}

// Turns a Model method without arguments or result into a handler: run it, then fetch its outcome
// from the Model. It is also called directly by the handlers below that add something before or
// after the step.
template <void (Model::*Fn)()>
R storeOp(OpContext& c, const Args&) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  (m->*Fn)();
  return storeResult(*m);
}

R removeContour(OpContext& c, const Args& a) {
  // Printed without a line end, so whatever the removal prints next continues the same line. It is
  // left out in a batch run, and when there is no mesh, where storeOp goes on to refuse the
  // command.
  if (c.model && !c.batch) std::printf("to remove");
  return storeOp<&Model::removeSelectedContour>(c, a);
}

R writeAll(OpContext& c, const Args& a) { return storeOp<&Model::writeAllContours>(c, a); }

// The stored contours' per-contour outputs: SVG pictures, measurement and loop files. (A batch
// run streams them instead when they follow a plane-file load, see batch_main.cpp.)
R storeOutputs(OpContext& c, const ContourOutputChoice& choice) {
  // Common end of the writers below: each fills in the fields of a choice for its own output and
  // leaves the rest at their defaults, so one command yields one kind of output.
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  return writeStoreOutputs(*m, choice) ? R::success() : R::fail();
}

R writeSvg(OpContext& c, const Args&) {
  ContourOutputChoice choice;
  choice.svg = true;
  return storeOutputs(c, choice);
}

R writeSvgSameScale(OpContext& c, const Args&) {
  ContourOutputChoice choice;
  choice.svg = true;
  // The scale flag comes in addition to svg, which is what asks for the pictures.
  choice.svgSameScale = true;
  return storeOutputs(c, choice);
}

R writeMeasurements(OpContext& c, const Args& a) {
  ContourOutputChoice choice;
  choice.measureFile = a.word(0);
  return storeOutputs(c, choice);
}

R writeLoops(OpContext& c, const Args& a) {
  ContourOutputChoice choice;
  choice.loopsFile = a.word(0);
  return storeOutputs(c, choice);
}

R writeDxf(OpContext& c, const Args& a) {
  ContourOutputChoice choice;
  choice.dxfFile = a.word(0);
  return storeOutputs(c, choice);
}

R writeVtp(OpContext& c, const Args& a) {
  ContourOutputChoice choice;
  choice.vtpFile = a.word(0);
  return storeOutputs(c, choice);
}

// CAD programs and ParaView pick their reader by the name's ending, in either case.
std::function<std::string(const std::vector<std::string>&)> fileEnding(const char* ending) {
  // Builds a test for an argument list: an empty result accepts it, any other text describes what
  // was expected. The ending is copied because the test is kept in the table. It must be given in
  // lower case, since the name's tail is lowered before the two are compared.
  return [ending = std::string(ending)](const std::vector<std::string>& v) -> std::string {
    if (v.empty()) return "";
    // The name has to be longer than the ending, so a bare ".dxf" leaves the tail empty and is
    // refused. For "A.DXF", 5 characters against 4, substr(1) gives ".DXF", which the loop below
    // turns into ".dxf".
    std::string tail = v[0].size() > ending.size() ? v[0].substr(v[0].size() - ending.size()) : "";
    // std::tolower is undefined for negative values other than EOF, and a plain char can be
    // negative for bytes outside ASCII, such as those of an accented letter in UTF-8; hence the
    // cast to unsigned char.
    for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (tail == ending) return "";
    return "a file name ending in " + ending + ", not \"" + printable(v[0]) + "\"";
  };
}

// The loops of the current contour, measured in the mesh file's units.
R measure(OpContext& c, const Args&) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  // Fetched once and given to both the search and the printing, so the loops are found and
  // reported under the same settings.
  const LoopSettings settings = currentLoopSettings(*m);
  const ContourLoops loops = findContourLoops(m->curVerts, m->curEdges, settings);
  printMeasurements(std::cout, m->curVerts.data(), loops, settings);
  return R::success();
}

R nextContour(OpContext& c, const Args& a) {
  // A missing mesh already fails inside storeOp, so once r.ok has been tested c.model can be used
  // without another null check.
  R r = storeOp<&Model::selectNextContour>(c, a);
  if (!r.ok) return r;
  const Model& m = *c.model;
  // A negative index means that nothing is selected; it must be caught before the line below adds
  // 1 to it.
  if (m.selectedContour < 0) return R::done("next-contour: no stored contour");
  // The index counts from 0 and the message from 1: index 0 with three stored contours reads
  // "contour 1 of 3 selected". contourVerts has one entry per stored contour.
  return R::done("next-contour: contour " + std::to_string(m.selectedContour + 1) + " of " +
                 std::to_string(m.contourVerts.size()) + " selected");
}

// The picture is taken by the next frame, which prints where it went.
R screenshot(OpContext& c, const Args& a) {
  if (!c.hooks->requestScreenshot) return needsWindow("The screenshot");
  // An empty name stands for "no FILE given" and leaves the choice of the name to the hook.
  c.hooks->requestScreenshot(a.given(0) ? a.word(0) : std::string());
  return R::success();
}

R quiet(OpContext&, const Args& a) {
  const int want = a.onOff();
  // Without an argument the setting is inverted. It is the same global one that the -q option sets
  // in main and that handleKey asks before it prints a key code.
  setQuietDebugLines(want < 0 ? !quietDebugLines() : want != 0);
  return R::done(std::string("quiet: ") + onOffText(quietDebugLines()));
}

// A volume-mesh operation that prints nothing itself, with the line that says it ran.
template <void (Model::*Fn)()>
OpFunction volumeReport(const char* name, std::function<std::string(const Model&)> what) {
  // Fn runs before what, so a count in the report already includes the change just made. name is
  // kept as a bare pointer and must be a literal; what is copied into the lambda.
  return [name, what](OpContext& c, const Args&) {
    R r;
    Model* m = needVolume(c, name, r);
    if (!m) return r;
    (m->*Fn)();
    return R::done(std::string(name) + ": " + what(*m));
  };
}

// Each entry starts with a name, a help text and a handler, and the chained calls add arguments,
// keys, aliases and batch use. Key codes are character codes for ordinary keys and 512 plus the
// GLUT code for special ones, so F1 (1) is 513. "measure" appears twice: the first prints the
// current contour, the second is for batch runs and takes a FILE. The names "turn" and "loops"
// also serve as insertion points further down, so renaming either moves the entries placed after
// it.
std::vector<Operation> buildOperations() {
  using M = Model;
  return {
      // ---- general ----
      op("help", "this list, or the help of one command", help).arg(optional(word("COMMAND"))),
      op("keys", "the keys and mouse actions",
         [](OpContext&, const Args&) {
           printKeyHelp();
           return R::success();
         })
          .key(513, "F1", "", "this key list"),
      op("frame", "print the plane frame and the contour size", printFrame).key(515, "F3"),
      op("view", "print the view translation, rotation and near plane", printView),
      op("quit", "end the program", quit).key(27, "Escape"),
      op("quiet", "drop the debug lines \"Pressed key: ...\" and \"fname is :...\"", quiet)
          .arg(onOff()),
      op("hold-space", "hold: left drags turn the plane instead of the view",
         [](OpContext& c, const Args&) {
           // Set by the key press and cleared by handleKeyUp when space is released. A typed
           // command would have no release to end it, hence keyOnly() below.
           c.view->spaceHeld = 1;
           return R::success();
         })
          .key(32, "space")
          .keyOnly(),

      // ---- view ----
      op("near", "move the near clipping plane by STEP",
         [](OpContext& c, const Args& a) {
           // The near plane is changed through the hook rather than in the view record, so without
           // a window the command is refused. The two keys pass the same steps, -0.1 and 0.1, as a
           // typed STEP.
           if (!c.hooks->changeNearPlane) return needsWindow("The near plane");
           c.hooks->changeNearPlane(a.number(0));
           return R::success();
         })
          .arg(stepAmount("STEP"))
          .key(46, ".", "-0.1", "near clipping plane 0.1 closer")
          .key(59, ";", "0.1", "near clipping plane 0.1 farther"),
      op("read-transform", "read the view from transform.txt",
         [](OpContext& c, const Args&) { return transformFile(c, true); })
          .key(91, "["),
      op("write-transform", "write the view to transform.txt",
         [](OpContext& c, const Args&) { return transformFile(c, false); })
          .key(93, "]"),
      op("reset-view", "put the view back as it starts: turn, pan, zoom and clipping",
         [](OpContext& c, const Args&) {
           // However the view was lost (a stray drag, a refused file), this brings the mesh back.
           resetView(*c.view);
           // The view record is reset first, so that the reload picks up its new values. The hook
           // is optional here, unlike in the other view commands: without a window there is no
           // projection to reload, and resetting the record is enough.
           if (c.hooks->reloadProjection) c.hooks->reloadProjection();
           return R::done("reset-view: the view is back at its start");
         }),
      op("away", "move the model away", [](OpContext& c, const Args&) {
        return moveModel(c, -10, "away");
      }).key(97, "a"),
      op("closer", "move the model closer", [](OpContext& c, const Args&) {
        return moveModel(c, 10, "closer");
      }).key(113, "q"),
      op("screenshot", "save the window as a PNG picture to FILE (default screenshotN.png)",
         screenshot)
          .arg(optional(path("FILE")))
          .key(524, "F12", "", "save the window to the first free screenshotN.png"),
      viewSwitch("wireframe", "polygons as lines", &ViewState::wireframe, flipWireframe)
          .key(119, "w"),
      viewSwitch("shade", "smooth shading over vertex normals", &ViewState::smoothShade,
                 flipShading)
          .key(102, "f"),

      // ---- plane and contours ----
      op("shift", "move the plane D along its normal",
         planeMotion(&M::shiftPlane, "shift: plane moved by "))
          .arg(stepAmount("D"))
          .batch(),
      op("tilt", "turn the plane about its right axis, radians",
         planeMotion(&M::tiltPlane, "tilt: plane turned about its right axis by "))
          .arg(stepAmount("ANGLE"))
          .batch(),
      op("turn", "turn the plane about its up axis, radians",
         planeMotion(&M::turnPlane, "turn: plane turned about its up axis by "))
          .arg(stepAmount("ANGLE"))
          .batch(),
      modelSwitch("plane", "cutting plane and contours", &M::showPlane, &M::togglePlane)
          .key(112, "p"),
      op("load-planes", "load the planes of \"plane.txt\" into the contour store", loadPlanes)
          .key(114, "r")
          .batch('r'),
      op("planes", "the same load from FILE (echo files keep their names)", loadPlanes)
          .arg(path("FILE", "a plane file"))
          .batchOnly('p'),
      op("next-contour", "select the next stored contour", nextContour)
          .alias("next")
          .key(110, "n")
          .batch('n'),
      op("remove-contour", "remove the selected stored contour", removeContour)
          .alias("remove")
          .key(100, "d")
          .batch('d'),
      op("write-contour", "write the current contour to the first free number and store it",
         storeOp<&M::writeCurrentContour>)
          .alias("write-current")
          .key(117, "u")
          .batch('u'),
      op("write-all", "write every stored contour to \"1\", \"2\", ...", writeAll)
          .key(121, "y")
          .batch('y'),
      op("svg",
         "draw every stored contour in its plane's axes to \"1.svg\", ...: closed loops filled "
         "(holes left open), open loops in magenta with their ends marked",
         writeSvg)
          .batchOnly(),
      op("svg-same-scale",
         "the same pictures at one scale for all contours (the largest fills its picture), "
         "each centred, with a scale bar in mesh units",
         writeSvgSameScale)
          .batchOnly(),
      op("measure", "print the current contour's loops: length, area, nesting (mesh units)",
         measure)
          .key(108, "l"),
      op("measure", "write the loops' measurements of every stored contour to FILE (.csv, .json)",
         writeMeasurements)
          .arg(path("FILE", "a file name ending in .csv or .json"))
          .batchOnly(),
      op("loops", "write the loops of every stored contour to FILE.json, in mesh units",
         writeLoops)
          .arg(path("FILE", "a file name"))
          .batchOnly(),
      op("dxf",
         "write every stored contour to FILE.dxf for CAD programs: each loop a 3-D polyline "
         "(closed loops closed) in mesh coordinates, a layer PLANE_N per plane",
         writeDxf)
          .arg(path("FILE", "a file name ending in .dxf"))
          .check(fileEnding(".dxf"))
          .batch(),
      op("vtp",
         "write the loops of every stored contour to FILE.vtp (VTK PolyData, for ParaView): a "
         "line per loop in mesh coordinates with its plane, loop, closed, depth and area",
         writeVtp)
          .arg(path("FILE", "a file name ending in .vtp"))
          .check(fileEnding(".vtp"))
          .batch(),

      // ---- display switches ----
      modelSwitch("mesh", "mesh", &M::showMesh, &M::toggleMesh).key(109, "m"),
      modelSwitch("grid", "floor grid", &M::showGrid, &M::toggleGrid).key(103, "g"),
      modelSwitch("outline", "outline over the mesh", &M::showOutline, &M::toggleOutline)
          .key(111, "o"),
      modelSwitch("vertices", "vertices as points", &M::showVertices, &M::toggleVertices)
          .key(118, "v"),
      modelSwitch("point-cloud", "point cloud instead of the shaded surface", &M::showPointCloud,
                  &M::togglePointCloud)
          .key(115, "s"),
      modelCycle("color", "mesh colour", &M::colorIndex, 3, &M::cycleColor).key(99, "c"),
      modelSwitch("ctrl-verts", "control vertices shown and pickable", &M::showCtrlVerts,
                  &M::toggleCtrlVerts)
          .key(514, "F2"),
      modelSwitch("ref-points", "reference points", &M::showRefPoints, &M::toggleRefPoints),
      modelSwitch("normals", "vertex normals as lines", &M::showNormals, &M::toggleNormals),
      modelSwitch("props", "faces coloured by their flags", &M::colorByProps,
                  &M::toggleColorByProps),
      modelSwitch("cubes", "vertex cubes", &M::showCubes, &M::toggleCubes),
      modelSwitch("rings", "rings of open edges", &M::showRings, &M::toggleRings),
      modelSwitch("boundary", "boundary edges", &M::showBoundary, &M::toggleBoundary),
      modelSetting("draw-mode", "surface drawn: -1 none, 0 mesh, 1 cube quads, 2, 3 import", -1, 3,
                   &M::meshDrawMode, &M::setMeshDrawMode),
      modelSetting("cube-filter", "cubes and quads drawn: 0 all, 1 orig, 2 new, 3 flagged", 0, 3,
                   &M::cubeFilter, &M::setCubeFilter),
      modelSwitch("isect-edges", "intersection edges", &M::showIsectEdges, &M::toggleIsectEdges),
      modelSwitch("isect-cubes", "cubes of the intersection edges", &M::showIsectCubes,
                  &M::toggleIsectCubes),
      modelCycle("isect-points", "crossing points: 0 none, 1 points, 2 with normals",
                 &M::isectPointMode, 3, &M::cycleIsectPointMode),
      modelSwitch("cull", "back faces culled", &M::cullFaces, &M::toggleCullFaces),
      modelSwitch("clip-half", "half of the mesh clipped away", &M::clipHalf, &M::toggleClipHalf),
      modelCycle("face-flip", "faces: 0 as read, 1 all flipped, 2 random flips", &M::faceFlipMode,
                 3, &M::cycleFaceFlipMode),
      modelSwitch("cells", "faces of the refined cells instead of the crease faces",
                  &M::showCellFaces, &M::toggleCellFaces),
      modelSwitch("cell-colors", "CT cell colour points", &M::showCellColors, &M::toggleCellColors),

      // ---- presentation presets ----
      op("preset", "apply presentation preset N (0 to 11)", preset).arg(integer("N", 0, 11)),
      op("next-preset-a", "next preset of list A", presetStep<&M::nextPresetA>),
      op("previous-preset-a", "previous preset of list A", presetStep<&M::previousPresetA>),
      op("next-preset-b", "next preset of list B", presetStep<&M::nextPresetB>),
      op("previous-preset-b", "previous preset of list B", presetStep<&M::previousPresetB>),

      // ---- control-mesh editing ----
      editMode("vertex-edit", "right drags move the selected control vertex",
               &ViewState::vertexEditMode, "type vertex-edit off to end"),
      editMode("mesh-edit",
               "left drags turn, right drags move, middle drags scale the control mesh",
               &ViewState::meshEditMode, "release Tab or type mesh-edit off to end"),
      op("reflect", "reflect the control mesh through its centroid",
         volumeReport<&M::reflectThroughCentroid>(
             "reflect", [](const Model&) { return std::string("control mesh reflected"); })),

      // ---- subdivision ----
      op("level", "subdivision level, 0 to 4", level)
          .arg(choice("up|down"))
          .key(517, "F5", "down", "subdivision level down")
          .key(518, "F6", "up", "subdivision level up"),
      op("single-tet", "refined cells of one control tetrahedron only (with cells on)", singleTet)
          .arg(onOff()),
      op("tet", "step the current tetrahedron by STEP (+1, -1) in single-tet", stepTet)
          .arg(integer("STEP")),

      // ---- analysis tools ----
      op("fit", "fit the control mesh to the reference points",
         volumeAction<&M::fitSurface>("fit")),
      op("align", "align the control mesh to the reference points",
         volumeAction<&M::alignToMesh>("align")),
      op("align-origin", "align the control mesh using origin.ply",
         volumeAction<&M::alignFromOrigin>("align-origin")),
      op("crease-vertex", "make the selected vertex a crease vertex or not",
         volumeReport<&M::toggleCreaseVertex>("crease-vertex",
                                              [](const Model& m) {
                                                // The count is taken after the toggle, so it goes up
                                                // or down depending on which way the vertex went.
                                                return std::to_string(m.controlMesh.nCrVerts) +
                                                       " crease vertices";
                                              })),
      op("crease-edge", "make the last two selected vertices a crease edge or not",
         volumeReport<&M::toggleCreaseEdge>("crease-edge",
                                            [](const Model& m) {
                                              return std::to_string(m.controlMesh.nCrEdges) +
                                                     " crease edges";
                                            })),
      op("split-edge", "split the edge of the last two selected vertices",
         volumeReport<&M::splitSelectedEdge>("split-edge",
                                             [](const Model& m) {
                                               return std::to_string(m.controlMesh.nOriVerts) +
                                                      " control vertices";
                                             })),
      volumeFile("write-control", "FILE", "write the control mesh as a .sub file",
                 &M::writeControlMesh),
      volumeFile("ct-cells", "HEADER", "sample CT values into the refined cells",
                 &M::sampleCtCells),
      volumeFile("load-hu", "BASE", "read HU cell values", &M::loadHuCells),
      volumeFile("load-dens", "BASE", "read density cell values", &M::loadDensCells),
      volumeFile("write-cells", "BASE", "write the cell value files", &M::writeCellFiles),
      op("cell-value", "which CT cell value is coloured (0 .. 2)", cellValue)
          .arg(integer("N", 0, 2)),
      op("colors-mrc", "colour the mesh from colors.mrc", modelAction<&M::colorsFromMrc>()),
      op("ref-distances", "distances of the reference points to the mesh",
         modelAction<&M::computeRefDistances>()),
      op("colors-distance", "colour the mesh from distance.pst",
         modelAction<&M::colorsFromDistances>()),
      op("curvature", "colour the mesh by curvature", modelAction<&M::computeCurvature>()),
      op("vertex-colors", "shade with the vertex colours or the palette colour",
         modelAction<&M::toggleVertColors>()),
  };
}

}  // namespace

// The plane placement entries follow the plane motions, whose keys (one step each) they hold.
std::vector<Operation> withPlanePlacement(std::vector<Operation> ops) {
  // ops is taken by value: the caller's table is moved in, extended and handed back, so the two
  // placement functions can be nested in one expression.
  std::vector<Operation> placement = planePlacementOperations();
  auto at = ops.begin();
  while (at != ops.end() && at->name != "turn") ++at;
  // Steps past "turn" so that the new entries come after it. If the name was not found, at is
  // already the end, which must not be advanced, and the entries are appended instead.
  if (at != ops.end()) ++at;
  // insert may move the vector's storage, which makes at invalid, so it must not be used after
  // this line.
  ops.insert(at, placement.begin(), placement.end());
  return ops;
}

// The section entries follow the other per-contour outputs.
std::vector<Operation> withSections(std::vector<Operation> ops) {
  std::vector<Operation> sections = sectionOperations();
  // Same search as in withPlanePlacement, with "loops" as the mark: the section entries land
  // between "loops" and "dxf", or at the end if the name is missing.
  auto at = ops.begin();
  while (at != ops.end() && at->name != "loops") ++at;
  if (at != ops.end()) ++at;
  ops.insert(at, sections.begin(), sections.end());
  return ops;
}

const std::vector<Operation>& operations() {
  // Built on the first call and constant from then on, so references and pointers to its entries
  // hold until the program's static objects are destroyed. C++ guarantees that a local static is
  // initialized once even if two threads arrive together. The two insertions look for different
  // names, so neither depends on the other having run.
  static const std::vector<Operation> table =
      withSections(withPlanePlacement(buildOperations()));
  return table;
}

}  // namespace planecut
