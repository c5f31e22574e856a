#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"
#include "subdiv/cell_tables.h"
#include "subdiv/refinement.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using test::finish;

// Two tetrahedra sharing the face 1-2-3 and one octahedron beside them; the crease faces are
// the outer faces of the two tetrahedra.
VolumeMesh twoTetsAndOct() {
  VolumeMesh m = test::unitTet();
  m.orivertl.insert(m.orivertl.end(), {1, 1, 1});  // 4, across face 1-2-3
  m.tetl.insert(m.tetl.end(), {4, 1, 3, 2});
  const int b = int(m.orivertl.size() / 3);
  VolumeMesh o = test::unitOctahedron();
  for (std::size_t i = 0; i < o.orivertl.size(); ++i)
    m.orivertl.push_back(o.orivertl[i] + (i % 3 == 0 ? 5.0f : 0.0f));
  m.octl = {b, b + 1, b + 2, b + 3, b + 4, b + 5};
  m.crtril = {0, 2, 1, 0, 3, 2, 0, 1, 3, 4, 1, 2, 4, 2, 3, 4, 3, 1};
  return finish(m);
}

TEST(SubdivDriver, SingleTetrahedronDisplayCounts) {
  Model m(test::unitTet());
  EXPECT_EQ(m.subdivLevel, 2);
  EXPECT_EQ(m.nVerts, 35);
  EXPECT_EQ(m.nTris, 0);  // no crease faces
  m.toggleCellFaces();
  EXPECT_EQ(m.nVerts, 35);
  EXPECT_EQ(m.nTris, 176);
  EXPECT_EQ(m.tris.size(), 3u * 176);
  EXPECT_EQ(m.vertNormals.size(), 3u * 35);
  EXPECT_EQ(m.triNormals.size(), 3u * 176);
  EXPECT_EQ(m.cellTetCount, 24);
  EXPECT_EQ(m.cellOctCount, 10);

  struct Row {
    int level, verts, tris;
  };
  const Row rows[] = {{3, 165, 4 * 176 + 8 * 84},
                      {4, 969, 4 * 1376 + 8 * 680},
                      {4, 969, 4 * 1376 + 8 * 680}};  // raising at 4 changes nothing
  for (const Row& r : rows) {
    SCOPED_TRACE("raise to " + std::to_string(r.level));
    m.raiseLevel();
    EXPECT_EQ(m.subdivLevel, r.level);
    EXPECT_EQ(m.nVerts, r.verts);
    EXPECT_EQ(m.nTris, r.tris);
  }
}

// Level 0: the control mesh itself, with its crease faces or its cells' faces, flags at the
// control sizes.
TEST(SubdivDriver, LevelZeroShowsTheControlMesh) {
  const VolumeMesh control = twoTetsAndOct();
  Model m(control);
  m.lowerLevel();
  m.lowerLevel();
  m.lowerLevel();  // already 0: nothing
  EXPECT_EQ(m.subdivLevel, 0);
  EXPECT_EQ(m.verts, control.orivertl);
  EXPECT_EQ(m.tris, control.crtril);
  EXPECT_EQ(m.tetFlags, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(m.octFlags, (std::vector<std::int32_t>{0}));

  m.toggleCellFaces();
  ASSERT_EQ(m.nTris, 2 * 4 + 8);
  std::vector<std::int32_t> expected;
  for (int t = 0; t < 2; ++t)
    for (auto& f : tetFaceTable)
      for (int k : f) expected.push_back(control.tetl[4 * t + k]);
  for (auto& f : octFaceTable)
    for (int k : f) expected.push_back(control.octl[k]);
  EXPECT_EQ(m.tris, expected);
}

// For a positively oriented cell every listed face's right-hand normal points into the cell.
TEST(SubdivDriver, FaceTablesPointIntoPositiveCells) {
  VolumeMesh oct = test::unitOctahedron();
  oct.octl = {0, 2, 1, 4, 3, 5};  // the positive corner order
  const std::vector<float>& p = oct.orivertl;
  ASSERT_GT(test::octMeasure(p, oct.octl.data()), 0);
  const VolumeMesh tet = test::unitTet();
  ASSERT_GT(test::tetMeasure(tet.orivertl, tet.tetl.data()), 0);

  auto checkFaces = [](const std::vector<float>& q, const std::int32_t* cell, int width,
                       const int(*table)[3], int nFaces) {
    double centre[3] = {0, 0, 0};
    for (int j = 0; j < width; ++j)
      for (int k = 0; k < 3; ++k) centre[k] += q[3 * cell[j] + k] / width;
    for (int f = 0; f < nFaces; ++f) {
      const float* a = &q[3 * cell[table[f][0]]];
      const float* b = &q[3 * cell[table[f][1]]];
      const float* c = &q[3 * cell[table[f][2]]];
      const float cf[3] = {float(centre[0]), float(centre[1]), float(centre[2])};
      EXPECT_GT(test::det3(b, c, cf, a), 0) << "face " << f;
    }
  };
  checkFaces(tet.orivertl, tet.tetl.data(), 4, tetFaceTable, 4);
  checkFaces(p, oct.octl.data(), 6, octFaceTable, 8);
}

TEST(SubdivDriver, SingleTetModeEmitsDescendantsOfCurrentTet) {
  Model m(twoTetsAndOct());
  m.lowerLevel();             // level 1: each tetrahedron has 4 + 1 children, the octahedron 8 + 6
  EXPECT_EQ(m.nTris, 6 * 4);  // crease faces, all of them
  m.toggleSingleTetMode();
  EXPECT_EQ(m.nTris, 6 * 4);  // crease faces ignore the mode
  m.toggleCellFaces();
  EXPECT_EQ(m.nTris, 4 * 4 + 8);  // the children of control tetrahedron 0 only

  testing::internal::CaptureStdout();
  m.stepCurrentTet(1);
  m.stepCurrentTet(1);   // would leave the control tetrahedra
  m.stepCurrentTet(-2);  // likewise
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Current tet: 1\n");
  EXPECT_EQ(m.currentTet, 1);
  EXPECT_EQ(m.nTris, 4 * 4 + 8);
  // Flags mark the children of tetrahedron 1: tetrahedra 4..7 and octahedron 1.
  std::vector<std::int32_t> tf(4 + 4 + 8, 0), of(1 + 1 + 6, 0);
  for (int i = 4; i < 8; ++i) tf[std::size_t(i)] = 1;
  of[1] = 1;
  EXPECT_EQ(m.tetFlags, tf);
  EXPECT_EQ(m.octFlags, of);
  // Their faces, in table order.
  VolumeMesh work = twoTetsAndOct();
  std::vector<std::int32_t> wt(2, 0), wo(1, 0);
  refineLevel(work, wt, wo, 3);
  std::vector<std::int32_t> expected;
  for (int t = 4; t < 8; ++t)
    for (auto& f : tetFaceTable)
      for (int k : f) expected.push_back(work.tetl[std::size_t(4 * t + k)]);
  for (auto& f : octFaceTable)
    for (int k : f) expected.push_back(work.octl[std::size_t(6 + k)]);
  EXPECT_EQ(m.tris, expected);

  m.toggleSingleTetMode();
  EXPECT_EQ(m.nTris, 4 * (8 + 8) + 8 * (2 + 6));
  testing::internal::CaptureStdout();
  m.stepCurrentTet(-1);  // only in single-tetrahedron mode
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(m.currentTet, 1);
}

TEST(SubdivDriver, CentroidsAreCornerMeans) {
  Model m(twoTetsAndOct());
  ASSERT_EQ(m.tetCentroids.size(), 3u * m.cellTetCount);
  ASSERT_EQ(m.octCentroids.size(), 3u * m.cellOctCount);
  // The refined cells are gone; refine a copy to know their corners.
  VolumeMesh work = twoTetsAndOct();
  std::vector<std::int32_t> tf(2, 0), of(1, 0);
  refineLevel(work, tf, of, 3);
  refineLevel(work, tf, of, 3);
  ASSERT_EQ(work.nTets, m.cellTetCount);
  ASSERT_EQ(work.orivertl, m.verts);
  for (int t = 0; t < work.nTets; t += 7)
    for (int k = 0; k < 3; ++k) {
      float c = 0;
      for (int j = 0; j < 4; ++j) c += work.orivertl[3 * work.tetl[4 * t + j] + k] / 4;
      EXPECT_EQ(m.tetCentroids[3 * std::size_t(t) + k], c);
    }
  for (int o = 0; o < work.nOcts; o += 5)
    for (int k = 0; k < 3; ++k) {
      float c = 0;
      for (int j = 0; j < 6; ++j) c += work.orivertl[3 * work.octl[6 * o + j] + k] / 6;
      EXPECT_EQ(m.octCentroids[3 * std::size_t(o) + k], c);
    }
}

// After every rebuild the SlicePlane cuts the new mesh, and the current contour is its cut.
TEST(SubdivDriver, RebuildReattachesAndReslices) {
  Model m(test::creaseTet());
  m.planeCenter = Vec3(0, 0, 0.25f);
  m.applyFrame();
  m.reslice();
  auto expectCurrentCut = [&m] {
    EXPECT_EQ(m.slicePlane.meshVerts, m.verts.data());
    EXPECT_EQ(m.slicePlane.nMeshTris, m.nTris);
    SlicePlane fresh;
    fresh.attachMesh(m.nVerts, m.verts.data(), m.nTris, m.tris.data());
    fresh.setFrame(&m.planeCenter.x, &m.planeNormal.x, &m.planeRight.x, &m.planeUp.x);
    std::vector<float> pts;
    std::vector<std::int32_t> edges;
    fresh.extractContour(pts, edges);
    EXPECT_FALSE(pts.empty());
    EXPECT_EQ(m.curVerts, pts);
    EXPECT_EQ(m.curEdges, edges);
  };
  expectCurrentCut();
  const std::size_t before = m.curVerts.size();
  m.raiseLevel();
  expectCurrentCut();
  EXPECT_GT(m.curVerts.size(), before);
  m.toggleCellFaces();
  expectCurrentCut();
}

// Running the driver again gives the same display mesh; raising at 4 and lowering at 0 do not
// re-subdivide (an edit made behind the driver's back stays invisible).
TEST(SubdivDriver, RerunsAndBounds) {
  Model m(twoTetsAndOct());
  const std::vector<float> verts = m.verts;
  const std::vector<std::int32_t> tris = m.tris;
  m.subdivide();
  EXPECT_EQ(m.verts, verts);
  EXPECT_EQ(m.tris, tris);

  m.raiseLevel();
  m.raiseLevel();
  const std::vector<float> atFour = m.verts;
  m.controlMesh.orivertl[0] = 9.0f;
  m.raiseLevel();
  EXPECT_EQ(m.verts, atFour);
  for (int i = 0; i < 4; ++i) m.lowerLevel();
  ASSERT_EQ(m.subdivLevel, 0);
  m.controlMesh.orivertl[0] = 7.0f;
  m.lowerLevel();
  EXPECT_EQ(m.verts[0], 9.0f);
}

TEST(SubdivDriver, EmptyControlMeshGivesEmptyDisplay) {
  Model m{VolumeMesh{}};
  EXPECT_EQ(m.nVerts, 0);
  EXPECT_EQ(m.nTris, 0);
  EXPECT_TRUE(m.curVerts.empty());
  m.toggleCellFaces();
  EXPECT_EQ(m.nTris, 0);
}

// The shipped volume samples open refined twice into a closed crease surface wound outwards.
TEST(SubdivDriver, SamplesRefineIntoClosedOutwardSurfaces) {
  struct Row {
    const char* file;
    int verts, tris, tets, octs;
  };
  // ridge_tet is one tetrahedron split once, so level 2 gives the counts of level 3.
  const Row rows[] = {{"ridge_tet.sub", 165, 16 * 16, 176, 84},
                      {"bracket.sub", 31276, 1254 * 16, 2451 * 24, 2451 * 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    testing::internal::CaptureStdout();
    Model m(std::string(PLANECUT_SAMPLES_DIR) + "/" + r.file, Vec3(0, 0, 0), Vec3(1, 1, 1));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(m.loaded);
    EXPECT_EQ(m.isVolume, 1);
    EXPECT_EQ(m.nVerts, r.verts);
    EXPECT_EQ(m.nTris, r.tris);
    EXPECT_EQ(m.cellTetCount, r.tets);
    EXPECT_EQ(m.cellOctCount, r.octs);

    // Every directed edge of the surface is met once the other way round.
    std::map<std::pair<int, int>, int> halfEdges;
    for (int t = 0; t < m.nTris; ++t)
      for (int k = 0; k < 3; ++k) ++halfEdges[{m.tris[3 * t + k], m.tris[3 * t + (k + 1) % 3]}];
    int unmatched = 0;
    for (const auto& [e, n] : halfEdges)
      if (n != 1 || !halfEdges.count({e.second, e.first})) ++unmatched;
    EXPECT_EQ(unmatched, 0);
    // Outward winding encloses a positive volume.
    double volume = 0;
    const float origin[3] = {0, 0, 0};
    for (int t = 0; t < m.nTris; ++t)
      volume += test::det3(&m.verts[3 * m.tris[3 * t]], &m.verts[3 * m.tris[3 * t + 1]],
                               &m.verts[3 * m.tris[3 * t + 2]], origin) /
                6;
    EXPECT_GT(volume, 0.1);
  }
}

// Refinement needs a control mesh; on a surface mesh the driver operations leave it alone.
TEST(SubdivDriver, SurfaceMeshIsNotTouched) {
  Model m(PLANECUT_SAMPLES_DIR "/torus.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
  ASSERT_TRUE(m.loaded);
  const std::vector<float> verts = m.verts;
  const int nTris = m.nTris;
  m.subdivide();
  m.resubdivide();
  m.raiseLevel();
  m.lowerLevel();
  m.toggleSingleTetMode();
  m.toggleCellFaces();
  EXPECT_EQ(m.verts, verts);
  EXPECT_EQ(m.nTris, nTris);
  EXPECT_EQ(m.subdivLevel, 2);
}

}  // namespace
}  // namespace planecut
