#pragma once

// Loops followed from plane to plane through a sweep of parallel planes: which loop of one plane
// is the same branch of the surface as which loop of the next, and where branches are born,
// split, merge and die (the Reeb graph of the height along the sweep, sampled at the planes).
//
// Two loops of neighbouring planes are linked when the surface between the planes joins them:
// the triangles that reach into the slab between the two planes, joined through their vertices
// inside the slab and through the edges that cross it, form pieces, and two loops are linked
// when the triangles they were cut from lie in one piece. (An edge that crosses the slab whole
// needs no record of its own: its two triangles cut their contour edges at its point on each
// plane, so the loops through those points join them.) The sides of the vertices are those
// the slicer itself sees (planeDistance, planeSide), so a loop is always found in the piece of
// the triangles it was cut from: there is no tolerance and no 2-D overlap test.
//
// A track is a maximal chain of loops linked one to one. Where a loop meets none of the next
// plane (death), none of the previous plane meets it (birth; every loop of the first plane),
// one meets several (split) or several meet one (merge), tracks end and begin, and an event
// records which. Several loops meeting several (two critical heights between the same planes)
// is a merge when they do not grow in number, else a split. Every loop is tracked: an outer
// loop stands for its region (its area is the region's, holes subtracted), a hole is a loop of
// its own marked as a hole, an open loop one marked as open.
//
// Streamed: the builder holds the triangles of one slab and, of two planes, which triangle each
// contour edge was cut from; memory follows the mesh, not the number of planes. What it keeps
// of the whole sweep is the small record of every loop that the JSON file lists by track.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "slice/contour_loops.h"
#include "slice/loop_writers.h"
#include "slice/slice_index.h"

namespace planecut {

enum class TrackEventKind { Birth, Death, Split, Merge };
const char* trackEventName(TrackEventKind kind);

struct TrackEvent {
  // Planes are numbered from 1. A birth, split or merge is at the plane where the tracks of
  // `to` begin; a death at the last plane of the tracks of `from`.
  int plane = 0;
  TrackEventKind kind = TrackEventKind::Birth;
  std::vector<int> from, to;  // track ids; a birth has no `from`, a death no `to`
};

// One loop of a plane with its track.
struct TrackedLoop {
  int loop = 0;    // from 1, as the measurement file numbers the loops
  int track = 0;   // from 1, in the order the tracks begin
  double area = 0;  // outer loop: its region's area (holes subtracted); hole: the area it
                    // encloses; open loop: 0
  bool hole = false;
  bool open = false;
};

class TrackBuilder {
 public:
  // Starts a sweep over the mesh the contours are cut from: vertices (3 floats each) and
  // triangles (3 indices each, all below nVerts), as the slice plane holds them. The arrays
  // must stay valid and unchanged until the sweep ends.
  // index: the slicing index of those triangles when there is one (a mesh without one gets
  // its own, built when the second plane comes).
  void begin(const float* verts, int nVerts, const std::int32_t* tris, int nTris,
             std::shared_ptr<const SliceIndex> index = nullptr);

  // The next plane, with the frame it was cut with (center, normal), the edges of its contour
  // as the slicer gave them and the loops found in that contour. False, with error() set, when
  // the plane cannot follow the previous ones: not parallel to the first, lying back along the
  // normal, or a contour that was not cut from this mesh with this plane.
  bool addPlane(const float center[3], const float normal[3],
                const std::vector<std::int32_t>& edges, const ContourLoops& loops);
  // Ends the sweep: the tracks that reach the last plane die there.
  void finish();

  // The loops of the plane added last, with their tracks and areas (the loops' own units).
  // Valid until the next addPlane.
  const std::vector<TrackedLoop>& planeLoops() const { return current_.loops; }
  // The events of the last addPlane or finish, in plane order.
  const std::vector<TrackEvent>& newEvents() const { return events_; }
  int planes() const { return planes_; }
  int trackCount() const { return nextTrack_ - 1; }
  // The sweep's direction: the first plane's unit normal.
  const double* axis() const { return axis_; }
  const std::string& error() const { return error_; }

 private:
  // What the builder keeps of one plane.
  struct Plane {
    float center[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    double height = 0;  // center . axis
    // The faces its contour edges were cut from, in slot order: (slot, edge).
    std::vector<std::pair<std::int32_t, std::int32_t>> emitters;
    std::vector<std::int32_t> edgeLoop;  // the loop of each contour edge (-1: none)
    std::vector<std::pair<int, int>> touching;  // loops sharing a contour point
    std::vector<TrackedLoop> loops;
  };

  bool checkFrame(const float center[3], const float normal[3]);
  void takeLoops(const std::vector<std::int32_t>& edges, const ContourLoops& loops, Plane& p);
  bool prepareIndex();
  bool linkSlab(std::size_t edgeCount);
  bool findEmitters(std::size_t edgeCount, bool lower);
  std::int32_t find(std::int32_t x);
  void unite(std::int32_t a, std::int32_t b);

  const float* verts_ = nullptr;
  const std::int32_t* tris_ = nullptr;
  int nVerts_ = 0, nTris_ = 0;

  int planes_ = 0;
  int nextTrack_ = 1;
  double axis_[3] = {0, 0, 1};
  double sign_ = 1;  // +1: the planes go along the axis, -1: against it
  std::string error_;
  Plane previous_, current_;
  std::vector<TrackEvent> events_;

  // The triangles of a slab come from the slicing index.
  std::shared_ptr<const SliceIndex> index_;
  SliceIndex::Workspace workspace_;
  std::vector<std::int32_t> leaves_;
  double maxAbs_[3] = {0, 0, 0};  // largest |coordinate| of the finite vertices
  std::size_t firstEdgeCount_ = 0;  // the first plane's, until its triangles are known

  // Per slab: union-find over the vertices inside it, the faces and the loops.
  std::vector<std::int32_t> parent_;
  std::vector<std::uint64_t> cutLower_, cutUpper_;  // slot << 32 | its node, by slot
  std::unordered_set<std::uint64_t> inPlaneSeen_;
  std::vector<std::uint64_t> sortKeys_, sortTmp_;
  std::vector<std::int32_t> edgeOfCut_;
  std::vector<std::size_t> count_;
  // Per local vertex of the index met in the slab, in one word (one cache line to wait for):
  // the slab's number in the top 28 bits, its sides of the slab's two planes in the next 4,
  // and its node in the low 32 (kNoNode until it has one).
  LargeArray<std::uint64_t> vertexState_;
  // Per slot of the index, the lowest and highest height of its triangle along the axis,
  // rounded outward: a leaf holds triangles well beyond a thin slab, and these turn most of
  // them away without touching their vertices.
  LargeArray<float> slotHeights_;
  std::uint32_t slab_ = 0;
  std::vector<std::int32_t> loopOf_;
};

// The tracks file. CSV (".csv"): "plane,loop,track,offset,area,hole", a row per loop, written
// as the planes come; hole is 1 for a hole, 0 for an outer loop and empty for an open loop.
// JSON (".json"): {"axis":[nx,ny,nz],"planes":N,"tracks":[{"id":1,"first":p,"last":q,
// "regions":[[plane,loop],...],"area":[...],"parents":[ids],"children":[ids],"hole":false,
// "open":false},...],"events":[{"plane":p,"kind":"birth","from":[],"to":[1]},...]}, written
// when the sweep ends (the per-loop records are kept until then).
class TracksFileWriter {
 public:
  static bool nameIsKnown(const std::string& path);
  bool open(const std::string& path);
  // After builder.addPlane: that plane's loops (plane from 1, offset along the sweep).
  bool addPlane(int plane, double offset, const TrackBuilder& builder);
  // After builder.finish: completes the file and gives it its name.
  bool finish(const TrackBuilder& builder);
  void abandon() { file_.abandon(); }

 private:
  struct Track {
    int first = 0, last = 0;
    bool hole = false, open = false;
    std::vector<std::pair<int, int>> regions;
    std::vector<double> area;
    std::vector<int> parents, children;
  };
  void takeEvents(const TrackBuilder& builder);

  ReplacingFile file_;
  std::string path_;
  bool json_ = false;
  std::vector<Track> tracks_;  // JSON: by id - 1
  std::vector<TrackEvent> events_;
};

}  // namespace planecut
