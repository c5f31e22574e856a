// Section properties against answers worked out here from the shapes (textbook formulas for
// rectangles, polygons, I-sections and the parallel-axis theorem), not from the code under test.
#include "slice/section_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "slice/contour_loops.h"
#include "slice/slice_plane.h"

namespace planecut {
namespace {

const double kPi = 3.14159265358979323846;

// What a section should come to; NaN: not checked.
struct Expected {
  double area, Iuu, Ivv, Iuv, cu, cv;
  double Imax = std::nan(""), Imin = std::nan(""), theta = std::nan("");
};

void expectNear(double got, double want, double rel, const std::string& what) {
  if (std::isnan(want)) return;
  EXPECT_NEAR(got, want, rel * std::max(1.0, std::fabs(want))) << what;
}

void expectSection(const SectionProperties& p, const Expected& e, double rel,
                   const std::string& name) {
  expectNear(p.area, e.area, rel, name + " area");
  expectNear(p.Iuu, e.Iuu, rel, name + " Iuu");
  expectNear(p.Ivv, e.Ivv, rel, name + " Ivv");
  expectNear(p.Iuv, e.Iuv, rel, name + " Iuv");
  expectNear(p.cu, e.cu, rel, name + " cu");
  expectNear(p.cv, e.cv, rel, name + " cv");
  const double mean = (e.Iuu + e.Ivv) / 2, half = (e.Iuu - e.Ivv) / 2;
  expectNear(p.Imax, std::isnan(e.Imax) ? mean + std::hypot(half, e.Iuv) : e.Imax, rel,
             name + " Imax");
  expectNear(p.Imin, std::isnan(e.Imin) ? mean - std::hypot(half, e.Iuv) : e.Imin, rel,
             name + " Imin");
  expectNear(p.theta, e.theta, 1e-6, name + " theta");
  expectNear(p.J, e.Iuu + e.Ivv, rel, name + " J");
  expectNear(p.ru, std::sqrt(e.Iuu / e.area), rel, name + " ru");
  expectNear(p.rv, std::sqrt(e.Ivv / e.area), rel, name + " rv");
}

// Polygon points (u, v) moved by (du, dv) and turned by deg about the origin first.
std::vector<double> placed(const std::vector<double>& xy, double deg = 0, double du = 0,
                           double dv = 0) {
  const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
  std::vector<double> out;
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
    out.push_back(c * xy[i] - s * xy[i + 1] + du);
    out.push_back(s * xy[i] + c * xy[i + 1] + dv);
  }
  return out;
}

std::vector<double> rectangle(double b, double h) {
  return {-b / 2, -h / 2, b / 2, -h / 2, b / 2, h / 2, -b / 2, h / 2};
}

std::vector<double> regularPolygon(int n, double radius, bool clockwise = false) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n * (clockwise ? -1 : 1);
    out.push_back(radius * std::cos(a));
    out.push_back(radius * std::sin(a));
  }
  return out;
}

// I-section, total height H, flanges b x tf, web tw wide; centroid at the origin.
std::vector<double> iSection(double b, double H, double tf, double tw) {
  const double y1 = H / 2, y2 = H / 2 - tf;
  return {-b / 2,  -y1, b / 2,  -y1, b / 2,  -y2, tw / 2, -y2, tw / 2, y2,  b / 2, y2,
          b / 2,   y1,  -b / 2, y1,  -b / 2, y2,  -tw / 2, y2, -tw / 2, -y2, -b / 2, -y2};
}

SectionRegionInput region(std::vector<double> outer, std::vector<std::vector<double>> holes = {}) {
  SectionRegionInput r;
  r.outer.uv = std::move(outer);
  for (auto& h : holes) r.holes.push_back(SectionLoop{std::move(h)});
  return r;
}

// ---- the contour path: polygons as a contour graph, nested by the loop finder ----

struct Contour {
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
  void add(const std::vector<double>& xy, double z = 0) {
    const auto base = static_cast<std::int32_t>(pts.size() / 3);
    const auto n = static_cast<std::int32_t>(xy.size() / 2);
    for (std::int32_t i = 0; i < n; ++i) {
      pts.insert(pts.end(), {static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1]),
                             static_cast<float>(z)});
      edges.insert(edges.end(), {base + i, base + (i + 1) % n});
    }
  }
};

// Display coordinates are mesh units (scale 1, corner -1.5); u = x, v = y.
LoopSettings planeXY() {
  LoopSettings s;
  for (int k = 0; k < 3; ++k) s.corner[k] = -1.5;
  return s;
}

SectionResult sectionOf(const Contour& c, const LoopSettings& s = planeXY()) {
  ContourLoopFinder finder;
  ContourLoops loops;
  finder.find(c.pts.data(), c.pts.size() / 3, c.edges.data(), c.edges.size() / 2, s, loops);
  SectionCalculator calc;
  SectionResult r;
  calc.compute(c.pts.data(), loops, s, r);
  return r;
}

TEST(SectionProperties, PolygonsGiveTheTextbookValues) {
  const double b = 4, h = 2;
  // Regular n-gon of circumradius R: fans of triangles from the centre give
  // J = n R^4 sin(a) (2 + cos a) / 12 with a = 2 pi / n, split evenly between the two axes.
  const int n = 720;
  const double a = 2 * kPi / n, R = 3, r = 2;
  const double ngonI = n * std::sin(a) * (2 + std::cos(a)) / 24;
  // I-section b = 10, H = 10, flanges 1 thick, web 1 wide.
  const double IB = 10, IH = 10, tf = 1, tw = 1, hw = IH - 2 * tf;
  const double iUU = IB * IH * IH * IH / 12 - (IB - tw) * hw * hw * hw / 12;
  const double iVV = 2 * tf * IB * IB * IB / 12 + hw * tw * tw * tw / 12;
  // Rectangle 1 x 3 (tall) and 3 x 1 (wide) turned by 30 degrees: principal values of the
  // unturned rectangle; the axis of Imax turns with it.
  const double tb = 1, th = 3;
  const double tMax = tb * th * th * th / 12, tMin = th * tb * tb * tb / 12;
  // Theta of the turned rectangle: Iuu = Imax cos^2 + Imin sin^2 etc.
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  const struct {
    const char* name;
    std::vector<SectionRegionInput> regions;
    Expected want;
  } cases[] = {
      {"rectangle b x h, shifted",
       {region(placed(rectangle(b, h), 0, 10, -3))},
       {b * h, b * h * h * h / 12, h * b * b * b / 12, 0, 10, -3, h * b * b * b / 12,
        b * h * h * h / 12, 90}},
      {"regular 720-gon",
       {region(regularPolygon(n, R))},
       {0.5 * n * R * R * std::sin(a), ngonI * std::pow(R, 4), ngonI * std::pow(R, 4), 0, 0, 0}},
      {"annulus (hole given clockwise)",
       {region(regularPolygon(n, R), {regularPolygon(n, r, true)})},
       {0.5 * n * (R * R - r * r) * std::sin(a), ngonI * (std::pow(R, 4) - std::pow(r, 4)),
        ngonI * (std::pow(R, 4) - std::pow(r, 4)), 0, 0, 0}},
      {"I-section", {region(iSection(IB, IH, tf, tw))},
       {2 * IB * tf + hw * tw, iUU, iVV, 0, 0, 0, std::nan(""), std::nan(""), 0}},
      {"tall rectangle turned 30 degrees",
       {region(placed(rectangle(tb, th), 30, 1, 2))},
       {tb * th, tMax * c30 * c30 + tMin * s30 * s30, tMax * s30 * s30 + tMin * c30 * c30,
        -(tMax - tMin) * s30 * c30, 1, 2, tMax, tMin, 30}},
      {"wide rectangle turned 30 degrees",
       {region(placed(rectangle(th, tb), 30, 0, 0))},
       {tb * th, tMin * c30 * c30 + tMax * s30 * s30, tMin * s30 * s30 + tMax * c30 * c30,
        (tMax - tMin) * s30 * c30, 0, 0, tMax, tMin, -60}},
  };
  for (const auto& c : cases) {
    const SectionResult res = sectionOfPolygons(c.regions);
    EXPECT_TRUE(res.complete) << c.name;
    ASSERT_EQ(res.regions.size(), 1u) << c.name;
    expectSection(res.total, c.want, 1e-10, c.name);
    expectSection(res.regions[0], c.want, 1e-10, c.name);
  }
  // The polygons approach the circle and annulus: pi R^4 / 4 and pi (R^4 - r^4) / 4.
  const SectionResult ring =
      sectionOfPolygons({region(regularPolygon(4096, R), {regularPolygon(4096, r)})});
  EXPECT_NEAR(ring.total.Iuu, kPi * (std::pow(R, 4) - std::pow(r, 4)) / 4,
              2e-6 * kPi * std::pow(R, 4));
  EXPECT_NEAR(ring.total.J, kPi * (std::pow(R, 4) - std::pow(r, 4)) / 2,
              2e-6 * kPi * std::pow(R, 4));
}

TEST(SectionProperties, RectangleSizesPerimetersAndModuli) {
  const double b = 4, h = 2;
  const SectionResult res = sectionOfPolygons({region(placed(rectangle(b, h), 0, 10, -3))});
  const SectionProperties& p = res.total;
  EXPECT_DOUBLE_EQ(p.outerArea, b * h);
  EXPECT_DOUBLE_EQ(p.holeArea, 0);
  EXPECT_DOUBLE_EQ(p.outerPerimeter, 2 * (b + h));
  EXPECT_DOUBLE_EQ(p.holePerimeter, 0);
  EXPECT_NEAR(p.Zu, (b * h * h * h / 12) / (h / 2), 1e-12);  // b h^2 / 6
  EXPECT_NEAR(p.Zv, (h * b * b * b / 12) / (b / 2), 1e-12);  // h b^2 / 6
  EXPECT_NEAR(p.ratio, (b * b) / (h * h), 1e-12);
  EXPECT_EQ(p.thicknessMin, 0);
  EXPECT_EQ(p.thicknessMean, 0);
  EXPECT_EQ(p.thicknessMax, 0);
}

TEST(SectionProperties, AnnulusWallThickness) {
  // Aligned vertices: from an outer vertex the nearest inner point is the inner vertex on the
  // same ray (R - r); from an inner vertex the nearest outer point is the foot on the outer edge
  // beside it, (R - r) cos(a / 2). Each point stands for its share of its loop's length, so the
  // mean weighs the outer distance by R and the inner by r.
  const int n = 36;
  const double a = 2 * kPi / n, R = 5, r = 3;
  const SectionResult res =
      sectionOfPolygons({region(regularPolygon(n, R), {regularPolygon(n, r)})});
  const SectionProperties& p = res.total;
  EXPECT_NEAR(p.thicknessMax, R - r, 1e-12);
  EXPECT_NEAR(p.thicknessMin, (R - r) * std::cos(a / 2), 1e-12);
  EXPECT_NEAR(p.thicknessMean, (R * (R - r) + r * (R - r) * std::cos(a / 2)) / (R + r), 1e-12);
  EXPECT_NEAR(p.outerPerimeter, 2 * n * R * std::sin(a / 2), 1e-12);
  EXPECT_NEAR(p.holePerimeter, 2 * n * r * std::sin(a / 2), 1e-12);
  // A hole off centre: the wall is thinnest where the hole comes closest.
  const SectionResult off = sectionOfPolygons(
      {region(rectangle(10, 10), {placed(rectangle(2, 2), 0, 2.5, 0)})});
  EXPECT_NEAR(off.total.thicknessMin, 1.5, 1e-12);  // from x = 3.5 to the edge at 5
  // Farthest: the corners (-5, +-5), whose nearest hole point is the corner (1.5, +-1).
  EXPECT_NEAR(off.total.thicknessMax, std::hypot(5 + 1.5, 5 - 1), 1e-12);
}

// Parallel-axis theorem: the plane's moments are the regions' moments about their own
// centroids plus area times the squared distance to the plane's centroid.
void expectParallelAxis(const SectionResult& res, const std::string& name) {
  double A = 0, Iuu = 0, Ivv = 0, Iuv = 0;
  const SectionProperties& T = res.total;
  for (const SectionProperties& r : res.regions) {
    A += r.area;
    Iuu += r.Iuu + r.area * (r.cv - T.cv) * (r.cv - T.cv);
    Ivv += r.Ivv + r.area * (r.cu - T.cu) * (r.cu - T.cu);
    Iuv += r.Iuv + r.area * (r.cu - T.cu) * (r.cv - T.cv);
  }
  EXPECT_NEAR(T.area, A, 1e-9 * A) << name;
  EXPECT_NEAR(T.Iuu, Iuu, 1e-9 * T.J) << name;
  EXPECT_NEAR(T.Ivv, Ivv, 1e-9 * T.J) << name;
  EXPECT_NEAR(T.Iuv, Iuv, 1e-9 * T.J) << name;
}

TEST(SectionProperties, NestedLoopsFromAContour) {
  // Two holes in a 10 x 10 square: 2 x 2 squares centred at (-3, 0) and (3, 0).
  {
    Contour c;
    c.add(rectangle(10, 10));
    c.add(placed(rectangle(2, 2), 0, -3, 0));
    c.add(placed(rectangle(2, 2), 0, 3, 0));
    const SectionResult res = sectionOf(c);
    EXPECT_TRUE(res.complete);
    ASSERT_EQ(res.regions.size(), 1u);
    const double hole = 16.0 / 12;  // 2 x 2 about its own axis
    expectSection(res.total,
                  {100 - 8, 1e4 / 12 - 2 * hole, 1e4 / 12 - 2 * (hole + 4 * 9), 0, 0, 0}, 1e-12,
                  "two holes");
    EXPECT_DOUBLE_EQ(res.total.holeArea, 8);
    EXPECT_DOUBLE_EQ(res.total.holePerimeter, 16);
    EXPECT_DOUBLE_EQ(res.total.thicknessMin, 1);   // hole corner (4, 1) to the edge at x = 5
    expectParallelAxis(res, "two holes");
  }
  // An island in a hole is a region of its own: squares of 10, 6 and 2 about (1, 2).
  {
    Contour c;
    c.add(placed(rectangle(10, 10), 0, 1, 2));
    c.add(placed(rectangle(6, 6), 0, 1, 2));
    c.add(placed(rectangle(2, 2), 0, 1, 2));
    const SectionResult res = sectionOf(c);
    EXPECT_TRUE(res.complete);
    ASSERT_EQ(res.regions.size(), 2u);
    const double I = (1e4 - 1296 + 16) / 12.0;
    expectSection(res.total, {100 - 36 + 4, I, I, 0, 1, 2}, 1e-12, "island total");
    expectSection(res.regions[0], {64, (1e4 - 1296) / 12.0, (1e4 - 1296) / 12.0, 0, 1, 2}, 1e-12,
                  "ring around the island");
    expectSection(res.regions[1], {4, 16 / 12.0, 16 / 12.0, 0, 1, 2}, 1e-12, "island");
    EXPECT_EQ(res.regions[1].thicknessMax, 0);  // the island has no hole
    EXPECT_DOUBLE_EQ(res.regions[0].thicknessMin, 2);
    expectParallelAxis(res, "island");
  }
  // Two regions apart, unequal: the plane's centroid lies between them (the turned one's
  // corners are floats in the contour, hence the looser tolerance).
  {
    Contour c;
    c.add(placed(rectangle(2, 4), 0, -5, 1));
    c.add(placed(rectangle(3, 1), 20, 6, -2));
    const SectionResult res = sectionOf(c);
    ASSERT_EQ(res.regions.size(), 2u);
    EXPECT_NEAR(res.total.cu, (8 * -5 + 3 * 6) / 11.0, 1e-6);
    EXPECT_NEAR(res.total.cv, (8 * 1 + 3 * -2) / 11.0, 1e-6);
    expectParallelAxis(res, "two regions");
  }
}

TEST(SectionProperties, PlaneAxesAndMeshCoordinates) {
  // The plane x = 7 with right = +y and up = +z: u is y, v is z, the centroid sits at x = 7.
  Contour c;
  const std::vector<double> yz = placed(rectangle(4, 2), 0, 3, -1);
  for (std::size_t i = 0; i < yz.size(); i += 2) {
    const auto base = static_cast<std::int32_t>(c.pts.size() / 3);
    c.pts.insert(c.pts.end(), {7.0f, static_cast<float>(yz[i]), static_cast<float>(yz[i + 1])});
    c.edges.insert(c.edges.end(), {base, static_cast<std::int32_t>(base + 1) % 4});
  }
  LoopSettings s = planeXY();
  const double right[3] = {0, 1, 0}, up[3] = {0, 0, 1};
  for (int k = 0; k < 3; ++k) s.right[k] = right[k], s.up[k] = up[k];
  const SectionResult res = sectionOf(c, s);
  ASSERT_TRUE(res.complete);
  expectSection(res.total, {8, 4 * 8 / 12.0, 2 * 64 / 12.0, 0, 3, -1}, 1e-12, "x = 7");
  EXPECT_NEAR(res.total.cx, 7, 1e-12);
  EXPECT_NEAR(res.total.cy, 3, 1e-12);
  EXPECT_NEAR(res.total.cz, -1, 1e-12);
}

// ---- the mesh: each polygon extruded into a closed prism and cut across ----

struct Prism {
  std::vector<float> v;
  std::vector<std::int32_t> t;
};

// Rings (outer counterclockwise, holes clockwise) from z = 0 to z = L; the two caps as convex
// pieces, each a list of ring-vertex numbers (counting through all rings) fanned from its first.
Prism prism(const std::vector<std::vector<double>>& rings,
            const std::vector<std::vector<int>>& capPieces, double L) {
  Prism p;
  int total = 0;
  for (const auto& ring : rings) total += static_cast<int>(ring.size() / 2);
  for (double z : {0.0, L})
    for (const auto& ring : rings)
      for (std::size_t i = 0; i < ring.size(); i += 2)
        p.v.insert(p.v.end(), {static_cast<float>(ring[i]), static_cast<float>(ring[i + 1]),
                               static_cast<float>(z)});
  int base = 0;
  for (const auto& ring : rings) {
    const int n = static_cast<int>(ring.size() / 2);
    for (int i = 0; i < n; ++i) {
      const int a = base + i, b = base + (i + 1) % n;
      p.t.insert(p.t.end(), {a, b, b + total, a, b + total, a + total});
    }
    base += n;
  }
  for (const auto& piece : capPieces)
    for (std::size_t i = 1; i + 1 < piece.size(); ++i) {
      p.t.insert(p.t.end(), {piece[0], piece[i + 1], piece[i]});
      p.t.insert(p.t.end(), {piece[0] + total, piece[i] + total, piece[i + 1] + total});
    }
  return p;
}

SectionResult cutAcross(const Prism& p, double z) {
  SlicePlane sp;
  sp.attachMesh(static_cast<int>(p.v.size() / 3), p.v.data(), static_cast<int>(p.t.size() / 3),
                p.t.data());
  const float c[3] = {0, 0, static_cast<float>(z)}, n[3] = {0, 0, 1}, r[3] = {1, 0, 0},
              u[3] = {0, 1, 0};
  sp.setFrame(c, n, r, u);
  Contour cut;
  sp.extractContour(cut.pts, cut.edges);
  return sectionOf(cut);
}

void expectSameSection(const SectionProperties& got, const SectionProperties& want,
                       const std::string& name) {
  double g[kSectionValueCount], w[kSectionValueCount];
  sectionValues(got, g);
  sectionValues(want, w);
  const double scale[kSectionValueCount] = {
      want.area,  want.area, want.area, want.outerPerimeter, want.outerPerimeter,
      1,          1,         1,         1,                   1,
      want.J,     want.J,    want.J,    want.J,              want.J,
      1,          want.J,    1,         1,                   want.Zu + want.Zv,
      want.Zu + want.Zv, 1,  1,         1};
  // Not compared: cz (the cut's height, not the polygon's 0); theta where every axis is a
  // principal one; the mean thickness, which samples the cut's extra points on the polygon's
  // edges (where the diagonals of the side walls cross) besides its corners.
  const bool isotropic = want.Imax - want.Imin < 1e-9 * want.Imax;
  for (int k = 0; k < kSectionValueCount; ++k) {
    if (k == 9 || (k == 15 && isotropic) || k == 22) continue;
    EXPECT_NEAR(g[k], w[k], 1e-6 * std::max(1.0, std::fabs(scale[k])))
        << name << " " << sectionValueNames()[k];
  }
}

TEST(SectionProperties, CutOfAnExtrudedPolygonEqualsThePolygon) {
  const int n = 64;
  std::vector<int> all(n), allI(12);
  for (int i = 0; i < n; ++i) all[i] = i;
  std::vector<std::vector<int>> annulusCap;
  for (int i = 0; i < n; ++i)
    annulusCap.push_back({i, (i + 1) % n, n + (n - (i + 1) % n) % n, n + (n - i) % n});
  // I-section: bottom flange, web, top flange as convex pieces (see iSection's point order).
  const std::vector<std::vector<int>> iCap = {
      {0, 1, 2, 3, 10, 11}, {10, 3, 4, 9}, {9, 4, 5, 6, 7, 8}};
  const std::vector<double> turned = placed(rectangle(1, 3), 30, 0.25, -0.5);
  const std::vector<double> outer = regularPolygon(n, 3), inner = regularPolygon(n, 2, true);
  const struct {
    const char* name;
    std::vector<std::vector<double>> rings;
    std::vector<std::vector<int>> cap;
  } cases[] = {
      {"I-section", {iSection(10, 10, 1, 1)}, iCap},
      {"turned rectangle", {turned}, {{0, 1, 2, 3}}},
      {"annulus", {outer, inner}, annulusCap},
      {"64-gon", {outer}, {all}},
  };
  for (const auto& c : cases) {
    std::vector<SectionRegionInput> polygon(1);
    polygon[0].outer.uv = c.rings[0];
    for (std::size_t k = 1; k < c.rings.size(); ++k) polygon[0].holes.push_back({c.rings[k]});
    const SectionResult want = sectionOfPolygons(polygon);
    const SectionResult got = cutAcross(prism(c.rings, c.cap, 4.0), 1.25);
    EXPECT_TRUE(got.complete) << c.name;
    ASSERT_EQ(got.regions.size(), 1u) << c.name;
    expectSameSection(got.total, want.total, c.name);
    EXPECT_NEAR(got.total.cz, 1.25, 1e-6) << c.name;
  }
}

// ---- bad input ----

bool allFinite(const SectionResult& r) {
  std::vector<const SectionProperties*> all{&r.total};
  for (const SectionProperties& p : r.regions) all.push_back(&p);
  for (const SectionProperties* p : all) {
    double v[kSectionValueCount];
    sectionValues(*p, v);
    for (double x : v)
      if (!std::isfinite(x)) return false;
  }
  return true;
}

TEST(SectionProperties, DegenerateOrBrokenSectionsGiveZerosNotNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Polygons: nothing, a line, points on one spot, numbers that are not numbers.
  const std::vector<std::vector<SectionRegionInput>> polygons = {
      {},
      {region({0, 0, 1, 1, 2, 2})},
      {region({3, 3, 3, 3, 3, 3, 3, 3})},
      {region({0, 0, inf, 0, 1, 1})},
      {region(rectangle(2, 2), {{0, 0, nan, 0.5, 0.5, 0.5}})},
      {region({0, 0, 1e300, 0, 1e300, 1e300})},  // moments overflow
  };
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const SectionResult r = sectionOfPolygons(polygons[i]);
    EXPECT_FALSE(r.complete) << "case " << i;
    EXPECT_TRUE(allFinite(r)) << "case " << i;
    EXPECT_EQ(r.total.area, 0) << "case " << i;
    EXPECT_EQ(r.total.J, 0) << "case " << i;
  }
  // A contour with an open chain beside a closed square: not complete, the square measured.
  {
    Contour c;
    c.add(rectangle(2, 2));
    c.pts.insert(c.pts.end(), {5, 5, 0, 6, 5, 0, 6, 7, 0});
    c.edges.insert(c.edges.end(), {4, 5, 5, 6});
    const SectionResult r = sectionOf(c);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.openLoops, 1);
    EXPECT_DOUBLE_EQ(r.total.area, 4);
    EXPECT_NEAR(r.total.Iuu, 16 / 12.0, 1e-12);
  }
  // A point that is not a number, and an empty contour.
  {
    Contour c;
    c.add(rectangle(2, 2));
    c.pts[3] = std::nanf("");
    const SectionResult r = sectionOf(c);
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(allFinite(r));
    const SectionResult empty = sectionOf(Contour());
    EXPECT_FALSE(empty.complete);
    EXPECT_TRUE(empty.regions.empty());
    EXPECT_EQ(empty.total.area, 0);
  }
}

}  // namespace
}  // namespace planecut
