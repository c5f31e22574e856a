#include "io/polygon_triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace planecut {

namespace {

// Coordinates come as floats: a corner that lies on a line in the model may be off it by half a
// float step of its largest coordinate. Turns and sides within a few such steps count as none.
constexpr double kFloatNoise = 1.0 / (1 << 21);

struct Point3 {
  double x, y, z;
};

Point3 pointOf(const float* verts, std::int32_t i) {
  const float* p = verts + 3 * static_cast<std::size_t>(i);
  return {p[0], p[1], p[2]};
}

Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Point3& a) { return std::sqrt(dot(a, a)); }
double largestCoordinate(const Point3& p) {
  return std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z)));
}

void writeFan(const std::int32_t* c, std::size_t n, std::int32_t* out) {
  for (std::size_t i = 1; i + 1 < n; ++i, out += 3) {
    out[0] = c[0];
    out[1] = c[i];
    out[2] = c[i + 1];
  }
}

enum class QuadDiagonal { kFirst, kSecond, kCrossed };

// Which diagonal lies inside the quad (a, b, c, d): a-c when b and d are not clearly on the same
// side of it, else b-d when a and c are not clearly on the same side of that. Sides are taken
// along Newell's normal, which for four corners is (c - a) x (d - b).
QuadDiagonal quadDiagonal(const float* verts, const std::int32_t* q) {
  const Point3 a = pointOf(verts, q[0]), b = pointOf(verts, q[1]), c = pointOf(verts, q[2]),
               d = pointOf(verts, q[3]);
  const Point3 ac = minus(c, a), bd = minus(d, b);
  const Point3 normal = cross(ac, bd);
  const Point3 ab = minus(b, a), ad = minus(d, a);
  const double sideB = dot(normal, cross(ac, ab)), sideD = dot(normal, cross(ac, ad));
  // The usual quad, convex: b and d on either side of a-c. Also no area, or not finite numbers:
  // nothing can fold then.
  if (!(sideB * sideD > 0) || !std::isfinite(sideB * sideD)) return QuadDiagonal::kFirst;
  const double size = length(normal);
  const double noise = kFloatNoise * std::max(std::max(largestCoordinate(a), largestCoordinate(b)),
                                              std::max(largestCoordinate(c), largestCoordinate(d)));
  const double tolAC = size * noise * (length(ac) + std::max(length(ab), length(ad)));
  if (std::fabs(sideB) <= tolAC || std::fabs(sideD) <= tolAC) return QuadDiagonal::kFirst;
  const Point3 ba = minus(a, b), bc = minus(c, b);
  const double sideA = dot(normal, cross(bd, ba)), sideC = dot(normal, cross(bd, bc));
  const double tolBD = size * noise * (length(bd) + std::max(length(ba), length(bc)));
  const bool secondOutside = (sideA > tolBD && sideC > tolBD) || (sideA < -tolBD && sideC < -tolBD);
  return secondOutside ? QuadDiagonal::kCrossed : QuadDiagonal::kSecond;
}

double cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }
double planeLength(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace

bool quadUsesSecondDiagonal(const float* verts, const std::int32_t* quad) {
  return quadDiagonal(verts, quad) == QuadDiagonal::kSecond;
}

PolygonCut PolygonTriangulator::recut(const float* verts, std::int32_t* fan, std::size_t n) {
  if (n <= 3) return PolygonCut::kFan;
  corners_.resize(n);
  corners_[0] = fan[0];
  corners_[1] = fan[1];
  for (std::size_t i = 2; i < n; ++i) corners_[i] = fan[3 * (i - 2) + 2];
  return cut(verts, corners_.data(), n, fan);
}

PolygonCut PolygonTriangulator::cut(const float* verts, const std::int32_t* corners, std::size_t n,
                                    std::int32_t* out) {
  // The fan is written first: it is the answer for all but the polygons that ear clipping cuts.
  writeFan(corners, n, out);
  if (n <= 3) return PolygonCut::kFan;
  if (n == 4) {
    switch (quadDiagonal(verts, corners)) {
      case QuadDiagonal::kFirst:
        return PolygonCut::kFan;
      case QuadDiagonal::kCrossed:
        return PolygonCut::kSelfIntersecting;
      case QuadDiagonal::kSecond: {
        const std::int32_t two[6] = {corners[1], corners[2], corners[3],
                                     corners[1], corners[3], corners[0]};
        std::copy(two, two + 6, out);
        return PolygonCut::kEars;
      }
    }
  }

  // Newell's normal: the sum of the cross products of consecutive corners, taken from the first
  // corner so that a polygon far from the origin keeps its digits.
  points_.resize(3 * n);
  double* P = points_.data();
  const float* o = verts + 3 * static_cast<std::size_t>(corners[0]);
  const double ox = o[0], oy = o[1], oz = o[2];
  double largest = std::max(std::fabs(ox), std::max(std::fabs(oy), std::fabs(oz)));
  double nx = 0, ny = 0, nz = 0;
  double lx = 0, ly = 0, lz = 0;  // the last corner, from the first
  P[0] = P[1] = P[2] = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const float* q = verts + 3 * static_cast<std::size_t>(corners[i]);
    const double qx = q[0], qy = q[1], qz = q[2];
    largest = std::max(largest, std::max(std::fabs(qx), std::max(std::fabs(qy), std::fabs(qz))));
    const double dx = qx - ox, dy = qy - oy, dz = qz - oz;
    nx += ly * dz - lz * dy;
    ny += lz * dx - lx * dz;
    nz += lx * dy - ly * dx;
    P[3 * i] = lx = dx;
    P[3 * i + 1] = ly = dy;
    P[3 * i + 2] = lz = dz;
  }
  const double size = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(size > 0) || !std::isfinite(size)) return PolygonCut::kFlat;
  const double noise = kFloatNoise * largest;
  noise_ = noise;

  // Convex: no turn clearly the wrong way, no turn back along the last edge, and one turn round
  // in all, which the edge directions tell by changing the sign of each coordinate twice. Seen
  // along the axis nearest the normal: the polygon's plane seen askew, which keeps turns, lines
  // and windings, and costs less than the plane's own axes.
  const double an[3] = {std::fabs(nx), std::fabs(ny), std::fabs(nz)};
  const int drop = an[0] >= an[1] && an[0] >= an[2] ? 0 : an[1] >= an[2] ? 1 : 2;
  const int c1 = drop == 0 ? 1 : 0, c2 = drop == 2 ? 1 : 2;
  // +1 when the polygon runs counter-clockwise in (c1, c2); (x, z) is a left-handed pair about y.
  const double way = ((drop == 0 ? nx : drop == 1 ? -ny : nz) > 0) ? 1 : -1;
  bool convex = true;
  int changes1 = 0, changes2 = 0, sign1 = 0, sign2 = 0, first1 = 0, first2 = 0;
  // Edges shorter than the rounding have no direction: a turn is taken between the edges on
  // either side of them, so that a repeated corner cannot hide a reflex one.
  auto noDirection = [noise](double x, double y) {
    return std::fabs(x) <= noise && std::fabs(y) <= noise;
  };
  double ax = 0, ay = 0;
  for (std::size_t i = n; i-- > 0 && noDirection(ax, ay);) {
    const std::size_t j = i + 1 < n ? 3 * (i + 1) : 0;
    ax = P[j + c1] - P[3 * i + c1];
    ay = P[j + c2] - P[3 * i + c2];
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = i + 1 < n ? 3 * (i + 1) : 0;
    const double bx = P[j + c1] - P[3 * i + c1], by = P[j + c2] - P[3 * i + c2];
    if (noDirection(bx, by)) continue;
    const double turn = way * cross2(ax, ay, bx, by), along = ax * bx + ay * by;
    if (convex && (turn <= 0 || along < 0)) {
      const double tol = noise * (planeLength(ax, ay) + planeLength(bx, by));
      if (turn < -tol || (turn <= tol && along < 0)) convex = false;
    }
    const int s1 = bx > noise ? 1 : bx < -noise ? -1 : 0;
    const int s2 = by > noise ? 1 : by < -noise ? -1 : 0;
    if (s1 != 0) {
      changes1 += sign1 != 0 && s1 != sign1;
      if (first1 == 0) first1 = s1;
      sign1 = s1;
    }
    if (s2 != 0) {
      changes2 += sign2 != 0 && s2 != sign2;
      if (first2 == 0) first2 = s2;
      sign2 = s2;
    }
    ax = bx;
    ay = by;
  }
  changes1 += sign1 != 0 && sign1 != first1;
  changes2 += sign2 != 0 && sign2 != first2;
  if (convex && changes1 <= 2 && changes2 <= 2) return PolygonCut::kFan;
  // A polygon no wider than the rounding of its coordinates has no area to fold over.
  double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  for (std::size_t i = 0; i < 3 * n; ++i) {
    low[i % 3] = std::min(low[i % 3], P[i]);
    high[i % 3] = std::max(high[i % 3], P[i]);
  }
  if (size / 2 <= 2 * noise * (high[0] - low[0] + high[1] - low[1] + high[2] - low[2]))
    return PolygonCut::kFlat;
  if (n > kMaxClippedCorners) return PolygonCut::kTooLarge;

  // Axes u, v of the plane with (u, v, normal) right-handed: the polygon then runs
  // counter-clockwise in (u, v), whichever way it ran in space.
  const Point3 unit{nx / size, ny / size, nz / size};
  Point3 axis{0, 0, 0};
  (drop == 0 ? axis.y : axis.x) = 1;  // an axis well away from the normal
  Point3 u = cross(axis, unit);
  const double uLength = length(u);
  u = {u.x / uLength, u.y / uLength, u.z / uLength};
  const Point3 v = cross(unit, u);
  x_.resize(n);
  y_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point3 d{P[3 * i], P[3 * i + 1], P[3 * i + 2]};
    x_[i] = dot(d, u);
    y_[i] = dot(d, v);
  }
  const PolygonCut how = cutConcave(n, out);
  if (how == PolygonCut::kEars) {
    for (std::size_t k = 0; k < 3 * (n - 2); ++k)
      out[k] = corners[static_cast<std::size_t>(out[k])];
  } else {
    writeFan(corners, n, out);
  }
  return how;
}

// The non-convex polygon x_, y_ (counter-clockwise): the fan when it is valid, else ear
// clipping, which writes corner positions 0 .. n-1 (not indices) to out.
PolygonCut PolygonTriangulator::cutConcave(std::size_t n, std::int32_t* out) {
  if (edgesCross(n)) return PolygonCut::kSelfIntersecting;
  // Without crossing edges a point lies inside the polygon at most once; a fan whose triangles
  // all keep the polygon's turn then covers each point as often as the polygon does: exactly.
  bool fanValid = true;
  for (std::size_t i = 1; fanValid && i + 1 < n; ++i) {
    const double ax = x_[i] - x_[0], ay = y_[i] - y_[0];
    const double bx = x_[i + 1] - x_[0], by = y_[i + 1] - y_[0];
    fanValid = cross2(ax, ay, bx, by) >= -noise_ * (planeLength(ax, ay) + planeLength(bx, by));
  }
  if (fanValid) return PolygonCut::kFan;
  return clipEars(n, out) ? PolygonCut::kEars : PolygonCut::kSelfIntersecting;
}

// True when two edges that share no corner cross each other, each clearly passing from one side
// of the other to the other side. Edges are swept in order of their lowest x, so only edges that
// overlap in x are compared.
bool PolygonTriangulator::edgesCross(std::size_t n) {
  order_.resize(n);
  for (std::size_t i = 0; i < n; ++i) order_[i] = i;
  auto low = [&](std::size_t e) { return std::min(x_[e], x_[e + 1 < n ? e + 1 : 0]); };
  auto high = [&](std::size_t e) { return std::max(x_[e], x_[e + 1 < n ? e + 1 : 0]); };
  std::sort(order_.begin(), order_.end(),
            [&](std::size_t a, std::size_t b) { return low(a) < low(b); });
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t e = order_[s], e1 = e + 1 < n ? e + 1 : 0;
    const double ex = x_[e1] - x_[e], ey = y_[e1] - y_[e];
    const double eLength = planeLength(ex, ey);
    const double eHigh = high(e);
    for (std::size_t t = s + 1; t < n && low(order_[t]) <= eHigh; ++t) {
      const std::size_t f = order_[t], f1 = f + 1 < n ? f + 1 : 0;
      if (f == e1 || f1 == e) continue;  // neighbours share a corner
      const double fx = x_[f1] - x_[f], fy = y_[f1] - y_[f];
      const double tol = 2 * noise_ * (eLength + planeLength(fx, fy));
      const double s0 = cross2(ex, ey, x_[f] - x_[e], y_[f] - y_[e]);
      const double s1 = cross2(ex, ey, x_[f1] - x_[e], y_[f1] - y_[e]);
      if (!((s0 > tol && s1 < -tol) || (s0 < -tol && s1 > tol))) continue;
      const double s2 = cross2(fx, fy, x_[e] - x_[f], y_[e] - y_[f]);
      const double s3 = cross2(fx, fy, x_[e1] - x_[f], y_[e1] - y_[f]);
      if ((s2 > tol && s3 < -tol) || (s2 < -tol && s3 > tol)) return true;
    }
  }
  return false;
}

namespace {

enum : std::uint8_t { kGone = 0, kConvex = 1, kNotConvex = 2 };
constexpr std::uint8_t kEar = 8;  // added to kConvex: the corner is the tip of an ear

}  // namespace

// Ear clipping of a polygon without crossing edges: cuts off, one at a time, a convex corner
// whose triangle with its two neighbours holds no other corner that is not convex (only those
// can reach into it), and ends with the last three. A corner with no turn (on the line of its
// neighbours, or a spike back along it) is cut off with its triangle of no area when no ear is
// left. False when neither is found: the polygon was not simple after all.
bool PolygonTriangulator::clipEars(std::size_t n, std::int32_t* out) {
  prev_.resize(n);
  next_.resize(n);
  state_.assign(n, kConvex);
  for (std::size_t i = 0; i < n; ++i) {
    prev_[i] = static_cast<std::int32_t>(i > 0 ? i - 1 : n - 1);
    next_[i] = static_cast<std::int32_t>(i + 1 < n ? i + 1 : 0);
  }
  // The turn at i with its present neighbours, and how far rounding may have moved it.
  auto turn = [&](std::int32_t i, double& tol) {
    const std::int32_t h = prev_[i], j = next_[i];
    const double ax = x_[i] - x_[h], ay = y_[i] - y_[h], bx = x_[j] - x_[i], by = y_[j] - y_[i];
    tol = noise_ * (planeLength(ax, ay) + planeLength(bx, by));
    return cross2(ax, ay, bx, by);
  };
  auto classify = [&](std::int32_t i) {
    double tol = 0;
    state_[i] = turn(i, tol) > tol ? kConvex : kNotConvex;
  };
  auto same = [&](std::int32_t a, std::int32_t b) { return x_[a] == x_[b] && y_[a] == y_[b]; };
  // Whether the convex corner i is an ear tip: no other corner that is not convex lies inside
  // its triangle or on its border, except at one of its corners.
  std::size_t work = 0;  // corners looked at by ear tests
  auto isEar = [&](std::int32_t i) {
    const std::int32_t h = prev_[i], j = next_[i];
    for (std::int32_t r = next_[j]; r != h; r = next_[r]) {
      ++work;
      if ((state_[r] & 3) != kNotConvex || same(r, h) || same(r, i) || same(r, j)) continue;
      const double px = x_[r], py = y_[r];
      if (cross2(x_[i] - x_[h], y_[i] - y_[h], px - x_[h], py - y_[h]) >= 0 &&
          cross2(x_[j] - x_[i], y_[j] - y_[i], px - x_[i], py - y_[i]) >= 0 &&
          cross2(x_[h] - x_[j], y_[h] - y_[j], px - x_[j], py - y_[j]) >= 0)
        return false;
    }
    return true;
  };
  auto mark = [&](std::int32_t i) {
    if ((state_[i] & 3) == kConvex)
      state_[i] = static_cast<std::uint8_t>(kConvex | (isEar(i) ? kEar : 0));
  };
  for (std::size_t i = 0; i < n; ++i) classify(static_cast<std::int32_t>(i));
  for (std::size_t i = 0; i < n; ++i) mark(static_cast<std::int32_t>(i));

  std::int32_t* w = out;
  auto clip = [&](std::int32_t i) {
    const std::int32_t h = prev_[i], j = next_[i];
    w[0] = h;
    w[1] = i;
    w[2] = j;
    w += 3;
    state_[i] = kGone;
    next_[h] = j;
    prev_[j] = h;
    classify(h);
    classify(j);
  };
  std::size_t remaining = n;
  std::int32_t i = 0;
  std::size_t steps = 0;  // corners looked at since the last cut
  bool refreshed = false;
  // Cuts corner k off and goes on from the corner after it, whose neighbourhood changed.
  const auto cutAt = [&](std::int32_t k) {
    const std::int32_t h = prev_[k], j = next_[k];
    clip(k);
    --remaining;
    mark(h);
    mark(j);
    i = j;
    steps = 0;
    refreshed = false;
  };
  while (remaining > 3) {
    if (state_[i] & kEar) {
      cutAt(i);
      continue;
    }
    i = next_[i];
    if (++steps < remaining) continue;
    // A whole round without an ear. Corners that stopped being reflex may have freed ears
    // elsewhere: look at every corner again once. Each look costs up to n * n; a polygon built
    // to need one after every cut (time n^3) is given up on and fanned.
    if (!refreshed) {
      if (work > 64 * n * n) return false;
      for (std::int32_t k = next_[i]; k != i; k = next_[k]) mark(k);
      mark(i);
      refreshed = true;
      steps = 0;
      continue;
    }
    std::int32_t flat = -1;
    std::int32_t k = i;
    do {
      double tol = 0;
      if (std::fabs(turn(k, tol)) <= tol) flat = k;
      k = next_[k];
    } while (flat < 0 && k != i);
    if (flat < 0) return false;
    cutAt(flat);
  }
  double tol = 0;
  if (turn(i, tol) < -tol) return false;
  w[0] = prev_[i];
  w[1] = i;
  w[2] = next_[i];
  return true;
}

void FannedPolygons::warn(const std::string& file) const {
  if (selfIntersecting > 0)
    std::fprintf(stderr,
                 "warning: %s: %d self-intersecting polygon%s fanned from %s first corner\n",
                 file.c_str(), selfIntersecting, selfIntersecting == 1 ? " was" : "s were",
                 selfIntersecting == 1 ? "its" : "their");
  if (tooLarge > 0)
    std::fprintf(stderr,
                 "warning: %s: %d non-convex polygon%s of more than %zu corners %s fanned from %s "
                 "first corner\n",
                 file.c_str(), tooLarge, tooLarge == 1 ? "" : "s",
                 PolygonTriangulator::kMaxClippedCorners, tooLarge == 1 ? "was" : "were",
                 tooLarge == 1 ? "its" : "their");
}

}  // namespace planecut
