#include "slice/section_properties.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace planecut {

namespace {

const double kPi = 3.14159265358979323846;

// Integrals over a polygon about a reference point (x0, y0), by Green's theorem: the signed
// area and the first and second moments. Summing them over loops with the signs of the regions
// gives the moments of the region; the reference keeps the sums small for sections far from
// the origin.
struct Moments {
  double a = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;

  void add(const Moments& o, double sign) {
    a += sign * o.a;
    sx += sign * o.sx;
    sy += sign * o.sy;
    sxx += sign * o.sxx;
    syy += sign * o.syy;
    sxy += sign * o.sxy;
  }
};

Moments polygonMoments(const std::vector<double>& uv, double x0, double y0) {
  Moments m;
  const std::size_t n = uv.size() / 2;
  if (n < 3) return m;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const double xi = uv[2 * i] - x0, yi = uv[2 * i + 1] - y0;
    const double xj = uv[2 * j] - x0, yj = uv[2 * j + 1] - y0;
    const double c = xi * yj - xj * yi;
    m.a += c;
    m.sx += (xi + xj) * c;
    m.sy += (yi + yj) * c;
    m.sxx += (xi * xi + xi * xj + xj * xj) * c;
    m.syy += (yi * yi + yi * yj + yj * yj) * c;
    m.sxy += (xi * yj + 2 * xi * yi + 2 * xj * yj + xj * yi) * c;
  }
  m.a /= 2;
  m.sx /= 6;
  m.sy /= 6;
  m.sxx /= 12;
  m.syy /= 12;
  m.sxy /= 24;
  return m;
}

// Segment lengths by sqrt, not hypot: the coordinates are mesh units of float origin, far from
// where hypot's guard against overflow matters, and hypot costs several times as much.
double segment(const double* a, const double* b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  return std::sqrt(dx * dx + dy * dy);
}

double perimeter(const std::vector<double>& uv) {
  const std::size_t n = uv.size() / 2;
  double len = 0;
  for (std::size_t i = 0; i < n && n >= 2; ++i) {
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    len += segment(&uv[2 * i], &uv[2 * j]);
  }
  return len;
}

bool allFinite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// Nearest distance from points to a set of closed polygons' segments, through a uniform grid
// of the segments: a query looks at rings of cells around its point until no closer segment
// can lie further out.
class SegmentGrid {
 public:
  void build(const std::vector<const SectionLoop*>& loops) {
    seg_.clear();
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {-lo[0], -lo[1]};
    for (const SectionLoop* L : loops) {
      const std::size_t n = L->uv.size() / 2;
      for (std::size_t i = 0; i < n && n >= 2; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        seg_.push_back({L->uv[2 * i], L->uv[2 * i + 1], L->uv[2 * j], L->uv[2 * j + 1]});
        for (int k = 0; k < 2; ++k) {
          lo[k] = std::min(lo[k], L->uv[2 * i + k]);
          hi[k] = std::max(hi[k], L->uv[2 * i + k]);
        }
      }
    }
    if (seg_.empty()) return;
    const double w = std::max(hi[0] - lo[0], 1e-300), h = std::max(hi[1] - lo[1], 1e-300);
    // About one segment per cell, at most 512 cells a side.
    cell_ = std::sqrt(w * h / static_cast<double>(seg_.size()));
    cell_ = std::max({cell_, w / 512, h / 512});
    nx_ = std::max(1, static_cast<int>(w / cell_) + 1);
    ny_ = std::max(1, static_cast<int>(h / cell_) + 1);
    x0_ = lo[0];
    y0_ = lo[1];
    start_.assign(static_cast<std::size_t>(nx_) * ny_ + 1, 0);
    // Two passes: count, then fill each segment into every cell its box covers.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        items_.assign(start_.back(), 0);
        fill_.assign(start_.begin(), start_.end() - 1);
      }
      for (std::size_t s = 0; s < seg_.size(); ++s) {
        const Seg& g = seg_[s];
        const int ax = cellX(std::min(g.x0, g.x1)), bx = cellX(std::max(g.x0, g.x1));
        const int ay = cellY(std::min(g.y0, g.y1)), by = cellY(std::max(g.y0, g.y1));
        for (int y = ay; y <= by; ++y)
          for (int x = ax; x <= bx; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * nx_ + x;
            if (pass == 0)
              ++start_[c + 1];
            else
              items_[fill_[c]++] = static_cast<std::int32_t>(s);
          }
      }
    }
  }

  bool empty() const { return seg_.empty(); }

  double nearest(double px, double py) const {
    double best2 = std::numeric_limits<double>::max();
    const int cx = cellX(px), cy = cellY(py);
    const int rings = std::max(nx_, ny_) + 1;
    for (int r = 0; r <= rings; ++r) {
      for (int y = cy - r; y <= cy + r; ++y) {
        if (y < 0 || y >= ny_) continue;
        const bool edgeRow = y == cy - r || y == cy + r;
        for (int x = cx - r; x <= cx + r; x += edgeRow ? 1 : 2 * std::max(r, 1)) {
          if (x < 0 || x >= nx_) continue;
          const std::size_t c = static_cast<std::size_t>(y) * nx_ + x;
          for (std::int32_t i = start_[c]; i < start_[c + 1]; ++i)
            best2 = std::min(best2, distance2(seg_[items_[i]], px, py));
        }
      }
      // Everything beyond this ring is at least r cells from the point's cell.
      const double reach = r * cell_;
      if (best2 <= reach * reach) break;
    }
    return std::sqrt(best2);
  }

 private:
  struct Seg {
    double x0, y0, x1, y1;
  };
  static double distance2(const Seg& s, double px, double py) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / l2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    const double ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
    return ex * ex + ey * ey;
  }
  int cellX(double x) const {
    return std::max(0, std::min(nx_ - 1, static_cast<int>(std::floor((x - x0_) / cell_))));
  }
  int cellY(double y) const {
    return std::max(0, std::min(ny_ - 1, static_cast<int>(std::floor((y - y0_) / cell_))));
  }

  std::vector<Seg> seg_;
  std::vector<std::int32_t> start_, fill_, items_;
  double cell_ = 1, x0_ = 0, y0_ = 0;
  int nx_ = 1, ny_ = 1;
};

// Sums of the thickness samples: count, length-weighted sum, extremes.
struct Thickness {
  double min = std::numeric_limits<double>::max(), max = 0, sum = 0, weight = 0;
  bool any = false;

  void sample(double d, double w) {
    min = std::min(min, d);
    max = std::max(max, d);
    sum += d * w;
    weight += w;
    any = true;
  }
  void add(const Thickness& o) {
    if (!o.any) return;
    min = std::min(min, o.min);
    max = std::max(max, o.max);
    sum += o.sum;
    weight += o.weight;
    any = true;
  }
};

// Each point of `from` against the segments in the grid, weighted by half its two segments.
void sampleThickness(const SectionLoop& from, const SegmentGrid& to, Thickness& t) {
  const std::vector<double>& p = from.uv;
  const std::size_t n = p.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t prev = i == 0 ? n - 1 : i - 1, next = i + 1 == n ? 0 : i + 1;
    const double w = 0.5 * (segment(&p[2 * prev], &p[2 * i]) + segment(&p[2 * i], &p[2 * next]));
    t.sample(to.nearest(p[2 * i], p[2 * i + 1]), w);
  }
}

// The derived values from the moments about the reference point (x0, y0).
void finish(SectionProperties& s, const Moments& m, double x0, double y0, double extentU,
            double extentV) {
  s.area = m.a;
  if (!(m.a > 0)) return;
  const double du = m.sx / m.a, dv = m.sy / m.a;
  s.cu = x0 + du;
  s.cv = y0 + dv;
  // Parallel-axis shift from the reference to the centroid; never below 0 from rounding.
  s.Iuu = std::max(0.0, m.syy - m.a * dv * dv);
  s.Ivv = std::max(0.0, m.sxx - m.a * du * du);
  s.Iuv = m.sxy - m.a * du * dv;
  // What the shift to the centroid leaves of a zero product moment is rounding (a part in 1e16 of
  // the moments), not a tilt of the principal axes: an upright rectangle reads Iuv 0, theta 0.
  if (std::fabs(s.Iuv) <= 1e-12 * (s.Iuu + s.Ivv)) s.Iuv = 0;
  const double mean = (s.Iuu + s.Ivv) / 2, half = (s.Iuu - s.Ivv) / 2;
  const double radius = std::hypot(half, s.Iuv);
  s.Imax = mean + radius;
  s.Imin = std::max(0.0, mean - radius);
  double theta = radius > 1e-14 * mean ? 0.5 * std::atan2(-2 * s.Iuv, s.Iuu - s.Ivv) * 180 / kPi
                                       : 0.0;
  if (theta <= -90) theta += 180;
  if (theta > 90) theta -= 180;
  s.theta = theta + 0.0;  // never -0
  s.J = s.Iuu + s.Ivv;
  s.ru = std::sqrt(s.Iuu / m.a);
  s.rv = std::sqrt(s.Ivv / m.a);
  s.Zu = extentV > 0 ? s.Iuu / extentV : 0;
  s.Zv = extentU > 0 ? s.Ivv / extentU : 0;
  s.ratio = s.Imin > 0 ? s.Imax / s.Imin : 0;
}

// Largest |u - cu| and |v - cv| over the points of a loop.
void extents(const SectionLoop& L, double cu, double cv, double& eu, double& ev) {
  for (std::size_t i = 0; i + 1 < L.uv.size(); i += 2) {
    eu = std::max(eu, std::fabs(L.uv[i] - cu));
    ev = std::max(ev, std::fabs(L.uv[i + 1] - cv));
  }
}

bool finiteProperties(const SectionProperties& p) {
  double v[kSectionValueCount];
  sectionValues(p, v);
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return std::isfinite(p.ratio);
}

}  // namespace

const char* const* sectionValueNames() {
  static const char* const names[kSectionValueCount] = {
      "area", "outer_area", "hole_area", "outer_perimeter", "hole_perimeter", "cu",
      "cv",   "cx",         "cy",        "cz",              "Iuu",            "Ivv",
      "Iuv",  "Imax",       "Imin",      "theta",           "J",              "ru",
      "rv",   "Zu",         "Zv",        "thickness_min",   "thickness_mean", "thickness_max"};
  return names;
}

void sectionValues(const SectionProperties& p, double o[kSectionValueCount]) {
  const double v[kSectionValueCount] = {
      p.area, p.outerArea, p.holeArea, p.outerPerimeter, p.holePerimeter, p.cu,
      p.cv,   p.cx,        p.cy,       p.cz,             p.Iuu,           p.Ivv,
      p.Iuv,  p.Imax,      p.Imin,     p.theta,          p.J,             p.ru,
      p.rv,   p.Zu,        p.Zv,       p.thicknessMin,   p.thicknessMean, p.thicknessMax};
  std::copy(v, v + kSectionValueCount, o);
}

SectionResult sectionOfPolygons(const std::vector<SectionRegionInput>& regions,
                                const double right[3], const double up[3],
                                const double normal[3], double planeOffset) {
  SectionResult out;
  out.complete = true;
  const double r0[3] = {1, 0, 0}, u0[3] = {0, 1, 0}, n0[3] = {0, 0, 1};
  const double* R = right ? right : r0;
  const double* U = up ? up : u0;
  const double* N = normal ? normal : n0;

  // One reference point for the whole plane: the first point there is (a point that is not a
  // number spoils only its own region, found below).
  double x0 = 0, y0 = 0;
  for (const SectionRegionInput& g : regions)
    if (g.outer.uv.size() >= 2 && std::isfinite(g.outer.uv[0]) && std::isfinite(g.outer.uv[1])) {
      x0 = g.outer.uv[0];
      y0 = g.outer.uv[1];
      break;
    }

  Moments total;
  Thickness totalThickness;
  SegmentGrid holesGrid, outerGrid;
  std::vector<const SectionLoop*> list;
  SectionProperties& T = out.total;
  for (const SectionRegionInput& g : regions) {
    SectionProperties s;
    Moments m;
    bool ok = allFinite(g.outer.uv);
    for (const SectionLoop& h : g.holes) ok = ok && allFinite(h.uv);
    Thickness th;
    if (ok) {
      const Moments o = polygonMoments(g.outer.uv, x0, y0);
      m.add(o, o.a >= 0 ? 1 : -1);
      s.outerArea = std::fabs(o.a);
      s.outerPerimeter = perimeter(g.outer.uv);
      for (const SectionLoop& h : g.holes) {
        const Moments hm = polygonMoments(h.uv, x0, y0);
        m.add(hm, hm.a >= 0 ? -1 : 1);
        s.holeArea += std::fabs(hm.a);
        s.holePerimeter += perimeter(h.uv);
      }
      if (!g.holes.empty()) {
        list.clear();
        for (const SectionLoop& h : g.holes) list.push_back(&h);
        holesGrid.build(list);
        list.assign(1, &g.outer);
        outerGrid.build(list);
        if (!holesGrid.empty() && !outerGrid.empty()) {
          sampleThickness(g.outer, holesGrid, th);
          for (const SectionLoop& h : g.holes) sampleThickness(h, outerGrid, th);
        }
      }
    } else {
      out.complete = false;
    }
    if (ok && m.a > 0) {
      double eu = 0, ev = 0;
      const double du = m.sx / m.a, dv = m.sy / m.a;
      extents(g.outer, x0 + du, y0 + dv, eu, ev);
      finish(s, m, x0, y0, eu, ev);
      if (th.any) {
        s.thicknessMin = th.min;
        s.thicknessMax = th.max;
        s.thicknessMean = th.weight > 0 ? th.sum / th.weight : th.min;
      }
      total.add(m, 1);
      totalThickness.add(th);
      T.outerArea += s.outerArea;
      T.holeArea += s.holeArea;
      T.outerPerimeter += s.outerPerimeter;
      T.holePerimeter += s.holePerimeter;
    } else {
      // A region without area (or with numbers that are not numbers) says nothing.
      out.complete = false;
      s = SectionProperties();
    }
    out.regions.push_back(s);
  }
  if (total.a > 0) {
    double eu = 0, ev = 0;
    const double cu = x0 + total.sx / total.a, cv = y0 + total.sy / total.a;
    for (std::size_t i = 0; i < regions.size(); ++i)
      if (out.regions[i].area > 0) extents(regions[i].outer, cu, cv, eu, ev);
    finish(T, total, x0, y0, eu, ev);
    if (totalThickness.any) {
      T.thicknessMin = totalThickness.min;
      T.thicknessMax = totalThickness.max;
      T.thicknessMean = totalThickness.weight > 0 ? totalThickness.sum / totalThickness.weight
                                                  : totalThickness.min;
    }
  } else {
    out.complete = false;
    T = SectionProperties();
  }
  // Mesh coordinates of the centroids: in the plane at its offset along the normal.
  for (SectionProperties* p : [&] {
         std::vector<SectionProperties*> all{&T};
         for (SectionProperties& s : out.regions) all.push_back(&s);
         return all;
       }()) {
    if (!(p->area > 0)) continue;
    p->cx = p->cu * R[0] + p->cv * U[0] + planeOffset * N[0];
    p->cy = p->cu * R[1] + p->cv * U[1] + planeOffset * N[1];
    p->cz = p->cu * R[2] + p->cv * U[2] + planeOffset * N[2];
  }
  // Nothing that is not a number leaves here.
  if (!finiteProperties(T)) {
    T = SectionProperties();
    out.complete = false;
  }
  for (SectionProperties& s : out.regions)
    if (!finiteProperties(s)) {
      s = SectionProperties();
      out.complete = false;
    }
  return out;
}

void SectionCalculator::compute(const float* points, const ContourLoops& loops,
                                const LoopSettings& settings, SectionResult& out) {
  double r[3], u[3], n[3];
  settings.axes(r, u, n);
  // Regions: every closed loop of even depth; holes: closed loops of odd depth, to the region
  // of their parent.
  regionOf_.assign(loops.loops.size(), -1);
  std::size_t used = 0;
  double offset = 0, offsetWeight = 0;
  // A display point p is the mesh point (p + 1.5) / scale + corner; its u is that point . r, so
  // u = p . (r / scale) + ((1.5 / scale + corner) . r), one multiply-add per coordinate.
  const double inv = 1.0 / settings.scale;
  double base[3], ru[3], uu[3], nu[3];
  for (int k = 0; k < 3; ++k) {
    base[k] = 1.5 * inv + settings.corner[k];
    ru[k] = r[k] * inv;
    uu[k] = u[k] * inv;
    nu[k] = n[k] * inv;
  }
  const double r0 = base[0] * r[0] + base[1] * r[1] + base[2] * r[2];
  const double u0 = base[0] * u[0] + base[1] * u[1] + base[2] * u[2];
  const double n0 = base[0] * n[0] + base[1] * n[1] + base[2] * n[2];
  auto fill = [&](SectionLoop& dst, const ContourLoop& L) {
    dst.uv.resize(2 * L.count);
    double w = 0;
    for (std::size_t i = 0; i < L.count; ++i) {
      const float* p = points + 3 * static_cast<std::size_t>(loops.points[L.first + i]);
      const double x = p[0], y = p[1], z = p[2];
      dst.uv[2 * i] = x * ru[0] + y * ru[1] + z * ru[2] + r0;
      dst.uv[2 * i + 1] = x * uu[0] + y * uu[1] + z * uu[2] + u0;
      w += x * nu[0] + y * nu[1] + z * nu[2];
    }
    if (L.count > 0 && std::isfinite(w)) {
      offset += w + n0 * static_cast<double>(L.count);
      offsetWeight += static_cast<double>(L.count);
    }
  };
  for (std::size_t i = 0; i < loops.loops.size(); ++i) {
    const ContourLoop& L = loops.loops[i];
    if (!L.closed || L.depth % 2 != 0) continue;
    if (used == regions_.size()) regions_.emplace_back();
    SectionRegionInput& g = regions_[used];
    g.holes.clear();
    fill(g.outer, L);
    regionOf_[i] = static_cast<int>(used++);
  }
  for (std::size_t i = 0; i < loops.loops.size(); ++i) {
    const ContourLoop& L = loops.loops[i];
    if (!L.closed || L.depth % 2 == 0 || L.parent < 0) continue;
    const int g = regionOf_[static_cast<std::size_t>(L.parent)];
    if (g < 0) continue;
    regions_[static_cast<std::size_t>(g)].holes.emplace_back();
    fill(regions_[static_cast<std::size_t>(g)].holes.back(), L);
  }
  // Keep the regions' buffers for the next plane; hand over only the ones in use.
  std::vector<SectionRegionInput> inUse;
  inUse.reserve(used);
  for (std::size_t i = 0; i < used; ++i) inUse.push_back(std::move(regions_[i]));
  out = sectionOfPolygons(inUse, r, u, n, offsetWeight > 0 ? offset / offsetWeight : 0);
  for (std::size_t i = 0; i < used; ++i) regions_[i] = std::move(inUse[i]);
  out.openLoops = loops.openLoops;
  if (loops.openLoops > 0 || loops.nanPoints > 0 || loops.badEdges > 0) out.complete = false;
}

}  // namespace planecut
