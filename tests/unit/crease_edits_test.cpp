/*
 * Exercises edits of a model's control mesh: toggling crease vertices and edges, splitting an
 * edge, and writing the mesh to a file that is read back. Tests build a small mesh, wrap it in a
 * model and, for the edits, set the selection before the call, since an edit takes its vertices
 * from there. Results are compared as flat index lists, so the order of entries counts as well as
 * their content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/sub_reader.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

using I = std::vector<std::int32_t>;

// One tetrahedron whose faces (0,2,1) and (0,1,3) are crease faces sharing the crease edge 0-1.
VolumeMesh twoFaceTet() {
  VolumeMesh m = test::unitTet();
  // The lists are flat: one index per crease vertex, two per edge and three per face, so credgel
  // holds the edges 2-3 and 0-1.
  m.crvertl = {0, 1};
  m.credgel = {2, 3, 0, 1};
  m.crtril = {0, 2, 1, 0, 1, 3};
  return test::finish(m);
}

// The model is built inside captured() to keep the constructor's output out of the test log; the
// mesh is moved into it.
std::unique_ptr<Model> quietModel(VolumeMesh control) {
  std::unique_ptr<Model> m;
  captured([&] { m = std::make_unique<Model>(std::move(control)); });
  return m;
}

// Writes the selection directly, without checks; -1 stands for no vertex, and toggling with it
// leaves the crease list alone.
void pick(Model& m, int a, int b = -1) {
  m.selection[0] = a;
  m.selection[1] = b;
}

TEST(CreaseEdits, ToggleVertexTwice) {
  auto mOwner = quietModel(twoFaceTet());
  Model& m = *mOwner;
  pick(m, 3);
  captured([&] { m.toggleCreaseVertex(); });
  EXPECT_EQ(m.controlMesh.crvertl, (I{0, 1, 3}));
  EXPECT_EQ(m.controlMesh.nCrVerts, 3);
  captured([&] { m.toggleCreaseVertex(); });
  EXPECT_EQ(m.controlMesh.crvertl, (I{0, 1}));
  // A crease vertex toggled twice moves to the end of the list.
  pick(m, 0);
  captured([&] {
    m.toggleCreaseVertex();
    m.toggleCreaseVertex();
  });
  EXPECT_EQ(m.controlMesh.crvertl, (I{1, 0}));
  pick(m, -1);
  captured([&] { m.toggleCreaseVertex(); });
  EXPECT_EQ(m.controlMesh.crvertl, (I{1, 0}));
}

TEST(CreaseEdits, ToggleEdgeOnlyAlongACreaseFace) {
  VolumeMesh control = twoFaceTet();
  // Drops the crease edge 2-3 that twoFaceTet() sets. With it still listed, toggling 3-2 would be
  // a removal and would not show that adding is refused.
  control.credgel = {0, 1};
  auto mOwner = quietModel(test::finish(control));
  Model& m = *mOwner;
  pick(m, 3, 2);  // a tetrahedron edge, but on no crease face
  captured([&] { m.toggleCreaseEdge(); });
  EXPECT_EQ(m.controlMesh.credgel, (I{0, 1}));
  pick(m, 1, 2);  // an edge of crease face (0,2,1)
  captured([&] { m.toggleCreaseEdge(); });
  EXPECT_EQ(m.controlMesh.credgel, (I{0, 1, 1, 2}));
  EXPECT_EQ(m.controlMesh.nCrEdges, 2);
  pick(m, 2, 1);  // either direction removes it
  captured([&] { m.toggleCreaseEdge(); });
  EXPECT_EQ(m.controlMesh.credgel, (I{0, 1}));
  pick(m, 0, 1);
  captured([&] { m.toggleCreaseEdge(); });
  EXPECT_EQ(m.controlMesh.credgel, (I{}));
  EXPECT_EQ(m.controlMesh.nCrEdges, 0);
}

TEST(CreaseEdits, SplitEdgeOfTwoFacesAndOneTetrahedron) {
  auto mOwner = quietModel(twoFaceTet());
  Model& m = *mOwner;
  pick(m, 0, 1);
  captured([&] { m.splitSelectedEdge(); });
  const VolumeMesh& c = m.controlMesh;
  EXPECT_EQ(c.nOriVerts, 5);
  EXPECT_EQ(test::vertex(c.orivertl, 4), (std::array<float, 3>{0.5f, 0, 0}));
  // The midpoint becomes vertex 4. Edge 0-1 leaves the list and its halves 0-4 and 1-4 are added
  // after the untouched 2-3.
  EXPECT_EQ(c.credgel, (I{2, 3, 0, 4, 1, 4}));
  // Each half of a face puts 4 in the slot of one end of the edge, which keeps the winding:
  // (0,2,1) gives (0,2,4) and (4,2,1).
  EXPECT_EQ(c.crtril, (I{0, 2, 4, 4, 2, 1, 4, 1, 3, 0, 4, 3}));
  EXPECT_EQ(c.nCrTris, 4);
  // The same substitution in (0,1,2,3) gives (4,1,2,3) and (0,4,2,3), so orientation is kept here
  // too.
  EXPECT_EQ(c.tetl, (I{4, 1, 2, 3, 0, 4, 2, 3}));
  EXPECT_EQ(c.nTets, 2);
  EXPECT_GT(m.nVerts, 5);  // re-subdivided
}

TEST(CreaseEdits, SplitHandlesManyCellsAndRefusesOctahedra) {
  // Twelve tetrahedra fanned around the edge 0-1 (more than any fixed table of ten would hold).
  VolumeMesh fan;
  fan.orivertl = {0, 0, -1, 0, 0, 1};
  const int n = 12;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / n;
    fan.orivertl.insert(fan.orivertl.end(), {std::cos(a), std::sin(a), 0});
  }
  // Rim vertices start at index 2; the modulo closes the fan, so the last cell (i = 11) uses 13
  // and 2.
  for (int i = 0; i < n; ++i) fan.tetl.insert(fan.tetl.end(), {0, 1, 2 + i, 2 + (i + 1) % n});
  auto mOwner = quietModel(test::finish(fan));
  Model& m = *mOwner;
  pick(m, 1, 0);
  captured([&] { m.splitSelectedEdge(); });
  EXPECT_EQ(m.controlMesh.nTets, 2 * n);
  // Two axis ends, n rim vertices and the new midpoint.
  EXPECT_EQ(m.controlMesh.nOriVerts, n + 3);

  // An octahedron whose face 0-1-2 is a crease face: the edge 0-1 has a face to split.
  VolumeMesh octahedron = test::unitOctahedron();
  octahedron.crtril = {0, 1, 2};
  auto octOwner = quietModel(test::finish(octahedron));
  Model& oct = *octOwner;
  pick(oct, 0, 1);
  const std::string text = captured([&] { oct.splitSelectedEdge(); });
  EXPECT_NE(text.find("cannot be split"), std::string::npos);
  // The refusal must come before a midpoint is added, so the six vertices remain.
  EXPECT_EQ(oct.controlMesh.nOriVerts, 6);
}

class ControlMeshFile : public ScratchDirTest {};

TEST_F(ControlMeshFile, WrittenMeshReadsBackThroughTheSubReader) {
  VolumeMesh control = twoFaceTet();
  control.orivertl.insert(control.orivertl.end(),
                          {0.25f, -0.5f, 1.125f, 0, 0, 0.5f, 1, 1, 1, 0.5f, 0.5f, 0.5f});
  // Refers to the four vertices 4 to 7 appended above. The shape is irrelevant, as only the
  // indices have to survive the round trip.
  control.octl = {4, 5, 6, 7, 0, 2};
  control = test::finish(control);
  auto mOwner = quietModel(control);
  Model& m = *mOwner;
  // Display coordinates of a file whose cube is [1, 7]^3.
  m.boundsCorner[0] = m.boundsCorner[1] = m.boundsCorner[2] = 1.0f;
  // The display cube is 3 wide, so the scale to file coordinates is 6 / 3 = 2: a display value of
  // 0 is written as (0 + 1.5) * 2 + 1 = 4, and -0.5 as 3.
  m.boundsExtent = 6.0f;
  m.cubeCorner[0] = m.cubeCorner[1] = m.cubeCorner[2] = 1.0;
  m.cubeExtent = 6.0;
  captured([&] { m.writeControlMesh("out.sub"); });

  SubReader reader("out.sub");
  VolumeMesh back;
  captured([&] { reader.readVolumeMesh(back); });
  ASSERT_FALSE(reader.failed());
  EXPECT_EQ(back.crvertl, control.crvertl);
  EXPECT_EQ(back.credgel, control.credgel);
  EXPECT_EQ(back.crtril, control.crtril);
  EXPECT_EQ(back.tetl, control.tetl);
  EXPECT_EQ(back.octl, control.octl);
  ASSERT_EQ(back.nOriVerts, control.nOriVerts);
  for (std::size_t i = 0; i < control.orivertl.size(); ++i)
    EXPECT_NEAR(back.orivertl[i], (control.orivertl[i] + 1.5f) * 2.0f + 1.0f, 1e-5) << i;

  const std::string text = captured([&] { m.writeControlMesh("no/such/dir/out.sub"); });
  EXPECT_EQ(text, "Can't open file no/such/dir/out.sub to write. (No such file or directory)\n");
}

}  // namespace
}  // namespace planecut
