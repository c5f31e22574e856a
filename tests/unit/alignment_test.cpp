/*
 * Checks principal axes, the matching of axis signs, and the two model alignments built on them.
 * The axis tests use small point sets whose centroid and spreads can be worked out by hand. The
 * alignment tests start from a single unrefined tetrahedron, set landmarks made from its own
 * vertices by a known scale or shift, and expect the control mesh to follow. Console output is
 * captured, and its text shows how far a run got before it stopped.
 */
#include "tools/alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

// The eigenvalues are sums of squared offsets divided by the number of points, 6. Along y the
// offsets are 2 and -2, giving 8/6; along z 1 and -1, giving 2/6; along x 0.5 and -0.5, giving
// 0.5/6.
TEST(PrincipalAxes, OrdersAxesByDecreasingSpread) {
  // Spread 2 along y, 1 along z, 0.5 along x, about the centroid (1, 2, 3).
  const std::vector<float> p = {1, 4, 3, 1, 0, 3, 1, 2, 4, 1, 2, 2, 1.5f, 2, 3, 0.5f, 2, 3};
  float c[3], e[3], a[3][3];
  captured([&] { ASSERT_TRUE(principalAxes(6, p.data(), c, e, a)); });
  EXPECT_FLOAT_EQ(c[0], 1);
  EXPECT_FLOAT_EQ(c[1], 2);
  EXPECT_FLOAT_EQ(c[2], 3);
  EXPECT_NEAR(e[0], 8.0 / 6, 1e-6);
  EXPECT_NEAR(e[1], 2.0 / 6, 1e-6);
  EXPECT_NEAR(e[2], 0.5 / 6, 1e-6);
  // Row q of a is the axis of eigenvalue q. An eigenvector's sign is arbitrary, so only the size
  // of the component is checked.
  EXPECT_NEAR(std::fabs(a[0][1]), 1, 1e-6);
  EXPECT_NEAR(std::fabs(a[1][2]), 1, 1e-6);
  EXPECT_NEAR(std::fabs(a[2][0]), 1, 1e-6);
}

TEST(PrincipalAxes, RefusesPointSetsWithoutVolume) {
  float c[3], e[3], a[3][3];
  // With a count of zero the null pointer must not be read.
  std::string text = captured([&] { EXPECT_FALSE(principalAxes(0, nullptr, c, e, a)); });
  EXPECT_EQ(text, "Principal axes: there are no points.\n");
  // Four corners of a square at z = 0: the spread along z is zero, so there is no third axis to
  // scale by.
  const std::vector<float> flat = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  text = captured([&] { EXPECT_FALSE(principalAxes(4, flat.data(), c, e, a)); });
  EXPECT_NE(text.find("do not span a volume"), std::string::npos);
}

// kEach turns every reversed axis on its own. kAllOrNothing turns the three together and only if
// all are reversed: (-1, -1, 1) stays as it is, so a majority is not enough.
TEST(PrincipalAxes, SignRules) {
  const float l[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  struct Case {
    const char* name;
    AxisSigns rule;
    float signs[3];     // of the source axes, each a signed copy of its landmark axis
    float expected[3];  // after matching
  };
  const Case cases[] = {
      {"each: one reversed", AxisSigns::kEach, {1, -1, 1}, {1, 1, 1}},
      {"each: all reversed", AxisSigns::kEach, {-1, -1, -1}, {1, 1, 1}},
      {"all or nothing: one", AxisSigns::kAllOrNothing, {1, -1, 1}, {1, -1, 1}},
      {"all or nothing: two", AxisSigns::kAllOrNothing, {-1, -1, 1}, {-1, -1, 1}},
      {"all or nothing: three", AxisSigns::kAllOrNothing, {-1, -1, -1}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float m[3][3];
    // Each source axis is its landmark axis times a sign, so after matching the diagonal entry
    // m[q][q] is that sign.
    for (int q = 0; q < 3; ++q)
      for (int k = 0; k < 3; ++k) m[q][k] = c.signs[q] * l[q][k];
    matchAxisSigns(l, m, c.rule);
    for (int q = 0; q < 3; ++q) EXPECT_EQ(m[q][q], c.expected[q]);
  }
}

// A control tetrahedron with three distinct spreads, shown unrefined so that the display
// vertices are the control vertices.
std::unique_ptr<Model> levelZeroModel() {
  VolumeMesh control;
  control.orivertl = {0, 0, 0, 1.2f, 0.1f, 0, 0.2f, 0.6f, 0.1f, 0.1f, 0.2f, 0.3f};
  control.tetl = {0, 1, 2, 3};
  std::unique_ptr<Model> m;
  captured([&] {
    m = std::make_unique<Model>(test::finish(control));
    // The level must be set before resubdivide, which rebuilds the display vertices from it.
    m->subdivLevel = 0;
    m->resubdivide();
  });
  return m;
}

// Compares within 1e-5, since the expected positions pass through single-precision eigenvectors.
// The size check comes first to keep the indexing in range.
void expectControl(const Model& m, const std::vector<float>& expected) {
  ASSERT_EQ(m.controlMesh.orivertl.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(m.controlMesh.orivertl[i], expected[i], 1e-5) << i;
}

TEST(AlignToMesh, SameFramesLeaveTheMeshAndDoubleSpreadScalesItByTwo) {
  auto model = levelZeroModel();
  const std::vector<float> start = model->controlMesh.orivertl;
  // Landmarks equal to the display vertices give both sets the same centroid, axes and spreads, so
  // the alignment must come out as the identity.
  model->refVerts = model->verts;
  model->nRefVerts = model->nVerts;
  std::string text = captured([&] { model->alignToMesh(); });
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(text.rfind("Landmarks PCA:\nCentroid: ", 0), 0u);
  EXPECT_NE(text.find("Mesh PCA:\n"), std::string::npos);
  EXPECT_NE(text.find("After alignment:\n"), std::string::npos);
  expectControl(*model, start);

  // Landmarks: the vertices scaled by 2 about their centroid and moved by (1, -2, 0.5):
  // eigenvalue ratios 4.
  float c[3] = {0, 0, 0};
  // The mesh has four vertices, so adding a quarter of each gives the centroid; i % 3 picks the
  // coordinate.
  for (std::size_t i = 0; i < start.size(); ++i) c[i % 3] += start[i] / 4;
  const float shift[3] = {1, -2, 0.5f};
  std::vector<float> expected(start.size());
  // For x of the first vertex, the centroid is (0 + 1.2 + 0.2 + 0.1) / 4 = 0.375, so the result is
  // 2 * (0 - 0.375) + 0.375 + 1 = 0.625. Eigenvalues grow with the square of the scale, so a ratio
  // of 4 means a factor of 2.
  for (std::size_t i = 0; i < start.size(); ++i)
    expected[i] = 2 * (start[i] - c[i % 3]) + c[i % 3] + shift[i % 3];
  // nRefVerts still holds the right count, as the number of landmarks has not changed.
  model->refVerts = expected;
  captured([&] { model->alignToMesh(); });
  expectControl(*model, expected);
  EXPECT_EQ(model->verts, model->controlMesh.orivertl);  // re-subdivided
}

TEST(AlignToMesh, FlatLandmarksChangeNothing) {
  auto model = levelZeroModel();
  const std::vector<float> start = model->controlMesh.orivertl;
  // Three points always lie in one plane. The landmarks are refused before the mesh's own axes are
  // printed, and the control vertices must stay exactly equal, not just close.
  model->refVerts = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  model->nRefVerts = 3;
  const std::string text = captured([&] { model->alignToMesh(); });
  EXPECT_NE(text.find("do not span a volume"), std::string::npos);
  EXPECT_EQ(text.find("Mesh PCA:"), std::string::npos);
  EXPECT_EQ(model->controlMesh.orivertl, start);
}

class AlignFromOrigin : public ScratchDirTest {};

// Builds an ASCII PLY file of vertices without faces. std::to_string writes six decimals, fine
// enough for the 1e-5 tolerance of expectControl.
std::string plyOf(const std::vector<float>& p) {
  std::string s = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(p.size() / 3) +
                  "\nproperty float x\nproperty float y\nproperty float z\n"
                  "element face 0\nproperty list uchar int vertex_indices\nend_header\n";
  for (std::size_t i = 0; i < p.size(); i += 3)
    s += std::to_string(p[i]) + " " + std::to_string(p[i + 1]) + " " + std::to_string(p[i + 2]) +
         "\n";
  return s;
}

TEST_F(AlignFromOrigin, MovesTheOriginLandmarksOntoTheLandmarks) {
  auto model = levelZeroModel();
  const std::vector<float> start = model->controlMesh.orivertl;
  model->refVerts = start;
  model->nRefVerts = 4;
  // There is no origin.ply yet, so this call must report that and leave the mesh alone; the same
  // model then serves for the second half.
  std::string text = captured([&] { model->alignFromOrigin(); });
  EXPECT_NE(text.find("Unable to open file origin.ply"), std::string::npos);
  expectControl(*model, start);

  // The origin landmarks lie one unit to the left of the landmarks: the mesh moves right.
  std::vector<float> origin = start;
  // A step of 3 touches x alone. Going from these points to the landmarks adds 1 to x, and the
  // mesh gets that same motion: its vertex (0, 0, 0) ends at (1, 0, 0).
  for (std::size_t i = 0; i < origin.size(); i += 3) origin[i] -= 1;
  writeFile("origin.ply", plyOf(origin));
  text = captured([&] { model->alignFromOrigin(); });
  EXPECT_NE(text.find("Original Landmarks PCA:\n"), std::string::npos) << text;
  std::vector<float> expected = start;
  for (std::size_t i = 0; i < expected.size(); i += 3) expected[i] += 1;
  expectControl(*model, expected);
}

}  // namespace
}  // namespace planecut
