// The window's tracks: the stored contours of a sweep across a flat ring, and the current contour
// while the plane steps along its normal, each loop with the track of its branch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/model_tracks.h"
#include "model/plane_placement.h"

namespace planecut {
namespace {

// A ring lying flat: tube radius 0.4 about a circle of radius 1 in z = 0. Planes x = c cut one
// loop for 0.6 < |c| < 1.4 and two, one each side of the hole, for |c| < 0.6.
struct Ring {
  std::vector<float> verts;
  std::vector<std::int32_t> tris;
  Ring() {
    const int n = 32, k = 12;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < k; ++j) {
        const double a = 2 * pi * i / n, b = 2 * pi * j / k;
        verts.insert(verts.end(), {static_cast<float>((1 + 0.4 * std::cos(b)) * std::cos(a)),
                                   static_cast<float>((1 + 0.4 * std::cos(b)) * std::sin(a)),
                                   static_cast<float>(0.4 * std::sin(b))});
      }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < k; ++j) {
        const int p = i * k + j, q = (i + 1) % n * k + j, r = (i + 1) % n * k + (j + 1) % k,
                  s = i * k + (j + 1) % k;
        tris.insert(tris.end(), {p, q, r, p, r, s});
      }
  }
};

std::vector<PlaneFrame> sweepX(const Model& m, const char* from, const char* to, int n) {
  SweepPosition a, b;
  EXPECT_TRUE(parseSweepPosition(from, a));
  EXPECT_TRUE(parseSweepPosition(to, b));
  std::vector<PlaneFrame> frames;
  EXPECT_TRUE(sweepFramesAt(m, SweepAxis::X, a, b, n, frames));
  return frames;
}

std::string kinds(const std::vector<TrackEvent>& events) {
  std::string s;
  for (const TrackEvent& e : events) s += std::string(s.empty() ? "" : " ") + trackEventName(e.kind);
  return s;
}

TEST(ModelTracks, StoredSweepGivesEachBranchOneTrackFromPlaneToPlane) {
  const Ring ring;
  Model m(ring.verts, ring.tris.data(), static_cast<int>(ring.tris.size() / 3), 3);
  ASSERT_TRUE(m.loaded);
  storePlanes(m, sweepX(m, "1%", "99%", 30));
  ViewTracks t;
  const std::vector<ContourTracks>& s = t.stored(m);
  ASSERT_EQ(s.size(), 30u) << t.whyNot(m);
  EXPECT_EQ(kinds(t.storedEvents(m)), "birth split merge death");
  // Each branch beside the hole keeps its track, on its own side (y) of the ring, plane after
  // plane; one loop before the split is track 1, after the merge track 4.
  std::set<int> seen;
  std::map<int, bool> above;  // each side track: whether it lies at y > 0
  for (std::size_t c = 0; c < s.size(); ++c) {
    SCOPED_TRACE("plane " + std::to_string(c + 1));
    ASSERT_EQ(s[c].track.size(), s[c].loops.loops.size());
    for (std::size_t l = 0; l < s[c].track.size(); ++l) {
      const int track = s[c].track[l];
      seen.insert(track);
      const double y = s[c].loops.loops[l].centroid[1];
      if (s[c].track.size() == 1) {
        EXPECT_EQ(track, c < 15 ? 1 : 4);
      } else {
        EXPECT_TRUE(track == 2 || track == 3) << track;
        if (!above.count(track)) above[track] = y > 0;
        EXPECT_EQ(above[track], y > 0) << "track " << track << " changed sides, y " << y;
      }
    }
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
  ASSERT_EQ(above.size(), 2u);
  EXPECT_NE(above[2], above[3]);
  // The current plane is the sweep's last: its loop is found among the stored ones.
  const std::vector<TrackEvent>* events = nullptr;
  std::string from;
  const ContourTracks* here = t.current(m, &events, &from);
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(here->track, std::vector<int>{4});
  EXPECT_EQ(from, "the stored contours, plane 30");
  EXPECT_EQ(events->size(), 4u);
}

TEST(ModelTracks, StoresThatCannotBeFollowedHaveNoTracks) {
  const Ring ring;
  Model m(ring.verts, ring.tris.data(), static_cast<int>(ring.tris.size() / 3), 3);
  ASSERT_TRUE(m.loaded);
  ViewTracks t;
  struct Case {
    const char* name;
    std::vector<PlaneFrame> frames;
  };
  std::vector<PlaneFrame> crossed = sweepX(m, "40%", "60%", 2);
  // The second plane turned a quarter about z: not parallel to the first.
  PlaneFrame& f = crossed[1];
  std::swap(f.normal[0], f.normal[1]);
  std::swap(f.right[0], f.right[1]);
  const std::vector<Case> cases = {{"one plane", sweepX(m, "50%", "50%", 1)},
                                   {"planes not parallel", crossed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.contourVerts.clear();
    m.contourEdges.clear();
    m.contourFrames.clear();
    m.contourPlanes.clear();
    storePlanes(m, c.frames);
    ASSERT_EQ(m.contourVerts.size(), c.frames.size());
    EXPECT_TRUE(t.stored(m).empty());
    EXPECT_FALSE(t.whyNot(m).empty());
    EXPECT_EQ(t.current(m), nullptr);
  }
}

TEST(ModelTracks, PlaneStepsFollowTheLoopsAndAStepBackStartsAgain) {
  const Ring ring;
  Model m(ring.verts, ring.tris.data(), static_cast<int>(ring.tris.size() / 3), 3);
  ASSERT_TRUE(m.loaded);
  storePlanes(m, sweepX(m, "99%", "99%", 1));
  ViewTracks t;
  // Display units: the ring spans 2.8 mesh units across 3 display units.
  const float step = 0.3f * 3 / 2.8f;
  auto stepBy = [&](float d) {
    t.beforeStep(m);
    m.shiftPlane(d);
    t.afterStep(m);
  };
  for (int i = 0; i < 3; ++i) stepBy(-step);
  const std::vector<TrackEvent>* events = nullptr;
  std::string from;
  const ContourTracks* here = t.current(m, &events, &from);
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(from, "the plane steps");
  EXPECT_EQ(kinds(*events), "birth split");
  EXPECT_EQ((std::set<int>(here->track.begin(), here->track.end())), (std::set<int>{2, 3}));
  EXPECT_EQ(events->back().plane, 4);

  // Back the other way: a new run from the plane with two loops, which merge again.
  stepBy(step);
  here = t.current(m, &events, &from);
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(kinds(*events), "birth birth merge");
  EXPECT_EQ(here->track, std::vector<int>{3});

  // Another motion ends the run: a turned plane is not followed until it steps again.
  m.turnPlane(0.3f);
  EXPECT_EQ(t.current(m), nullptr);
  const unsigned long before = t.generation();
  stepBy(-step);
  // Steps are followed when the tracks are asked for.
  EXPECT_EQ(t.generation(), before);
  here = t.current(m, &events, &from);
  EXPECT_NE(t.generation(), before);
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(events->front().plane, 1);
}

}  // namespace
}  // namespace planecut
