/*
 * Builds the table entries for section properties, profiles and loop tracks, together with the
 * handlers and argument checks they name. A handler fetches the Model first and gives up with a
 * failure if there is none. Those that write a file fill a ContourOutputChoice and hand it to
 * storeOutputs, which adds the sweep line and runs the writers on the stored contours. Two
 * settings outlive a call, the chosen quantities and the flag that tracks were asked for, so
 * profile-of and tracks affect a profile that runs after them.
 */
#include "app/section_operations.h"

#include <iostream>
#include <string>

#include "app/plane_operations.h"
#include "model/model.h"
#include "model/model_loops.h"
#include "model/model_tracks.h"
#include "slice/section_writers.h"
#include "slice/tracks.h"

namespace planecut {

namespace {

using R = OpResult;

// On a null result `r` already holds the failure, so callers return it at once; with a Model, `r`
// is left as it was.
Model* needModel(OpContext& c, R& r) {
  if (!c.model) r = R::fail("No mesh is loaded.");
  return c.model;
}

// The comparison is strict, so a name that is nothing but the tail does not match: ".svg" against
// ".svg" compares 4 > 4 and gives false, while "a.svg" passes.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Prints the current plane's section and turns the drawing of its axes on; "off" turns it off,
// "toggle" (the key) flips it, printing when it comes on.
R section(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  CurrentSection& s = currentSection();
  const std::string how = a.given(0) ? a.word(0) : "on";
  // "toggle" turns the axes on when they are hidden and otherwise falls through to off, as does
  // every word except "on". Without an argument the operation acts as "on", so repeating it prints
  // the section again.
  const bool on = how == "on" || (how == "toggle" && !s.shown);
  s.shown = on;
  if (!on) return R::done("section: axes off");
  printSection(std::cout, s.of(*m));
  return R::done("section: centroid and principal axes drawn on the plane");
}

// Takes `choice` by value because it completes the caller's copy: the handler sets the file name
// and its options, and the sweep's origin and direction are filled in here from the store.
R storeOutputs(OpContext& c, ContourOutputChoice choice) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  choice.hasSweepLine = storedSweepLine(*m, choice.sweepOrigin, choice.sweepDir);
  return writeStoreOutputs(*m, choice) ? R::success() : R::fail();
}

R sections(OpContext& c, const Args& a) {
  ContourOutputChoice choice;
  choice.sectionsFile = a.word(0);
  return storeOutputs(c, choice);
}

// Set once tracks were asked for: a profile drawn after them draws a curve per track.
bool& tracksAsked() {
  static bool asked = false;
  return asked;
}

R profile(OpContext& c, const Args& a) {
  ContourOutputChoice choice;
  choice.profileFile = a.word(0);
  choice.profileQuantities = chosenProfileQuantities();
  // Read when the profile runs, so tracks has to come before profile for the curves to be split by
  // track.
  choice.profileByTrack = tracksAsked();
  return storeOutputs(c, choice);
}

std::string trackList(const std::vector<int>& ids) {
  std::string s;
  for (int id : ids) s += " " + std::to_string(id);
  return s;
}

// The console's tracks without a file: the current plane's loops with their tracks and the
// events met since the run they belong to began (a sweep into the store, or the first of a
// series of plane steps along the normal).
R printTracks(Model& m) {
  ViewTracks& t = viewTracks();
  const std::vector<TrackEvent>* events = nullptr;
  std::string from;
  // One call yields the loops with their tracks, the run's events and the text saying where the
  // run began. `events` is dereferenced further down without a test, which relies on it being set
  // whenever the result is not null.
  const ContourTracks* here = t.current(m, &events, &from);
  if (!here) {
    // The reason is appended when the store holds contours; with an empty store the general advice
    // stands alone.
    const std::string& why = t.whyNot(m);
    return R::fail("tracks: the current plane's loops are not followed; sweep into the store or "
                   "step the plane along its normal (Page Up, Page Down) first" +
                   (m.contourVerts.empty() ? std::string() : " (" + why + ")"));
  }
  const std::size_t n = here->loops.loops.size();
  std::cout << "tracks: " << n << (n == 1 ? " loop" : " loops") << " of the current plane, from "
            << from << std::endl;
  // Loops and tracks are parallel arrays, so `i` indexes both. The printed loop number starts at
  // 1.
  for (std::size_t i = 0; i < here->loops.loops.size(); ++i) {
    const ContourLoop& L = here->loops.loops[i];
    // Openness is tested before depth, so an open loop is never called a hole. For closed loops
    // odd depth means a hole: depth 0 prints no mark, depth 1 prints " (hole)", and depth 2, an
    // island inside that hole, prints no mark again.
    std::cout << "loop " << i + 1 << ": track " << here->track[i]
              << (!L.closed ? " (open)" : L.depth % 2 != 0 ? " (hole)" : "") << std::endl;
  }
  // Either side of an event may have no tracks, and its "from" or "to" part is then left out.
  for (const TrackEvent& e : *events) {
    std::cout << "event: plane " << e.plane << " " << trackEventName(e.kind);
    if (!e.from.empty()) std::cout << " from" << trackList(e.from);
    if (!e.to.empty()) std::cout << " to" << trackList(e.to);
    std::cout << std::endl;
  }
  return R::done("tracks: " + std::to_string(events->size()) +
                (events->size() == 1 ? " event" : " events"));
}

R trackColours(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  ViewTracks& t = viewTracks();
  // A negative onOff() flips the present setting; otherwise 1 turns the colours on and any other
  // value turns them off.
  t.coloured = a.onOff() < 0 ? !t.coloured : a.onOff() == 1;
  return R::done(std::string("track-colours: ") + (t.coloured ? "on" : "off"));
}

R tracks(OpContext& c, const Args& a) {
  R r;
  Model* m = needModel(c, r);
  if (!m) return r;
  if (!a.given(0)) return printTracks(*m);
  // Set once a file is named and before the store is checked, so a refused request counts too.
  // Nothing clears it, so later profiles in the same process stay split by track. Printing to the
  // console returns earlier and leaves it alone.
  tracksAsked() = true;
  if (m->contourVerts.empty())
    return R::refuse("tracks: no planes to follow the loops through; give a sweep or a plane "
                     "list first (sweep, planes)");
  ContourOutputChoice choice;
  choice.tracksFile = a.word(0);
  return storeOutputs(c, choice);
}

// The check functions return an empty string to accept, or a phrase saying what was expected. An
// empty argument list is accepted.
std::string checkTracksFile(const std::vector<std::string>& v) {
  if (!v.empty() && !TracksFileWriter::nameIsKnown(v[0]))
    return "a file name ending in .csv or .json, not \"" + printable(v[0]) + "\"";
  return "";
}

std::string checkProfileFile(const std::vector<std::string>& v) {
  if (!v.empty() && !endsWith(v[0], ".svg"))
    return "a file name ending in .svg, not \"" + printable(v[0]) + "\"";
  return "";
}

std::string checkQuantities(const std::vector<std::string>& v) {
  // The parsed list is thrown away here; the call is made for its verdict and for the name it did
  // not know. profileOf parses the same word again to store the numbers.
  std::vector<int> q;
  std::string unknown;
  if (!v.empty() && !parseProfileQuantities(v[0], q, unknown))
    return "quantities among " + knownProfileQuantities() + ", not \"" + unknown + "\"";
  return "";
}

R profileOf(OpContext&, const Args& a) {
  std::vector<int> q;
  std::string unknown;
  parseProfileQuantities(a.word(0), q, unknown);  // checked by checkQuantities
  // Replaces the whole list, so a second profile-of does not add to the first.
  chosenProfileQuantities() = q;
  return R::done("profile-of: " + a.word(0));
}

}  // namespace

std::vector<int>& chosenProfileQuantities() {
  static std::vector<int> q;
  return q;
}

// Each entry ties a name and help text to its handler, arguments and check. The help strings also
// reach the usage text for keys without help of their own, which is why section gives its key a
// shorter one.
std::vector<Operation> sectionOperations() {
  return {
      op("section",
         "print the current plane's section properties (area, centroid, second moments, "
         "principal axes, moduli, wall thickness; mesh units) and draw its centroid and "
         "principal axes on the plane; off: stop drawing",
         section)
          .arg(optional(choice("on|off|toggle")))
          .key('x', "x", "toggle", "section properties: print them and draw the principal axes, or stop"),
      op("sections",
         "write the section properties of every stored contour to FILE (.csv: a row per region "
         "and per plane; .json)",
         sections)
          .arg(path("FILE", "a file name ending in .csv or .json"))
          .batch(),
      op("profile",
         "draw the stored contours' section properties against their offsets along the sweep "
         "to FILE.svg (the quantities of profile-of; area, Imax, Imin, J until set)",
         profile)
          .arg(path("FILE", "a file name ending in .svg"))
          .check(checkProfileFile)
          .batch(),
      op("tracks",
         "follow the stored contours' loops from plane to plane (parallel planes, in order) and "
         "write FILE: .csv a row per loop with its track, .json the tracks with their births, "
         "splits, merges and deaths; a profile drawn with them has a curve per track (console "
         "without FILE: print the current plane's loops with their tracks and the events since "
         "the sweep or the plane steps began)",
         tracks)
          .arg(optionalOnConsole(path("FILE", "a file name ending in .csv or .json")))
          .check(checkTracksFile)
          .batch(),
      op("track-colours",
         "draw each loop of the contours in its track's colour (after a sweep into the store, "
         "or while the plane steps along its normal); off: as usual",
         trackColours)
          .arg(onOff()),
      op("profile-of", "the quantities a profile draws, by name: area,J (see --sections)",
         profileOf)
          .arg(word("LIST"))
          .check(checkQuantities)
          .batch(),
  };
}

}  // namespace planecut
