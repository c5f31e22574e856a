#pragma once

// A contour as loops: the points-and-edges graph of one plane chained into ordered polylines,
// each closed or open, measured in the mesh file's own units and in the plane's (right, up) axes,
// and nested into outer boundaries, holes and islands.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "slice/display_cube.h"

namespace planecut {

// How contour points, which are in display coordinates, relate to the mesh file and the plane.
struct LoopSettings {
  // Display units per mesh unit (3 / E) and the normalisation cube's low corner: a
  // display point p is the mesh point (p + 1.5) / scale + corner.
  double scale = 1.0;
  double corner[3] = {0, 0, 0};
  // The plane's in-plane axes. Only their directions count: they are made unit length and right
  // is made perpendicular to up. Counterclockwise in (right, up) is positive area.
  double right[3] = {1, 0, 0};
  double up[3] = {0, 1, 0};
  // Ends of open chains closer than this (display units) are one point for the walk: the copies
  // of a vertex that a mesh stores more than once cut into ends that lie on each other. Points
  // that the contour's edges already chain are never joined by distance.
  double mergeDistance = 3e-6;

  // One part per million of the mesh size: far below any edge a mesh of float coordinates can
  // resolve, yet some ten float steps at the display cube's scale.
  static constexpr double kMergeFraction = 1e-6;

  // The Model's mapping: scale 3 / E of the mesh's cube (in single precision where the float
  // cube serves, see slice/display_cube.h); the merge distance is kMergeFraction of the display
  // cube's edge.
  static LoopSettings forMesh(const DisplayCube& cube, const float right[3], const float up[3]);

  // The measuring axes: unit right, up and normal = right x up, right perpendicular to up. Axes
  // that span no plane give the display x, y, z axes.
  void axes(double r[3], double u[3], double n[3]) const;
  // Display point to mesh units.
  void toMesh(const float* p, double m[3]) const {
    for (int k = 0; k < 3; ++k) m[k] = (p[k] + 1.5) / scale + corner[k];
  }
};

// One chain of points. Lengths and areas are in mesh units; the 2-D values are coordinates along
// the unit right and up axes (mesh point · axis).
struct ContourLoop {
  bool closed = false;
  std::size_t first = 0;  // offset of its first point in ContourLoops::points
  std::size_t count = 0;  // number of points; a closed loop does not repeat its first point
  double length = 0;      // closed loops include the closing segment
  // Signed area in (right, up); 0 for open loops. Outer boundaries (even depth) run
  // counterclockwise and are positive, holes (odd depth) clockwise and negative, so the sum over
  // the closed loops is the section area.
  double area = 0;
  int depth = 0;    // closed loops around it: 0 outer boundary, 1 hole, 2 island in a hole, ...
  int parent = -1;  // the innermost closed loop around it, or -1
  // Closed loops: the centroid of the region inside the loop; open loops (and closed loops
  // without area): the centroid of the polyline.
  double centroid[3] = {0, 0, 0};
  double centroid2[2] = {0, 0};
  double boxMin[2] = {0, 0};
  double boxMax[2] = {0, 0};
};

// A point where more than two edges of the contour meet (or more than two chain ends lie within
// the merge distance). The chains through it end there: they are reported as they are, not
// paired up by a guess.
struct LoopJunction {
  std::int32_t point;  // index of the point in the contour
  int edges;           // number of edges that meet there
};

struct ContourLoops {
  // Closed loops by decreasing |area|, then open loops by decreasing length.
  std::vector<ContourLoop> loops;
  // Point indices of every loop, loop after loop. Where chain ends were merged, a loop names
  // the first end of the group.
  std::vector<std::int32_t> points;
  std::vector<LoopJunction> junctions;
  int openLoops = 0;
  int nearDuplicates = 0;  // chain ends joined to an earlier end within mergeDistance
  int nanPoints = 0;       // points with a coordinate that is not finite: never chained
  int badEdges = 0;        // edges naming a point that does not exist
  double area = 0;         // section area: outer boundaries minus their holes (plus islands ...)
  double length = 0;       // all loops

  int closedLoops() const { return static_cast<int>(loops.size()) - openLoops; }
  void clear();
};

// Chains and measures contours; keeps its working memory from one contour to the next, since a
// contour is measured on every plane motion.
class ContourLoopFinder {
 public:
  // points: 3 floats per point (display coordinates); edges: pairs of 0-based point indices.
  void find(const float* points, std::size_t nPoints, const std::int32_t* edges,
            std::size_t nEdges, const LoopSettings& settings, ContourLoops& out);

 private:
  bool mergeEnds(const float* points, double tol, ContourLoops& out);
  void buildGraph(const std::int32_t* edges, std::size_t nEdges, std::size_t nPoints,
                  ContourLoops& out);
  void walk(ContourLoops& out);
  void measure(const float* points, const LoopSettings& settings, ContourLoops& out);
  void nest(ContourLoops& out);
  void order(ContourLoops& out);

  std::vector<std::int32_t> rep_;       // representative of each point, -1 for NaN points
  std::vector<std::int32_t> next_;      // next representative in the same cell
  std::vector<std::int32_t> buckets_;   // first representative of each grid bucket
  std::vector<std::int32_t> ends_;      // 2 per usable edge, representatives
  std::vector<std::int32_t> openEnds_;  // points of degree 1 before any merging
  std::vector<std::int32_t> adjStart_;  // per point, into adj_
  std::vector<std::int32_t> adj_;       // incident edge numbers
  std::vector<std::int32_t> degree_;    // live edges per point
  std::vector<std::uint8_t> dead_;      // per edge: repeats another edge
  std::vector<std::pair<std::int32_t, std::int32_t>> hub_;  // (other end, edge) at a busy point
  std::vector<std::uint8_t> visited_;
  std::vector<double> uv_;              // 2-D display coordinates of the loop points
  std::vector<ContourLoop> sorted_;
  std::vector<std::int32_t> sortedPoints_;
  std::vector<int> order_;
  std::vector<int> newIndex_;
};

// One-off form of ContourLoopFinder::find.
ContourLoops findContourLoops(const std::vector<float>& points,
                              const std::vector<std::int32_t>& edges,
                              const LoopSettings& settings);

}  // namespace planecut
