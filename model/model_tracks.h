#pragma once

// Tracks as the window shows them: the loops of the stored contours followed from plane to plane
// when the store is a run of parallel planes in order (a sweep, a plane list), and the loops of
// the current contour followed while the plane is stepped along its normal. Everything here is
// free of the graphics library; the drawing only asks which track each loop belongs to.

#include <cstdint>
#include <string>
#include <vector>

#include "slice/contour_loops.h"
#include "slice/slice_plane.h"
#include "slice/tracks.h"

namespace planecut {

class Model;

// The loops of one contour and the track of each loop (tracks from 1).
struct ContourTracks {
  ContourLoops loops;
  std::vector<int> track;  // per entry of loops.loops
};

class ViewTracks {
 public:
  // Loops drawn in their tracks' colours (off: every contour as it always was).
  bool coloured = false;

  // The stored contours' tracks, one entry per stored contour, followed again only when the
  // store changed. Empty when the store cannot be followed: fewer than two contours, one
  // without the plane it was cut with, planes not parallel or not in order, or contours not
  // cut from the mesh as it is now; whyNot() then says why.
  const std::vector<ContourTracks>& stored(const Model& m);
  const std::vector<TrackEvent>& storedEvents(const Model& m);
  const std::string& whyNot(const Model& m);

  // A step of the plane along its normal, as the plane keys make it: call before and after
  // the motion. Consecutive steps extend one run of planes; any other motion in between, or a
  // step back against the run's direction, starts a new run from the plane the step left.
  // The steps are only recorded here (their contours copied); they are followed when the
  // tracks are asked for (current(), settle()) or once many are waiting, so that a plane key
  // pays nothing for tracks nobody looks at.
  void beforeStep(const Model& m);
  void afterStep(const Model& m);
  // Follows the steps recorded since the last call.
  void settle(const Model& m);

  // The current contour's loops with their tracks: the stepped run when the current plane is
  // its last one, else the stored contour cut with the current plane (after a sweep, the last
  // one); null when neither. `events` gets the events of that run (the stepped run's since it
  // started, the store's all), `from` says which.
  const ContourTracks* current(const Model& m, const std::vector<TrackEvent>** events = nullptr,
                               std::string* from = nullptr);

  // Changes whenever any of the tracks above were followed again: a picture made with them
  // compares it.
  unsigned long generation() const { return generation_; }

 private:
  struct Cut {
    PlaneFrame frame{};
    std::vector<float> verts;
    std::vector<std::int32_t> edges;
  };
  bool sameCut(const Model& m, const Cut& c) const;
  bool addCut(const Model& m, const Cut& c);
  void startRun(const Model& m, const Cut& first);

  // The store, and what it was when it was followed.
  std::vector<const void*> storeKey_, probe_;
  bool storeValid_ = false;
  std::vector<ContourTracks> stored_;
  std::vector<TrackEvent> storedEvents_;
  std::string whyNot_;

  // The steps recorded and not yet followed; `restart_`: the first of them starts a new run.
  std::vector<Cut> pending_;
  bool restart_ = false;
  bool recording_ = false;  // steps are being recorded; tail_ is the last plane recorded
  Cut tail_;
  static constexpr std::size_t kMaxPending = 32;

  // The stepped run.
  TrackBuilder run_;
  bool running_ = false;
  Cut last_;                      // the run's last plane
  bool stepping_ = false;         // between beforeStep and afterStep
  ContourTracks runLoops_;        // the last plane's loops
  std::vector<TrackEvent> runEvents_;

  ContourLoopFinder finder_;
  unsigned long generation_ = 0;
};
// The window's one instance.
ViewTracks& viewTracks();

// The colour a track is drawn in: a fixed palette of clearly different colours, none of them
// the red, yellow, blue or magenta the contours are drawn in otherwise, repeated when the
// tracks outnumber it. RGB, 0..1.
const float* trackColour(int track);
constexpr int kTrackPaletteSize = 8;

}  // namespace planecut
