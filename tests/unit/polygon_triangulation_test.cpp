#include "io/polygon_triangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "io/obj_reader.h"
#include "io/off_reader.h"
#include "io/ply_reader.h"
#include "slice/slice_plane.h"

namespace planecut {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Point2 {
  double x, y;
};
using Outline = std::vector<Point2>;

// ---- shapes, counter-clockwise in their own plane ----

// An L whose fan from the first corner, the end of the short arm, sweeps over the notch.
Outline lShape() { return {{2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}}; }

// A five-pointed star starting at a tip: the far tips are hidden behind the inner corners.
Outline star() {
  Outline s;
  for (int k = 0; k < 10; ++k) {
    const double r = k % 2 ? 0.4 : 1.0, a = kPi / 2 + k * kPi / 5;
    s.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return s;
}

// A comb of four teeth up from a bar, starting at the tip of the last tooth.
Outline comb() {
  Outline c = {{7, 3}, {6, 3}, {6, 1}, {5, 1}, {5, 3}, {4, 3}, {4, 1}, {3, 1},
               {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}, {7, 0}};
  return c;
}

// A thick arc of 66 corners over 300 degrees, like the concave faces some modellers export: the
// fan from the end of the outer rim covers many times its area.
Outline arc() {
  Outline a;
  for (int k = 0; k < 33; ++k) {
    const double t = k * (5 * kPi / 3) / 32;
    a.push_back({3 * std::cos(t), 3 * std::sin(t)});
  }
  for (int k = 32; k >= 0; --k) {
    const double t = k * (5 * kPi / 3) / 32;
    a.push_back({2 * std::cos(t), 2 * std::sin(t)});
  }
  return a;
}

Outline regular(int n, double r = 1) {
  Outline p;
  for (int k = 0; k < n; ++k)
    p.push_back({r * std::cos(2 * kPi * k / n), r * std::sin(2 * kPi * k / n)});
  return p;
}

// ---- placing a shape in space ----

// The plane a shape is put in: origin and two axes.
struct Placement {
  const char* name;
  double origin[3];
  double u[3], v[3];
  bool reversed;  // corners listed clockwise
};

const Placement kPlacements[] = {
    {"xy", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
    {"xy clockwise", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
    // Tilted, with unit axes 0.6/0.8 apart, far from the origin.
    {"tilted far", {1000, -2000, 500}, {0.6, 0, 0.8}, {0, 1, 0}, false},
    {"yz clockwise", {0, 5, -3}, {0, 0, 1}, {0, 1, 0}, true},
};

struct Polygon {
  std::vector<float> verts;
  std::vector<std::int32_t> corners;
};

// The shape's corners as float vertices, indices 0 .. n-1 in the shape's order (reversed when
// the placement says so).
Polygon place(const Outline& shape, const Placement& at) {
  Polygon p;
  const std::size_t n = shape.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point2& s = shape[at.reversed ? (n - i) % n : i];
    for (int k = 0; k < 3; ++k)
      p.verts.push_back(static_cast<float>(at.origin[k] + s.x * at.u[k] + s.y * at.v[k]));
    p.corners.push_back(static_cast<std::int32_t>(i));
  }
  return p;
}

double area2(const Outline& s) {
  double a = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Point2 &p = s[i], &q = s[(i + 1) % s.size()];
    a += p.x * q.y - p.y * q.x;
  }
  return a / 2;
}

bool inside(const Outline& s, Point2 p) {
  bool in = false;
  for (std::size_t i = 0, j = s.size() - 1; i < s.size(); j = i++)
    if ((s[i].y > p.y) != (s[j].y > p.y) &&
        p.x < (s[j].x - s[i].x) * (p.y - s[i].y) / (s[j].y - s[i].y) + s[i].x)
      in = !in;
  return in;
}

std::vector<std::int32_t> fanOf(const std::vector<std::int32_t>& c) {
  std::vector<std::int32_t> f;
  for (std::size_t i = 1; i + 1 < c.size(); ++i) f.insert(f.end(), {c[0], c[i], c[i + 1]});
  return f;
}

// The triangles of a shape cut in a placement tile it: n - 2 triangles of its corners, each
// turning the polygon's way (or of no area), each centre inside, their areas adding up to the
// shape's. Measured on the shape's own coordinates, so the check does not lean on the cutter's
// projection.
void expectTiles(const Outline& shape, const Placement& at, const std::vector<std::int32_t>& tris) {
  const std::size_t n = shape.size();
  ASSERT_EQ(tris.size(), 3 * (n - 2));
  auto corner = [&](std::int32_t i) {
    EXPECT_TRUE(i >= 0 && static_cast<std::size_t>(i) < n);
    return shape[at.reversed ? (n - static_cast<std::size_t>(i)) % n : static_cast<std::size_t>(i)];
  };
  const double sign = at.reversed ? -1 : 1;
  double sum = 0;
  for (std::size_t t = 0; t < tris.size(); t += 3) {
    const Point2 a = corner(tris[t]), b = corner(tris[t + 1]), c = corner(tris[t + 2]);
    const double twice = sign * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    EXPECT_GE(twice, -1e-9) << "triangle " << t / 3 << " turns against the polygon";
    sum += std::fabs(twice) / 2;
    if (twice > 1e-9) {
      EXPECT_TRUE(inside(shape, {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3}))
          << "triangle " << t / 3 << " lies outside";
    }
  }
  EXPECT_NEAR(sum, area2(shape), 1e-6 * area2(shape));
}

// Concave polygons are cut by ear clipping into triangles that cover them exactly, whichever
// plane they lie in and whichever way they run.
TEST(PolygonTriangulator, ConcavePolygonsAreTiledExactly) {
  const struct {
    const char* name;
    Outline shape;
  } shapes[] = {
      {"L", lShape()},
      {"L with its reflex corner twice", {{2, 1}, {1, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}}},
      {"star", star()},
      {"comb", comb()},
      {"arc", arc()}};
  PolygonTriangulator cutter;
  for (const auto& s : shapes) {
    for (const Placement& at : kPlacements) {
      SCOPED_TRACE(std::string(s.name) + " in " + at.name);
      const Polygon p = place(s.shape, at);
      std::vector<std::int32_t> tris(3 * (p.corners.size() - 2));
      EXPECT_EQ(cutter.cut(p.verts.data(), p.corners.data(), p.corners.size(), tris.data()),
                PolygonCut::kEars);
      expectTiles(s.shape, at, tris);
      // The same from the fan the readers hold first.
      std::vector<std::int32_t> again = fanOf(p.corners);
      cutter.recut(p.verts.data(), again.data(), p.corners.size());
      EXPECT_EQ(again, tris);
    }
  }
}

// Random polygons, each star-shaped about its centre (so simple) but listed from a random corner,
// in random planes through the origin, either way round.
TEST(PolygonTriangulator, RandomPolygonsAreTiledExactly) {
  std::mt19937 rng(20);
  std::uniform_real_distribution<double> unit(0, 1);
  PolygonTriangulator cutter;
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = 5 + rng() % 60;
    Outline shape(n);
    for (std::size_t k = 0; k < n; ++k) {
      const double r = 0.2 + unit(rng), a = 2 * kPi * (k + 0.4 * unit(rng)) / n;
      shape[k] = {r * std::cos(a), r * std::sin(a)};
    }
    std::rotate(shape.begin(), shape.begin() + rng() % n, shape.end());
    const double tilt = kPi * unit(rng), turn = 2 * kPi * unit(rng);
    const double normal[3] = {std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn),
                              std::cos(tilt)};
    Placement at{"random", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, rng() % 2 == 0};
    // u: normal x the z axis (the y axis near the poles), v = normal x u.
    const bool nearPole = std::fabs(normal[2]) >= 0.9;
    const double axis[3] = {0, nearPole ? 1.0 : 0.0, nearPole ? 0.0 : 1.0};
    double u[3] = {normal[1] * axis[2] - normal[2] * axis[1],
                   normal[2] * axis[0] - normal[0] * axis[2],
                   normal[0] * axis[1] - normal[1] * axis[0]};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (int k = 0; k < 3; ++k) at.u[k] = u[k] / length;
    at.v[0] = normal[1] * at.u[2] - normal[2] * at.u[1];
    at.v[1] = normal[2] * at.u[0] - normal[0] * at.u[2];
    at.v[2] = normal[0] * at.u[1] - normal[1] * at.u[0];
    SCOPED_TRACE("round " + std::to_string(round));
    const Polygon p = place(shape, at);
    std::vector<std::int32_t> tris(3 * (n - 2));
    const PolygonCut how = cutter.cut(p.verts.data(), p.corners.data(), n, tris.data());
    EXPECT_TRUE(how == PolygonCut::kEars || how == PolygonCut::kFan);
    expectTiles(shape, at, tris);
  }
}

// Polygons whose fan is right stay that fan, triangle for triangle, so their files read as
// before: convex ones (with corners on a straight side, with rounded coordinates), and a
// concave one whose first corner sees all the others.
TEST(PolygonTriangulator, ConvexPolygonsKeepTheirFan) {
  Outline sides = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {1.5, 2}, {0, 2}};
  Outline slanted;  // on the slanted sides the corners are only nearly in line once rounded
  for (int k = 0; k < 7; ++k) slanted.push_back({k / 7.0, 0.3 * k / 7.0});
  slanted.push_back({1, 0.3});
  slanted.push_back({0.1, 1.3});
  Outline lFromCorner = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  const struct {
    const char* name;
    Outline shape;
  } shapes[] = {{"triangle", regular(3)},
                {"square", regular(4)},
                {"hexagon", regular(6)},
                {"straight sides", sides},
                {"slanted sides", slanted},
                {"L seen from its corner", lFromCorner},
                {"5000 corners", regular(5000, 100)}};
  PolygonTriangulator cutter;
  for (const auto& s : shapes) {
    for (const Placement& at : kPlacements) {
      SCOPED_TRACE(std::string(s.name) + " in " + at.name);
      const Polygon p = place(s.shape, at);
      std::vector<std::int32_t> tris(3 * (p.corners.size() - 2));
      EXPECT_EQ(cutter.cut(p.verts.data(), p.corners.data(), p.corners.size(), tris.data()),
                PolygonCut::kFan);
      EXPECT_EQ(tris, fanOf(p.corners));
    }
  }
}

// A concave quad is cut along its inner diagonal: a-c when the reflex corner is a or c, else
// b-d, as (b, c, d), (b, d, a).
TEST(PolygonTriangulator, ConcaveQuadsUseTheInnerDiagonal) {
  const Outline dart = {{0, 0}, {1, 1}, {2, 0}, {1, 3}};  // reflex at the second corner
  const std::vector<std::int32_t> first = {0, 1, 2, 0, 2, 3}, second = {1, 2, 3, 1, 3, 0};
  PolygonTriangulator cutter;
  for (int shift = 0; shift < 4; ++shift) {
    Outline q;
    for (int k = 0; k < 4; ++k) q.push_back(dart[static_cast<std::size_t>((k + shift) % 4)]);
    for (const Placement& at : kPlacements) {
      SCOPED_TRACE("reflex corner " + std::to_string((5 - shift) % 4) + " in " + at.name);
      const Polygon p = place(q, at);
      // Reversing the corners keeps corner 0 and swaps 1 and 3.
      const bool secondReflex = shift % 2 == 0;
      EXPECT_EQ(quadUsesSecondDiagonal(p.verts.data(), p.corners.data()), secondReflex);
      std::vector<std::int32_t> tris(6);
      EXPECT_EQ(cutter.cut(p.verts.data(), p.corners.data(), 4, tris.data()),
                secondReflex ? PolygonCut::kEars : PolygonCut::kFan);
      EXPECT_EQ(tris, secondReflex ? second : first);
      expectTiles(q, at, tris);
    }
  }
  // Convex, flat and crossed quads keep a-c.
  const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const std::vector<float> line = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  const std::vector<float> bowtie = {0, 0, 0, 2, 2, 0, 2, 0, 0, 0, 1, 0};
  const std::int32_t quad[4] = {0, 1, 2, 3};
  for (const auto* v : {&square, &line, &bowtie})
    EXPECT_FALSE(quadUsesSecondDiagonal(v->data(), quad));
}

// Polygons whose edges cross cannot be cut by ear clipping: they stay fans and are counted, and
// so are large non-convex polygons, which ear clipping would take too long on.
TEST(PolygonTriangulator, SelfIntersectingAndHugePolygonsStayFansAndAreCounted) {
  Outline pentagram;
  for (int k = 0; k < 5; ++k)
    pentagram.push_back({std::cos(kPi / 2 + 4 * kPi * k / 5), std::sin(kPi / 2 + 4 * kPi * k / 5)});
  const Outline twisted = {{0, 0}, {3, 0}, {3, 2}, {1, -1}, {0, 2}};  // one edge crosses another
  const Outline bowtie = {{0, 0}, {2, 2}, {2, 0}, {0, 1}};
  Outline hugeStar;  // a star of 5000 corners
  for (int k = 0; k < 5000; ++k) {
    const double r = k % 2 ? 90 : 100, a = 2 * kPi * k / 5000;
    hugeStar.push_back({r * std::cos(a), r * std::sin(a)});
  }
  std::rotate(hugeStar.begin(), hugeStar.begin() + 1, hugeStar.end());
  const struct {
    const char* name;
    Outline shape;
    PolygonCut expected;
  } cases[] = {{"pentagram", pentagram, PolygonCut::kSelfIntersecting},
               {"crossed edges", twisted, PolygonCut::kSelfIntersecting},
               {"bowtie quad", bowtie, PolygonCut::kSelfIntersecting},
               {"5000-corner star", hugeStar, PolygonCut::kTooLarge}};
  PolygonTriangulator cutter;
  FannedPolygons fanned;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Polygon p = place(c.shape, kPlacements[2]);
    std::vector<std::int32_t> tris(3 * (p.corners.size() - 2));
    const PolygonCut how =
        cutter.cut(p.verts.data(), p.corners.data(), p.corners.size(), tris.data());
    EXPECT_EQ(how, c.expected);
    EXPECT_EQ(tris, fanOf(p.corners));
    fanned.add(how);
  }
  testing::internal::CaptureStderr();
  fanned.warn("f.off");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: f.off: 3 self-intersecting polygons were fanned from their first corner\n"
            "warning: f.off: 1 non-convex polygon of more than 4096 corners was fanned from its "
            "first corner\n");
  testing::internal::CaptureStderr();
  FannedPolygons().warn("f.off");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- through the readers and the slicer ----

double cutLength(const std::vector<float>& verts, const std::vector<std::int32_t>& tris,
                 const std::vector<std::int32_t>& quads, const float center[3],
                 const float normal[3], SliceMethod method) {
  SlicePlane sp;
  sp.setMethod(method);
  sp.attachMesh(static_cast<int>(verts.size() / 3), verts.data(), static_cast<int>(tris.size() / 3),
                tris.data(), static_cast<int>(quads.size() / 4), quads.data());
  const float r[3] = {0, 1, 0}, u[3] = {0, 0, 1};
  sp.setFrame(center, normal, r, u);
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
  sp.extractContour(pts, edges);
  double length = 0;
  for (std::size_t e = 0; e < edges.size(); e += 2) {
    const float* a = &pts[3 * static_cast<std::size_t>(edges[e])];
    const float* b = &pts[3 * static_cast<std::size_t>(edges[e + 1])];
    length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                        (a[2] - b[2]) * (a[2] - b[2]));
  }
  return length;
}

struct Read {
  std::vector<float> verts;
  std::vector<std::int32_t> tris, quads;
  std::string err;
};

template <class Reader, class Text>
Read readWith(const std::string& name, const Text& text) {
  Read out;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Reader r(name, text, Vec3(0, 0, 0), Vec3(1, 1, 1));
  out.err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(r.failed());
  std::vector<VertexCell> cubes;
  std::vector<std::uint8_t> cubeprops, triprops, quadprops;
  r.getGeometry(out.verts, cubes, cubeprops, out.tris, triprops, out.quads, quadprops);
  return out;
}

// The comb as one face of each format, with a pentagram after it, which stays a fan and is
// warned of. Planes x = 1.5 .. 5.5 cut the comb's face across its gaps (the bar, length 1) and
// its teeth (length 3), where its fan would add the notches it sweeps over.
TEST(PolygonTriangulator, ReadersCutConcaveFacesAndWarnOfFannedOnes) {
  const Outline c = comb();
  std::string verts;
  for (const Point2& p : c) verts += std::to_string(p.x) + " " + std::to_string(p.y) + " 0\n";
  for (int k = 0; k < 5; ++k)
    verts += std::to_string(10 + std::cos(4 * kPi * k / 5)) + " " +
             std::to_string(std::sin(4 * kPi * k / 5)) + " 0\n";
  std::string offFace = "16", objFace = "f", plyFace = "16";
  for (int i = 0; i < 16; ++i) {
    offFace += " " + std::to_string(i);
    objFace += " " + std::to_string(i + 1);
    plyFace += " " + std::to_string(i);
  }
  const std::string off = "OFF\n21 2 0\n" + verts + offFace + "\n5 16 17 18 19 20\n";
  std::string obj;
  for (std::size_t at = 0, nl; (nl = verts.find('\n', at)) != std::string::npos; at = nl + 1)
    obj += "v " + verts.substr(at, nl + 1 - at);
  obj += objFace + "\nf 17 18 19 20 21\n";
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 21\nproperty float x\nproperty float y\n"
      "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n" +
      verts + plyFace + "\n5 16 17 18 19 20\n";
  // Faces may come before the vertices they name in an OBJ file.
  std::string objFacesFirst = objFace + "\nf 17 18 19 20 21\n" + obj.substr(0, obj.find("f "));
  const Read early = readWith<ObjReader, std::string_view>("comb.obj", objFacesFirst);
  const Read reads[] = {readWith<OffReader>("comb.off", off),
                        readWith<ObjReader, std::string_view>("comb.obj", obj),
                        readWith<PlyReader, std::string_view>("comb.ply", ply)};
  const char* names[] = {"comb.off", "comb.obj", "comb.ply"};
  EXPECT_EQ(early.tris, reads[1].tris);
  EXPECT_EQ(early.err, reads[1].err);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(names[f]);
    const Read& r = reads[f];
    EXPECT_EQ(r.err, std::string("warning: ") + names[f] +
                         ": 1 self-intersecting polygon was fanned from its first corner\n");
    ASSERT_EQ(r.tris.size(), 3u * (14 + 3));
    const std::vector<std::int32_t> combTris(r.tris.begin(), r.tris.begin() + 42);
    expectTiles(c, kPlacements[0], combTris);
    for (double x = 1.5; x < 6; x += 1) {
      SCOPED_TRACE("x = " + std::to_string(x));
      const float center[3] = {static_cast<float>(x), 0, 0}, normal[3] = {1, 0, 0};
      const double expected = static_cast<int>(x) % 2 ? 1 : 3;
      for (SliceMethod m : {SliceMethod::FullScan, SliceMethod::Index})
        EXPECT_NEAR(cutLength(r.verts, combTris, {}, center, normal, m), expected, 1e-5);
    }
  }
}

// An OFF quad stays a quad; the slicer cuts a concave one along its inner diagonal, with the
// full scan and with the index alike.
TEST(PolygonTriangulator, SlicerCutsConcaveQuadsInside) {
  // The dart (0,0) (1,1) (2,0) (1,3), reflex at its second corner, standing in the plane y = 0,
  // and a copy in a tilted plane listed from its third corner, so reflex at its fourth. A plane
  // x = 0.5 crosses each from edge a-b to edge d-a: length 1 each.
  const Read r = readWith<OffReader>("dart.off",
                                     "OFF\n8 2 0\n0 0 0\n1 0 1\n2 0 0\n1 0 3\n"
                                     "0 5 0\n1 5.8 0.6\n2 5 0\n1 7.4 1.8\n4 0 1 2 3\n4 6 7 4 5\n");
  ASSERT_EQ(r.quads.size(), 8u);
  EXPECT_EQ(r.err, "");
  const float center[3] = {0.5f, 0, 0}, normal[3] = {1, 0, 0};
  for (SliceMethod m : {SliceMethod::FullScan, SliceMethod::Index})
    EXPECT_NEAR(cutLength(r.verts, r.tris, r.quads, center, normal, m), 2.0, 1e-5);
}

}  // namespace
}  // namespace planecut
