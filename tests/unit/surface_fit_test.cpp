#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

// The unit tetrahedron's corners as crease-face corners around an interior vertex 4 at their
// centroid: vertex 4 is the centre vertex of the fit.
VolumeMesh coneMesh() {
  VolumeMesh m;
  m.orivertl = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.25f, 0.25f, 0.25f};
  m.tetl = {0, 1, 2, 4, 0, 3, 1, 4, 0, 2, 3, 4, 1, 3, 2, 4};
  m.crtril = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  return test::finish(m);
}

std::unique_ptr<Model> modelAt(VolumeMesh control, int level) {
  std::unique_ptr<Model> m;
  captured([&] {
    m = std::make_unique<Model>(std::move(control));
    m->subdivLevel = level;
    m->resubdivide();
  });
  return m;
}

TEST(FitSurface, LevelZeroMovesMatchedVerticesToTheMeanOfTheirPoints) {
  auto owner = modelAt(coneMesh(), 0);
  Model& m = *owner;
  // Two points near vertex 0 and one at the centre vertex (which never takes a point: it goes
  // to vertex 0 too), one near vertex 1, three near vertex 2, none near vertex 3.
  m.refVerts = {0.1f, 0,    0, -0.1f, 0,    0.05f, 0.25f, 0.25f, 0.25f,  // vertex 0
                1.2f, 0.1f, 0,                                           // vertex 1
                0,    1.1f, 0, 0.1f,  0.9f, 0,     0,     1.0f,  0.3f};  // vertex 2
  m.nRefVerts = 7;
  const std::string text = captured([&] { m.fitSurface(); });
  EXPECT_EQ(text.rfind("Center index: 4\nAllocating...\nSubdividing...\nAdding fit terms...\n"
                       "Adding to matrix...\nSolving...\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("Residue: "), std::string::npos);
  EXPECT_NE(text.find("Fitting done.\n"), std::string::npos);
  EXPECT_EQ(text.find("Wrong!"), std::string::npos);

  const std::vector<float> expected = {
      0.25f / 3, 0.25f / 3, 0.3f / 3,  // mean of the three points of vertex 0
      1.2f,      0.1f,      0,         // its one point
      0.1f / 3,  1.0f,      0.1f,      // mean of three
      0,         0,         1,         // unmatched: unchanged
  };
  const std::vector<float>& p = m.controlMesh.orivertl;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(p[i], expected[i], 1e-5) << i;
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(p[12 + k], (p[k] + p[3 + k] + p[6 + k] + p[9 + k]) / 4, 1e-6) << k;
  EXPECT_EQ(m.verts, p);  // re-subdivided at level 0
}

TEST(FitSurface, AMeshThatFitsStaysWhereItIs) {
  // At level 1 the reference points are the display vertices that the centre vertex does not
  // move: the residual starts at zero and the warm start is the answer.
  auto owner = modelAt(coneMesh(), 1);
  Model& m = *owner;
  const std::vector<float> start = m.controlMesh.orivertl;
  std::vector<float> crease;
  for (std::int32_t v : m.tris) crease.insert(crease.end(), &m.verts[3 * v], &m.verts[3 * v] + 3);
  m.refVerts = crease;
  m.nRefVerts = static_cast<int>(crease.size() / 3);
  captured([&] { m.fitSurface(); });
  for (std::size_t i = 0; i < start.size(); ++i)
    EXPECT_NEAR(m.controlMesh.orivertl[i], start[i], 1e-5) << i;
}

TEST(FitSurface, RefusesWhatItCannotFit) {
  struct Case {
    const char* name;
    VolumeMesh control;
    int refPoints;
    const char* message;
  };
  const Case cases[] = {
      {"no centre vertex", test::creaseTet(), 1, "No control vertex lies off the crease faces"},
      {"no reference points", coneMesh(), 0, "There are no reference points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = modelAt(c.control, 0);
    Model& m = *owner;
    m.refVerts.assign(3 * static_cast<std::size_t>(c.refPoints), 0.5f);
    m.nRefVerts = c.refPoints;
    const std::vector<float> start = m.controlMesh.orivertl;
    const std::string text = captured([&] { m.fitSurface(); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_EQ(m.controlMesh.orivertl, start);
  }
}

}  // namespace
}  // namespace planecut
