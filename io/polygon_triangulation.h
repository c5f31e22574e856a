#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace planecut {

// How a polygon was cut into triangles.
enum class PolygonCut {
  kFan,   // the fan (c0, ci, ci+1): a triangle, a convex polygon, or a fan that is valid
  kEars,  // ear clipping in the polygon's plane (a quad: the other diagonal)
  kFlat,  // fanned: no area (every corner on one line, or not finite numbers)
  kSelfIntersecting,  // fanned: edges cross, or ear clipping finds no ear (or would take n^3)
  kTooLarge,          // fanned: not convex, and more corners than kMaxClippedCorners
};

// Cuts polygons of three or more corners into their n - 2 triangles, in double precision, in the
// polygon's own best-fit plane (the plane of Newell's normal). A convex polygon (every turn the
// same way, collinear corners allowed) and any polygon whose fan from the first corner covers it
// exactly give that fan, (c0, c1, c2), (c0, c2, c3), ..., so files of such faces read as they
// always have. A quad (a, b, c, d) whose diagonal a-c runs outside it, when b or d is the reflex
// corner, gives (b, c, d), (b, d, a). Other polygons are cut by ear clipping; every triangle keeps
// the polygon's winding. Polygons that cannot be cut that way, because edges cross or no ear is
// left, and non-convex polygons of more than kMaxClippedCorners corners (ear clipping takes time
// quadratic in the corners) are fanned and reported as such. The object keeps scratch arrays
// between calls, so one per reader or thread.
class PolygonTriangulator {
 public:
  static constexpr std::size_t kMaxClippedCorners = 4096;

  // Writes the n - 2 triangles (3 indices each) of the polygon corners[0 .. n), n >= 3, whose
  // points are verts[3 * ci .. 3 * ci + 2], to out[0 .. 3 (n - 2)). out must not overlap corners.
  PolygonCut cut(const float* verts, const std::int32_t* corners, std::size_t n, std::int32_t* out);
  // The same for a polygon of n corners that stands as its fan in fan[0 .. 3 (n - 2)), which is
  // overwritten with the polygon's triangles.
  PolygonCut recut(const float* verts, std::int32_t* fan, std::size_t n);

 private:
  PolygonCut cutConcave(std::size_t n, std::int32_t* out);
  bool edgesCross(std::size_t n);
  bool clipEars(std::size_t n, std::int32_t* out);

  std::vector<std::int32_t> corners_;  // recut's copy of the corners
  std::vector<double> points_;         // the corners in space, from the first one
  std::vector<double> x_, y_;          // the corners in the plane
  double noise_ = 0;                   // how far rounding may have moved a corner
  std::vector<std::int32_t> prev_, next_;
  std::vector<std::uint8_t> state_;
  std::vector<std::size_t> order_;
};

// True when the quad (a, b, c, d) of vertex indices is to be cut as (b, c, d), (b, d, a) rather
// than (a, b, c), (a, c, d): when its diagonal a-c runs outside it in its best-fit plane and b-d
// inside. Convex, flat and self-intersecting quads keep a-c.
bool quadUsesSecondDiagonal(const float* verts, const std::int32_t* quad);

// The polygons of one file that had to be fanned although their fan may fold over itself.
struct FannedPolygons {
  int selfIntersecting = 0;
  int tooLarge = 0;

  void add(PolygonCut cut) {
    selfIntersecting += cut == PolygonCut::kSelfIntersecting;
    tooLarge += cut == PolygonCut::kTooLarge;
  }
  void add(const FannedPolygons& other) {
    selfIntersecting += other.selfIntersecting;
    tooLarge += other.tooLarge;
  }
  // Prints one warning line per kind on standard error, naming the file, e.g.
  // "warning: F: 3 self-intersecting polygons were fanned from their first corner"; nothing when
  // there are none.
  void warn(const std::string& file) const;
};

}  // namespace planecut
