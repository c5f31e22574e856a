/*
 * Numbers the loops of successive contours as tracks by feeding planes in order to a TrackBuilder.
 * There are two sources: stored() runs a fresh builder over the whole store and caches the
 * outcome, while beforeStep() and afterStep() bracket a step of the plane and queue copies of its
 * cuts. settle() feeds that queue to the builder kept in run_. current() settles first, then
 * answers from the run if its last cut is the Model's present one, and otherwise searches the
 * store.
 */
#include "model/model_tracks.h"

#include <cstring>

#include "model/model.h"
#include "model/model_loops.h"

namespace planecut {

namespace {

bool sameCutFrame(const PlaneFrame& a, const PlaneFrame& b) {
  // Compares bit for bit, so 0 and -0 count as different and a value that is not a number equals
  // itself.
  return std::memcmp(&a, &b, sizeof(PlaneFrame)) == 0;
}

PlaneFrame currentFrame(const Model& m) {
  // Zeroed first because sameCutFrame() compares the whole struct, including any bytes the loop
  // does not set.
  PlaneFrame f{};
  for (int k = 0; k < 3; ++k) {
    f.center[k] = m.planeCenter[k];
    f.normal[k] = m.planeNormal[k];
    f.right[k] = m.planeRight[k];
    f.up[k] = m.planeUp[k];
  }
  return f;
}

void beginOn(TrackBuilder& b, const Model& m) {
  const SlicePlane& p = m.slicePlane;
  b.begin(p.meshVerts, p.nMeshVerts, p.meshTris, p.nMeshTris, p.sliceIndex());
}

// out.loops must be filled beforehand, as its loop count sizes the track array. Loop numbers from
// the builder start at 1, so loop 3 is written to track[2]; a loop the builder does not report
// keeps track 0.
void takeTracks(const TrackBuilder& b, ContourTracks& out) {
  out.track.assign(out.loops.loops.size(), 0);
  for (const TrackedLoop& t : b.planeLoops())
    if (t.loop >= 1 && static_cast<std::size_t>(t.loop) <= out.track.size())
      out.track[static_cast<std::size_t>(t.loop - 1)] = t.track;
}

void takeEvents(const TrackBuilder& b, std::vector<TrackEvent>& out) {
  out.insert(out.end(), b.newEvents().begin(), b.newEvents().end());
}

}  // namespace

// ---- the store ----

const std::vector<ContourTracks>& ViewTracks::stored(const Model& m) {
  // The key is made of addresses and sizes, with the sizes cast to pointers so that one vector
  // holds both. No points are compared: three contours with their edges give 7 + 3 * 4 = 19
  // entries.
  std::vector<const void*>& k = probe_;
  k.clear();
  const std::size_t n = m.contourVerts.size();
  k.push_back(reinterpret_cast<const void*>(n));
  k.push_back(reinterpret_cast<const void*>(m.contourPlanes.size()));
  k.push_back(m.contourPlanes.data());
  k.push_back(m.contourFrames.data());
  k.push_back(m.slicePlane.meshVerts);
  k.push_back(m.slicePlane.meshTris);
  k.push_back(reinterpret_cast<const void*>(static_cast<std::size_t>(m.slicePlane.nMeshTris)));
  for (std::size_t c = 0; c < n && c < m.contourEdges.size(); ++c) {
    k.push_back(m.contourVerts[c].data());
    k.push_back(reinterpret_cast<const void*>(m.contourVerts[c].size()));
    k.push_back(m.contourEdges[c].data());
    k.push_back(reinterpret_cast<const void*>(m.contourEdges[c].size()));
  }
  if (storeValid_ && k == storeKey_) return stored_;
  storeKey_.swap(k);
  // Marked valid before the checks below, so a failure is cached too: the empty result and its
  // reason are returned until the key changes.
  storeValid_ = true;
  ++generation_;
  stored_.clear();
  storedEvents_.clear();
  whyNot_.clear();
  if (n < 2) {
    whyNot_ = "tracks need two stored contours or more (a sweep or a plane list)";
    return stored_;
  }
  if (m.contourPlanes.size() != n || m.contourEdges.size() != n || m.contourFrames.size() != 9 * n ||
      !m.slicePlane.meshSet) {
    whyNot_ = "tracks need the plane each stored contour was cut with";
    return stored_;
  }
  TrackBuilder b;
  beginOn(b, m);
  // Filled in locals and swapped in at the end, so a plane refused halfway leaves the stored
  // tracks and events empty rather than partial.
  std::vector<ContourTracks> all(n);
  std::vector<TrackEvent> events;
  for (std::size_t c = 0; c < n; ++c) {
    ContourTracks& t = all[c];
    finder_.find(m.contourVerts[c].data(), m.contourVerts[c].size() / 3, m.contourEdges[c].data(),
                 m.contourEdges[c].size() / 2, storedLoopSettings(m, c), t.loops);
    if (!b.addPlane(m.contourPlanes[c].center, &m.contourFrames[9 * c], m.contourEdges[c],
                    t.loops)) {
      whyNot_ = "the stored contours cannot be followed: " + b.error();
      return stored_;
    }
    takeTracks(b, t);
    takeEvents(b, events);
  }
  b.finish();
  // finish() can add events of its own, so they are collected once more after the last plane.
  takeEvents(b, events);
  stored_.swap(all);
  storedEvents_.swap(events);
  return stored_;
}

const std::vector<TrackEvent>& ViewTracks::storedEvents(const Model& m) {
  // Called for its effect: it brings storedEvents_ up to date with the store before the reference
  // is returned.
  stored(m);
  return storedEvents_;
}

const std::string& ViewTracks::whyNot(const Model& m) {
  stored(m);
  return whyNot_;
}

// ---- the stepped run ----

bool ViewTracks::sameCut(const Model& m, const Cut& c) const {
  return sameCutFrame(c.frame, currentFrame(m)) && sameBits(c.verts, m.curVerts) &&
         sameBits(c.edges, m.curEdges);
}

// Adds one cut to the run. When the builder refuses the plane, runLoops_, runEvents_ and last_
// still describe the cut before it, which settle() relies on to start again.
bool ViewTracks::addCut(const Model& m, const Cut& c) {
  ContourLoops loops;
  // The axes are the cut's own, not the Model's, because a queued cut may be older than the
  // plane's present position.
  finder_.find(c.verts.data(), c.verts.size() / 3, c.edges.data(), c.edges.size() / 2,
               LoopSettings::forMesh(m.displayCube(), c.frame.right, c.frame.up), loops);
  if (!run_.addPlane(c.frame.center, c.frame.normal, c.edges, loops)) return false;
  // The loops go in before takeTracks(), which sizes the track array from them.
  runLoops_.loops = std::move(loops);
  takeTracks(run_, runLoops_);
  takeEvents(run_, runEvents_);
  last_ = c;
  ++generation_;
  return true;
}

void ViewTracks::startRun(const Model& m, const Cut& first) {
  runEvents_.clear();
  runLoops_ = ContourTracks();
  beginOn(run_, m);
  // Without a mesh in the SlicePlane the run does not start, and settle() tries again with the
  // next cut it handles.
  running_ = m.slicePlane.meshSet && addCut(m, first);
  ++generation_;
}

void ViewTracks::beforeStep(const Model& m) {
  stepping_ = true;
  // The plane is still where the last step left it, so that cut is already recorded and the run
  // simply goes on.
  if (recording_ && sameCut(m, tail_)) return;
  // Any other motion since the last step: a new run from the plane this step leaves.
  settle(m);
  recording_ = true;
  // Set only after the older cuts have been settled, because it applies to the first cut in the
  // queue. Set earlier, it would break the previous run instead of starting this one.
  restart_ = true;
  tail_.frame = currentFrame(m);
  tail_.verts = m.curVerts;
  tail_.edges = m.curEdges;
  pending_.push_back(tail_);
}

void ViewTracks::afterStep(const Model& m) {
  // A call without a beforeStep() is ignored, since there is no starting cut to follow from.
  if (!stepping_) return;
  stepping_ = false;
  tail_.frame = currentFrame(m);
  tail_.verts = m.curVerts;
  tail_.edges = m.curEdges;
  pending_.push_back(tail_);
  // Each queued cut holds a full copy of its contour, so the queue is worked off at this length
  // even if nobody asks for the tracks.
  if (pending_.size() >= kMaxPending) settle(m);
}

void ViewTracks::settle(const Model& m) {
  // After a first step from A to B the queue holds A and B: restart_ makes A begin the run, and B
  // is then added to it.
  for (const Cut& c : pending_) {
    if (restart_ || !running_) {
      restart_ = false;
      startRun(m, c);
      continue;
    }
    // A step back against the run's direction cannot follow it: a new run starts from the
    // plane the step left.
    if (!addCut(m, c)) {
      // A copy is needed because startRun() goes through addCut(), which assigns last_. If cuts A,
      // B and C are followed and D is refused, the new run holds C and then D.
      const Cut left = last_;
      startRun(m, left);
      running_ = running_ && addCut(m, c);
    }
  }
  pending_.clear();
}

// Returns the tracks of the contour now shown, or null when neither source has it. The result and
// the events point into this object, so they change with the next run or store update; events and
// from may be null.
const ContourTracks* ViewTracks::current(const Model& m, const std::vector<TrackEvent>** events,
                                         std::string* from) {
  settle(m);
  if (running_ && sameCut(m, last_)) {
    if (events) *events = &runEvents_;
    if (from) *from = "the plane steps";
    return &runLoops_;
  }
  const std::vector<ContourTracks>& s = stored(m);
  if (s.empty()) return nullptr;
  const PlaneFrame here = currentFrame(m);
  // The newest match first: a sweep leaves the plane at its last contour.
  for (std::size_t c = s.size(); c-- > 0;) {
    // Indexing is in range: stored() returns a non-empty list only when there is one plane per
    // contour.
    const PlaneFrame& f = m.contourPlanes[c];
    // The right and up axes are left out of the match, so a stored plane whose axes are named
    // differently is still found. The contour itself must agree bit for bit.
    if (std::memcmp(f.center, here.center, sizeof here.center) != 0 ||
        std::memcmp(f.normal, here.normal, sizeof here.normal) != 0 ||
        !sameBits(m.contourVerts[c], m.curVerts) || !sameBits(m.contourEdges[c], m.curEdges))
      continue;
    if (events) *events = &storedEvents_;
    if (from) *from = "the stored contours, plane " + std::to_string(c + 1);
    return &s[c];
  }
  return nullptr;
}

ViewTracks& viewTracks() {
  static ViewTracks tracks;
  return tracks;
}

const float* trackColour(int track) {
  static constexpr float kPalette[kTrackPaletteSize][3] = {
      {0.0f, 0.8f, 0.0f},  // green
      {0.0f, 0.8f, 0.8f},  // cyan
      {1.0f, 0.5f, 0.0f},  // orange
      {0.6f, 0.2f, 1.0f},  // violet
      {0.6f, 0.4f, 0.2f},  // brown
      {1.0f, 0.6f, 0.8f},  // pink
      {0.5f, 0.6f, 0.0f},  // olive
      {0.0f, 0.5f, 0.5f},  // teal
  };
  // Track 1 takes index 0 and the index wraps at the palette's end, so with eight colours track 9
  // is green again. Track 0, a loop without a track, is green as well.
  const int i = track > 0 ? (track - 1) % kTrackPaletteSize : 0;
  return kPalette[i];
}

}  // namespace planecut
