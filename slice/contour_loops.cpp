#include "slice/contour_loops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace planecut {

namespace {

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool normalise3(double* v) {
  const double len = std::sqrt(dot3(v, v));
  if (!(len > 1e-30) || !std::isfinite(len)) return false;
  for (int k = 0; k < 3; ++k) v[k] /= len;
  return true;
}

}  // namespace

// Up keeps its direction and right is turned within the plane of right and up until it is
// perpendicular to up.
void LoopSettings::axes(double r[3], double u[3], double n[3]) const {
  double uu[3] = {up[0], up[1], up[2]};
  double nn[3];
  cross3(right, up, nn);
  if (normalise3(uu) && normalise3(nn)) {
    cross3(uu, nn, r);
    if (normalise3(r)) {
      for (int k = 0; k < 3; ++k) u[k] = uu[k], n[k] = nn[k];
      return;
    }
  }
  // Axes that span no plane: measure in the display x-y plane rather than in nothing.
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  for (int k = 0; k < 3; ++k) r[k] = x[k], u[k] = y[k], n[k] = z[k];
}

namespace {

// Cell coordinate of a value; far-off (but finite) points share the outermost cells, which
// costs only distance tests.
std::int32_t cellOf(double v, double inv) {
  const double lim = 1 << 30;
  const double c = std::max(-lim, std::min(lim, v * inv));
  const auto t = static_cast<std::int32_t>(c);  // rounds toward zero: floor by hand, no call
  return t > c ? t - 1 : t;
}

// Even-odd rule: is (x, y) inside the polygon of n points at xy (2 doubles each)?
bool insidePolygon(const double* xy, std::size_t n, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

}  // namespace

LoopSettings LoopSettings::forMesh(const DisplayCube& cube, const float right[3],
                                   const float up[3]) {
  LoopSettings s;
  const double scale = cube.floatScale();  // as the mesh was normalised
  s.scale = (std::isfinite(scale) && scale > 0) ? scale : 1.0;
  for (int k = 0; k < 3; ++k) {
    s.corner[k] = cube.low(k);
    s.right[k] = right[k];
    s.up[k] = up[k];
  }
  s.mergeDistance = kMergeFraction * 3.0;
  return s;
}

void ContourLoops::clear() {
  loops.clear();
  points.clear();
  junctions.clear();
  openLoops = nearDuplicates = nanPoints = badEdges = 0;
  area = length = 0;
}

void ContourLoopFinder::find(const float* points, std::size_t nPoints, const std::int32_t* edges,
                             std::size_t nEdges, const LoopSettings& settings,
                             ContourLoops& out) {
  out.clear();
  // Point numbers are int32 in the contour lists; larger inputs cannot name their points.
  if (nPoints > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
  // The graph as the contour names it: a slicer's point stands for one mesh edge or one vertex in
  // the plane, so two segments meet exactly where they were cut from the same one. Distance
  // never joins points that this graph keeps apart, however close they lie: two crossings of a
  // thin sliver can be nearer than any tolerance and still belong to different parts of a loop.
  rep_.resize(nPoints);
  for (std::size_t i = 0; i < nPoints; ++i) {
    const float* q = points + 3 * i;
    const bool finite = std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]);
    rep_[i] = finite ? static_cast<std::int32_t>(i) : -1;
    if (!finite) ++out.nanPoints;
  }
  buildGraph(edges, nEdges, nPoints, out);
  // Only the ends of open chains are matched by distance: the copies of a vertex that a mesh
  // stores more than once, or a contour given as loose segments, leave ends that lie on each
  // other and close a loop that the mesh's numbering left open.
  openEnds_.clear();
  for (std::size_t v = 0; v < nPoints; ++v)
    if (degree_[v] == 1) openEnds_.push_back(static_cast<std::int32_t>(v));
  if (openEnds_.size() >= 2 && mergeEnds(points, settings.mergeDistance, out)) {
    const int bad = out.badEdges;
    buildGraph(edges, nEdges, nPoints, out);
    out.badEdges = bad;
  }
  walk(out);
  measure(points, settings, out);
  nest(out);
  order(out);
}

// Each end either becomes a representative or joins the first representative within tol.
// Representatives are kept in a hashed grid of cells much larger than tol, so that a query nearly
// always looks at one cell only. Buckets hold no keys: points of other cells that share a bucket
// only cost a distance test, and the table stays small enough for the fastest cache. Returns
// whether any end joined another.
bool ContourLoopFinder::mergeEnds(const float* p, double tol, ContourLoops& out) {
  const std::size_t n = openEnds_.size();
  next_.resize(rep_.size());
  std::size_t buckets = 256;
  while (buckets < 4 * n) buckets <<= 1;
  buckets_.assign(buckets, -1);
  const std::size_t mask = buckets - 1;
  tol = std::max(0.0, tol);
  const double tol2 = tol * tol;
  const double inv = 1.0 / (tol > 0 ? 64 * tol : 1e-6);
  auto bucketOf = [mask](std::int32_t x, std::int32_t y, std::int32_t z) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= static_cast<std::uint32_t>(z) * 0xC2B2AE3Du;
    return static_cast<std::size_t>(h ^ (h >> 15)) & mask;
  };

  const int before = out.nearDuplicates;
  for (const std::int32_t i : openEnds_) {
    const double x[3] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
    std::int32_t lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = cellOf(x[k] - tol, inv);
      hi[k] = cellOf(x[k] + tol, inv);
    }
    std::int32_t found = -1;
    for (std::int32_t cx = lo[0]; cx <= hi[0] && found < 0; ++cx)
      for (std::int32_t cy = lo[1]; cy <= hi[1] && found < 0; ++cy)
        for (std::int32_t cz = lo[2]; cz <= hi[2] && found < 0; ++cz)
          for (std::int32_t r = buckets_[bucketOf(cx, cy, cz)]; r >= 0; r = next_[r]) {
            const double dx = p[3 * r] - x[0], dy = p[3 * r + 1] - x[1], dz = p[3 * r + 2] - x[2];
            if (dx * dx + dy * dy + dz * dz <= tol2) {
              found = r;
              break;
            }
          }
    if (found >= 0) {
      rep_[i] = found;
      ++out.nearDuplicates;
      continue;
    }
    std::int32_t& head = buckets_[bucketOf(cellOf(x[0], inv), cellOf(x[1], inv), cellOf(x[2], inv))];
    next_[i] = head;
    head = i;
  }
  return out.nearDuplicates != before;
}

// Edges between representatives, with adjacency lists. Edges that merging shrank to a point are
// left out; an edge repeating another (same two points) is kept once.
void ContourLoopFinder::buildGraph(const std::int32_t* edges, std::size_t nEdges,
                                   std::size_t nPoints, ContourLoops& out) {
  ends_.clear();
  const auto n = static_cast<std::int64_t>(nPoints);
  for (std::size_t e = 0; e < nEdges; ++e) {
    const std::int32_t a = edges[2 * e], b = edges[2 * e + 1];
    if (a < 0 || a >= n || b < 0 || b >= n) {
      ++out.badEdges;
      continue;
    }
    const std::int32_t ra = rep_[a], rb = rep_[b];
    if (ra < 0 || rb < 0 || ra == rb) continue;
    ends_.push_back(ra);
    ends_.push_back(rb);
  }
  const std::size_t m = ends_.size() / 2;
  adjStart_.assign(nPoints + 1, 0);
  for (std::int32_t v : ends_) ++adjStart_[static_cast<std::size_t>(v) + 1];
  for (std::size_t v = 0; v < nPoints; ++v) adjStart_[v + 1] += adjStart_[v];
  adj_.resize(2 * m);
  degree_.assign(nPoints, 0);  // fill cursor first, live degree below
  for (std::size_t e = 0; e < m; ++e)
    for (int s = 0; s < 2; ++s) {
      const std::int32_t v = ends_[2 * e + s];
      adj_[static_cast<std::size_t>(adjStart_[v] + degree_[v]++)] = static_cast<std::int32_t>(e);
    }
  // Repeated edges: of the edges joining the same two points only the first stays. Both ends
  // see the pair, and both mark the same edge.
  dead_.assign(m, 0);
  for (std::size_t v = 0; v < nPoints; ++v) {
    const std::int32_t b = adjStart_[v], c = adjStart_[v + 1];
    const auto other = [&](std::int32_t e) {
      return ends_[2 * e] ^ ends_[2 * e + 1] ^ static_cast<std::int32_t>(v);
    };
    if (c - b <= 16) {
      for (std::int32_t i = b; i < c; ++i)
        for (std::int32_t j = i + 1; j < c; ++j)
          if (other(adj_[i]) == other(adj_[j]))
            dead_[static_cast<std::size_t>(std::max(adj_[i], adj_[j]))] = 1;
      continue;
    }
    // A point where very many edges meet: sort by the other end instead of comparing all pairs.
    hub_.clear();
    for (std::int32_t i = b; i < c; ++i) hub_.push_back({other(adj_[i]), adj_[i]});
    std::sort(hub_.begin(), hub_.end());
    for (std::size_t i = 1; i < hub_.size(); ++i)
      if (hub_[i].first == hub_[i - 1].first) dead_[static_cast<std::size_t>(hub_[i].second)] = 1;
  }
  for (std::size_t v = 0; v < nPoints; ++v) {
    std::int32_t live = 0;
    for (std::int32_t i = adjStart_[v]; i < adjStart_[v + 1]; ++i) live += dead_[adj_[i]] ? 0 : 1;
    degree_[v] = live;
  }
}

// Chains first from every point that is not a plain chain point (an end or a junction), then
// the remaining edges, which can only form cycles.
void ContourLoopFinder::walk(ContourLoops& out) {
  const std::size_t m = ends_.size() / 2;
  visited_.assign(m, 0);
  auto chain = [&](std::int32_t start, std::int32_t e) {
    ContourLoop loop;
    loop.first = out.points.size();
    out.points.push_back(start);
    std::int32_t v = start;
    for (;;) {
      visited_[e] = 1;
      const std::int32_t w = ends_[2 * e] ^ ends_[2 * e + 1] ^ v;
      if (w == start) {
        loop.closed = true;
        break;
      }
      out.points.push_back(w);
      if (degree_[w] != 2) break;
      std::int32_t next = -1;
      for (std::int32_t i = adjStart_[w]; i < adjStart_[w + 1]; ++i)
        if (!dead_[adj_[i]] && adj_[i] != e) next = adj_[i];
      e = next;
      v = w;
    }
    loop.count = out.points.size() - loop.first;
    if (!loop.closed) ++out.openLoops;
    out.loops.push_back(loop);
  };
  const auto n = static_cast<std::int32_t>(degree_.size());
  for (std::int32_t v = 0; v < n; ++v) {
    if (degree_[v] == 2 || degree_[v] == 0) continue;
    if (degree_[v] > 2) out.junctions.push_back({v, degree_[v]});
    for (std::int32_t i = adjStart_[v]; i < adjStart_[v + 1]; ++i) {
      const std::int32_t e = adj_[i];
      if (!dead_[e] && !visited_[e]) chain(v, e);
    }
  }
  for (std::size_t e = 0; e < m; ++e)
    if (!dead_[e] && !visited_[e])
      chain(ends_[2 * e], static_cast<std::int32_t>(e));
}

void ContourLoopFinder::measure(const float* p, const LoopSettings& s, ContourLoops& out) {
  double r[3], u[3], nrm[3];
  s.axes(r, u, nrm);
  const double scale = s.scale;
  // Mesh point m = (p + 1.5) / scale + corner; its 2-D coordinates are m . r and m . u.
  auto toMesh = [&](const double* d, double* m) {
    for (int k = 0; k < 3; ++k) m[k] = (d[k] + 1.5) / scale + s.corner[k];
  };
  uv_.resize(2 * out.points.size());
  for (std::size_t i = 0; i < out.points.size(); ++i) {
    const float* q = p + 3 * static_cast<std::size_t>(out.points[i]);
    const double d[3] = {q[0], q[1], q[2]};
    double m[3];
    toMesh(d, m);
    uv_[2 * i] = dot3(m, r);
    uv_[2 * i + 1] = dot3(m, u);
  }
  for (ContourLoop& L : out.loops) {
    const std::size_t n = L.count;
    const double* xy = &uv_[2 * L.first];
    const float* q0 = p + 3 * static_cast<std::size_t>(out.points[L.first]);
    const double o[3] = {q0[0], q0[1], q0[2]};
    const std::size_t segs = L.closed ? n : n - 1;
    // Length, the polyline's centroid (local 3-D display coordinates), the shoelace sums
    // (2-D mesh units, about the first point).
    double len = 0, lc[3] = {0, 0, 0}, a2 = 0, cu = 0, cv = 0;
    L.boxMin[0] = L.boxMax[0] = xy[0];
    L.boxMin[1] = L.boxMax[1] = xy[1];
    for (std::size_t i = 0; i < n; ++i) {
      L.boxMin[0] = std::min(L.boxMin[0], xy[2 * i]);
      L.boxMax[0] = std::max(L.boxMax[0], xy[2 * i]);
      L.boxMin[1] = std::min(L.boxMin[1], xy[2 * i + 1]);
      L.boxMax[1] = std::max(L.boxMax[1], xy[2 * i + 1]);
    }
    for (std::size_t i = 0; i < segs; ++i) {
      const std::size_t j = (i + 1) % n;
      const float* a = p + 3 * static_cast<std::size_t>(out.points[L.first + i]);
      const float* b = p + 3 * static_cast<std::size_t>(out.points[L.first + j]);
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (double(b[k]) - a[k]) * (double(b[k]) - a[k]);
      const double sl = std::sqrt(d2);
      len += sl;
      for (int k = 0; k < 3; ++k) lc[k] += sl * ((double(a[k]) + b[k]) * 0.5 - o[k]);
      const double xi = xy[2 * i] - xy[0], yi = xy[2 * i + 1] - xy[1];
      const double xj = xy[2 * j] - xy[0], yj = xy[2 * j + 1] - xy[1];
      const double c = xi * yj - xj * yi;
      a2 += c;
      cu += (xi + xj) * c;
      cv += (yi + yj) * c;
    }
    L.length = len / scale;
    double c3[3];
    for (int k = 0; k < 3; ++k) c3[k] = o[k] + (len > 0 ? lc[k] / len : 0);
    double cm[3];
    toMesh(c3, cm);
    if (L.closed) {
      L.area = a2 / 2;
      // A loop without area (all its points on a line) has no inside to take the centroid of.
      if (std::fabs(L.area) > 1e-12 * L.length * L.length) {
        const double au = cu / (3 * a2) + xy[0], av = cv / (3 * a2) + xy[1];
        // Keep the polyline centroid's distance along the normal (0 for points in the plane).
        const double w = dot3(cm, nrm);
        for (int k = 0; k < 3; ++k) cm[k] = au * r[k] + av * u[k] + w * nrm[k];
      }
    }
    for (int k = 0; k < 3; ++k) L.centroid[k] = cm[k];
    L.centroid2[0] = dot3(cm, r);
    L.centroid2[1] = dot3(cm, u);
    out.length += L.length;
  }
}

// Depth of a loop = the closed loops around it, tested with the midpoint of its first segment
// (a point no other loop passes through: loops share no edges, and touch only at junctions).
// Closed loops are then turned so that their sign tells outer boundary from hole.
void ContourLoopFinder::nest(ContourLoops& out) {
  order_.clear();
  for (std::size_t i = 0; i < out.loops.size(); ++i)
    if (out.loops[i].closed) order_.push_back(static_cast<int>(i));
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
    return std::fabs(out.loops[a].area) > std::fabs(out.loops[b].area);
  });
  auto inside = [&](const ContourLoop& L, const ContourLoop& around) {
    const double* a = &uv_[2 * L.first];
    const double x = (a[0] + a[2]) * 0.5, y = (a[1] + a[3]) * 0.5;
    if (x < around.boxMin[0] || x > around.boxMax[0] || y < around.boxMin[1] ||
        y > around.boxMax[1])
      return false;
    return insidePolygon(&uv_[2 * around.first], around.count, x, y);
  };
  for (std::size_t i = 0; i < out.loops.size(); ++i) {
    ContourLoop& L = out.loops[i];
    const double a = std::fabs(L.area);
    for (int j : order_) {
      const ContourLoop& J = out.loops[j];
      if (static_cast<std::size_t>(j) == i) continue;
      // A closed loop lies only inside larger ones; the list is sorted, so stop at its own size.
      if (L.closed && std::fabs(J.area) <= a) break;
      if (inside(L, J)) {
        ++L.depth;
        L.parent = j;  // later in the list means smaller: the innermost so far
      }
    }
  }
  for (ContourLoop& L : out.loops) {
    if (!L.closed) continue;
    const bool wantPositive = L.depth % 2 == 0;
    if (L.area != 0 && (L.area > 0) != wantPositive) {
      std::reverse(out.points.begin() + static_cast<std::ptrdiff_t>(L.first + 1),
                   out.points.begin() + static_cast<std::ptrdiff_t>(L.first + L.count));
      L.area = -L.area;
    }
    out.area += L.area;
  }
}

void ContourLoopFinder::order(ContourLoops& out) {
  // order_ holds the closed loops by decreasing |area| already.
  const std::size_t closedCount = order_.size();
  for (std::size_t i = 0; i < out.loops.size(); ++i)
    if (!out.loops[i].closed) order_.push_back(static_cast<int>(i));
  std::stable_sort(order_.begin() + static_cast<std::ptrdiff_t>(closedCount), order_.end(),
                   [&](int a, int b) { return out.loops[a].length > out.loops[b].length; });
  std::vector<int>& newIndex = newIndex_;
  newIndex.assign(out.loops.size(), -1);
  for (std::size_t k = 0; k < order_.size(); ++k) newIndex[order_[k]] = static_cast<int>(k);
  sorted_.clear();
  sortedPoints_.clear();
  for (int i : order_) {
    ContourLoop L = out.loops[i];
    sortedPoints_.insert(sortedPoints_.end(),
                         out.points.begin() + static_cast<std::ptrdiff_t>(L.first),
                         out.points.begin() + static_cast<std::ptrdiff_t>(L.first + L.count));
    L.first = sortedPoints_.size() - L.count;
    if (L.parent >= 0) L.parent = newIndex[L.parent];
    sorted_.push_back(L);
  }
  out.loops.swap(sorted_);
  out.points.swap(sortedPoints_);
}

ContourLoops findContourLoops(const std::vector<float>& points,
                              const std::vector<std::int32_t>& edges,
                              const LoopSettings& settings) {
  ContourLoopFinder finder;
  ContourLoops out;
  finder.find(points.data(), points.size() / 3, edges.data(), edges.size() / 2, settings, out);
  return out;
}

}  // namespace planecut
