/*
 * Checks how the cutting plane is placed from mesh coordinates, axis values, points, picked
 * vertices and plane lists, and how sweeps, undo and step sizes build on that. Most tests use
 * PlacementTest, which loads a small box; the operations move the model's plane, and the tests
 * read back its frame, its current contour, its stored contours or the printed text. Mesh
 * coordinates are what the user types and the lists hold, while the frame is kept in display
 * coordinates, so many expected values are mesh values passed through the box's scale and offset.
 * Refused operations must print one message and change nothing.
 */
#include "model/plane_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/model.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using test::kBoxOff;
using test::readFile;
using test::writeFile;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs f and returns the text captured meanwhile; many callers drop the result and use it just to
// keep the test output quiet. An ASSERT that fails inside f leaves f alone, not the test around
// it.
template <class F>
std::string printed(F f) {
  return test::captured(f);
}

// Everything a refused operation must leave alone.
struct PlaneSnapshot {
  PlaneFrame frame;
  std::vector<float> verts;
  std::vector<std::int32_t> edges;
  // Catches a refused operation that still recorded a step, which would give the user an undo that
  // does nothing.
  std::size_t undo;
  std::size_t stored;

  // Copies the contour vectors, so later changes to the model cannot reach the snapshot.
  explicit PlaneSnapshot(const Model& m)
      : frame(currentPlaneFrame(m)),
        verts(m.curVerts),
        edges(m.curEdges),
        undo(m.planeHistory.undoCount()),
        stored(m.contourVerts.size()) {}
  // The contour is compared exactly: a refusal must not even cut it again with other rounding.
  void expectSame(const Model& m) const {
    EXPECT_TRUE(sameFrame(frame, currentPlaneFrame(m)));
    EXPECT_EQ(verts, m.curVerts);
    EXPECT_EQ(edges, m.curEdges);
    EXPECT_EQ(undo, m.planeHistory.undoCount());
    EXPECT_EQ(stored, m.contourVerts.size());
  }
};

// Works in double so that the check adds next to no rounding of its own to that of the float
// frame.
double dot3(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// The frame is orthonormal and right-handed: right x up = normal.
void expectRightHanded(const PlaneFrame& f, double tol) {
  EXPECT_NEAR(dot3(f.normal, f.normal), 1.0, tol);
  EXPECT_NEAR(dot3(f.up, f.up), 1.0, tol);
  EXPECT_NEAR(dot3(f.right, f.right), 1.0, tol);
  EXPECT_NEAR(dot3(f.normal, f.up), 0.0, tol);
  EXPECT_NEAR(dot3(f.normal, f.right), 0.0, tol);
  EXPECT_NEAR(dot3(f.up, f.right), 0.0, tol);
  const float* r = f.right;
  const float* u = f.up;
  // c is right x up. Unit lengths and right angles alone would also accept a mirrored frame; this
  // product tells the two apart.
  const double c[3] = {double(r[1]) * u[2] - double(r[2]) * u[1],
                       double(r[2]) * u[0] - double(r[0]) * u[2],
                       double(r[0]) * u[1] - double(r[1]) * u[0]};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], f.normal[k], tol);
}

// Distance from p to the nearest point of a contour list (infinity for an empty one).
double nearestContourPoint(const std::vector<float>& pts, const Vec3& p) {
  // Measures to the contour's vertices and not to the segments between them, so a point in the
  // middle of a segment counts as far away.
  double best = kInf;
  for (std::size_t i = 0; i + 2 < pts.size(); i += 3) {
    const double d = std::hypot(pts[i] - p.x, pts[i + 1] - p.y, pts[i + 2] - p.z);
    best = std::min(best, d);
  }
  return best;
}

void expectSameContour(const std::vector<float>& a, const std::vector<std::int32_t>& ea,
                       const std::vector<float>& b, const std::vector<std::int32_t>& eb,
                       float tol) {
  // The sizes must match before the loop indexes both lists. A failed ASSERT returns from this
  // helper only; the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  // Edges are vertex indices, which a small shift of the points must not alter, so they get no
  // tolerance.
  EXPECT_EQ(ea, eb);
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << "coordinate " << i;
}

// The box of the store tests: corner (10, 20, 30), edge 8, so 3/8 display units per mesh unit.
class PlacementTest : public test::ScratchDirTest {
 protected:
  void SetUp() override {
    // The base class goes first, so that whatever it prepares is in place before box.off is
    // written.
    ScratchDirTest::SetUp();
    writeFile("box.off", kBoxOff);
    printed([&] { model = std::make_unique<Model>("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1)); });
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use the model
    // without checking it again.
    ASSERT_TRUE(model->loaded);
  }
  // GoogleTest builds a new fixture object for each test, so plane, history, store and steps start
  // afresh.
  std::unique_ptr<Model> model;
};

TEST_F(PlacementTest, MeshAndDisplayCoordinatesMapBothWays) {
  struct Row {
    MeshVec mesh;
    Vec3 display;
  };
  // Display = (mesh - corner) * 3/8 - 1.5. For x = 14 that is 4 * 0.375 - 1.5 = 0, and for y = 22
  // it is 2 * 0.375 - 1.5 = -0.75. The last row has x = 2, outside the box, and must be mapped
  // without clamping.
  const Row rows[] = {
      {{10, 20, 30}, {-1.5f, -1.5f, -1.5f}},
      {{18, 28, 38}, {1.5f, 1.5f, 1.5f}},
      {{14, 22, 31}, {0.0f, -0.75f, -1.125f}},
      {{2, 20, 30}, {-4.5f, -1.5f, -1.5f}},
  };
  for (const Row& r : rows) {
    Vec3 d;
    ASSERT_TRUE(meshToDisplay(*model, r.mesh, d));
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(d[k], r.display[k]);
    const MeshVec back = displayToMesh(*model, d);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], r.mesh[k], 1e-5);
  }
  // Lengths take the scale but not the offset: 8 * 3/8 = 3.
  EXPECT_DOUBLE_EQ(meshToDisplayLength(*model, 8.0), 3.0);
  EXPECT_DOUBLE_EQ(displayToMeshLength(*model, 0.02), 0.02 * 8 / 3);
  Vec3 unused;
  // 1e39 * 3/8 is 3.75e38, just above the largest float of about 3.4e38, so the mapping has to
  // report failure.
  EXPECT_FALSE(meshToDisplay(*model, {1e39, 0, 0}, unused));
}

TEST_F(PlacementTest, PlaneAtSetsTheFrameAndPrintsItBackInMeshCoordinates) {
  // The normal is given with length 5; the frame expected below holds it with length 1.
  ASSERT_TRUE(setPlaneAt(*model, {14, 22, 31}, {0, 0, 5}));
  const PlaneFrame f = currentPlaneFrame(*model);
  const PlaneFrame start =
      makePlaneFrame(Vec3(0, -0.75f, -1.125f), Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0));
  EXPECT_TRUE(sameFrame(f, start));
  // The SlicePlane cuts with the new frame: the box's side walls at display z = -1.125.
  ASSERT_EQ(model->curVerts.size(), 24u);
  // Index 2 is the z of the first point. The 24 floats are 8 points: the plane crosses the four
  // upright edges of the box and the diagonal of each of its four side walls.
  for (std::size_t i = 2; i < model->curVerts.size(); i += 3)
    EXPECT_FLOAT_EQ(model->curVerts[i], -1.125f);
  EXPECT_EQ(describePlane(*model),
            "Plane in mesh coordinates: point (14, 22, 31), normal (0, 0, 1)");

  // The normal (1, -2, 2) has length 3, so it prints as thirds, rounded to seven digits.
  ASSERT_TRUE(setPlaneAt(*model, {12.5, 21, 30.5}, {1, -2, 2}));
  EXPECT_EQ(describePlane(*model),
            "Plane in mesh coordinates: point (12.5, 21, 30.5), normal (0.3333333, -0.6666667, "
            "0.6666667)");
  expectRightHanded(currentPlaneFrame(*model), 1e-6);
}

TEST_F(PlacementTest, PlanePrintsWithTheDigitsTheMeshNeeds) {
  // The float rounding of the frame is not shown: a quarter turn leaves -4.4e-8 in the normal.
  ASSERT_TRUE(setPlaneAt(*model, {14, 22, 31}, {0, 0, 1}));
  model->tiltPlane(static_cast<float>(M_PI / 2));
  EXPECT_EQ(describePlane(*model), "Plane in mesh coordinates: point (14, 22, 31), normal (0, 1, 0)");

  // Far from the origin seven digits are not enough: 1000004.25 would show as 1000004.
  const std::string far = std::string("OFF\n8 12 0\n") +
                          "1000000 1000000 30\n1000008 1000000 30\n1000008 1000004 30\n"
                          "1000000 1000004 30\n1000000 1000000 32\n1000008 1000000 32\n"
                          "1000008 1000004 32\n1000000 1000004 32\n" +
                          (std::string(kBoxOff).substr(std::string(kBoxOff).find("3 0 2 1")));
  // The faces are those of kBoxOff, cut from its text at the first face line; the vertices are a
  // box of the same size near one million.
  writeFile("far.off", far);
  std::unique_ptr<Model> m;
  printed([&] { m = std::make_unique<Model>("far.off", Vec3(0, 0, 0), Vec3(1, 1, 1)); });
  ASSERT_TRUE(m->loaded);
  // In display coordinates x is 4.25 * 3/8 - 1.5 = 0.09375, which a float holds exactly. The
  // quarter therefore survives in the frame, and the number of printed digits decides whether it
  // shows.
  ASSERT_TRUE(setPlaneAt(*m, {1000004.25, 1000002, 30.5}, {0, 0, 1}));
  EXPECT_EQ(describePlane(*m),
            "Plane in mesh coordinates: point (1000004.25, 1000002, 30.5), normal (0, 0, 1)");
}

TEST_F(PlacementTest, AxisPlanesGetTheFramesTheKeysReach) {
  struct Row {
    int axis;
    double value;
    Vec3 normal, up, right;
  };
  // Each row is right-handed. The x frame is the z frame turned a quarter about its up axis, and
  // the y frame is the z frame tilted a quarter about its right axis.
  const Row rows[] = {
      {0, 14, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {1, 22, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}},
      {2, 31, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
  };
  // Starts away from the box's middle and from all the row values, so a coordinate that is reset
  // instead of kept would show up.
  ASSERT_TRUE(setPlaneAt(*model, {11, 21, 31.5}, {0, 0, 1}));  // display (-1.125, -1.125, -0.9375)
  for (const Row& r : rows) {
    SCOPED_TRACE(r.axis);
    ASSERT_TRUE(setPlaneAxis(*model, r.axis, r.value));
    const PlaneFrame f = currentPlaneFrame(*model);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(f.normal[k], r.normal[k]);
      EXPECT_NEAR(f.up[k], r.up[k], 0);
      EXPECT_NEAR(f.right[k], r.right[k], 0);
    }
    // The coordinate of the axis is set; the center keeps the other two.
    const MeshVec p = displayToMesh(*model, model->planeCenter);
    EXPECT_NEAR(p[static_cast<std::size_t>(r.axis)], r.value, 1e-5);
    ASSERT_FALSE(model->curVerts.empty());
    // The corner is 10, 20 or 30 for axis 0, 1 or 2, which is 10 + 10 * axis. Axis 1 at 22 gives
    // 0.375 * 2 - 1.5 = -0.75.
    const float display = static_cast<float>(0.375 * (r.value - (10 + 10 * r.axis)) - 1.5);
    for (std::size_t i = static_cast<std::size_t>(r.axis); i < model->curVerts.size(); i += 3)
      EXPECT_FLOAT_EQ(model->curVerts[i], display);
  }
  // The calls build on one another: the later rows must leave x and y as the first two set them.
  EXPECT_FLOAT_EQ(model->planeCenter.x, 0.0f);    // from plane-x 14
  EXPECT_FLOAT_EQ(model->planeCenter.y, -0.75f);  // from plane-y 22
}

TEST(FrameWithNormal, IsOrthonormalAndRightHandedForEveryDirection) {
  // The nearly downward normals lie beside the direction opposite to +z, where the turn that takes
  // +z to the normal has no single axis and a division by a tiny length could spoil the frame.
  std::vector<MeshVec> normals = {{0, 0, 1}, {0, 0, -1},    {1, 0, 0},           {0, -1, 0},
                                  {1, 1, 1}, {1e-9, 0, -1}, {-1e-12, 1e-12, -1}, {0, 1, -1e-9}};
  std::mt19937 rng(7);
  std::normal_distribution<double> g;
  // Three normally distributed components give directions spread evenly over the sphere, with
  // lengths that unitNormal has to take out.
  for (int i = 0; i < 200; ++i) normals.push_back({g(rng), g(rng), g(rng)});
  for (const MeshVec& n : normals) {
    SCOPED_TRACE(std::to_string(n[0]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]));
    MeshVec u;
    ASSERT_TRUE(unitNormal(n, u));
    const PlaneFrame f = frameWithNormal(Vec3(0.1f, 0.2f, 0.3f), u);
    // 2e-7 is less than two float rounding steps at 1, so the axes have to be as good as floats
    // allow.
    expectRightHanded(f, 2e-7);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.normal[k], u[k], 1e-7);
  }
  // Straight down: half a turn about the up axis.
  const PlaneFrame down = frameWithNormal(Vec3(), {0, 0, -1});
  // With right = (-1, 0, 0) and up = (0, 1, 0), right x up is (0, 0, -1), so the frame stays
  // right-handed.
  EXPECT_EQ(down.right[0], -1.0f);
  EXPECT_EQ(down.up[1], 1.0f);
}

TEST_F(PlacementTest, BadInputIsRefusedAndLeavesEverythingAsItWas) {
  // A tilted plane away from the start, so that an operation falling back to the default frame
  // would be noticed.
  ASSERT_TRUE(setPlaneAt(*model, {12, 21, 31}, {0.2, 0.1, 1}));
  const PlaneSnapshot before(*model);
  struct Row {
    const char* name;
    // A std::function, since some rows capture the list of collinear points, which a plain
    // function pointer could not.
    std::function<bool(Model&)> run;
    const char* message;
  };
  // Points on the diagonal of display space. The five-point row adds two more on the same line, so
  // the fit to many points has to notice the missing direction too.
  const std::vector<Vec3> line = {Vec3(0, 0, 0), Vec3(0.5f, 0.5f, 0.5f), Vec3(1, 1, 1)};
  const Row rows[] = {
      {"zero normal",
       [](Model& m) {
         return setPlaneAt(m, {12, 21, 31}, {0, 0, 0});
       },
       "The normal is zero; the plane stays where it was.\n"},
      {"NaN point",
       [](Model& m) {
         return setPlaneAt(m, {kNaN, 21, 31}, {0, 0, 1});
       },
       "The plane needs finite numbers; the plane stays where it was.\n"},
      {"infinite normal",
       [](Model& m) {
         return setPlaneAt(m, {12, 21, 31}, {0, kInf, 1});
       },
       "The plane needs finite numbers; the plane stays where it was.\n"},
      {"point beyond floats",
       [](Model& m) {
         return setPlaneAt(m, {1e39, 21, 31}, {0, 0, 1});
       },
       "The point lies too far from the mesh to be shown; the plane stays where it was.\n"},
      {"NaN axis value", [](Model& m) { return setPlaneAxis(m, 1, kNaN); },
       "The plane needs a finite number; the plane stays where it was.\n"},
      // Shown, but its 1000-unit point (1.25e39) is beyond what a saved list can hold.
      {"axis value no plane list holds", [](Model& m) { return setPlaneAxis(m, 0, 1e37); },
       "The plane lies too far from the mesh for a plane list to hold it; the plane stays where "
       "it was.\n"},
      {"point no plane list holds",
       [](Model& m) {
         return setPlaneAt(m, {12, 21, -1e37}, {0, 1, 1});
       },
       "The plane lies too far from the mesh for a plane list to hold it; the plane stays where "
       "it was.\n"},
      {"three collinear points", [&](Model& m) { return planeThroughPoints(m, line); },
       "The three points lie on one line; the plane stays where it was.\n"},
      {"three points, two on one spot",
       [](Model& m) {
         return planeThroughPoints(m, {Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 0, 0)});
       },
       "The three points lie on one line; the plane stays where it was.\n"},
      {"five collinear points",
       [&](Model& m) {
         std::vector<Vec3> pts = line;
         pts.push_back(Vec3(-1, -1, -1));
         pts.push_back(Vec3(0.25f, 0.25f, 0.25f));
         return planeThroughPoints(m, pts);
       },
       "The points lie on one line; the plane stays where it was.\n"},
      {"two points",
       [](Model& m) {
         return planeThroughPoints(m, {Vec3(0, 0, 0), Vec3(1, 0, 0)});
       },
       "A plane goes through 1 point (keeping its normal) or 3 or more, not 2; the plane stays "
       "where it was.\n"},
      {"no picked vertex on a surface mesh", [](Model& m) { return planeThroughPicked(m); },
       "No vertex is picked; the plane stays where it was.\n"},
      {"shift step zero", [](Model& m) { return setShiftStep(m, 0); },
       "The shift step must be a positive number of mesh units; it stays 0.0533333.\n"},
      {"turn step NaN", [](Model& m) { return setTurnStep(m, kNaN); },
       "The turn step must be more than 0 and at most 360 degrees.\n"},
      {"turn step beyond a full turn", [](Model& m) { return setTurnStep(m, 361); },
       "The turn step must be more than 0 and at most 360 degrees.\n"},
  };
  // All rows run on one model without a reset, and the snapshot is compared after each, so a
  // change is reported under the row that made it.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Starts as true, so the check below passes only if the operation itself returned false.
    bool ok = true;
    EXPECT_EQ(printed([&] { ok = r.run(*model); }), r.message);
    EXPECT_FALSE(ok);
    before.expectSame(*model);
    // The refused step settings must leave the defaults: the fixed shift, and a turn of 0, which
    // stands for a turn step not yet set.
    EXPECT_EQ(model->planeSteps.shift, PlaneSteps::kFixedShift);
    EXPECT_EQ(model->planeSteps.turn, 0.0f);
  }

  struct SweepRow {
    const char* name;
    double from, to;
    int n;
  };
  for (const SweepRow& r :
       {SweepRow{"no planes", 30, 32, 0}, SweepRow{"negative count", 30, 32, -3},
        SweepRow{"NaN start", kNaN, 32, 4}, SweepRow{"too many", 30, 32, kMaxSweepPlanes + 1},
        SweepRow{"beyond what a plane list holds", 30, 1e37, 3}}) {
    SCOPED_TRACE(r.name);
    // Filled with two frames beforehand: a refused sweep must leave the caller's list alone, not
    // empty it.
    std::vector<PlaneFrame> frames(2);
    bool ok = true;
    const std::string out =
        printed([&] { ok = sweepFrames(*model, SweepAxis::Z, r.from, r.to, r.n, frames); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("nothing was swept"), std::string::npos) << out;
    EXPECT_EQ(frames.size(), 2u);
  }
}

TEST_F(PlacementTest, SavedPlanesLoadBackAsTheSamePlanesAndContours) {
  // Two planes set in mesh coordinates, each appended to a new list.
  struct Saved {
    // Frame and contour as they were when the plane was appended, to be compared with what the
    // load brings back.
    PlaneFrame frame;
    std::vector<float> verts;
    std::vector<std::int32_t> edges;
  };
  std::vector<Saved> saved;
  // Oblique normals and uneven points give axes with no short decimal form, so digits lost in the
  // file would show.
  for (const auto& [point, normal] :
       {std::pair<MeshVec, MeshVec>{{13.3, 21.7, 31.1}, {0.3, -0.2, 1}},
        std::pair<MeshVec, MeshVec>{{15.1, 22.9, 30.7}, {1, 0.4, 0.1}}}) {
    ASSERT_TRUE(setPlaneAt(*model, point, normal));
    ASSERT_FALSE(model->curVerts.empty());
    saved.push_back({currentPlaneFrame(*model), model->curVerts, model->curEdges});
    bool ok = false;
    printed([&] { ok = appendPlaneToList(*model, "planes.txt"); });
    ASSERT_TRUE(ok);
  }
  // The header is the list type followed by the number of planes. The first append created the
  // file with a count of 1 and the second raised it to 2.
  EXPECT_EQ(readFile("planes.txt").substr(0, 4), "2 2\n");

  // Moves the plane off the last saved one, so the final check cannot pass unless the load really
  // sets it.
  model->shiftPlane(0.3f);
  printed([&] { model->loadPlaneFile("planes.txt"); });
  ASSERT_TRUE(model->storeOpOk);
  ASSERT_EQ(model->contourVerts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const PlaneFrame& want = saved[i].frame;
    const PlaneFrame& got = model->contourPlanes[i];
    for (int k = 0; k < 3; ++k) {
      // Axes are written with every digit a float needs; the point passes through the list's
      // fixed rate and is read as a float.
      EXPECT_EQ(got.normal[k], want.normal[k]);
      EXPECT_EQ(got.right[k], want.right[k]);
      EXPECT_EQ(got.up[k], want.up[k]);
      EXPECT_NEAR(got.center[k], want.center[k], 2e-6);
    }
    // Vertices get the tolerance of the center, because a plane shifted by a rounding error shifts
    // its contour with it.
    expectSameContour(model->contourVerts[i], model->contourEdges[i], saved[i].verts,
                      saved[i].edges, 2e-6f);
  }
  // The load leaves the plane at the last one.
  expectSameContour(model->curVerts, model->curEdges, saved[1].verts, saved[1].edges, 2e-6f);
}

TEST_F(PlacementTest, AppendingKeepsWhatTheListHeldAndRefusesWhatIsNotATypeTwoList) {
  ASSERT_TRUE(setPlaneAt(*model, {14, 22, 31}, {0, 0, 1}));
  // Display (0, -0.75, -1.125) is (500, 250, 125) at the list's rate, plus the corner.
  const std::string record = "0 0 1\n1 0 0\n0 1 0\n510 270 155";

  // A list with CRLF line ends and a note after its last plane. The new record must go between the
  // two, use the same line ends and raise the count from 1 to 2.
  writeFile("crlf.txt", "2 1\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n1 2 3\r\n# my notes\r\n");
  printed([&] { EXPECT_TRUE(appendPlaneToList(*model, "crlf.txt")); });
  std::string crlfRecord = record;
  // Turns each line feed of the record into CRLF. Advancing by 2 steps over the inserted pair;
  // otherwise the search would find the same line feed again and never finish.
  for (std::size_t p = 0; (p = crlfRecord.find('\n', p)) != std::string::npos; p += 2)
    crlfRecord.replace(p, 1, "\r\n");
  EXPECT_EQ(readFile("crlf.txt"),
            "2 2\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n1 2 3\r\n" + crlfRecord + "\r\n# my notes\r\n");

  // A header without a line end: the append has to supply one before the first record.
  writeFile("empty.txt", "2 0");
  printed([&] { EXPECT_TRUE(appendPlaneToList(*model, "empty.txt")); });
  EXPECT_EQ(readFile("empty.txt"), "2 1\n" + record + "\n");

  // A missing file is created, with the same content as the empty list gets.
  printed([&] { EXPECT_TRUE(appendPlaneToList(*model, "new.txt")); });
  EXPECT_EQ(readFile("new.txt"), "2 1\n" + record + "\n");

  struct Row {
    const char* name;
    const char* file;
    const char* text;  // null: not created
    const char* message;
  };
  const Row rows[] = {
      {"type 1", "one.txt", "1 1\n1 2 3\n",
       "one.txt is a type-1 plane list (points only); nothing appended.\n"},
      {"bad header", "bad.txt", "plane list\n",
       "bad.txt is not a plane list (its header is not \"2 N\"); nothing appended.\n"},
      {"short", "short.txt", "2 2\n1 0 0\n0 1 0\n0 0 1\n1 2 3\n0 0 1\n",
       "short.txt: plane 2 of 2 is missing, the file ends early; nothing appended.\n"},
      {"huge count", "huge.txt", "2 99999999999999999\n1 0 0\n",
       "huge.txt: plane 1 of 99999999999999999 is missing, the file ends early; nothing "
       "appended.\n"},
      {"not a number", "nan.txt", "2 1\n1 0 0\n0 1 0\n0 0 1\n1 nan 3\n",
       "nan.txt: plane 1 of 1 holds a value that is not a number; nothing appended.\n"},
      {"echo file", "plane2.txt", nullptr,
       "plane2.txt is the echo file that a plane load overwrites; choose another name.\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The echo file row has no text, so its file is not there beforehand and must not be there
    // afterwards.
    if (r.text) writeFile(r.file, r.text);
    bool ok = true;
    EXPECT_EQ(printed([&] { ok = appendPlaneToList(*model, r.file); }), r.message);
    EXPECT_FALSE(ok);
    // A refused list must stay as it was byte for byte, since it may be the user's own file of
    // another kind.
    if (r.text)
      EXPECT_EQ(readFile(r.file), r.text);
    else
      EXPECT_FALSE(std::filesystem::exists(r.file));
  }
}

TEST_F(PlacementTest, SweepsWriteListsThatLoadAsTheirPlanes) {
  std::vector<PlaneFrame> frames;
  ASSERT_TRUE(sweepFrames(*model, SweepAxis::Z, 30.5, 31.5, 3, frames));
  printed([&] { EXPECT_TRUE(writePlaneList(*model, frames, "sweep.txt")); });
  printed([&] { model->loadPlaneFile("sweep.txt"); });
  ASSERT_EQ(model->contourVerts.size(), 3u);
  // The planes stand at mesh z = 30.5, 31 and 31.5. The first gives 0.5 * 0.375 - 1.5 = -1.3125.
  const float z[] = {-1.3125f, -1.125f, -0.9375f};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 2; j < model->contourVerts[i].size(); j += 3)
      EXPECT_NEAR(model->contourVerts[i][j], z[i], 1e-6f);

  // Along the normal: offsets from the current center in mesh units; one plane is `from` alone.
  ASSERT_TRUE(setPlaneAt(*model, {14, 22, 31}, {0, 0, 1}));
  // Five planes from -0.5 to 0.5 are 0.25 mesh units apart, both ends included. The center is at
  // display z = -1.125, so the first plane lies at -1.125 - 0.1875 = -1.3125.
  ASSERT_TRUE(sweepFrames(*model, SweepAxis::Normal, -0.5, 0.5, 5, frames));
  ASSERT_EQ(frames.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(frames[i].center[2], static_cast<float>(-1.125 + 0.375 * (-0.5 + 0.25 * i)));
    EXPECT_FLOAT_EQ(frames[i].center[0], 0.0f);
    EXPECT_EQ(frames[i].normal[2], 1.0f);
  }
  // With one plane the end value 99 plays no part: x = 12 gives 2 * 0.375 - 1.5 = -0.75. The
  // result replaces the five frames of the sweep before instead of adding to them.
  ASSERT_TRUE(sweepFrames(*model, SweepAxis::X, 12, 99, 1, frames));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FLOAT_EQ(frames[0].center[0], -0.75f);
}

TEST_F(PlacementTest, StoredPlanesAddToTheStoreAndSaveAsAList) {
  printed([&] { model->writeCurrentContour(); });  // one contour there before
  std::vector<PlaneFrame> frames;
  ASSERT_TRUE(sweepFrames(*model, SweepAxis::Y, 21, 23, 3, frames));
  printed([&] { storePlanes(*model, frames); });
  ASSERT_EQ(model->contourVerts.size(), 4u);
  // Nine floats per contour, three axes of three components, times four contours.
  EXPECT_EQ(model->contourFrames.size(), 36u);
  EXPECT_EQ(model->selectedContour, 0);
  // Axes in the order of a type-2 load: normal, right, up.
  EXPECT_EQ(std::vector<float>(model->contourFrames.begin() + 9, model->contourFrames.begin() + 18),
            (std::vector<float>{0, 1, 0, 1, 0, 0, 0, 0, -1}));
  // Storing leaves the model at the last plane of the sweep, with the contour stored for it as the
  // current one.
  EXPECT_TRUE(sameFrame(currentPlaneFrame(*model), frames.back()));
  EXPECT_EQ(model->curVerts, model->contourVerts.back());

  // Must be a copy: the load below replaces the store, which then holds four contours again and
  // not eight.
  const std::vector<std::vector<float>> stored = model->contourVerts;
  printed([&] { EXPECT_TRUE(saveStoredPlanes(*model, "stored.txt")); });
  printed([&] { model->loadPlaneFile("stored.txt"); });
  ASSERT_EQ(model->contourVerts.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(model->contourVerts[i].size(), stored[i].size());
    for (std::size_t j = 0; j < stored[i].size(); ++j)
      EXPECT_NEAR(model->contourVerts[i][j], stored[i][j], 2e-6f);
  }
  // Removal keeps the planes in step with the contours.
  printed([&] { model->removeSelectedContour(); });
  // The planes and the contours are parallel lists matched by index, so removing a contour has to
  // remove its plane as well.
  EXPECT_EQ(model->contourPlanes.size(), 3u);
}

TEST_F(PlacementTest, UndoReturnsTheExactEarlierFramesAndRedoTheLaterOnes) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_real_distribution<float> amount(-0.3f, 0.3f);
  struct State {
    PlaneFrame frame;
    std::vector<float> verts;
  };
  // State 0 is the plane before any motion, so state i is what must be there after i motions.
  std::vector<State> states = {{currentPlaneFrame(*model), model->curVerts}};
  for (int i = 0; i < 60; ++i) {
    switch (pick(rng)) {
      case 0:
        model->shiftPlane(amount(rng));
        break;
      case 1:
        model->tiltPlane(amount(rng));
        break;
      case 2:
        model->turnPlane(amount(rng));
        break;
      case 3:
        ASSERT_TRUE(setPlaneAt(*model, {14, 22, 31 + amount(rng)}, {amount(rng), 0.1, 1}));
        break;
      case 4:
        ASSERT_TRUE(setPlaneAxis(*model, 0, 14 + amount(rng)));
        break;
      case 5:
        // These points cannot fall on one line: with amounts of at most 0.3, the x component of
        // the cross product of their differences stays between -1.09 and -0.91.
        ASSERT_TRUE(planeThroughPoints(
            *model, {Vec3(amount(rng), 0, 0), Vec3(0, 1, amount(rng)), Vec3(1, amount(rng), -1)}));
        break;
    }
    // Assumes one undo step per motion, so the history must hold at least these 60 steps.
    states.push_back({currentPlaneFrame(*model), model->curVerts});
  }
  // The last of the 61 states is the current one, so the first undo must return to state 59, and
  // the loop ends at state 0.
  for (int i = static_cast<int>(states.size()) - 2; i >= 0; --i) {
    ASSERT_TRUE(undoPlane(*model));
    ASSERT_TRUE(sameFrame(currentPlaneFrame(*model), states[static_cast<std::size_t>(i)].frame))
        << i;
    // Equal without tolerance: undo has to bring back the stored frame, since applying the
    // opposite motion would leave rounding errors.
    EXPECT_EQ(model->curVerts, states[static_cast<std::size_t>(i)].verts);
  }
  EXPECT_EQ(printed([&] { EXPECT_FALSE(undoPlane(*model)); }), "Nothing to undo.\n");
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(redoPlane(*model));
    ASSERT_TRUE(sameFrame(currentPlaneFrame(*model), states[i].frame)) << i;
  }
  EXPECT_EQ(printed([&] { EXPECT_FALSE(redoPlane(*model)); }), "Nothing to redo.\n");

  // A new motion after an undo forgets the frames that could have been redone.
  ASSERT_TRUE(undoPlane(*model));
  // The undo just above left one frame to redo, so the message below shows that this shift dropped
  // it.
  model->shiftPlane(0.1f);
  EXPECT_EQ(printed([&] { EXPECT_FALSE(redoPlane(*model)); }), "Nothing to redo.\n");
}

TEST_F(PlacementTest, HistoryGroupsDragsTakesLoadsAndForgetsTheOldest) {
  const PlaneFrame start = currentPlaneFrame(*model);
  // The 40 motions up to endGroup count as one step, as a mouse drag should: a single undo goes
  // back to the start and a single redo to the end.
  model->planeHistory.beginGroup();
  for (int i = 0; i < 20; ++i) {
    model->tiltPlane(0.01f);
    model->turnPlane(-0.01f);
  }
  model->planeHistory.endGroup();
  const PlaneFrame dragged = currentPlaneFrame(*model);
  ASSERT_TRUE(undoPlane(*model));
  EXPECT_TRUE(sameFrame(currentPlaneFrame(*model), start));
  ASSERT_TRUE(redoPlane(*model));
  EXPECT_TRUE(sameFrame(currentPlaneFrame(*model), dragged));

  // A plane load moves the plane too, and can be gone back from.
  writeFile("plane.txt", "1 1\n12 22 31\n");
  printed([&] { model->loadPlanes(); });
  ASSERT_TRUE(undoPlane(*model));
  EXPECT_TRUE(sameFrame(currentPlaneFrame(*model), dragged));

  // Motions that change nothing leave nothing to go back to.
  model->planeHistory.clear();
  model->shiftPlane(0.0f);
  model->tiltPlane(0.0f);
  printed([&] { EXPECT_FALSE(undoPlane(*model)); });

  const std::size_t extra = 5;
  std::vector<PlaneFrame> frames;
  // frames[i] is the plane just before shift i. With 5 shifts more than the history holds, the 5
  // oldest frames are dropped.
  for (std::size_t i = 0; i < PlaneHistory::kCapacity + extra; ++i) {
    frames.push_back(currentPlaneFrame(*model));
    model->shiftPlane(0.001f);
  }
  EXPECT_EQ(model->planeHistory.undoCount(), PlaneHistory::kCapacity);
  while (model->planeHistory.undoCount() > 0) ASSERT_TRUE(undoPlane(*model));
  // Undoing all that is left therefore ends at frames[5] and not at frames[0].
  EXPECT_TRUE(sameFrame(currentPlaneFrame(*model), frames[extra]));
}

TEST_F(PlacementTest, PlaneThroughThreeVerticesCutsThroughAllThree) {
  // Three box vertices that share no face: the plane cuts the box diagonally.
  const std::vector<MeshVec> corners = {{10, 20, 30}, {18, 24, 30}, {18, 20, 32}};
  std::vector<Vec3> pts;
  for (const MeshVec& c : corners) {
    Vec3 d;
    ASSERT_TRUE(meshToDisplay(*model, c, d));
    pts.push_back(d);
  }
  ASSERT_TRUE(planeThroughPoints(*model, pts));
  expectRightHanded(currentPlaneFrame(*model), 1e-6);
  EXPECT_GT(model->planeNormal.z, 0.0f);  // turned to face the way the old normal did
  // The three points are vertices of the mesh, so a plane through them must have contour vertices
  // right there, within rounding.
  for (const Vec3& p : pts) EXPECT_LT(nearestContourPoint(model->curVerts, p), 1e-5);

  // One point: through it, keeping the normal.
  const Vec3 normal = model->planeNormal;
  ASSERT_TRUE(planeThroughPoints(*model, {Vec3(0.25f, -0.5f, -1.0f)}));
  EXPECT_TRUE(sameFrame(
      currentPlaneFrame(*model),
      makePlaneFrame(Vec3(0.25f, -0.5f, -1.0f), normal, model->planeRight, model->planeUp)));

  // More: the least-squares plane. A hexagon in a tilted plane, its corners off the plane by
  // alternating amounts that balance out, gives that plane.
  const double n[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
  const double u[3] = {2 / std::sqrt(5.0), -1 / std::sqrt(5.0), 0};
  const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                       n[0] * u[1] - n[1] * u[0]};
  std::vector<Vec3> hexagon;
  for (int i = 0; i < 6; ++i) {
    // The corners are 60 degrees apart and lie 0.01 above and below the plane in turn. These
    // offsets add up to zero and favour no direction in the plane, so the best fit is the plane
    // itself.
    const double a = i * M_PI / 3, off = i % 2 ? -0.01 : 0.01;
    float p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = static_cast<float>(std::cos(a) * u[k] + std::sin(a) * w[k] + off * n[k]);
    hexagon.emplace_back(p[0], p[1], p[2]);
  }
  ASSERT_TRUE(planeThroughPoints(*model, hexagon));
  // Compares signs too: the fitted normal must point to the positive side and not to the opposite
  // one.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(model->planeNormal[k], n[k], 1e-6);
}

TEST(PlaneThroughPicked, UsesTheNewestPickedControlVertices) {
  Model* raw = nullptr;
  std::unique_ptr<Model> m;
  printed([&] {
    m = std::make_unique<Model>(PLANECUT_SAMPLES_DIR "/octahedron.sub", Vec3(0, 0, 0),
                                Vec3(1, 1, 1));
    // Unrefined, the display surface holds the control vertices themselves.
    m->subdivLevel = 0;
    m->resubdivide();
    // The order of picking matters: the functions below take the newest picks first.
    for (int v : {4, 0, 2, 5}) m->selectVertex(v);
  });
  raw = m.get();
  ASSERT_TRUE(raw->loaded);
  std::vector<int> which;
  const std::vector<Vec3> picked = pickedPoints(*raw, 3, &which);
  // The three newest of the picks 4, 0, 2, 5, from the last one back.
  EXPECT_EQ(which, (std::vector<int>{5, 2, 0}));
  ASSERT_TRUE(planeThroughPicked(*raw, 3));  // (-1.5, 0, 0), (0, 0, 1.5), (1.5, 0, 0): y = 0
  // The plane y = 0 may face either way here, so the sign of the normal is left open.
  EXPECT_NEAR(std::fabs(raw->planeNormal.y), 1.0f, 1e-6f);
  for (const Vec3& p : picked) EXPECT_LT(nearestContourPoint(raw->curVerts, p), 1e-5);

  // All four: 4 (0, -1.5, 0) is off that plane, so the fit tilts away from it.
  ASSERT_TRUE(planeThroughPicked(*raw));
  EXPECT_LT(std::fabs(raw->planeNormal.y), 0.99f);
}

TEST_F(PlacementTest, StepSizesAreSetInMeshUnitsAndDegrees) {
  const float rotScale = 0.2f;
  // Until set, the fixed steps exactly as the keys and the drag formed them.
  EXPECT_EQ(model->planeSteps.keyTurn(-1.0, rotScale), static_cast<float>(-1.0 * rotScale * 0.1));
  EXPECT_EQ(model->planeSteps.dragTurn(7, rotScale), static_cast<float>(7 * rotScale * 0.1));
  EXPECT_EQ(describeSteps(*model, rotScale),
            "Steps: shift 0.0533333 mesh units, turn 1.14592 degrees");

  ASSERT_TRUE(setShiftStep(*model, 0.5));
  // Stored in display units: 0.5 mesh units * 3/8 = 0.1875.
  EXPECT_FLOAT_EQ(model->planeSteps.shift, 0.1875f);
  ASSERT_TRUE(setTurnStep(*model, 5));
  // Once a step is set, it replaces the amount formed from rotScale: 5 degrees for a key and 3 * 5
  // = 15 degrees for a drag of 3.
  EXPECT_FLOAT_EQ(model->planeSteps.keyTurn(1.0, rotScale), static_cast<float>(5 * M_PI / 180));
  EXPECT_FLOAT_EQ(model->planeSteps.dragTurn(3, rotScale), static_cast<float>(15 * M_PI / 180));
  EXPECT_EQ(describeSteps(*model, rotScale), "Steps: shift 0.5 mesh units, turn 5 degrees");
}

}  // namespace
}  // namespace planecut

namespace planecut {
namespace {

// A bar 10 x 2 x 1 turned by 30 degrees about z and moved: its longest principal axis is the turned
// x axis, whatever way the triangles run, and the sweep by percentages runs along it from end to
// end.
TEST(SweepAlongTheMeshAxis, PrincipalAxisAndPercentages) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  std::string off = "OFF\n8 12 0\n";
  // The three bits of i choose the signs of x, y and z, so corner 0 is (-5, -1, -0.5) and corner 7
  // is (5, 1, 0.5). The face list below relies on this numbering.
  for (int i = 0; i < 8; ++i) {
    const double x = i & 1 ? 5 : -5, y = i & 2 ? 1 : -1, z = i & 4 ? 0.5 : -0.5;
    // Turns the corner about z, then moves it by (100, -20, 7). std::to_string writes six
    // decimals, so the checks need tolerances even before any float rounding.
    off += std::to_string(c * x - s * y + 100) + " " + std::to_string(s * x + c * y - 20) + " " +
           std::to_string(z + 7) + "\n";
  }
  off += "3 0 2 3\n3 0 3 1\n3 4 5 7\n3 4 7 6\n3 0 1 5\n3 0 5 4\n"
         "3 2 6 7\n3 2 7 3\n3 0 4 6\n3 0 6 2\n3 1 3 7\n3 1 7 5\n";
  const auto model = test::loadOff(test::tempPath("bar.off"), off);
  ASSERT_TRUE(model);
  SweepLine line;
  printed([&] { ASSERT_TRUE(sweepLineOf(*model, SweepAxis::Pca, line)); });
  EXPECT_NEAR(line.dir[0], c, 1e-5);
  EXPECT_NEAR(line.dir[1], s, 1e-5);
  EXPECT_NEAR(line.dir[2], 0, 1e-5);
  // From the bar's end at x = -5 along it, 10 long.
  EXPECT_NEAR(line.lo, 0, 1e-9);
  EXPECT_NEAR(line.hi, 10, 1e-4);
  // The origin lies on the bar's middle line at its lower end, 5 back along the axis from the
  // center (100, -20, 7).
  EXPECT_NEAR(line.origin[0], 100 - 5 * c, 1e-4);
  EXPECT_NEAR(line.origin[1], -20 - 5 * s, 1e-4);
  EXPECT_NEAR(line.origin[2], 7, 1e-4);

  // 20 % to 80 % in 3 planes: the bar's points at -3, 0 and 3 along it, normal along the axis.
  std::vector<PlaneFrame> frames;
  // 20 % and 80 % of a length of 10 are 2 and 8, so the planes stand at 2, 5 and 8 from the end,
  // which is -3, 0 and 3 from the bar's center.
  const std::string out = printed([&] {
    EXPECT_TRUE(sweepFramesAt(*model, SweepAxis::Pca, {20, true}, {80, true}, 3, frames));
  });
  EXPECT_NE(out.find("Sweep axis pca: from ("), std::string::npos) << out;
  EXPECT_NE(out.find("Sweep along pca from 2 to 8 mesh units (the mesh spans 0 to 10)."),
            std::string::npos)
      << out;
  ASSERT_EQ(frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const MeshVec p = displayToMesh(
        *model, Vec3(frames[i].center[0], frames[i].center[1], frames[i].center[2]));
    const double t = -3 + 3 * i;
    EXPECT_NEAR(p[0], 100 + t * c, 1e-4) << i;
    EXPECT_NEAR(p[1], -20 + t * s, 1e-4) << i;
    EXPECT_NEAR(frames[i].normal[0], c, 1e-5);
    EXPECT_NEAR(frames[i].normal[1], s, 1e-5);
  }
  // The same sweep in mesh units along the axis; percentages along x span the bar's x extent.
  std::vector<PlaneFrame> same;
  printed([&] { EXPECT_TRUE(sweepFramesAt(*model, SweepAxis::Pca, {2, false}, {8, false}, 3, same)); });
  ASSERT_EQ(same.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(same[1].center[k], frames[1].center[k], 1e-5);
  // 5 * 0.8660 + 0.5 = 4.830, so 0 % and 100 % along x are about 95.17 and 104.83.
  const double halfX = 5 * c + 1 * s;  // the bar's corners reach this far along x
  const std::string onX = printed([&] {
    EXPECT_TRUE(sweepFramesAt(*model, SweepAxis::X, {0, true}, {100, true}, 2, frames));
  });
  char want[128];
  // Built with %g from the computed extent, so that the expected text is rounded to six digits as
  // the printed one is.
  std::snprintf(want, sizeof want, "Sweep along x from %g to %g mesh units", 100 - halfX,
                100 + halfX);
  EXPECT_NE(onX.find(want), std::string::npos) << onX;
  // Parsing: numbers and percentages from 0 % to 100 %.
  SweepPosition p;
  EXPECT_TRUE(parseSweepPosition("-2.5", p));
  EXPECT_FALSE(p.percent);
  EXPECT_TRUE(parseSweepPosition("100%", p));
  EXPECT_TRUE(p.percent);
  // Percentages outside 0 to 100, a missing number, a doubled sign, values that are not finite,
  // and trailing characters. The range applies to percentages alone: -2.5 without a sign was
  // accepted above.
  for (const char* bad : {"101%", "-0.5%", "%", "", "20%%", "nan", "inf%", "2x"})
    EXPECT_FALSE(parseSweepPosition(bad, p)) << bad;
}

}  // namespace
}  // namespace planecut
