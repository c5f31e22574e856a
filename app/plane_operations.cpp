/*
 * Carries out the commands that set, step, save and sweep the cutting plane, and builds the table
 * entries that lead to them. By the time a handler runs, runOperation has checked the words, so
 * the handler reads its values by position and first asks needModel for the Model. The geometry is
 * left to the model functions; when one returns false, the handler returns a failure without a
 * message, which by the registry's rule means the reason is already printed. A stored sweep also
 * leaves its line in one program-wide record, which storedSweepLine gives out only while the store
 * still matches it.
 */
#include "app/plane_operations.h"

#include <cstdio>
#include <string>

#include "app/view_state.h"
#include "base/memory.h"
#include "base/progress.h"
#include "model/model.h"
#include "model/model_tracks.h"
#include "model/plane_history.h"
#include "model/plane_placement.h"

namespace planecut {

namespace {

using R = OpResult;

// Gives at most six significant digits, so 0.1234567 reads 0.123457. The registry's number("S") is
// a different function that builds an Arg; in the table below the argument type picks between the
// two.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// On a null Model the failure goes into r and the caller returns it at once. Otherwise r is left
// alone and stays a plain success.
Model* needModel(OpContext& c, R& r) {
  if (!c.model) r = R::fail("No mesh is loaded.");
  return c.model;
}

// The view's rotation rate, which the fixed turn step follows.
float rotScale(const OpContext& c) { return c.view ? c.view->rotScale : 0.2f; }

// A plane setting: the console puts the plane there and shows where it is now; the batch tool
// stores its contour, like a plane list of one plane (which also leaves the plane there).
R place(OpContext& c, Model& m, const PlaneFrame& f) {
  if (c.batch) {
    storePlanes(m, {f});
    return R::success();
  }
  setPlaneFrame(m, f);
  // Described after the frame is set, so the line shows where the plane has ended up.
  return R::done(describePlane(m));
}

// Values 0 to 2 are the point and 3 to 5 the normal, in the order of the entry's six number
// arguments. If planeAtFrame returns false, place is not reached and nothing is set or stored
// here.
R planeAt(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  const MeshVec p = {a.values[0].number, a.values[1].number, a.values[2].number};
  const MeshVec n = {a.values[3].number, a.values[4].number, a.values[5].number};
  PlaneFrame f;
  if (!planeAtFrame(*m, p, n, f)) return R::fail();
  return place(c, *m, f);
}

// One body serves the three axis entries. The axis is captured by value because the returned
// function runs long after this call has ended.
OpFunction planeOnAxis(int axis) {
  return [axis](OpContext& c, const Args& a) {
    R r;
    Model* m = needModel(c, r);
    if (!m) return r;
    PlaneFrame f;
    if (!axisPlaneFrame(*m, axis, a.values[0].number, f)) return R::fail();
    return place(c, *m, f);
  };
}

// Prints for itself and returns r without a message, so the front end has no line to add.
R where(OpContext& c, const Args&) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  std::printf("%s\n%s\n", describePlane(*m).c_str(), describeSteps(*m, rotScale(c)).c_str());
  return r;
}

R shiftStep(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  // Without S the number stays 0, so given(0) has to be tested first; otherwise asking for the
  // step would try to set it to 0.
  if (a.given(0) && !setShiftStep(*m, a.values[0].number)) return R::fail();
  return R::done("shift-step: " + number(shiftStepMesh(*m)) + " mesh units");
}

// Same pattern as shiftStep, but the size shown is worked out from the view's rotation rate as
// well as from the Model.
R turnStep(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  if (a.given(0) && !setTurnStep(*m, a.values[0].number)) return R::fail();
  return R::done("turn-step: " + number(turnStepDegrees(*m, rotScale(c))) + " degrees");
}

// One step of a plane key: the set step sizes, in the direction given.
R step(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  // The choice argument lets only "+" and "-" through, so whatever is not "-" is "+". Page Down
  // passes "shift -", which gives -1 here and a negative distance in the message.
  const double sign = a.word(1) == "-" ? -1.0 : 1.0;
  const std::string& motion = a.word(0);
  if (motion == "shift") {
    // The loops are followed from plane to plane while the plane is stepped along its normal.
    ViewTracks& tracks = viewTracks();
    // beforeStep and afterStep must enclose the move: the first has to see the Model with the
    // plane at its old place, the second at its new one.
    tracks.beforeStep(*m);
    // The move takes planeSteps.shift as it is kept, while the message asks shiftStepMesh for the
    // figure in mesh units, so the two numbers need not be equal.
    m->shiftPlane(static_cast<float>(sign * m->planeSteps.shift));
    tracks.afterStep(*m);
    return R::done("step: plane moved by " + number(sign * shiftStepMesh(*m)) + " mesh units");
  }
  // Only tilt and turn get here, since shift has returned. The sign is passed into keyTurn, so the
  // angle is used below without applying it again.
  const float angle = m->planeSteps.keyTurn(sign, rotScale(c));
  if (motion == "tilt")
    m->tiltPlane(angle);
  else
    m->turnPlane(angle);
  return R::done("step: plane turned by " + number(sign * turnStepDegrees(*m, rotScale(c))) +
                 " degrees about its " + (motion == "tilt" ? "right" : "up") + " axis");
}

// The message is built once undoPlane has succeeded, so it describes the plane that was brought
// back.
R undo(OpContext& c, const Args&) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  if (!undoPlane(*m)) return R::fail();
  return R::done("undo: " + describePlane(*m));
}

R redo(OpContext& c, const Args&) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  if (!redoPlane(*m)) return R::fail();
  return R::done("redo: " + describePlane(*m));
}

// A 0 tells planeThroughPicked that N was left out. The argument's range of 1 to 4 keeps a typed 0
// from being mistaken for that.
R throughPicked(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  if (!planeThroughPicked(*m, a.given(0) ? a.integer(0) : 0)) return R::fail();
  return R::done(describePlane(*m));
}

// FILE takes the rest of the line, so the name may contain blanks.
R savePlane(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  return appendPlaneToList(*m, a.word(0)) ? R::success() : R::fail();
}

// FROM and TO: numbers, or percentages of the mesh's extent.
std::string checkSweepEnds(const std::vector<std::string>& values) {
  // The values are the given words in the entry's order, so 1 and 2 are FROM and TO. The parsed
  // position is thrown away; only the verdict counts, and sweep parses the same words again.
  SweepPosition p;
  for (std::size_t i = 1; i < 3 && i < values.size(); ++i)
    if (!parseSweepPosition(values[i], p))
      return "a finite number or a percentage from 0% to 100%, not \"" + printable(values[i]) +
             "\"";
  return "";
}

// A stored sweep holds every contour at once: one that cannot fit is refused before it starts,
// with the figures and the way to run it in flat memory, instead of running out half way.
bool storeFits(const OpContext& c, Model& m, const std::vector<PlaneFrame>& frames) {
  // A short sweep needs next to nothing beside the mesh.
  constexpr std::size_t kCheckedFrom = 64;
  // 63 planes pass without any estimate; 64 are checked.
  if (frames.size() < kCheckedFrom) return true;
  const std::uint64_t need = storeBytesEstimate(m, frames);
  const std::uint64_t left = availableMemoryBytes();
  // An exact fit still passes; only a need above what is left is refused.
  if (need <= left) return true;
  std::printf(
      "Storing the contours of %zu planes would take about %s of memory, and about %s is "
      "left; nothing was swept. %s\n",
      frames.size(), memoryText(need).c_str(), memoryText(left).c_str(),
      c.batch ? "A sweep into the empty store followed only by output options (-y, --svg, "
                "--svg-same-scale, --measure, --loops, --sections, --profile, --dxf, --vtp) "
                "streams its contours and keeps memory flat."
              : "Write the planes to a list instead (sweep AXIS FROM TO N FILE) and cut it "
                "with planecut-batch -p FILE followed only by output options, which keeps "
                "memory flat.");
  // The figures are already printed, which is why sweep answers this with a failure that carries
  // no message.
  return false;
}

// Written as a plane list when a file is named, else stored (the batch tool never names one).
R sweep(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  std::vector<PlaneFrame> frames;
  SweepAxis axis = SweepAxis::Z;
  parseSweepAxis(a.word(0), axis);  // the choice argument has checked the word
  SweepPosition from, to;
  parseSweepPosition(a.word(1), from);  // checked by checkSweepEnds
  parseSweepPosition(a.word(2), to);
  SweepLine line;
  bool zeroExtent = false;
  // zeroExtent separates a request that this mesh cannot meet from other failures, so that the
  // batch tool can end with a different status.
  if (!sweepFramesAt(*m, axis, from, to, a.integer(3), frames, &line, &zeroExtent))
    return zeroExtent ? R::refuse() : R::fail();
  // A named file ends the work here: no memory is estimated, nothing is stored, and the remembered
  // line stays that of the earlier stored sweep.
  if (a.given(4)) return writePlaneList(*m, frames, a.word(4)) ? R::success() : R::fail();
  // The estimate is made only when there is no sink to take the contours. It must come before
  // rememberSweepLine, so that a refused sweep does not replace the line of the planes still in
  // the store.
  if (!m->contourSink && !storeFits(c, *m, frames)) return R::fail();
  rememberSweepLine(frames, line);
  // Told before storePlanes runs, so that an output receiving contours as they are made already
  // knows the line. The test is needed because calling an empty std::function throws.
  if (c.onSweepLine) c.onSweepLine(line.origin.data(), line.dir.data());
  // The batch tool may stream the contours to its outputs instead of storing them.
  ProgressTask progress(m->contourSink ? "the sweep's planes" : "storing the sweep's planes");
  storePlanes(*m, frames);
  return R::success();
}

// Works from the planes in the store, where savePlane writes the one current plane.
R saveStored(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  return saveStoredPlanes(*m, a.word(0)) ? R::success() : R::fail();
}

}  // namespace

namespace {

// The number of planes and the two end frames stand in for the whole list, so a later comparison
// needs no copy of every plane. For a sweep of one plane, first and last are equal.
struct RememberedSweep {
  bool set = false;
  std::size_t count = 0;
  PlaneFrame first{}, last{};
  SweepLine line;
};

// One record for the whole program, not one per Model. It is created on first use with set false,
// so nothing matches until a sweep is remembered.
RememberedSweep& rememberedSweep() {
  static RememberedSweep r;
  return r;
}

}  // namespace

void rememberSweepLine(const std::vector<PlaneFrame>& frames, const SweepLine& line) {
  RememberedSweep& r = rememberedSweep();
  // An empty list clears the record. The older fields keep their values but are not read while set
  // is false, and returning here keeps front() and back() away from an empty vector.
  r.set = !frames.empty();
  if (!r.set) return;
  r.count = frames.size();
  r.first = frames.front();
  r.last = frames.back();
  r.line = line;
}

bool storedSweepLine(const Model& m, double origin[3], double dir[3]) {
  const RememberedSweep& r = rememberedSweep();
  // The order of the tests matters: set means count is at least 1, so once the sizes agree front()
  // and back() have a plane to return. After a sweep of 10 planes, storing one more makes 11
  // against 10, and the line is no longer given.
  if (!r.set || m.contourPlanes.size() != r.count || m.contourVerts.size() != r.count ||
      !sameFrame(m.contourPlanes.front(), r.first) || !sameFrame(m.contourPlanes.back(), r.last))
    return false;
  // The outputs are written only on success; after a false result the caller's arrays hold what
  // they held before.
  for (int k = 0; k < 3; ++k) origin[k] = r.line.origin[k], dir[k] = r.line.dir[k];
  return true;
}

// The order of the .arg calls fixes the index at which a handler finds each value, so moving an
// argument means changing its handler too. Keys pass words of the same form as typed ones: Left
// passes "turn +". Entries without .batch() stay out of the batch tool, and the sweep's FILE is
// plainly optional, so the batch option does not take it.
std::vector<Operation> planePlacementOperations() {
  return {
      op("step", "move or turn the plane by one step of shift-step or turn-step", step)
          .arg(choice("shift|tilt|turn"))
          .arg(choice("+|-"))
          .key(616, "Page Up", "shift +", "move the plane along its normal")
          .key(617, "Page Down", "shift -", "move the plane back")
          .key(613, "Up", "tilt +", "tilt the plane")
          .key(615, "Down", "tilt -", "tilt the plane back")
          .key(612, "Left", "turn +", "turn the plane")
          .key(614, "Right", "turn -", "turn the plane back"),
      op("shift-step", "the plane keys move the plane S mesh units (no S: show the step)",
         shiftStep)
          .arg(optional(number("S"))),
      op("turn-step",
         "the plane keys turn the plane DEG degrees, a plane drag DEG per pixel (no DEG: show)",
         turnStep)
          .arg(optional(number("DEG"))),
      op("plane-at",
         "put the plane through X Y Z with normal NX NY NZ, mesh coordinates (batch: store its "
         "contour)",
         planeAt)
          .arg(number("X"))
          .arg(number("Y"))
          .arg(number("Z"))
          .arg(number("NX"))
          .arg(number("NY"))
          .arg(number("NZ"))
          .batch(),
      op("plane-x", "put the plane at x = V, mesh coordinates (batch: store its contour)",
         planeOnAxis(0))
          .arg(number("V"))
          .batch(),
      op("plane-y", "put the plane at y = V, mesh coordinates (batch: store its contour)",
         planeOnAxis(1))
          .arg(number("V"))
          .batch(),
      op("plane-z", "put the plane at z = V, mesh coordinates (batch: store its contour)",
         planeOnAxis(2))
          .arg(number("V"))
          .batch(),
      op("where", "print the plane in mesh coordinates and the step sizes", where),
      op("undo", "put the plane back where it was before its last motion or setting", undo)
          .key('z', "z"),
      op("redo", "put the plane where the last undo took it from", redo).key('Z', "Z"),
      op("plane-through-picked",
         "plane through the picked vertices (1: keeps its normal, 3: through them, 4: least "
         "squares); N: the newest N only",
         throughPicked)
          .arg(optional(integer("N", 1, 4))),
      op("save-plane", "append the plane to the type-2 plane list FILE", savePlane)
          .arg(path("FILE", "a plane file")),
      op("sweep",
         "N planes from FROM to TO inclusive, mesh units, across x, y or z, offsets along the "
         "plane's normal (n), or along the mesh's longest principal axis from its end (pca); "
         "FROM and TO may be percentages of the mesh's extent (20%): their contours stored, or "
         "(console) written as the type-2 plane list FILE",
         sweep)
          .arg(choice("x|y|z|n|pca"))
          .arg(word("FROM"))
          .arg(word("TO"))
          .arg(integer("N", 1, kMaxSweepPlanes))
          .arg(optional(path("FILE", "a plane file")))
          .check(checkSweepEnds)
          .batch(),
      op("save-planes", "write the planes of the stored contours as the type-2 plane list FILE",
         saveStored)
          .arg(path("FILE", "a plane file"))
          .batch(),
  };
}

}  // namespace planecut
