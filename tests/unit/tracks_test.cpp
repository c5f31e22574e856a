// Loops followed through sweeps of meshes built here, whose branching is known: events, tracks,
// holes, and the two relations every closed surface swept from end to end obeys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "slice/contour_loops.h"
#include "slice/slice_plane.h"
#include "slice/tracks.h"

namespace planecut {
namespace {

struct Mesh {
  std::vector<float> verts;
  std::vector<std::int32_t> tris;
};

// The surface of a slab of unit cells: the cells marked '#' in the rows (row 0 at y = 0),
// one unit thick in z. Faces lying in a plane named in `leaveOut` ("y0": y = 0, "ytop": the
// top row's far side) are left out, which opens the surface there.
Mesh cellSlab(const std::vector<std::string>& rows, const std::set<std::string>& leaveOut = {}) {
  const int ny = static_cast<int>(rows.size());
  const int nx = static_cast<int>(rows[0].size());
  auto filled = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < nx && y < ny && rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
  };
  Mesh m;
  std::map<std::array<int, 3>, std::int32_t> index;
  auto vertex = [&](int x, int y, int z) {
    const std::array<int, 3> key{x, y, z};
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    const auto v = static_cast<std::int32_t>(m.verts.size() / 3);
    m.verts.insert(m.verts.end(), {float(x), float(y), float(z)});
    index[key] = v;
    return v;
  };
  auto quad = [&](std::array<int, 3> a, std::array<int, 3> b, std::array<int, 3> c,
                  std::array<int, 3> d) {
    const std::int32_t va = vertex(a[0], a[1], a[2]), vb = vertex(b[0], b[1], b[2]),
                       vc = vertex(c[0], c[1], c[2]), vd = vertex(d[0], d[1], d[2]);
    m.tris.insert(m.tris.end(), {va, vb, vc, va, vc, vd});
  };
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      if (!filled(x, y)) continue;
      quad({x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0});
      quad({x, y, 1}, {x + 1, y, 1}, {x + 1, y + 1, 1}, {x, y + 1, 1});
      if (!filled(x - 1, y)) quad({x, y, 0}, {x, y + 1, 0}, {x, y + 1, 1}, {x, y, 1});
      if (!filled(x + 1, y)) quad({x + 1, y, 0}, {x + 1, y + 1, 0}, {x + 1, y + 1, 1}, {x + 1, y, 1});
      if (!filled(x, y - 1) && !(y == 0 && leaveOut.count("y0")))
        quad({x, y, 0}, {x + 1, y, 0}, {x + 1, y, 1}, {x, y, 1});
      if (!filled(x, y + 1) && !(y == ny - 1 && leaveOut.count("ytop")))
        quad({x, y + 1, 0}, {x + 1, y + 1, 0}, {x + 1, y + 1, 1}, {x, y + 1, 1});
    }
  return m;
}

struct Sweep {
  std::vector<TrackEvent> events;
  std::vector<std::vector<TrackedLoop>> planes;  // each plane's loops
  int tracks = 0;
  std::string error;

  int count(TrackEventKind k) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [k](const TrackEvent& e) { return e.kind == k; }));
  }
};

// Planes with the given normal at the heights along it, each cut and chained as --measure
// does, then followed.
Sweep follow(const Mesh& m, const float normal[3], const std::vector<double>& heights) {
  SlicePlane plane;
  plane.attachMesh(static_cast<int>(m.verts.size() / 3), m.verts.data(),
                   static_cast<int>(m.tris.size() / 3), m.tris.data());
  TrackBuilder builder;
  builder.begin(m.verts.data(), static_cast<int>(m.verts.size() / 3), m.tris.data(),
                static_cast<int>(m.tris.size() / 3));
  double len = std::sqrt(double(normal[0]) * normal[0] + double(normal[1]) * normal[1] +
                         double(normal[2]) * normal[2]);
  Sweep s;
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
  const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
  for (double h : heights) {
    float center[3];
    for (int k = 0; k < 3; ++k) center[k] = static_cast<float>(h * normal[k] / len);
    plane.setFrame(center, normal, right, up);
    plane.extractContour(pts, edges);
    const ContourLoops loops = findContourLoops(pts, edges, LoopSettings());
    if (!builder.addPlane(center, normal, edges, loops)) {
      s.error = builder.error();
      return s;
    }
    s.planes.push_back(builder.planeLoops());
    s.events.insert(s.events.end(), builder.newEvents().begin(), builder.newEvents().end());
  }
  builder.finish();
  s.events.insert(s.events.end(), builder.newEvents().begin(), builder.newEvents().end());
  s.tracks = builder.trackCount();
  return s;
}

// n planes spread over the mesh's whole extent along the normal and a little beyond, at
// heights no vertex has.
std::vector<double> across(const Mesh& m, const float normal[3], int n) {
  const double len = std::sqrt(double(normal[0]) * normal[0] + double(normal[1]) * normal[1] +
                               double(normal[2]) * normal[2]);
  double lo = 1e30, hi = -1e30;
  for (std::size_t v = 0; v < m.verts.size(); v += 3) {
    const double h = (m.verts[v] * normal[0] + m.verts[v + 1] * normal[1] +
                      m.verts[v + 2] * normal[2]) / len;
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(lo - 0.0137 + (hi - lo + 0.0291) * i / (n - 1));
  return out;
}

const std::vector<std::string> kRing = {"#####", "#####", "##.##", "#####", "#####"};
const std::vector<std::string> kTwoHoles = {"#######", "#.###.#", "#######"};
const std::vector<std::string> kTwoBlocks = {"##", "##", "..", "..", "##", "##"};
// A ring with a block standing in its hole, apart from it.
const std::vector<std::string> kTubeAndCore = {"#######", "#.....#", "#.###.#", "#.###.#",
                                               "#.###.#", "#.....#", "#######"};
// Trousers: the waist along the top row, two legs down to y = 0.
const std::vector<std::string> kTrousers = {"##.##", "##.##", "##.##", "#####", "#####"};

const float kAcross[3] = {1.0f, 0.37f, 0.05f};  // across the slab, nearly along x
const float kThrough[3] = {0.23f, 0.11f, 1.0f};  // through the slab's thickness

TEST(Tracks, FlatRingBranchesOnceEachWayInTrackOrder) {
  const Mesh ring = cellSlab(kRing);
  const Sweep s = follow(ring, kAcross, across(ring, kAcross, 60));
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.count(TrackEventKind::Birth), 1);
  EXPECT_EQ(s.count(TrackEventKind::Split), 1);
  EXPECT_EQ(s.count(TrackEventKind::Merge), 1);
  EXPECT_EQ(s.count(TrackEventKind::Death), 1);
  ASSERT_EQ(s.tracks, 4);
  // Born as track 1, split into 2 and 3, merged into 4, which dies; in plane order.
  std::vector<std::pair<TrackEventKind, std::pair<std::vector<int>, std::vector<int>>>> seen;
  for (const TrackEvent& e : s.events) seen.push_back({e.kind, {e.from, e.to}});
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].first, TrackEventKind::Birth);
  EXPECT_EQ(seen[0].second.second, std::vector<int>({1}));
  EXPECT_EQ(seen[1].first, TrackEventKind::Split);
  EXPECT_EQ(seen[1].second.first, std::vector<int>({1}));
  EXPECT_EQ(seen[1].second.second, std::vector<int>({2, 3}));
  EXPECT_EQ(seen[2].first, TrackEventKind::Merge);
  EXPECT_EQ(seen[2].second.first, std::vector<int>({2, 3}));
  EXPECT_EQ(seen[2].second.second, std::vector<int>({4}));
  EXPECT_EQ(seen[3].first, TrackEventKind::Death);
  EXPECT_EQ(seen[3].second.first, std::vector<int>({4}));
  for (std::size_t i = 1; i < s.events.size(); ++i)
    EXPECT_LE(s.events[i - 1].plane, s.events[i].plane);
  // The first and last planes miss the ring; every loop in between has a track.
  EXPECT_TRUE(s.planes.front().empty());
  EXPECT_TRUE(s.planes.back().empty());
}

// Closed surfaces swept from end to end: every loop that appears ends, and the events add up to
// the Euler characteristic.
TEST(Tracks, ClosedSurfacesObeyTheEventRelations) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    const float* normal;
    int splits, merges, births, deaths, euler;
  };
  const Case cases[] = {
      {"ring", kRing, kAcross, 1, 1, 1, 1, 0},
      {"two holes", kTwoHoles, kAcross, 2, 2, 1, 1, -2},
      {"two blocks", kTwoBlocks, kAcross, 0, 0, 2, 2, 4},
      // Through its thickness the ring opens as a crescent that closes around the hole (a split
      // into the outside and the hole) and the block is a sphere of its own.
      {"tube and core", kTubeAndCore, kThrough, 1, 1, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh m = cellSlab(c.cells);
    const Sweep s = follow(m, c.normal, across(m, c.normal, 120));
    ASSERT_TRUE(s.error.empty()) << s.error;
    const int b = s.count(TrackEventKind::Birth), d = s.count(TrackEventKind::Death),
              sp = s.count(TrackEventKind::Split), mg = s.count(TrackEventKind::Merge);
    EXPECT_EQ(b - d + sp - mg, 0);
    EXPECT_EQ(b + d - sp - mg, c.euler);
    EXPECT_EQ(sp, c.splits);
    EXPECT_EQ(mg, c.merges);
    EXPECT_EQ(b, c.births);
    EXPECT_EQ(d, c.deaths);
  }
}

TEST(Tracks, SeparateBlocksAreNeverLinked) {
  const Mesh m = cellSlab(kTwoBlocks);
  const Sweep s = follow(m, kAcross, across(m, kAcross, 40));
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.tracks, 2);
  for (const std::vector<TrackedLoop>& p : s.planes)
    for (const TrackedLoop& l : p) EXPECT_TRUE(l.track == 1 || l.track == 2);
  for (const TrackEvent& e : s.events) EXPECT_EQ(e.from.size() + e.to.size(), 1u);
}

TEST(Tracks, TubeOutsideHoleAndCoreAreThreeTracks) {
  const Mesh m = cellSlab(kTubeAndCore);
  // Planes between the caps: every plane cuts the outside, the hole and the core.
  const float nearlyZ[3] = {0.01f, 0.013f, 1.0f};
  const Sweep s = follow(m, nearlyZ, {0.35, 0.41, 0.5, 0.63, 0.7});
  ASSERT_TRUE(s.error.empty()) << s.error;
  ASSERT_EQ(s.tracks, 3);
  for (const std::vector<TrackedLoop>& p : s.planes) {
    ASSERT_EQ(p.size(), 3u);
    // Loops by decreasing area: the outside, the hole, the core.
    EXPECT_EQ(p[0].track, 1);
    EXPECT_FALSE(p[0].hole);
    EXPECT_EQ(p[1].track, 2);
    EXPECT_TRUE(p[1].hole);
    EXPECT_EQ(p[2].track, 3);
    EXPECT_FALSE(p[2].hole);
    // The tube's region is its outside less its hole; the hole's own area is what it encloses.
    EXPECT_GT(p[0].area, 0);
    EXPECT_GT(p[1].area, p[2].area);
  }
  EXPECT_EQ(s.count(TrackEventKind::Birth), 3);
  EXPECT_EQ(s.count(TrackEventKind::Death), 3);
}

TEST(Tracks, TrousersSplitOnceFromTheWaistDown) {
  const Mesh m = cellSlab(kTrousers, {"y0", "ytop"});
  // From the waist down to the legs, against the normal: planes given in falling order.
  const float down[3] = {0.07f, 1.0f, 0.05f};
  std::vector<double> h = across(m, down, 50);
  std::reverse(h.begin(), h.end());
  h.erase(h.begin(), h.begin() + 6);  // start inside the waist, end inside the legs
  h.resize(h.size() - 6);
  const Sweep s = follow(m, down, h);
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.count(TrackEventKind::Split), 1);
  EXPECT_EQ(s.count(TrackEventKind::Merge), 0);
  EXPECT_EQ(s.count(TrackEventKind::Birth), 1);
  EXPECT_EQ(s.count(TrackEventKind::Death), 2);
  EXPECT_EQ(s.tracks, 3);
}

TEST(Tracks, PlanesThatAreNotParallelOrGoBackAreRefused) {
  const Mesh m = cellSlab(kRing);
  SlicePlane plane;
  plane.attachMesh(static_cast<int>(m.verts.size() / 3), m.verts.data(),
                   static_cast<int>(m.tris.size() / 3), m.tris.data());
  auto run = [&](const std::vector<std::array<float, 6>>& frames) {
    TrackBuilder b;
    b.begin(m.verts.data(), static_cast<int>(m.verts.size() / 3), m.tris.data(),
            static_cast<int>(m.tris.size() / 3));
    std::vector<float> pts;
    std::vector<std::int32_t> edges;
    const float right[3] = {0, 1, 0}, up[3] = {0, 0, 1};
    for (const auto& f : frames) {
      plane.setFrame(f.data(), f.data() + 3, right, up);
      plane.extractContour(pts, edges);
      if (!b.addPlane(f.data(), f.data() + 3, edges, findContourLoops(pts, edges, LoopSettings())))
        return b.error();
    }
    return std::string();
  };
  EXPECT_EQ(run({{1.1f, 0, 0, 1, 0, 0}, {2.1f, 0, 0, 1, 0, 0}, {3.1f, 0, 0, 1, 0, 0}}), "");
  EXPECT_NE(run({{1.1f, 0, 0, 1, 0, 0}, {2.1f, 0, 0, 1, 0.01f, 0}}).find("plane 2 is not parallel"),
            std::string::npos);
  EXPECT_NE(run({{1.1f, 0, 0, 1, 0, 0}, {2.1f, 0, 0, 1, 0, 0}, {1.5f, 0, 0, 1, 0, 0}})
                .find("plane 3 lies back"),
            std::string::npos);
  // A contour that was not cut from this mesh with this plane.
  TrackBuilder b;
  b.begin(m.verts.data(), static_cast<int>(m.verts.size() / 3), m.tris.data(),
          static_cast<int>(m.tris.size() / 3));
  const float c0[3] = {1.1f, 0, 0}, c1[3] = {2.1f, 0, 0}, n[3] = {1, 0, 0};
  const std::vector<std::int32_t> none;
  ASSERT_TRUE(b.addPlane(c0, n, none, ContourLoops()));
  EXPECT_FALSE(b.addPlane(c1, n, none, ContourLoops()));
  EXPECT_NE(b.error().find("was not cut from this mesh"), std::string::npos) << b.error();
}

}  // namespace
}  // namespace planecut
